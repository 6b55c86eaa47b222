#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace korvane {

// The product form's category box: a category icon, the chosen name (or "Kategori Seç *" in
// muted grey) and a drop-down arrow; a click asks for the picker. While it shows a message the
// border is red and 1.5 wide, with the message under the box.
class ProductFormCategoryField : public QWidget
{
    Q_OBJECT
public:
    explicit ProductFormCategoryField(QWidget *parent = nullptr);

    void setCategory(const std::optional<QString> &category);
    std::optional<QString> category() const { return m_category; }
    void setError(const QString &message);
    QString error() const;
    QWidget *box() const { return m_box; }

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QString> m_category;
    QWidget *m_box;
    QLabel *m_text;
    QLabel *m_error;
};

} // namespace korvane
