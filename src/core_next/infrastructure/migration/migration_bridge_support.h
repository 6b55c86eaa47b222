#pragma once

// What every step of the copy from the legacy database into Core Next shares: the values handed
// from step to step inside one run, the counters each step returns, and the small rules of
// reading a legacy row (optional columns, lira and kuruş, times) and writing target rows in
// batches. The legacy file is only ever read here.

#include "infrastructure/database/gateway/sql_value.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace korvane::core_next::migration {

// A customer whose legacy kuruş column disagreed with its lira balance; the lira balance is what
// the target stores.
struct CustomerDiscrepancy
{
    QString customerId;
    qint64 authoritativeCents = 0;
    qint64 staleMinorCents = 0;
    qint64 differenceCents = 0; // staleMinorCents - authoritativeCents

    QString toString() const;
    bool operator==(const CustomerDiscrepancy &) const = default;
};

// Progress of a run: a stage title, a detail line and the share of the whole run done (0..1).
// May be empty. It is called on the thread that runs the copy (a worker thread, not the GUI
// thread), so a receiver must hand it over to its own thread (a queued invocation) itself.
using MigrationProgressSink
        = std::function<void(const QString &stage, const QString &detail, double fraction)>;

// Calls `sink` when it is set.
void reportProgress(const MigrationProgressSink &sink,
                    const QString &stage,
                    const QString &detail,
                    double fraction);

// The values one run hands from step to step, owned by the run.
struct MigrationRunState
{
    bool fullScope = true;
    // Filled by the customer copy; carried into the report even when the run fails.
    std::vector<CustomerDiscrepancy> discrepancies;
    // Legacy product id -> the barcode written for it.
    QHash<QString, QString> productBarcodeMap;
    // Ids present in the target after the catalogue step (read back from the target). The sales
    // and order steps add the placeholder products they create to productIds.
    QSet<QString> customerIds;
    QSet<QString> productIds;
    // The products among them the target sells by weight: their lines are copied in grams.
    QSet<QString> weighedProductIds;
    // Every legacy sale id read by the sales step.
    QSet<QString> validSalesSet;
};

struct CatalogStepCounters
{
    int uCount = 0; // legacy user rows
    int catCount = 0; // categories written or derived
    int cCount = 0; // legacy customer rows
    int pCount = 0; // product rows with a non-blank barcode
};

struct SalesStepCounters
{
    int sCount = 0; // legacy sale rows read
    int itemCount = 0; // sale lines copied
    int refundCount = 0; // legacy refunds carried as refund records
};

// Counters of the financial, outbox, order, installment, cash and audit stage.
struct FinancialStepCounters
{
    int lCount = 0; // ledger entries built
    int cashTxCount = 0; // cash rows built from customer-less cash sales
    int outboxCount = 0; // outbox rows turned into sync events
    int orderCount = 0;
    int installmentCount = 0;
    int auditCount = 0;
};

// An integrity abort of a copying step; the run's report shows it as "Bad state: " + message.
class MigrationStateError : public std::runtime_error
{
public:
    explicit MigrationStateError(const QString &message);
    QString message() const { return QString::fromStdString(what()); }
};

// A legacy value of the wrong kind where a step needs a number, an integer or a text.
class MigrationTypeError : public std::runtime_error
{
public:
    explicit MigrationTypeError(const QString &message);
};

// ---- The legacy file ---------------------------------------------------------------------------

// Whether the legacy file has this table (or, with acceptView, a view of that name). The name is
// bound, never spliced.
bool legacyTableExists(SQLite::Database &db, const QString &table, bool acceptView = false);

// The column names of a table ("PRAGMA table_info"). Callers pass fixed table names only; any
// other name is refused.
QSet<QString> getTableColumns(SQLite::Database &db, const QString &table);

// Streams the rows of a fixed query (no outside text in `sql`), each as a Json object keyed by
// column name, SQLite's storage classes kept.
void forEachLegacyRow(SQLite::Database &db,
                      const QString &sql,
                      const SqlArgs &args,
                      const std::function<void(const Row &row)> &read);

// ---- Reading one legacy row --------------------------------------------------------------------

using ColumnList = std::initializer_list<const char *>;

// The first of the listed columns whose value is present and not null; nullptr when none.
const Json *firstPresent(const Row &row, ColumnList columns);

// The text form of the first present value: text as stored, integers in decimal, reals in their
// shortest form. std::nullopt when every column is missing or null.
std::optional<QString> textOf(const Row &row, ColumnList columns);
QString textOr(const Row &row, ColumnList columns, const QString &fallback);

