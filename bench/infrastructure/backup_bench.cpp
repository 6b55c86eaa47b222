// The backup, the restore and the sales report workbook, each beside the same work done bare:
//   BM_Backup: BackupService::backupDualDatabases on a copy of the cached large shop (~210 MB,
//     WAL, synchronous FULL) and a Core Next file, beside VACUUM INTO of both files and an
//     integrity check of each copy;
//   BM_BackupDuringSales: the same backup while the counter sells on the GUI connection in a
//     loop, with the longest sale, the longest span of refused sales and the longest gap between
//     two committed sales as counters; BM_CounterAlone is the same loop for as long with
//     nothing else running, for the longest sale and gap the counter has anyway;
//   BM_BackupSteps: the legacy file's source check, VACUUM INTO, copy check and SHA-256, each
//     timed bare, to show where a backup's time goes;
//   BM_Restore: restoreDatabase of the legacy backup over the live shop while the counter sells
//     (the longest gap between two sales as a counter, each step's time on the error stream),
//     beside copying the backup and checking the copy's integrity;
//   BM_SalesWorkbook: exportSalesReportExcel of the shop-year's 150,000 sales, beside
//     libxlsxwriter writing the same cells (texts and numbers made beforehand) straight to a file;
//     BM_SalesWorkbookWriter writes those ready cells through the program's workbook writer.
// Backups and restores run once each: one round is seconds of disk work on a file of this size.

#include "bench_shop.h"
#include "legacy_workload.h"
#include "shop_year.h"

#include "core_next/infrastructure/database/core_app_database.h"
#include "domain/models/sale_entity.h"
#include "domain/models/sale_item_input.h"
#include "domain/services/document_export_service.h"
#include "infrastructure/backup/backup_service.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/sales/sales_controller.h"
#include "providers/sales/sales_controller_providers.h"
#include "support/await_task.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace korvane {
namespace {

using BackupBenchClock = std::chrono::steady_clock;
constexpr int kBackupAwaitMs = 1'800'000;
constexpr int kBackupSaleLines = 20;

// The steps a restore reported, with when, while a restore is timed.
std::vector<std::pair<QString, BackupBenchClock::time_point>> *gRestoreSteps = nullptr;

double backupBenchMs(BackupBenchClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

bool backupBenchIntegrityOk(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement check(db, "PRAGMA integrity_check");
    return check.executeStep() && check.getColumn(0).getString() == "ok";
}

void backupBenchVacuumInto(const QString &source, const QString &target)
{
    QFile::remove(target);
    SQLite::Database db(source.toStdString(), SQLite::OPEN_READONLY);
    db.setBusyTimeout(5000);
    SQLite::Statement vacuum(db, "VACUUM INTO ?");
    vacuum.bind(1, target.toStdString());
    vacuum.exec();
}

// A Core Next file as the program makes it, with its schema and nothing sold yet.
void buildCoreNextFile(const QString &path)
{
    auto db = core_next::CoreAppDatabase::open(path);
    db->targetDb().exec("PRAGMA journal_mode = WAL");
}

// The large shop as the counter has it open, a Core Next file beside it, and the service.
struct BackupShop
{
    bench::BenchShop shop { bench::largeShopFile() };
    QTemporaryDir dir;
    QString coreNextPath = dir.filePath(QStringLiteral("korvane_core_v2.db"));
    QString backups = dir.filePath(QStringLiteral("backups"));
    std::unique_ptr<BackupService> service;
    QString lastLegacyBackup;
    QString customer;
    QList<SaleItemInput> lines;
    double total = 0;

    BackupShop()
    {
        buildCoreNextFile(coreNextPath);
        SQLite::Database &db = shop.db();
        SQLite::Statement who(db, "SELECT id FROM customers WHERE id <> '' ORDER BY rowid LIMIT 1");
        who.executeStep();
        customer = QString::fromStdString(who.getColumn(0).getString());
        db.exec("UPDATE products SET quantity = 1000000 WHERE rowid IN (SELECT rowid FROM products"
                " WHERE price > 0 ORDER BY rowid LIMIT "
                + std::to_string(kBackupSaleLines) + ")");
        SQLite::Statement picked(db,
                                 "SELECT id, price FROM products WHERE price > 0 ORDER BY rowid"
                                 " LIMIT ?");
        picked.bind(1, kBackupSaleLines);
        while (picked.executeStep()) {
            SaleItemInput item;
            item.productId = QString::fromStdString(picked.getColumn(0).getString());
            item.unitPrice = picked.getColumn(1).getDouble();
            item.quantity = 1 + lines.size() % 3;
            item.saleQuantity = item.quantity;
            lines.push_back(item);
            total += item.amountCents() / 100.0;
        }
        shop.startContainer();
        BackupService::Options options;
        options.legacyPath = [path = shop.path()] {
            return path;
        };
        options.coreNextPath = [path = coreNextPath] {
            return path;
        };
        options.backupsFolder = backups;
        options.restoreStep = [](const QString &step) {
            if (gRestoreSteps)
                gRestoreSteps->emplace_back(step, BackupBenchClock::now());
        };
        service = std::make_unique<BackupService>(shop.database(),
                                                  std::make_shared<InMemoryPreferences>(),
                                                  nullptr,
                                                  std::move(options));
        sell(); // the controller's first list read, outside the timings
        std::fprintf(stderr,
                     "backup shop: %.1f MB legacy, %.1f MB Core Next\n",
                     QFileInfo(shop.path()).size() / 1e6,
                     QFileInfo(coreNextPath).size() / 1e6);
    }

    void sell()
    {
        shop.container()
                .read(salesControllerProvider)
                ->createSale(
                        customer, {}, lines, QStringLiteral("karma"), std::nullopt, 0, total / 2);
    }

    // One backup; the files of an earlier one are let go first so the disk holds one set.
    bool backUp(benchmark::State &state)
    {
        for (const QFileInfo &old : QDir(backups).entryInfoList(QDir::Files))
            if (old.absoluteFilePath() != lastLegacyBackup)
                QFile::remove(old.absoluteFilePath());
        const DualDatabaseBackupResult result
                = test::awaitTask(service->backupDualDatabases(), kBackupAwaitMs);
        if (!result.isSuccess) {
            // Kept for the run: the library may hold on to the text.
            static std::string why;
            why = result.errorMessage.value_or(QStringLiteral("?")).toStdString();
            state.SkipWithError(why.c_str());
            return false;
        }
        if (!lastLegacyBackup.isEmpty() && lastLegacyBackup != result.legacyBackup->backupPath)
            QFile::remove(lastLegacyBackup);
        lastLegacyBackup = result.legacyBackup->backupPath;
        return true;
    }

    static BackupShop &instance()
    {
        static BackupShop shop;
        return shop;
    }
};

// Sells in a loop on the GUI thread while the event loop turns, timing each attempt.
class CounterLoop
{
public:
    explicit CounterLoop(BackupShop &shop)
        : m_shop(shop)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { attempt(); });
        m_lastCommit = BackupBenchClock::now();
        m_timer.start();
    }

