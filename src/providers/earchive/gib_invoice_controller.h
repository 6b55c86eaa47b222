#pragma once

#include "domain/models/gib_invoice_record.h"
#include "platform/container/ref.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

// The invoice actions of the screens. It reads the service at each call and, after a write,
// refreshes the invoice views so a screen showing them stays current.
class GibInvoiceController
{
public:
    explicit GibInvoiceController(Ref ref);

    QCoro::Task<GibInvoiceRecord> createAndSubmitDraft(std::optional<QString> customerId,
                                                       QList<GibInvoiceItem> items,
                                                       std::optional<QString> note,
                                                       GibInvoiceRecipient recipient,
                                                       double totalWithoutVat,
                                                       double totalVat,
                                                       double grandTotal,
                                                       QString saleId,
                                                       QString userCode,
                                                       QString password);
    QCoro::Task<QString> requestSmsCode(QString userCode, QString password);
    QCoro::Task<GibInvoiceRecord> verifySmsAndSign(QString invoiceUuid,
                                                   QString recordId,
                                                   QString smsCode,
                                                   QString userCode,
                                                   QString password);
    // Signs in on a client of its own for the portal `testMode` names, so trying the test
    // portal never redirects the shop's invoices.
    QCoro::Task<bool> testConnection(QString userCode, QString password, bool testMode);
    // The sale's current record, if it has one.
    std::optional<GibInvoiceRecord> invoiceForSale(const QString &saleId) const;

private:
    Ref m_ref;
};

} // namespace korvane
