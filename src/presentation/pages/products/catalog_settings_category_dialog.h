#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace korvane {

// The content of the catalogue settings' add and edit dialog: the category name (each word
// capitalised as it is typed), the optional default tax rate and "Vazgeç" / "Kaydet".
class CatalogSettingsCategoryDialog : public QWidget
{
    Q_OBJECT
public:
    CatalogSettingsCategoryDialog(bool editing,
                                  const QString &name,
                                  const QString &rate,
                                  QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *rateField() const { return m_rate; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

    // Each word's first letter upper-cased, the rest as typed.
    static QString capitaliseWords(const QString &text);

Q_SIGNALS:
    void saveRequested();
    void cancelRequested();

private:
    QLineEdit *m_name;
    QLineEdit *m_rate;
    QPushButton *m_cancel;
    QPushButton *m_save;
};

} // namespace korvane
