#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/gateway/statement_columns.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"

namespace korvane {
namespace {

const QString kTable = QStringLiteral("financial_transactions");
const QString kEntityType = QStringLiteral("financial_transaction");
const QString kLive
        = QStringLiteral("(is_deleted = 0 OR is_deleted IS NULL) AND deleted_at IS NULL");
const QString kNewestFirst = QStringLiteral("logical_clock DESC, device_id DESC");

// The columns FinancialTransactionEntity reads, in the order ledgerRowOf reads them.
const QString kSelectLedger = QStringLiteral(
        "SELECT id, type, customer_id, amount, paid_amount, debt_amount, created_at, "
        "reference_id, metadata, logical_clock, device_id, payment_method FROM "
        "financial_transactions WHERE ");

// A number or a blob in `metadata` is no object, as in a Json row.
std::optional<Json> metadataOf(const SQLite::Column &column)
{
    if (!column.isText())
        return std::nullopt;
    const char *text = column.getText();
    return FinancialTransactionEntity::metadataFromText(
            std::string_view(text, size_t(column.getBytes())));
}

// The typed read of a kSelectLedger row, as FinancialTransactionEntity::fromMap reads it from a
// Json row. The table has no `date` or `occurred_at` column, so the time is `created_at`'s.
FinancialTransactionEntity ledgerRowOf(SQLite::Statement &row)
{
    const StatementColumns c(row);
    return FinancialTransactionEntity {
        .id = c.text(0),
        .type = c.text(1, QStringLiteral("payment")),
        .customerId = c.text(2),
        .amount = c.real(3),
        .paidAmount = c.real(4),
        .debtAmount = c.real(5),
        .createdAt = parseFlexibleDateTime(c.value(6)),
        .referenceId = c.optionalText(7),
        .metadata = metadataOf(row.getColumn(8)),
        .logicalClock = c.optionalInteger(9).value_or(0),
        .deviceId = c.optionalText(10),
        .paymentMethod = c.optionalText(11),
    };
}

// The money columns of a row: lira as given, kuruş beside them.
void putAmounts(Json &row, double amount, double paidAmount, double debtAmount)
{
    row["amount"] = amount;
    row["paid_amount"] = paidAmount;
    row["debt_amount"] = debtAmount;
    row["amount_minor"] = row::minorUnits(amount);
    row["paid_amount_minor"] = row::minorUnits(paidAmount);
    row["debt_amount_minor"] = row::minorUnits(debtAmount);
}

// Inserts the row and queues it for the server with the same columns. Ledger rows are never
// deleted, so a row that went in under its id is one no outbox entry names yet.
qint64 appendRow(DbGateway &gateway, const Json &row)
{
    const qint64 rowId = gateway.insert(kTable, row);
    SyncOutboxV4::enqueueInserted(gateway, row["id"].get<QString>(), kEntityType, row);
    return rowId;
}

} // namespace

SqliteFinancialTransactionRepository::SqliteFinancialTransactionRepository(
        std::shared_ptr<DbGateway> gateway, QString deviceId)
    : m_gateway(std::move(gateway))
    , m_deviceId(std::move(deviceId))
{ }

qint64 SqliteFinancialTransactionRepository::count()
{
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT COUNT(*) as count FROM financial_transactions WHERE ") + kLive);
    return rows.empty() ? 0 : row::integer(rows.front(), "count");
}

qint64 SqliteFinancialTransactionRepository::create(const FinancialTransactionEntity &transaction)
{
    qint64 clock = transaction.logicalClock;
    if (clock == 0) {
        const Rows rows = m_gateway->rawQuery(QStringLiteral(
                "SELECT MAX(logical_clock) as max_clock FROM financial_transactions"));
        clock = (rows.empty() ? 0 : row::integer(rows.front(), "max_clock")) + 1;
    }
    const QString deviceId = transaction.deviceId && !transaction.deviceId->isEmpty()
            ? *transaction.deviceId
            : m_deviceId;

    Json row = Json::object();
    row["id"] = transaction.id;
    row["type"] = transaction.type;
    row["customer_id"] = transaction.customerId;
    putAmounts(row, transaction.amount, transaction.paidAmount, transaction.debtAmount);
    row["reference_id"] = row::optionalJson(transaction.referenceId);
    row["payment_method"] = transaction.paymentMethod.value_or(QStringLiteral("cash"));
    row["metadata"] = transaction.metadata ? Json(json::dump(*transaction.metadata)) : Json();
    row["created_at"] = row::timeText(transaction.createdAt);
    row["logical_clock"] = clock;
    row["device_id"] = deviceId;
    row["is_synced"] = 0;
    return m_gateway->transaction([&] { return appendRow(*m_gateway, row); });
}

QList<FinancialTransactionEntity>
SqliteFinancialTransactionRepository::liveRows(const QString &column, const QString &value)
{
    return m_gateway->rawQueryAs<FinancialTransactionEntity>(
            kSelectLedger + column + QStringLiteral(" = ? AND ") + kLive
                    + QStringLiteral(" ORDER BY ") + kNewestFirst,
            { value },
            ledgerRowOf);
}

QList<FinancialTransactionEntity>
SqliteFinancialTransactionRepository::getByCustomerId(const QString &customerId)
{
    return liveRows(QStringLiteral("customer_id"), customerId);
}

std::optional<double>
SqliteFinancialTransactionRepository::sumLedgerBalance(const QString &customerId)
{
    // Each row moves the balance as DataIntegrityService::calculateExpectedBalance moves it (the
    // type and the amounts are never null here), so one sum replaces reading every row. Deleted
    // rows add nothing but still move the last rowid read.
    static const QString kSum
            = QStringLiteral("SELECT TOTAL(CASE WHEN ") + kLive
            + QStringLiteral(
                      " THEN (CASE"
                      " WHEN type IN ('sale', 'manual_debt') THEN -(CASE WHEN debt_amount > 0"
                      " THEN debt_amount ELSE amount - paid_amount END)"
                      " WHEN type = 'cancellation' THEN (CASE WHEN debt_amount > 0"
                      " THEN debt_amount ELSE amount - paid_amount END)"
                      " WHEN type IN ('payment', 'collection') THEN paid_amount"
                      " WHEN type = 'refund' AND paid_amount = 0 THEN amount"
                      " ELSE 0.0 END) ELSE 0.0 END) AS balance, MAX(rowid) AS last"
                      " FROM financial_transactions WHERE customer_id = ?");
    static const QString kSumAfter = kSum + QStringLiteral(" AND rowid > ?");

    // A customer's ledger only grows between two sales, so the sum of the rows read at the last
    // check is kept and only the rows past them are read: while the table's mark stands, none of
    // the rows read then changed, and the last of them still being there says no rollback took
    // any back. Anything else reads the whole ledger again.
    const RewriteMark mark = m_gateway->rewriteMark(kTable);
    const auto kept = m_tallies.find(customerId);
    const bool resume = mark.connection != 0 && kept != m_tallies.end() && kept->mark == mark
            && lastRowStands(*kept);
    const Rows rows = resume ? m_gateway->rawQuery(kSumAfter, { customerId, kept->lastRowid })
                             : m_gateway->rawQuery(kSum, { customerId });
    if (rows.empty())
        return 0.0;
    LedgerTally tally = resume ? *kept : LedgerTally {};
    tally.mark = mark;
    tally.balance += row::real(rows.front(), "balance");
    if (const std::optional<qint64> last = row::optionalInteger(rows.front(), "last")) {
        tally.lastRowid = *last;
        tally.lastId = idAt(*last);
    }
    // Without a mark or a last row there is nothing to resume from.
    if (mark.connection == 0 || tally.lastId.isEmpty()) {
        m_tallies.remove(customerId);
    } else {
        if (m_tallies.size() >= kKeptTallies && !m_tallies.contains(customerId))
            m_tallies.clear();
        m_tallies.insert(customerId, tally);
    }
    return tally.balance;
}

QString SqliteFinancialTransactionRepository::idAt(qint64 rowid)
{
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT id FROM financial_transactions WHERE rowid = ?"), { rowid });
    return rows.empty() ? QString() : row::text(rows.front(), "id");
}

bool SqliteFinancialTransactionRepository::lastRowStands(const LedgerTally &tally)
{
    return idAt(tally.lastRowid) == tally.lastId;
}

QList<FinancialTransactionEntity>
SqliteFinancialTransactionRepository::getByReferenceId(const QString &referenceId)
{
    if (referenceId.isEmpty())
        return {};
    return liveRows(QStringLiteral("reference_id"), referenceId);
}

bool SqliteFinancialTransactionRepository::existsByReferenceId(const QString &referenceId,
                                                               const QString &type)
{
    if (referenceId.isEmpty())
        return false;
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT COUNT(*) as cnt FROM financial_transactions "
                           "WHERE reference_id = ? AND type = ?"),
            { referenceId, type });
    return !rows.empty() && row::integer(rows.front(), "cnt") > 0;
}

