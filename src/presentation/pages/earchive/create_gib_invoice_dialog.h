#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/gib_invoice_record.h"
#include "domain/models/product_entity.h"
#include "domain/models/sale_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace korvane {

class Container;

// Turns one recorded sale into an e-Archive invoice: the buyer's data, the lines without VAT and
// the totals, then either the draft alone (quick path) or the SMS code and the signing.
//
// A sale that already has an invoice opens where it stands: a signed one on its signed step, an
// uploaded one goes on from its draft (the service sends no second draft for it).
class CreateGibInvoiceDialog : public QWidget
{
    Q_OBJECT
public:
    enum class Step { form, smsCode, signed_, draftSaved };

    CreateGibInvoiceDialog(Container *container, std::optional<CustomerEntity> customer,
                           SaleEntity sale, QWidget *parent = nullptr);

    // Opens the dialog over `screen`'s window; a click beside it does not close it. Returns when
    // it has closed.
    static QCoro::Task<void> show(QWidget *screen, Container *container,
                                  std::optional<CustomerEntity> customer, SaleEntity sale,
                                  double amount);

    using ProductLookup = std::function<std::optional<ProductEntity>(const QString &productId)>;
    // The invoice lines of `sale`: prices without VAT, the sale's discount spread over the lines,
    // each in its line's unit. A line that carries no VAT or unit takes its product's rate and
    // unit; without a product, the fallback rate, and kilograms for a quantity with a fraction.
    static QList<GibInvoiceItem> invoiceItems(const SaleEntity &sale, double fallbackVatRate,
                                              const ProductLookup &product);
    static QString identifierError(const QString &identifier);
    static QString nameError(const QString &name);
    // Digits only, with the country code once; a national number's leading 0 is dropped.
    static QString whatsAppNumber(const QString &phone);
    static QString signedMessage(const QString &name, double grandTotal, const QString &uuid);
    static QString quickPathMessage(const QString &name, double grandTotal, const QString &uuid);

    Step step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    QString errorText() const;
    const std::optional<GibInvoiceRecord> &record() const { return m_record; }

private:
    void buildForm(QWidget *page);
    void buildSmsStep(QWidget *page);
    void buildSignedStep(QWidget *page);
    void buildDraftStep(QWidget *page);
    void setStep(Step step);
    void setBusy(bool busy);
    void setError(const QString &text);
    void applyConsumerDefaults();
    bool validate();
    void startUpload(bool full);
    void startSigning();
    void shareOnWhatsApp(bool signedInvoice);
    void showSettingsMissing();
    void close();
    double totalWithoutVat() const;
    double totalVat() const;
    double grandTotal() const { return totalWithoutVat() + totalVat(); }

    static QCoro::Task<void> upload(QPointer<CreateGibInvoiceDialog> dialog, bool full);
    static QCoro::Task<void> sign(QPointer<CreateGibInvoiceDialog> dialog, QString code);

    Container *m_container;
    std::optional<CustomerEntity> m_customer;
    SaleEntity m_sale;
    QList<GibInvoiceItem> m_items;
    GibRecipientType m_recipientType = GibRecipientType::consumer;
    Step m_step = Step::form;
    bool m_busy = false;
    std::optional<GibInvoiceRecord> m_record;
    QString m_reportedPhone;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_error = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_identifier = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_city = nullptr;
    QLineEdit *m_district = nullptr;
    QLineEdit *m_taxOffice = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_address = nullptr;
    QLabel *m_identifierError = nullptr;
    QLabel *m_nameError = nullptr;
    QPushButton *m_quick = nullptr;
    QPushButton *m_full = nullptr;
    QLabel *m_smsText = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_signButton = nullptr;
    QLabel *m_signedUuid = nullptr;
    QLabel *m_signedName = nullptr;
    QLabel *m_signedTotal = nullptr;
    QLabel *m_draftUuid = nullptr;
    QString m_email;
};

} // namespace korvane
