#include "infrastructure/repositories/sqlite_recovery_repository.h"

#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"

#include <cstdlib>

namespace korvane {
namespace {

const QString kLedger = QStringLiteral("financial_transactions");
// What counts as deleted on a ledger row, as its balance effect reads it: the flag, or a deletion
// time alone (a pulled DELETE).
const QString kLedgerRowDeleted
        = QStringLiteral("(COALESCE(is_deleted, 0) != 0 OR deleted_at IS NOT NULL)");

// One binnable kind: its table (spliced from here only), its lines and its outbox type.
struct Kind
{
    const QString &name;
    QString table;
    QString lineTable; // empty: no lines
    QString lineKey;
    // Restoring also switches the record on again (its deletion switched it off).
    bool reactivates;
};

const Kind &kindOf(const QString &kind)
{
    static const Kind kinds[] = {
        { IRecoveryRepository::kProduct, QStringLiteral("products"), {}, {}, true },
        { IRecoveryRepository::kCustomer, QStringLiteral("customers"), {}, {}, true },
        { IRecoveryRepository::kSale,
          QStringLiteral("sales"),
          QStringLiteral("sale_items"),
          QStringLiteral("sale_id = ?"),
          false },
        { IRecoveryRepository::kOrder,
          QStringLiteral("orders"),
          QStringLiteral("order_items"),
          QStringLiteral("order_id = ?"),
          false },
    };
    for (const Kind &k : kinds) {
        if (k.name == kind)
            return k;
    }
    throw ArgumentError(QStringLiteral("Bilinmeyen varlık tipi: ") + kind);
}

// The columns a restore writes: the deletion undone, and the row to be sent again.
Json undeletedColumns()
{
    Json columns = Json::object();
    columns["is_deleted"] = 0;
    columns["deleted_at"] = nullptr;
    columns["deleted_by"] = nullptr;
    columns["is_synced"] = 0;
    return columns;
}

std::optional<Json> binnedRow(DbGateway &gateway, const QString &table, const QString &id)
{
    const Rows rows = gateway.query(table,
                                    { .where = QStringLiteral("id = ? AND is_deleted = 1"),
                                      .whereArgs = { id },
                                      .limit = 1 });
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// Queues the record as it now stands.
void queueCurrent(DbGateway &gateway,
                  const QString &entityType,
                  const QString &table,
                  const QString &id)
{
    const Rows rows = gateway.query(
            table, { .where = QStringLiteral("id = ?"), .whereArgs = { id }, .limit = 1 });
    if (!rows.empty())
        SyncOutboxV4::enqueue(gateway, id, entityType, SyncOperation::upsert, rows.front());
}

// Whether two deletion times belong to one deletion: both absent, or within a few seconds of
// each other (the deleting code stamps each row with its own reading of the clock).
bool deletedTogether(const Json &rowDeletedAt, const Json &saleDeletedAt)
{
    if (rowDeletedAt.is_null() || saleDeletedAt.is_null())
        return rowDeletedAt.is_null() && saleDeletedAt.is_null();
    const std::optional<QDateTime> row = json::readDateTime(rowDeletedAt);
    const std::optional<QDateTime> sale = json::readDateTime(saleDeletedAt);
    if (!row || !sale || !row->isValid() || !sale->isValid())
        return rowDeletedAt == saleDeletedAt;
    return std::llabs(row->secsTo(*sale)) <= SqliteRecoveryRepository::kSameDeletionSeconds;
}

} // namespace

SqliteRecoveryRepository::SqliteRecoveryRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

std::vector<Json> SqliteRecoveryRepository::getDeletedItems(const QString &kind)
{
    const Kind &k = kindOf(kind);
    return m_gateway->query(k.table,
                            { .where = QStringLiteral("is_deleted = 1"),
                              .orderBy = QStringLiteral("deleted_at IS NULL, deleted_at DESC") });
}

bool SqliteRecoveryRepository::restore(const QString &kind, const QString &id)
{
    const Kind &k = kindOf(kind);
    return m_gateway->transaction([&] {
        const std::optional<Json> row = binnedRow(*m_gateway, k.table, id);
        if (!row)
            return false;
        Json columns = undeletedColumns();
        if (k.reactivates)
            columns["is_active"] = 1;
        columns["updated_at"] = json::nowIso8601();
        m_gateway->update(k.table, columns, QStringLiteral("id = ?"), { id });
        queueCurrent(*m_gateway, k.name, k.table, id);
        if (k.name == kSale)
            restoreSaleLedger(id, row->value("deleted_at", Json()));
        return true;
    });
}

void SqliteRecoveryRepository::restoreSaleLedger(const QString &saleId, const Json &saleDeletedAt)
{
    const Rows ledger = m_gateway->query(
            kLedger,
            { .columns = { QStringLiteral("id"), QStringLiteral("deleted_at") },
              .where = QStringLiteral("reference_id = ? AND ") + kLedgerRowDeleted,
              .whereArgs = { saleId },
              .orderBy = QStringLiteral("rowid") });
    const QString entityType = QStringLiteral("financial_transaction");
    for (const Json &entry : ledger) {
        if (!deletedTogether(entry["deleted_at"], saleDeletedAt))
            continue;
        const QString entryId = entry["id"].get<QString>();
        // One statement clears both markers, so the ledger trigger counts the row's whole
        // effect back into the customer's balance.
        m_gateway->update(kLedger, undeletedColumns(), QStringLiteral("id = ?"), { entryId });
        queueCurrent(*m_gateway, entityType, kLedger, entryId);
    }
}

bool SqliteRecoveryRepository::purge(const QString &kind,
                                     const QString &id,
                                     PurgeConfirmation confirmation)
{
    const Kind &k = kindOf(kind);
    if (confirmation != PurgeConfirmation::confirmed)
        throw StateError(QStringLiteral("Kalıcı silme onaylanmadı; kayıt silinmedi."));
    return m_gateway->transaction([&] {
        const std::optional<Json> row = binnedRow(*m_gateway, k.table, id);
        if (!row)
            return false;
        if (k.name == kSale) {
            const Rows live = m_gateway->rawQuery(
                    QStringLiteral("SELECT COUNT(*) AS n FROM financial_transactions WHERE "
                                   "reference_id = ? AND NOT ")
                            + kLedgerRowDeleted,
                    { id });
            if (live.at(0)["n"].get<qint64>() > 0) {
                throw StateError(QStringLiteral("Bu satışın cari hesapta geçerli hareketleri var; "
                                                "satış kalıcı olarak silinemez."));
            }
        }
        if (k.name == kCustomer) {
            // Sales and ledger rows keep their customer for good: rather than SQLite's
            // foreign-key text, say why the customer stays.
            const Rows used = m_gateway->rawQuery(
                    QStringLiteral("SELECT (SELECT COUNT(*) FROM sales WHERE customer_id = ?)"
                                   " + (SELECT COUNT(*) FROM financial_transactions"
                                   " WHERE customer_id = ?) AS n"),
                    { id, id });
            if (used.at(0)["n"].get<qint64>() > 0) {
                throw StateError(QStringLiteral("Bu müşterinin satış veya cari hesap hareketleri "
                                                "var; müşteri kalıcı olarak silinemez."));
            }
        }
        if (!k.lineTable.isEmpty())
            m_gateway->delete_(k.lineTable, k.lineKey, { id });
        m_gateway->delete_(k.table, QStringLiteral("id = ?"), { id });

        Json removed = Json::object();
        removed["id"] = id;
        removed["is_deleted"] = 1;
        removed["deleted_at"] = row->value("deleted_at", Json());
        removed["updated_at"] = json::nowIso8601();
        SyncOutboxV4::enqueue(*m_gateway, id, k.name, SyncOperation::remove, removed);
        return true;
    });
}

} // namespace korvane
