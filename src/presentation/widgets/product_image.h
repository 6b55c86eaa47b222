#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>

namespace korvane {

class Container;

// The square picture of a product in every card and list: found from the product's picture
// reference (a shared picture "device-image://<id>", a network address or a local path) or,
// without one, from the file the catalogue import names after the product id; a light grey
// placeholder otherwise. Local files are read only inside the program's picture folders and only
// when they decode as pictures, since a reference may come from another machine. A shared
// picture missing on this workstation is fetched from the cloud origin with the session's token
// into the shared folder; other network pictures are fetched without it, capped in size and time.
class ProductImage : public QWidget
{
    Q_OBJECT
public:
    enum class Source { placeholder, file, network };

    ProductImage(Container &container,
                 std::optional<QString> reference,
                 QString productId,
                 qreal size,
                 QWidget *parent = nullptr);

    // Shows another product's picture.
    void setPicture(std::optional<QString> reference, QString productId);

    // Forgets which products have a file named after their id, so the next look reads the disk.
    static void clearCache();

    // The shared picture folder ("product_images" in the application-support folder) and every
    // folder a local picture may be read from (also "product_images" in the documents folder,
    // where the product form keeps its photos).
    static QString sharedFolder();
    static QStringList pictureFolders();

    Source source() const { return m_source; }
    // The file shown, when it is one.
    QString filePath() const { return m_filePath; }
    bool showsPicture() const { return !m_image.isNull(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void resolve();
    bool showFile(const QString &path);
    bool showBytes(const QByteArray &bytes);
    QCoro::Task<> fetchShared(QString imageId, quint64 ticket);
    QCoro::Task<> fetchNetwork(QString url, quint64 ticket);
    int pixelSize() const;

    Container &m_container;
    std::optional<QString> m_reference;
    QString m_productId;
    qreal m_size;
    Source m_source = Source::placeholder;
    QString m_filePath;
    QImage m_image;
    // Each resolve gets a new ticket, so a late network answer for an old picture is dropped.
    quint64 m_ticket = 0;
};

} // namespace korvane