    void stop() { m_timer.stop(); }

    void report(benchmark::State &state) const
    {
        state.counters["sales"] = double(m_sales);
        state.counters["refused"] = double(m_refused);
        state.counters["longest_sale_ms"] = backupBenchMs(m_longestSale);
        state.counters["longest_refusal_ms"] = backupBenchMs(m_longestRefusal);
        state.counters["longest_gap_ms"] = backupBenchMs(m_longestGap);
        if (!m_firstRefusal.empty())
            std::fprintf(stderr, "first refusal: %s\n", m_firstRefusal.c_str());
    }

private:
    void attempt()
    {
        const auto began = BackupBenchClock::now();
        bool sold = false;
        try {
            m_shop.sell();
            sold = true;
        } catch (const std::exception &error) {
            if (m_firstRefusal.empty())
                m_firstRefusal = error.what();
        }
        const auto ended = BackupBenchClock::now();
        m_longestSale = std::max(m_longestSale, ended - began);
        if (!sold) {
            ++m_refused;
            if (!m_refusedSince)
                m_refusedSince = began;
            return;
        }
        ++m_sales;
        if (m_refusedSince) {
            m_longestRefusal = std::max(m_longestRefusal, ended - *m_refusedSince);
            m_refusedSince.reset();
        }
        m_longestGap = std::max(m_longestGap, ended - m_lastCommit);
        m_lastCommit = ended;
    }

    BackupShop &m_shop;
    QTimer m_timer;
    long long m_sales = 0;
    long long m_refused = 0;
    BackupBenchClock::duration m_longestSale {};
    BackupBenchClock::duration m_longestRefusal {};
    BackupBenchClock::duration m_longestGap {};
    BackupBenchClock::time_point m_lastCommit;
    std::optional<BackupBenchClock::time_point> m_refusedSince;
    std::string m_firstRefusal;
};

double gBackupDuringSalesMs = 0;

void BM_Backup(benchmark::State &state)
{
    BackupShop &shop = BackupShop::instance();
    for (auto _ : state) {
        if (!shop.backUp(state))
            return;
    }
}

void BM_Backup_Baseline(benchmark::State &state)
{
    BackupShop &shop = BackupShop::instance();
    const QString legacy = shop.dir.filePath(QStringLiteral("bare_legacy.db"));
    const QString coreNext = shop.dir.filePath(QStringLiteral("bare_core_next.db"));
    for (auto _ : state) {
        backupBenchVacuumInto(shop.shop.path(), legacy);
        backupBenchVacuumInto(shop.coreNextPath, coreNext);
        const bool ok = backupBenchIntegrityOk(legacy) && backupBenchIntegrityOk(coreNext);
        benchmark::DoNotOptimize(ok);
    }
    QFile::remove(legacy);
    QFile::remove(coreNext);
}

