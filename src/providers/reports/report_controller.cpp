#include "providers/reports/report_controller.h"

#include "domain/services/detached_task.h"
#include "domain/services/document_export_service.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/ledger_providers.h"
#include "providers/reports/report_providers.h"

#include <QFileInfo>

namespace korvane {

ReportController::ReportController(Ref ref)
    : m_ref(std::move(ref))
{ }

void ReportController::build()
{
    m_service = m_ref.watch(reportServiceProvider);
    m_ref.onDispose([this] { dropRunningLoads(); });
    m_pending = Completer<bool>();
    runDetached(loadRange(m_range, m_pending), QStringLiteral("reportController"));
}

QCoro::Task<> ReportController::loadRange(DateRange range, Completer<bool> done)
{
    auto service = m_service;
    const QPointer<StateNotifierBase> alive(this);
    const bool kept = co_await load(service->getFullReport(range));
    done.complete(kept && alive && state().status() == Value::Status::Data);
}

QCoro::Task<> ReportController::setRange(DateRange range)
{
    if (!m_pending.isCompleted()) {
        // The holder may go with its container while the running load is awaited.
        const QPointer<StateNotifierBase> alive(this);
        auto pending = m_pending.future();
        const bool succeeded = co_await std::move(pending);
        if (!alive)
            co_return;
        if (!succeeded && state().hasError() && state().error().exception)
            std::rethrow_exception(state().error().exception);
    }
    m_range = range;
    m_pending = Completer<bool>();
    auto task = loadRange(range, m_pending);
    co_await std::move(task);
}

QCoro::Task<QString> ReportController::exportReport(DateRange range, QString type)
{
    DocumentExportService exports(m_ref.read(fileSharerProvider));
    if (type == QLatin1String("sales")) {
        const QList<SaleEntity> sales
                = m_ref.read(saleRepositoryProvider)->getSalesByDateRange(range.start, range.end);
        const QString title = label(range.preset);
        auto written = exports.exportSalesReportExcel(sales, title);
        const QString path = co_await std::move(written);
        auto shared = exports.shareFile(path, title + QStringLiteral(" Satış Raporu"));
        co_await std::move(shared);
        co_return path;
    }
    if (type == QLatin1String("stock")) {
        auto written
                = exports.exportStockReportExcel(m_ref.read(productRepositoryProvider)->findAll());
        const QString path = co_await std::move(written);
        auto shared = exports.shareFile(path, QStringLiteral("Stok Raporu"));
        co_await std::move(shared);
        co_return path;
    }
    if (type == QLatin1String("end_of_day")) {
        // Always today, whatever period the screen shows.
        const DateRange today = DateRange::today();
        const QDateTime now = Clock::instance().now();
        const QList<SaleEntity> sales
                = m_ref.read(saleRepositoryProvider)->getSalesByDateRange(today.start, today.end);
        auto reading = m_ref.read(dashboardRepositoryProvider)->getTodaySummary();
        const DashboardSummary summary = co_await std::move(reading);
        auto written = exports.exportEndOfDayReportExcel(now,
                                                         sales,
                                                         summary.totalSales,
                                                         summary.totalCollected,
                                                         summary.totalDebt,
                                                         summary.totalRevenue);
        const QString path = co_await std::move(written);
        auto shared = exports.shareFile(path,
                                        QStringLiteral("Gün Sonu Raporu - ")
                                                + now.toString(QStringLiteral("dd.MM.yyyy")));
        co_await std::move(shared);
        co_return path;
    }
    if (type == QLatin1String("vat")) {
        auto reading
                = m_ref.read(reportRepositoryProvider)->getVatBreakdown(range.start, range.end);
        std::vector<Json> rows = co_await std::move(reading);
        auto written = exports.exportVatReportExcel(range.start, range.end, std::move(rows));
        const QString path = co_await std::move(written);
        auto shared = exports.shareFile(path, QStringLiteral("KDV Matrah Raporu"));
        co_await std::move(shared);
        co_return path;
    }
    if (type.startsWith(QLatin1String("cloud_"))) {
        const QString cloudType = type.mid(6);
        auto download = m_ref.read(cloudAnalyticsRepositoryProvider)->exportReportCsv(cloudType);
        const QString path = co_await std::move(download);
        const auto sharer = m_ref.read(fileSharerProvider);
        if (!sharer)
            throw AppError(QStringLiteral("Dosya paylaşımı kullanılamıyor."));
        auto shared = sharer->shareFile(
                path, QFileInfo(path).fileName(), QStringLiteral("Bulut Raporu - ") + cloudType);
        co_await std::move(shared);
        co_return path;
    }
    co_return QString();
}

} // namespace korvane