// The first present value as a real; an integer is widened. Text raises MigrationTypeError.
std::optional<double> realOf(const Row &row, ColumnList columns);
// The first present value as an integer; a real is truncated. Text raises MigrationTypeError.
std::optional<qint64> truncatedIntOf(const Row &row, ColumnList columns);
// The first present value as an integer, where only an integer is accepted (flags, orders);
// anything else raises MigrationTypeError.
std::optional<qint64> strictIntOf(const Row &row, ColumnList columns);

// A legacy line's quantity as Core Next keeps it: the kilograms of a line sold by weight in
// whole grams (halves away from zero), any other quantity as it is.
double copiedLineQuantity(double legacyQuantity, bool byWeight);

// ---- Money and time ----------------------------------------------------------------------------

// Lira to kuruş: times 100 in double precision, rounded half away from zero.
qint64 liraToCents(double lira);
inline qint64 liraToCents(std::optional<double> lira) { return liraToCents(lira.value_or(0.0)); }

// Kuruş of a legacy amount with its optional kuruş column: the lira column wins; the kuruş column
// (truncated to an integer) is used when it agrees, or where the lira column is empty or rounds
// to zero.
qint64 resolveAmountCents(std::optional<double> amount, std::optional<double> minorAmount);
// The same on a row's columns (a text amount raises MigrationTypeError).
qint64 resolveAmountCents(const Row &row, ColumnList amountColumns, ColumnList minorColumns);

// The column resolveAmountCents chooses, in kuruş before rounding (a legacy amount may hold a
// fraction of a kuruş), and its rounding.
struct ResolvedAmount
{
    double exactCents = 0;
    qint64 cents = 0;
};
ResolvedAmount resolveAmount(std::optional<double> amount, std::optional<double> minorAmount);
ResolvedAmount resolveAmount(const Row &row, ColumnList amountColumns, ColumnList minorColumns);

// Whether `cents` is a rounding of the unrounded kuruş figure `exactCents`: within half a kuruş,
// with room for the error of summing reals. Two sums of the same ledger that land on a half
// kuruş may round either way; both are the same figure.
bool roundsToCents(double exactCents, qint64 cents);

// Epoch milliseconds of a legacy time: an integer is taken as epoch ms; text is read as
// ISO-8601 (local time when it names no zone); anything else, or text that does not parse, gives
// std::nullopt so the caller applies its fallback.
std::optional<qint64> legacyTimeMs(const Json *value);
qint64 legacyTimeMs(const Row &row, ColumnList columns, qint64 fallback);

// The application clock's now, in epoch ms (read at each use).
qint64 nowMs();

// ---- Writing the target ------------------------------------------------------------------------

// Collects rows of one target table and writes them with one prepared statement per batch, on
// whatever transaction is open on the connection. Insert-or-ignore, or an upsert that overwrites
// every written column but the conflict column. With autoFlush (the default) a batch is applied
// as soon as it holds batchSize rows; otherwise the caller decides (flush) and full() tells it.
class BatchedWriter
{
public:
    enum class Mode { insertOrIgnore, upsert };
    static constexpr int kBatchSize = 1000;

    BatchedWriter(SQLite::Database &target,
                  const QString &table,
                  const QStringList &columns,
                  Mode mode = Mode::insertOrIgnore,
                  const QString &conflictColumn = QStringLiteral("id"),
                  bool autoFlush = true,
                  int batchSize = kBatchSize);
    ~BatchedWriter();
    BatchedWriter(const BatchedWriter &) = delete;
    BatchedWriter &operator=(const BatchedWriter &) = delete;

    // One row, its values in the order of `columns`.
    void add(SqlArgs values);
    bool full() const { return int(m_pending.size()) >= m_batchSize; }
    int pending() const { return int(m_pending.size()); }
    // Rows stored or refreshed so far (a row skipped by insert-or-ignore is not among them).
    qint64 changed() const { return m_changed; }
    // Applies what is collected; nothing happens when the batch is empty.
    void flush();

private:
    SQLite::Database &m_target;
    QString m_table;
    int m_columnCount;
    std::string m_sql;
    bool m_autoFlush;
    int m_batchSize;
    std::vector<SqlArgs> m_pending;
    std::unique_ptr<SQLite::Statement> m_statement;
    qint64 m_changed = 0;
};

// One row written at once (placeholders, settings): insert-or-ignore, or insert-or-replace.
void writeTargetRow(SQLite::Database &target,
                    const QString &table,
                    const QStringList &columns,
                    const SqlArgs &values,
                    bool replace = false);

} // namespace korvane::core_next::migration
