#pragma once

#include "domain/models/product_entity.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class Container;

// What a scanned or typed code stands for, tried in this order: the order of an "order|<id>"
// code, the sale of a "sale|<id>" code, then with the whole text an order by id or by search
// (number, notes, customer name or phone), a sale by id, a product by id or barcode. A printed
// code whose id is gone falls through to the whole-text steps.
struct OrderScanResolution
{
    enum class Kind { blank, order, sale, product, notFound };
    Kind kind = Kind::blank;
    QString id;
    std::optional<ProductEntity> product;
    // For notFound: the text shown to the user.
    QString message;
};

class OrderScanLookup
{
public:
    explicit OrderScanLookup(Container &container);

    // Each finder counts its own failure as "not found"; only an unexpected failure throws.
    OrderScanResolution resolve(const QString &text);

private:
    std::optional<QString> orderById(const QString &id);
    std::optional<QString> saleById(const QString &id);

    Container &m_container;
};

// The scan-to-open panel: a desktop has no camera scanner, so it shows the handheld-scanner
// placeholder and a manual field that has the focus, into which a keyboard-wedge scanner types.
// A code found closes the panel and opens the order or the sale; a product is offered for the
// counter; anything else leaves the panel open with the reason above the field.
class ScanToOpenDialog : public QWidget
{
    Q_OBJECT
public:
    // Where a found code leads: a location of the router.
    using Navigate = std::function<void(const QString &location)>;

    static QCoro::Task<> show(QWidget *host, Container &container, Navigate navigate = {});

    ScanToOpenDialog(Container &container, Navigate navigate, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *findButton() const { return m_find; }
    QString errorText() const;
    bool isSearching() const { return m_searching; }
    bool isCameraOn() const { return m_cameraOn; }

    // Resolves `text` unless a resolution is running or the trimmed text is empty; whether it
    // started one.
    bool submit(const QString &text);

Q_SIGNALS:
    void closeRequested();
    // A resolution ended without leaving the panel.
    void resolutionFinished();

private:
    QCoro::Task<> resolveAndNavigate(QString text);
    void setSearching(bool searching);
    void showError(const QString &text);
    void updateButton();

    Container &m_container;
    Navigate m_navigate;
    QLineEdit *m_field = nullptr;
    QPushButton *m_find = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_error = nullptr;
    bool m_searching = false;
    // The workstation offers no camera scanner; the switch is kept so the placeholder's button
    // has its state.
    bool m_cameraOn = false;
};

} // namespace korvane
