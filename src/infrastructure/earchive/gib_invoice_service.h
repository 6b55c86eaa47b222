#pragma once

#include "domain/repositories/i_gib_invoice_repository.h"
#include "infrastructure/earchive/gib_earsiv_client.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace korvane {

// Issuing an invoice: the draft upload and its record, the SMS code, the signing with its
// document, and the portal account's test.
//
// An upload is idempotent per sale: its record id and invoice UUID are fixed and stored (status
// `draft`) before the portal is contacted, so a retry after a lost answer sends the same UUID
// and the portal keeps one draft; a sale whose draft is already uploaded or signed is not sent
// again.
class GibInvoiceService
{
public:
    GibInvoiceService(std::shared_ptr<GibEArsivClient> client,
                      std::shared_ptr<IGibInvoiceRepository> repository);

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
    std::optional<GibInvoiceRecord> getInvoiceForSale(const QString &saleId);
    QList<GibInvoiceRecord> getInvoices();
    QCoro::Task<bool> testConnection(QString userCode, QString password);

private:
    std::shared_ptr<GibEArsivClient> m_client;
    std::shared_ptr<IGibInvoiceRepository> m_repository;
};

} // namespace korvane
