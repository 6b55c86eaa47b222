#include "providers/earchive/gib_invoice_controller.h"

#include "providers/earchive/gib_invoice_providers.h"

#include <QProcessEnvironment>

namespace korvane {

GibPortalSettings gibPortalSettingsFromEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    GibPortalSettings settings;
    settings.productionBaseUrl = QStringLiteral("https://earsivportal.efatura.gov.tr");
    settings.testBaseUrl = QStringLiteral("https://earsivportaltest.efatura.gov.tr");
    if (const QString value = env.value(QStringLiteral("KORVANE_GIB_PORTAL_BASE")).trimmed();
        !value.isEmpty())
        settings.productionBaseUrl = value;
    if (const QString value = env.value(QStringLiteral("KORVANE_GIB_TEST_PORTAL_BASE")).trimmed();
        !value.isEmpty())
        settings.testBaseUrl = value;
    return settings;
}

GibInvoiceController::GibInvoiceController(Ref ref)
    : m_ref(std::move(ref))
{ }

QCoro::Task<GibInvoiceRecord>
GibInvoiceController::createAndSubmitDraft(std::optional<QString> customerId,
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
    const std::shared_ptr<GibInvoiceService> service = m_ref.read(gibInvoiceServiceProvider);
    auto uploading = service->createAndSubmitDraft(customerId,
                                                   items,
                                                   note,
                                                   recipient,
                                                   totalWithoutVat,
                                                   totalVat,
                                                   grandTotal,
                                                   saleId,
                                                   userCode,
                                                   password);
    GibInvoiceRecord record = co_await uploading;
    Container &container = m_ref.container();
    container.invalidate(gibInvoiceListProvider);
    container.invalidate(saleInvoiceProvider(saleId));
    co_return record;
}

QCoro::Task<QString> GibInvoiceController::requestSmsCode(QString userCode, QString password)
{
    const std::shared_ptr<GibInvoiceService> service = m_ref.read(gibInvoiceServiceProvider);
    auto requesting = service->requestSmsCode(userCode, password);
    QString phone = co_await requesting;
    co_return phone;
}

QCoro::Task<GibInvoiceRecord> GibInvoiceController::verifySmsAndSign(
        QString invoiceUuid, QString recordId, QString smsCode, QString userCode, QString password)
{
    const std::shared_ptr<GibInvoiceService> service = m_ref.read(gibInvoiceServiceProvider);
    auto signing = service->verifySmsAndSign(invoiceUuid, recordId, smsCode, userCode, password);
    GibInvoiceRecord record = co_await signing;
    Container &container = m_ref.container();
    container.invalidate(gibInvoiceListProvider);
    if (record.saleId)
        container.invalidate(saleInvoiceProvider(*record.saleId));
    co_return record;
}

QCoro::Task<bool>
GibInvoiceController::testConnection(QString userCode, QString password, bool testMode)
{
    const auto client = std::make_shared<GibEArsivClient>(
            m_ref.read(gibNetworkProvider), *m_ref.read(gibPortalSettingsProvider), testMode);
    GibInvoiceService service(client, m_ref.read(gibInvoiceRepositoryProvider));
    auto testing = service.testConnection(userCode, password);
    const bool ok = co_await testing;
    co_return ok;
}

std::optional<GibInvoiceRecord> GibInvoiceController::invoiceForSale(const QString &saleId) const
{
    return m_ref.read(gibInvoiceServiceProvider)->getInvoiceForSale(saleId);
}

} // namespace korvane
