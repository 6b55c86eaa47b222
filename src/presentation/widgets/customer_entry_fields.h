#pragma once

#include "domain/models/customer_entity.h"
#include "domain/utils/phone_numbers.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace korvane {

class CountryCodePrefixWidget;

// The name, phone and address fields a customer is entered with, shared by the customer form and
// the picker's add form. The phone field holds only the national number behind its country
// button. The name is checked only when validate() is called (on saving), never while typing.
class CustomerEntryFields : public QWidget
{
    Q_OBJECT
public:
    struct Texts
    {
        QString nameHint;
        QString addressLabel;
    };

    // Starts with `customer`'s name, its phone split into country and national number, and its
    // address; empty (Türkiye) without one.
    explicit CustomerEntryFields(const Texts &texts,
                                 const std::optional<CustomerEntity> &customer = std::nullopt,
                                 QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *phoneField() const { return m_phone; }
    QPlainTextEdit *addressField() const { return m_address; }
    CountryCodePrefixWidget *countryButton() const { return m_prefix; }
    QLabel *nameError() const { return m_nameError; }

    const CountryCode &country() const { return m_country; }
    void setCountry(const CountryCode &country);

    // Shows "Ad zorunludur" under a blank name; true when the fields may be saved.
    bool validate();

    // What a save writes: the name in Turkish capitals, the phone in its stored form, the
    // trimmed address or none when blank.
    QString upperName() const;
    QString storedPhone() const;
    std::optional<QString> address() const;

    void setFieldsEnabled(bool enabled);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_phone = nullptr;
    QPlainTextEdit *m_address = nullptr;
    CountryCodePrefixWidget *m_prefix = nullptr;
    QLabel *m_nameError = nullptr;
    CountryCode m_country;
};

// The floating message after a customer save: green for success, red for a failure.
void showCustomerSaveNotice(const QString &text, bool success);

} // namespace korvane