qint64 SqliteFinancialTransactionRepository::updateOrderSaleTransaction(const QString &customerId,
                                                                        const QString &referenceId,
                                                                        double amount,
                                                                        double debtAmount,
                                                                        double paidAmount)
{
    return m_gateway->transaction([&]() -> qint64 {
        const Rows current = m_gateway->query(
                kTable,
                { .where = QStringLiteral("reference_id = ? AND type = 'sale' AND is_deleted = 0"),
                  .whereArgs = { referenceId },
                  .orderBy = kNewestFirst,
                  .limit = 1 });
        if (current.empty())
            return 0;
        const Json &old = current.front();
        const QString oldId = row::text(old, "id");
        const QDateTime now = Clock::instance().nowUtc();
        const Json nowText = row::timeText(now);

        // The triggers take the old row's effect on the balance back as it is marked deleted.
        Json deletion = Json::object();
        deletion["is_deleted"] = 1;
        deletion["deleted_at"] = nowText;
        deletion["is_synced"] = 0;
        m_gateway->update(kTable, deletion, QStringLiteral("id = ?"), { oldId });

        Json metadata = Json::object();
        metadata["origin"] = "order_revision";
        metadata["superseded_id"] = oldId;
        const std::optional<qint64> oldClock = row::optionalInteger(old, "logical_clock");
        Json row = Json::object();
        row["id"] = QString(QStringLiteral("trans-rev-") + referenceId + QLatin1Char('-')
                            + QString::number(now.toMSecsSinceEpoch()));
        row["type"] = "sale";
        row["customer_id"] = customerId;
        putAmounts(row, amount, paidAmount, debtAmount);
        row["created_at"] = nowText;
        row["reference_id"] = referenceId;
        row["payment_method"] = row::text(old, "payment_method", QStringLiteral("debt"));
        row["logical_clock"] = oldClock ? *oldClock + 1 : 1;
        row["device_id"] = row::field(old, "device_id");
        row["description"] = QString(QStringLiteral("Sipariş Revizyonu: ") + referenceId);
        row["metadata"] = json::dump(metadata);
        row["is_deleted"] = 0;
        row["is_synced"] = 0;
        m_gateway->insert(kTable, row);

        Json tombstone = Json::object();
        tombstone["id"] = oldId;
        tombstone["is_deleted"] = 1;
        SyncOutboxV4::enqueue(*m_gateway, oldId, kEntityType, SyncOperation::remove, tombstone);
        SyncOutboxV4::enqueue(
                *m_gateway, row["id"].get<QString>(), kEntityType, SyncOperation::upsert, row);
        return 1;
    });
}

} // namespace korvane
