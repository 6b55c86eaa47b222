/*
 * Records the SQL that a report or dashboard call runs, then replays that text on a plain
 * connection to give the call a baseline. figure() runs a call once under StatementCapture and
 * keeps its statements by name; runOurs() times the call itself and runBaseline() times the same
 * statements through runBare(). The capture works through a trace hook set on connections as they
 * open, so YearShop, which installs the hook before creating its reader, must exist before the
 * first figure() call. The captured list is shared by the whole process and guarded by a mutex,
 * since statements may begin on worker threads.
 */
#include "year_figures.h"

#include "shop_year.h"

#include "domain/services/dashboard_service.h"
#include "domain/services/report_service.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/gateway/report_read_connection.h"
#include "infrastructure/repositories/sqlite_dashboard_repository.h"
#include "infrastructure/repositories/sqlite_report_repository.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_flow_controller.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

namespace korvane {
namespace {

// Used both to pick the products and to raise their stock, with the same rowid order, so the two
// steps touch the same rows.
constexpr int kYearSaleLines = 20;

std::atomic<bool> s_captureOn { false };
std::mutex s_captureMutex;
std::vector<std::string> s_captured;

int captureStatement(unsigned, void *, void *statement, void *text)
{
    // Trigger bodies are reported as comments; only statements the caller prepared count.
    if (!s_captureOn || std::string_view(static_cast<const char *>(text)).rfind("--", 0) == 0)
        return 0;
    // Writes the bound values into the text: "id = ?" with 7 bound becomes "id = 7", which can be
    // replayed without binding. SQLite allocates the string, so it is released with sqlite3_free;
    // it is null when memory runs out or the text passes the length limit.
    char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
    if (!expanded)
        return 0;
    std::lock_guard lock(s_captureMutex);
    s_captured.emplace_back(expanded);
    sqlite3_free(expanded);
    return 0;
}

// Called by SQLite for each connection being opened. Any result other than SQLITE_OK would make
// the opening fail.
int traceConnection(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &captureStatement, nullptr);
    return SQLITE_OK;
}

} // namespace

void StatementCapture::install()
{
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
}

void StatementCapture::uninstall()
{
    // Affects later connections only; those already open keep their trace callback.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&traceConnection));
}

// The call must wait for its own queries before returning, because a statement that begins after
// the flag is cleared is not recorded. Each capture empties the list first, so captures must not
// be nested or overlap.
std::vector<std::string> StatementCapture::during(const std::function<void()> &run)
{
    {
        std::lock_guard lock(s_captureMutex);
        s_captured.clear();
    }
    s_captureOn = true;
    run();
    s_captureOn = false;
    std::lock_guard lock(s_captureMutex);
    return s_captured;
}

// The clock is declared before the shop and so is set before the shop is built.
YearShop::YearShop()
    : clock(std::make_unique<ScopedClock>(std::make_shared<ManualClock>(bench::shopYearNow())))
    , base(bench::shopYearFile())
{
    pickSale();
    StatementCapture::install();
    reader = std::make_shared<ReportReadConnection>(base.database());
    reports = std::make_shared<SqliteReportRepository>(reader);
    reportService = std::make_unique<ReportService>(reports);
    dashboardService = std::make_unique<DashboardService>(
            std::make_shared<SqliteDashboardRepository>(reader));
    // Opened after install(), so it is traced too, but replays run with the capture flag off and
    // leave nothing in the list.
    bare = std::make_unique<SQLite::Database>(base.path().toStdString(), SQLite::OPEN_READONLY);
    base.startContainer().read(salesControllerProvider); // its first list read stays untimed
}

// Defined here because the header only forward-declares the services, and unique_ptr needs their
// full types to delete them.
YearShop::~YearShop() = default;

void YearShop::pickSale()
{
    SQLite::Database &db = base.db();
    SQLite::Statement who(db, "SELECT id FROM customers WHERE id <> '' ORDER BY rowid LIMIT 1");
    who.executeStep();
    customer = QString::fromStdString(who.getColumn(0).getString());
    SQLite::Statement picked(db, "SELECT id, price FROM products ORDER BY rowid LIMIT ?");
    picked.bind(1, kYearSaleLines);
    while (picked.executeStep()) {
        SaleItemInput item;
        item.productId = QString::fromStdString(picked.getColumn(0).getString());
        item.unitPrice = picked.getColumn(1).getDouble();
        // Quantities cycle 1, 2, 3, so twenty lines hold 39 units.
        item.quantity = 1 + lines.size() % 3;
        item.saleQuantity = item.quantity;
        lines.push_back(item);
    }
    // A sale takes at most 3 of a product, so this stock covers over 333,000 sales.
    db.exec("UPDATE products SET quantity = 1000000 WHERE rowid IN "
            "(SELECT rowid FROM products ORDER BY rowid LIMIT "
            + std::to_string(kYearSaleLines) + ")");
}

SaleEntity YearShop::sell()
{
    double total = 0.0;
    for (const SaleItemInput &line : lines)
        total += line.amountCents() / 100.0;
    return *base.container()
                    .read(salesControllerProvider)
                    ->createSale(customer,
                                 {},
                                 lines,
                                 QStringLiteral("karma"),
                                 std::nullopt,
                                 0,
                                 total / 2);
}

YearShop &YearShop::instance()
{
    static YearShop shop;
    return shop;
}

// For a name already known, the stored figure is returned and the new callable is ignored.
// References stay valid as figures are added, since std::map does not move its entries.
Figure &figure(const std::string &name, std::function<void()> ours)
{
    static std::map<std::string, Figure> figures;
    auto found = figures.find(name);
    if (found == figures.end()) {
        Figure made { ours, StatementCapture::during(ours) };
        // An empty capture would leave the baseline with nothing to time. Throwing before the
        // insert keeps such a figure out of the map.
        if (made.statements.empty())
            throw std::runtime_error(name + ": no statement was captured");
        found = figures.emplace(name, std::move(made)).first;
    }
    return found->second;
}

std::pair<double, long long> runBare(const std::vector<std::string> &statements)
{
    SQLite::Database &db = *YearShop::instance().bare;
    double sum = 0.0;
    long long rows = 0;
    for (const std::string &text : statements) {
        // Prepared anew on each run, so the baseline includes SQLite's parsing and planning.
        SQLite::Statement q(db, text);
        const int columns = q.getColumnCount();
        while (q.executeStep()) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                const SQLite::Column column = q.getColumn(c);
                // Texts, blobs and nulls add nothing to the sum, though their row still counts:
                // (3, "x", 2.5) adds 5.5 and one row.
                if (column.isInteger() || column.isFloat())
                    sum += column.getDouble();
            }
        }
    }
    return { sum, rows };
}

void runOurs(benchmark::State &state, const Figure &f)
{
    for (auto _ : state)
        f.ours();
    // The count comes from the single capture, so it is per call and does not grow with the
    // rounds.
    state.counters["statements"] = double(f.statements.size());
}

void runBaseline(benchmark::State &state, const Figure &f)
{
    // Kept outside the loop so the row count of the last round can be reported afterwards.
    std::pair<double, long long> result;
    for (auto _ : state) {
        result = runBare(f.statements);
        benchmark::DoNotOptimize(result);
    }
    state.counters["statements"] = double(f.statements.size());
    state.counters["rows"] = double(result.second);
}

} // namespace korvane