// Where a backup of the legacy file spends its time, each step done bare once, as counters.
void BM_BackupSteps(benchmark::State &state)
{
    BackupShop &shop = BackupShop::instance();
    const QString copy = shop.dir.filePath(QStringLiteral("bare_steps.db"));
    for (auto _ : state) {
        auto mark = BackupBenchClock::now();
        const auto lap = [&mark] {
            const auto now = BackupBenchClock::now();
            const double ms = backupBenchMs(now - mark);
            mark = now;
            return ms;
        };
        bool ok = backupBenchIntegrityOk(shop.shop.path());
        state.counters["source_check_ms"] = lap();
        backupBenchVacuumInto(shop.shop.path(), copy);
        state.counters["vacuum_into_ms"] = lap();
        ok = backupBenchIntegrityOk(copy) && ok;
        state.counters["copy_check_ms"] = lap();
        QFile file(copy);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        ok = file.open(QIODevice::ReadOnly) && hash.addData(&file) && ok;
        state.counters["sha256_ms"] = lap();
        benchmark::DoNotOptimize(ok);
    }
    QFile::remove(copy);
}

void BM_BackupDuringSales(benchmark::State &state)
{
    BackupShop &shop = BackupShop::instance();
    for (auto _ : state) {
        const auto began = BackupBenchClock::now();
        CounterLoop counter(shop);
        const bool ok = shop.backUp(state);
        counter.stop();
        gBackupDuringSalesMs = backupBenchMs(BackupBenchClock::now() - began);
        counter.report(state);
        if (!ok)
            return;
    }
}

// The counter alone for as long as the backup took, for the longest sale it has anyway.
void BM_CounterAlone(benchmark::State &state)
{
    BackupShop &shop = BackupShop::instance();
    for (auto _ : state) {
        CounterLoop counter(shop);
        QEventLoop loop;
        QTimer::singleShot(int(std::max(1000.0, gBackupDuringSalesMs)), &loop, &QEventLoop::quit);
        loop.exec();
        counter.stop();
        counter.report(state);
    }
}

// With the counter selling meanwhile: the swap runs on the GUI thread, so the longest gap between
// two sales is how long the counter stood still. Each step's time goes to the error stream.
void BM_Restore(benchmark::State &state)
{
    BackupShop &shop = BackupShop::instance();
    if (shop.lastLegacyBackup.isEmpty() && !shop.backUp(state))
        return;
    for (auto _ : state) {
        std::vector<std::pair<QString, BackupBenchClock::time_point>> steps;
        steps.emplace_back(QStringLiteral("start"), BackupBenchClock::now());
        gRestoreSteps = &steps;
        CounterLoop counter(shop);
        const bool restored = test::awaitTask(shop.service->restoreDatabase(shop.lastLegacyBackup),
                                              kBackupAwaitMs);
        steps.emplace_back(QStringLiteral("done"), BackupBenchClock::now());
        counter.stop();
        gRestoreSteps = nullptr;
        benchmark::DoNotOptimize(restored);
        counter.report(state);
        for (std::size_t i = 1; i < steps.size(); ++i)
            std::fprintf(stderr,
                         "restore step %s: %.0f ms\n",
                         steps[i].first.toUtf8().constData(),
                         backupBenchMs(steps[i].second - steps[i - 1].second));
    }
}

void BM_Restore_Baseline(benchmark::State &state)
{
    BackupShop &shop = BackupShop::instance();
    if (shop.lastLegacyBackup.isEmpty() && !shop.backUp(state))
        return;
    const QString target = shop.dir.filePath(QStringLiteral("bare_restore.db"));
    for (auto _ : state) {
        QFile::remove(target);
        if (!QFile::copy(shop.lastLegacyBackup, target)) {
            state.SkipWithError("cannot copy the backup");
            return;
        }
        const bool ok = backupBenchIntegrityOk(target);
        benchmark::DoNotOptimize(ok);
    }
    QFile::remove(target);
}

// The shop-year's sales as the program holds them, and the sheet's cells made beforehand.
struct WorkbookYear
{
    using Cell = std::variant<std::monostate, std::string, double>;

    QTemporaryDir dir;
    QList<SaleEntity> sales;
    std::vector<std::vector<Cell>> cells;

