#include "core_next/infrastructure/migration/migration_bridge_engine.h"

#include "core_next/domain/models/core_product_units.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/migration_catalog_step.h"
#include "core_next/infrastructure/migration/migration_completion_step.h"
#include "core_next/infrastructure/migration/migration_financial_step.h"
#include "core_next/infrastructure/migration/migration_sales_step.h"
#include "platform/async/async.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace korvane::core_next {

using namespace migration;

namespace {

void engineSafetyCopy(const std::optional<QString> &legacyFilePath)
{
    if (!legacyFilePath || legacyFilePath->isEmpty() || !QFileInfo::exists(*legacyFilePath))
        return;
    const QString copy = *legacyFilePath + QStringLiteral(".backup");
    if (QFileInfo::exists(copy) && !QFile::remove(copy))
        throw std::runtime_error(
                QString(QStringLiteral("Eski yedek kopyası silinemedi: ") + copy).toStdString());
    if (!QFile::copy(*legacyFilePath, copy))
        throw std::runtime_error(
                QString(QStringLiteral("Güvenlik kopyası alınamadı: ") + copy).toStdString());
}

QSet<QString> engineIdsOf(SQLite::Database &target, const char *table)
{
    QSet<QString> ids;
    SQLite::Statement read(target, std::string("SELECT id FROM ") + table);
    while (read.executeStep())
        ids.insert(QString::fromUtf8(read.getColumn(0).getText()));
    return ids;
}

QSet<QString> engineWeighedProducts(SQLite::Database &target)
{
    QSet<QString> ids;
    SQLite::Statement read(target, "SELECT id, sale_type, unit FROM products");
    while (read.executeStep()) {
        if (soldByWeight(QString::fromUtf8(read.getColumn(1).getText()),
                         QString::fromUtf8(read.getColumn(2).getText())))
            ids.insert(QString::fromUtf8(read.getColumn(0).getText()));
    }
    return ids;
}

} // namespace

QString MigrationReport::toString() const
{
    return QStringLiteral("MigrationReport(Ürünler: %1, Cariler: %2 (Sapmalar: %3), Satışlar: %4, "
                          "Kalemler: %5, Defter: %6, KasaHareket: %7, Siparişler: %8, Taksitler: %9, ")
                   .arg(productsMigrated)
                   .arg(customersMigrated)
                   .arg(discrepancies.size())
                   .arg(salesMigrated)
                   .arg(saleItemsMigrated)
                   .arg(ledgerEntriesMigrated)
                   .arg(cashTransactionsMigrated)
                   .arg(ordersMigrated)
                   .arg(installmentsMigrated)
            + QStringLiteral("Audit: %1, Kategoriler: %2, Kullanıcılar: %3, Outbox: %4, Süre: %5ms, "
                             "Başarılı: %6)")
                      .arg(auditEventsMigrated)
                      .arg(categoriesMigrated)
                      .arg(usersMigrated)
                      .arg(outboxEventsMigrated)
                      .arg(durationMs)
                      .arg(isSuccess ? QStringLiteral("true") : QStringLiteral("false"));
}

MigrationBridgeEngine::MigrationBridgeEngine(std::shared_ptr<CoreAppDatabase> target)
    : m_target(std::move(target))
{ }

