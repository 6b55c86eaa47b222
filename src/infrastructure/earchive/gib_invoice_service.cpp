/*
 * Takes a sale's invoice from a locally stored draft to a signed record, with an SMS code between
 * the two halves. createAndSubmitDraft saves and uploads the draft and leaves it pendingSms;
 * requestSmsCode and then verifySmsAndSign finish the job. Each step that needs the portal signs
 * in through the client and hands the token on, so no session is held here, and progress between
 * steps lives in the repository.
 */
#include "infrastructure/earchive/gib_invoice_service.h"

#include "platform/clock/clock.h"

#include <QDebug>
#include <QUuid>

namespace korvane {

GibInvoiceService::GibInvoiceService(std::shared_ptr<GibEArsivClient> client,
                                     std::shared_ptr<IGibInvoiceRepository> repository)
    : m_client(std::move(client))
    , m_repository(std::move(repository))
{ }

QCoro::Task<GibInvoiceRecord>
GibInvoiceService::createAndSubmitDraft(std::optional<QString> customerId,
                                        QList<GibInvoiceItem> items,
                                        std::optional<QString> note,
                                        GibInvoiceRecipient recipient,
                                        double totalWithoutVat,
                                        double totalVat,
                                        double grandTotal,
                                        QString saleId,
                                        QString userCode,
                                        QString password)
{
    GibInvoiceRecord record;
    const std::optional<GibInvoiceRecord> earlier = m_repository->findBySaleId(saleId);
    // A sale already uploaded or signed gets its stored record back before any sign-in, so a
    // repeated call uploads nothing and ignores the items and totals passed this time.
    if (earlier && earlier->gibUuid
        && (earlier->status == GibInvoiceStatus::pendingSms
            || earlier->status == GibInvoiceStatus::signed_))
        co_return *earlier; // the portal holds this sale's invoice already
    // A record still in draft is from an attempt whose upload was never recorded. Reusing both
    // identifiers makes the retry continue that record and send the portal the same uuid instead
    // of a second one for the same sale.
    if (earlier && earlier->gibUuid && earlier->status == GibInvoiceStatus::draft) {
        record.id = earlier->id;
        record.gibUuid = earlier->gibUuid;
    } else {
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record.gibUuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    }
    record.saleId = saleId;
    record.customerId = customerId;
    record.recipient = recipient;
    record.items = items;
    record.totalWithoutVat = totalWithoutVat;
    record.totalVat = totalVat;
    record.totalAmount = grandTotal;
    record.invoiceType = GibInvoiceType::satis;
    record.status = GibInvoiceStatus::draft;
    record.note = note;
    record.createdAt = Clock::instance().now();
    // Saved before the first co_await: if sign-in or upload throws, the draft and its uuid remain
    // for the next attempt to pick up.
    m_repository->saveInvoice(record);

    auto signingIn = m_client->login(userCode, password);
    const QString token = co_await signingIn;
    // The client takes the three amounts in another order than this method, and as all are doubles
    // a mix-up would compile. Amounts received here as 100, 20, 120 (without VAT, VAT, total) go
    // on as 20, 120, 100.
    auto uploading = m_client->createDraftInvoice(GibInvoiceType::satis,
                                                  items,
                                                  note,
                                                  *record.gibUuid,
                                                  recipient,
                                                  totalVat,
                                                  grandTotal,
                                                  totalWithoutVat,
                                                  token);
    co_await uploading;
    record.status = GibInvoiceStatus::pendingSms;
    record.createdAt = Clock::instance().now();
    m_repository->saveInvoice(record);
    co_return record;
}

QCoro::Task<QString> GibInvoiceService::requestSmsCode(QString userCode, QString password)
{
    auto signingIn = m_client->login(userCode, password);
    const QString token = co_await signingIn;
    auto requesting = m_client->requestSmsCode(token);
    co_return co_await requesting;
}

QCoro::Task<GibInvoiceRecord> GibInvoiceService::verifySmsAndSign(
        QString invoiceUuid, QString recordId, QString smsCode, QString userCode, QString password)
{
    auto signingIn = m_client->login(userCode, password);
    const QString token = co_await signingIn;
    auto verifying = m_client->verifySmsCodeAndSignBatch({ invoiceUuid }, smsCode, token);
    co_await verifying;
    std::optional<QString> content;
    // A failed fetch is only logged, leaving content empty. Letting the exception out would skip
    // the status update below and keep the record at pendingSms after the signing call.
    try {
        auto fetching = m_client->getInvoiceHtml(invoiceUuid, token);
        content = co_await fetching;
    } catch (const std::exception &error) {
        qWarning().noquote() << QString(
                QStringLiteral("[GibInvoiceService] HTML çıktısı çekilirken uyarı: ")
                + QString::fromUtf8(error.what()));
    }
    m_repository->updateStatus(
            recordId, GibInvoiceStatus::signed_, Clock::instance().now(), content);
    // Read back so the caller gets the record as stored, with its new status; an unknown recordId
    // ends in StateError.
    const auto record = m_repository->findById(recordId);
    if (!record)
        throw StateError(QStringLiteral("İmzalanan faturanın kaydı bulunamadı."));
    co_return *record;
}

std::optional<GibInvoiceRecord> GibInvoiceService::getInvoiceForSale(const QString &saleId)
{
    return m_repository->findBySaleId(saleId);
}

QList<GibInvoiceRecord> GibInvoiceService::getInvoices()
{
    return m_repository->getAllInvoices(100);
}

QCoro::Task<bool> GibInvoiceService::testConnection(QString userCode, QString password)
{
    try {
        auto signingIn = m_client->login(userCode, password);
        const QString token = co_await signingIn;
        co_return !token.isEmpty();
    } catch (const std::exception &error) {
        qWarning().noquote() << QString(
                QStringLiteral("[GibInvoiceService] Bağlantı testi başarısız: ")
                + QString::fromUtf8(error.what()));
        // Rethrown with its type intact, so the caller can still tell a GibAuthException from a
        // GibTransportError; false is returned only for an empty token.
        throw;
    }
}

} // namespace korvane