    WorkbookYear()
    {
        if (qEnvironmentVariableIsEmpty("KORVANE_HOME"))
            qputenv("KORVANE_HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        SQLite::Database db(bench::shopYearFile().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement rows(db, "SELECT * FROM sales ORDER BY created_at");
        while (rows.executeStep()) {
            Json row = Json::object();
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                const SQLite::Column c = rows.getColumn(i);
                if (c.isInteger())
                    row[rows.getColumnName(i)] = c.getInt64();
                else if (c.isFloat())
                    row[rows.getColumnName(i)] = c.getDouble();
                else if (c.isText())
                    row[rows.getColumnName(i)] = c.getString();
                else
                    row[rows.getColumnName(i)] = nullptr;
            }
            sales.push_back(SaleEntity::fromMap(row));
        }
        const auto text = [](const QString &value) {
            return Cell(value.toStdString());
        };
        cells = {
            { text(QStringLiteral("SATIS RAPORU")) },
            { text(QStringLiteral("Donem: Bu Yıl")) },
            { text(QStringLiteral("Rapor Tarihi: 20.12.2025 20:00")) },
            {},
            { text(QStringLiteral("Satis ID")),
              text(QStringLiteral("Tarih")),
              text(QStringLiteral("Musteri ID")),
              text(QStringLiteral("Odeme Tipi")),
              text(QStringLiteral("Toplam Tutar (TL)")),
              text(QStringLiteral("Odenen (TL)")),
              text(QStringLiteral("Kalan Borc (TL)")),
              text(QStringLiteral("Durum")) },
        };
        for (const SaleEntity &sale : sales)
            cells.push_back({ text(sale.id),
                              text(sale.createdAt.toLocalTime().toString(
                                      QStringLiteral("dd.MM.yyyy HH:mm"))),
                              text(sale.customerId),
                              text(sale.paymentMethod),
                              Cell(sale.totalAmount),
                              Cell(sale.paidAmount),
                              Cell(sale.totalAmount - sale.paidAmount),
                              text(sale.status) });
        std::fprintf(
                stderr, "shop-year workbook: %lld sales\n", static_cast<long long>(sales.size()));
    }

    static WorkbookYear &instance()
    {
        static WorkbookYear year;
        return year;
    }
};

void BM_SalesWorkbook(benchmark::State &state)
{
    WorkbookYear &year = WorkbookYear::instance();
    qint64 bytes = 0;
    for (auto _ : state) {
        DocumentExportService exporter;
        const QString path = test::awaitTask(
                exporter.exportSalesReportExcel(year.sales, QStringLiteral("Bu Yıl")),
                kBackupAwaitMs);
        bytes = QFileInfo(path).size();
    }
    state.counters["file_MB"] = bytes / 1e6;
}

// The same cells already made as report rows, through buildReportWorkbook and writeWholeFile
// only: what the writer layer costs without the sales' conversion to rows.
void BM_SalesWorkbookWriter(benchmark::State &state)
{
    WorkbookYear &year = WorkbookYear::instance();
    QList<ReportRow> rows;
    rows.reserve(qsizetype(year.cells.size()));
    for (const auto &cells : year.cells) {
        ReportRow row;
        for (const auto &cell : cells) {
            if (const auto *s = std::get_if<std::string>(&cell))
                row.append(ReportCell::of(QString::fromStdString(*s)));
            else if (const auto *d = std::get_if<double>(&cell))
                row.append(ReportCell::of(*d));
        }
        rows.append(row);
    }
    const QString path = year.dir.filePath(QStringLiteral("writer_sales.xlsx"));
    for (auto _ : state)
        writeWholeFile(path, buildReportWorkbook(QStringLiteral("Satis Raporu"), rows));
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}

void BM_SalesWorkbook_Baseline(benchmark::State &state)
{
    WorkbookYear &year = WorkbookYear::instance();
    const std::string path = year.dir.filePath(QStringLiteral("bare_sales.xlsx")).toStdString();
    std::string tmp = year.dir.path().toStdString();
    for (auto _ : state) {
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmp.data();
        lxw_workbook *workbook = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Satis Raporu");
        for (std::size_t r = 0; r < year.cells.size(); ++r) {
            const auto &row = year.cells[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (const auto *s = std::get_if<std::string>(&row[c]))
                    worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), s->c_str(), nullptr);
                else if (const auto *d = std::get_if<double>(&row[c]))
                    worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), *d, nullptr);
            }
        }
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            state.SkipWithError("workbook_close failed");
            return;
        }
    }
    state.counters["file_MB"] = QFileInfo(QString::fromStdString(path)).size() / 1e6;
}

} // namespace
} // namespace korvane

BENCHMARK(korvane::BM_Backup)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(korvane::BM_Backup_Baseline)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(korvane::BM_BackupSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(korvane::BM_BackupDuringSales)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
BENCHMARK(korvane::BM_CounterAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(korvane::BM_Restore)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(korvane::BM_Restore_Baseline)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
BENCHMARK(korvane::BM_SalesWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(korvane::BM_SalesWorkbookWriter)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
BENCHMARK(korvane::BM_SalesWorkbook_Baseline)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseRealTime();
