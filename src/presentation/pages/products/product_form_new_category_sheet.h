#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;

namespace korvane {

class ProductFormFieldBox;

// The content of the new-category sheet: the name (focused at once), an optional default tax
// rate and "Kategori Ekle". An empty name, or a rate that is not a whole number from 0 to 100,
// keeps the sheet open without a message.
class ProductFormNewCategorySheet : public QWidget
{
    Q_OBJECT
public:
    explicit ProductFormNewCategorySheet(QWidget *parent = nullptr);

    QLineEdit *nameField() const;
    QLineEdit *vatField() const;
    QPushButton *addButton() const { return m_add; }

Q_SIGNALS:
    // The trimmed name and the rate typed, when one was.
    void submitted(const QString &name, std::optional<int> vat);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void submit();

    ProductFormFieldBox *m_name;
    ProductFormFieldBox *m_vat;
    QPushButton *m_add;
};

} // namespace korvane