MigrationReport MigrationBridgeEngine::run(SQLite::Database &legacy,
                                           bool fullScope,
                                           const std::optional<QString> &legacyFilePath,
                                           const MigrationProgressSink &progress) const
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    reportProgress(progress, QStringLiteral("Güvenlik kopyası alınıyor"), QString(), 0.0);
    engineSafetyCopy(legacyFilePath);

    MigrationReport report;
    MigrationRunState state;
    state.fullScope = fullScope;
    try {
        SQLite::Database &target = m_target->targetDb();
        // Every reference the copy writes is checked as it is written (a pragma that only takes
        // effect outside a transaction).
        target.exec("PRAGMA foreign_keys = ON");
        m_target->transaction([&](DbExecutor &) {
            reportProgress(progress, QStringLiteral("Katalog ve cariler aktarılıyor"), QString(), 0.02);
            const CatalogStepCounters catalog = migrateCatalogAndCustomers(legacy, target, state, progress);
            report.usersMigrated = catalog.uCount;
            report.categoriesMigrated = catalog.catCount;
            report.customersMigrated = catalog.cCount;
            report.productsMigrated = catalog.pCount;

            state.customerIds = engineIdsOf(target, "customers");
            state.productIds = engineIdsOf(target, "products");
            state.weighedProductIds = engineWeighedProducts(target);

            reportProgress(progress, QStringLiteral("Satışlar aktarılıyor"), QString(), 0.2);
            const SalesStepCounters sales = migrateSalesAndItems(legacy, target, state, progress);
            report.salesMigrated = sales.sCount;
            report.saleItemsMigrated = sales.itemCount;

            reportProgress(progress, QStringLiteral("Finansal kayıtlar aktarılıyor"), QString(), 0.65);
            const FinancialStepCounters financial
                    = migrateFinancialAndOutbox(legacy, target, state, progress);
            report.ledgerEntriesMigrated = financial.lCount;
            report.cashTransactionsMigrated = financial.cashTxCount;
            report.outboxEventsMigrated = financial.outboxCount;
            report.ordersMigrated = financial.orderCount;
            report.installmentsMigrated = financial.installmentCount;
            report.auditEventsMigrated = financial.auditCount;

            reportProgress(progress, QStringLiteral("Aktarım tamamlanıyor"), QString(), 0.97);
            recordMigrationCompletion(legacy, target);
        });
        report.isSuccess = true;
        reportProgress(progress, QStringLiteral("Aktarım tamamlandı"), QString(), 1.0);
    } catch (const MigrationStateError &error) {
        report.errorMessage = QStringLiteral("Bad state: ") + error.message();
    } catch (const std::exception &error) {
        report.errorMessage = QString::fromUtf8(error.what());
    } catch (...) {
        report.errorMessage = QStringLiteral("Bilinmeyen aktarım hatası");
    }
    report.discrepancies = state.discrepancies;
    report.durationMs = stopwatch.elapsed();
    return report;
}

QCoro::Task<MigrationReport> MigrationBridgeEngine::migrateFromLegacy(QString legacyPath,
                                                                      bool fullScope,
                                                                      std::optional<QString> legacyFilePath,
                                                                      MigrationProgressSink progress) const
{
    const MigrationBridgeEngine engine(m_target);
    auto work = runInWorker([engine, legacyPath, fullScope, legacyFilePath, progress]() {
        std::unique_ptr<SQLite::Database> legacy;
        try {
            legacy = std::make_unique<SQLite::Database>(legacyPath.toStdString(), SQLite::OPEN_READONLY);
        } catch (const std::exception &error) {
            MigrationReport failed;
            failed.errorMessage = QStringLiteral("Eski veritabanı okunamadı: ") + QString::fromUtf8(error.what());
            return failed;
        }
        return engine.run(*legacy, fullScope, legacyFilePath, progress);
    });
    MigrationReport report = co_await work;
    co_return report;
}

MigrationRunner makeMigrationRunner()
{
    return [](MigrationRunnerArgs args) -> QCoro::Task<MigrationReport> {
        const MigrationBridgeEngine engine(args.targetDb);
        if (!args.legacyPath.isEmpty()) {
            auto work = engine.migrateFromLegacy(args.legacyPath, args.fullScope,
                                                 args.legacyFilePath, args.onProgress);
            MigrationReport report = co_await work;
            co_return report;
        }
        if (!args.legacyDb)
            throw std::invalid_argument("migration runner: no legacy database given");
        MigrationReport report
                = engine.run(*args.legacyDb, args.fullScope, args.legacyFilePath, args.onProgress);
        co_return report;
    };
}

} // namespace korvane::core_next
