/*
 * Brings one workstation's database up to date with the server's change feed, page by page.
 * pullAll starts from the saved cursor and calls pullSingleBatch, which fetches a page, retrying
 * passing network faults, and hands it to ingestPull; that writes the page's changes and the new
 * cursor through one write transaction. Pulled balances and stock are snapshots, so
 * SyncV4UnreflectedDeltaHelper works out what local events have changed since and the ingest
 * methods add it on top. Sales and refunds move stock instead, and leave rows in
 * sync_applied_events that stop a second application and feed the later stock sums.
 */
#include "core_next/infrastructure/sync/sync_v4_pull.h"

#include "core_next/infrastructure/database/core_schema_definitions.h"

#include "core_next/domain/models/core_product_units.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/errors/type_error.h"

#include <QSet>

#include <cmath>

namespace korvane::core_next {
namespace {

// A JSON null counts as missing, so the defaults the callers give with value_or cover both cases.
// It also reads database rows, where a NULL column gives the same answer.
bool pullHas(const Json &o, const char *key)
{
    return o.is_object() && o.contains(key) && !o[key].is_null();
}

// A number of the payload; a text where a number belongs is a type error, which aborts the page.
std::optional<double> pullNumber(const Json &o, const char *key)
{
    // Missing and null give nullopt, not 0, so a caller can tell "not sent" from "sent as zero";
    // the customer balance depends on that.
    if (!pullHas(o, key))
        return std::nullopt;
    const Json &v = o[key];
    // Booleans are let through as 1 and 0; any other type that is not a number throws below.
    if (v.is_boolean())
        return v.get<bool>() ? 1.0 : 0.0;
    if (!v.is_number())
        throw TypeError(QStringLiteral("'%1' bir sayı olmalıdır.").arg(QString::fromLatin1(key)));
    return v.get<double>();
}

// Goes through a double and rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
std::optional<qint64> pullInteger(const Json &o, const char *key)
{
    const std::optional<double> v = pullNumber(o, key);
    return v ? std::optional<qint64>(static_cast<qint64>(std::llround(*v))) : std::nullopt;
}

// Lira to kuruş. The rounding is needed because a decimal is rarely exact in binary: 19.99 * 100
// comes out just under 1999, and a plain cast would cut it to 1998.
std::optional<qint64> pullCents(const Json &o, const char *key)
{
    const std::optional<double> v = pullNumber(o, key);
    return v ? std::optional<qint64>(static_cast<qint64>(std::llround(*v * 100.0))) : std::nullopt;
}

// A value that is not a text is returned as its JSON text, so an id sent as the number 42 reads as
// "42" and can still be compared and stored.
std::optional<QString> pullText(const Json &o, const char *key)
{
    if (!pullHas(o, key))
        return std::nullopt;
    const Json &v = o[key];
    if (v.is_string())
        return v.get<QString>();
    return QString::fromStdString(json::dump(v));
}

// Not the opposite of pullIsFalse: a missing key or a text such as "true" is neither true nor
// false. Callers pick the test whose negative answer is the default they want.
bool pullIsTrue(const Json &o, const char *key)
{
    if (!pullHas(o, key))
        return false;
    const Json &v = o[key];
    return (v.is_boolean() && v.get<bool>()) || (v.is_number() && v.get<double>() == 1.0);
}

// Used for is_active, so a record stays active unless it says false or 0 outright.
bool pullIsFalse(const Json &o, const char *key)
{
    if (!pullHas(o, key))
        return false;
    const Json &v = o[key];
    return (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0.0);
}

// Milliseconds since the epoch, or 0 for a blank or unreadable time. The comparisons below require
// times above 0, so 0 means unknown and never decides anything.
qint64 pullTime(const QString &createdAt)
{
    if (createdAt.trimmed().isEmpty())
        return 0;
    const std::optional<QDateTime> when = json::readDateTime(createdAt);
    return when && when->isValid() ? when->toMSecsSinceEpoch() : 0;
}

// An event made after the pulled record: by revision when both have one, else by time.
bool pullEventIsNewer(qint64 changeRevision, qint64 changeTime, qint64 eventRevision, qint64 eventTime)
{
    // Equal revisions are not newer. Once both revisions are known the times are not looked at, so
    // clocks that disagree between devices cannot overrule the server's order.
    if (changeRevision > 0 && eventRevision > 0)
        return eventRevision > changeRevision;
    return changeTime > 0 && eventTime > 0 && eventTime > changeTime;
}

// Decides whether a local event still has to be added on top of a pulled snapshot. The answer
// depends on whether the event has been sent: an unsent one counts unless proven old, a sent one
// only if proven newer.
bool pullEventCounts(const QString &state, qint64 changeRevision, qint64 changeTime,
                     qint64 eventRevision, qint64 eventTime)
{
    // An unsent event is dropped only when revision and time both place it before the change. With
    // a change at revision 8 and an event based on 5, an earlier event time drops it, while a
    // later or unknown time keeps it.
    if (state == u"PENDING" || state == u"TRANSIENT_ERROR")
        return !(changeRevision > 0 && eventRevision > 0 && eventRevision < changeRevision
                 && changeTime > 0 && eventTime > 0 && eventTime < changeTime);
    // The server has had this event, so a pulled record that is not older already contains it;
    // counting it again would double its effect.
    if (state == u"SYNCED" || state == u"COMPLETED")
        return pullEventIsNewer(changeRevision, changeTime, eventRevision, eventTime);
    // Events in any other state, CONFLICT among them, add nothing.
    return false;
}

// Missing, zero and negative amounts all become 0, so the sign of a delta is set by the caller's
// += or -= alone.
qint64 pullPositiveCents(const Json &payload, const char *key)
{
    const std::optional<qint64> c = pullCents(payload, key);
    return c && *c > 0 ? *c : 0;
}

// Either the sale type or the unit is enough, so a product whose sale type is missing is still
// recognised by a unit of kg or gram.
bool pullWeighed(const QString &saleType, const QString &unit)
{
    return saleType == u"weighed" || unit == u"kg" || unit == u"gram";
}

// NULL reads as 0, which the revision and time comparisons treat as unknown.
qint64 pullRowInteger(const Json &row, const char *key)
{
    return pullHas(row, key) ? static_cast<qint64>(std::llround(row[key].get<double>())) : 0;
}

QString pullRowText(const Json &row, const char *key)
{
    return pullHas(row, key) && row[key].is_string() ? row[key].get<QString>() : QString();
}

} // namespace

// The change, in kuruş, that local events make to a customer's balance beyond the pulled record.
// Debt is negative as in the stored balance, so new debt lowers the result and collections and
// credits raise it; the caller simply adds it.
qint64 SyncV4UnreflectedDeltaHelper::calculateUnreflectedCustomerDelta(DbExecutor &tx,
                                                                       const QString &customerId,
                                                                       qint64 revision,
                                                                       const QString &createdAt)
{
    const qint64 changeTime = pullTime(createdAt);
    // The payload's customer id in SQL only narrows the rows through its index; the parsed
    // payload below still decides.
    const Rows rows = tx.rawQuery(
            QStringLiteral("SELECT e.entity_type, e.payload_json, e.sync_state, e.base_revision, "
                           "e.client_timestamp, EXISTS (SELECT 1 FROM sync_events s WHERE "
                           "s.entity_type = 'sale' AND s.entity_id = e.group_id) AS of_sale FROM "
                           "sync_events e WHERE ")
                    + CoreSchemaDefinitions::customerEventCondition(QStringLiteral("e")),
            { customerId });
    qint64 delta = 0;
    for (const Json &row : rows) {
        // A row whose payload cannot be parsed, is not an object or names another customer is
        // passed over, without failing the page.
        const std::optional<Json> payload = json::parse(pullRowText(row, "payload_json").toUtf8());
        if (!payload || !payload->is_object() || pullText(*payload, "customer_id") != customerId)
            continue;
        if (!pullEventCounts(pullRowText(row, "sync_state"), revision, changeTime,
                             pullRowInteger(row, "base_revision"), pullRowInteger(row, "client_timestamp")))
            continue;
        const Json &p = *payload;
        if (pullRowText(row, "entity_type") == u"sale") {
            // Without a debt_amount the debt is what was left unpaid: a total of 100.00 with 60.00
            // paid lowers the delta by 4000. An overpaid sale is held at 0, so it does not turn
            // into a credit.
            delta -= pullHas(p, "debt_amount")
                    ? pullPositiveCents(p, "debt_amount")
                    : std::max<qint64>(0, pullPositiveCents(p, "total_amount") - pullPositiveCents(p, "paid_amount"));
            continue;
        }
        const QString type = pullText(p, "type").value_or(QString());
        // A return's `debt_amount` is what it put back on the account, a credit, not a debt;
        // a return that names none and paid nothing out credited its whole amount.
        if (type == u"refund") {
            // The whole amount is credited only if nothing was paid out. A refund of 50.00 paid in
            // cash, with no debt_amount, leaves the account as it was.
            const qint64 credited = pullPositiveCents(p, "debt_amount");
            if (credited > 0)
                delta += credited;
            else if (pullNumber(p, "paid_amount").value_or(0.0) == 0.0)
                delta += pullPositiveCents(p, "amount");
            continue;
        }
        // A credit sale writes its debt into both its sale event and its ledger event: the sale
        // event alone counts it.
        if (pullRowInteger(row, "of_sale") == 0)
            delta -= pullPositiveCents(p, "debt_amount");
        // The presence of paid_amount decides here, not its value: a paid_amount of 0 adds 0 and
        // does not fall back to amount.
        if (type == u"collection" || type == u"payment")
            delta += pullHas(p, "paid_amount") ? pullPositiveCents(p, "paid_amount")
                                               : pullPositiveCents(p, "amount");
        else if (type == u"cancellation")
            delta += pullHas(p, "debt_amount") ? pullPositiveCents(p, "debt_amount")
                                               : pullPositiveCents(p, "amount");
    }
    return delta;
}

// How much of a product has left stock beyond the pulled figure, in the unit stock is kept in. It
// adds this database's own sale lines to the deltas applied from pulled events; the caller
// subtracts the result, which is negative when returns outweigh sales.
double SyncV4UnreflectedDeltaHelper::calculateUnreflectedSoldQty(DbExecutor &tx,
                                                                 const QString &productId,
                                                                 qint64 revision,
                                                                 const QString &createdAt)
{
    const qint64 changeTime = pullTime(createdAt);
    // The LEFT JOIN keeps sale lines whose product has no row here yet, as happens when
    // ingestProduct is about to insert it.
    const Rows lines = tx.rawQuery(
            QStringLiteral("SELECT si.quantity, p.sale_type, p.unit, e.sync_state, e.base_revision, "
                           "e.client_timestamp FROM sale_items si JOIN sync_events e ON "
                           "e.entity_type = 'sale' AND e.entity_id = si.sale_id LEFT JOIN products "
                           "p ON p.id = si.product_id WHERE si.product_id = ?"),
            { productId });
    double sold = 0;
    for (const Json &line : lines) {
        const QString state = pullRowText(line, "sync_state");
        // Unsent sales count whatever their revision or time; sent ones only when they are newer
        // than the pulled product.
        const bool counts = state == u"PENDING" || state == u"TRANSIENT_ERROR"
                || ((state == u"SYNCED" || state == u"COMPLETED")
                    && pullEventIsNewer(revision, changeTime, pullRowInteger(line, "base_revision"),
                                        pullRowInteger(line, "client_timestamp")));
        if (!counts)
            continue;
        // Lines of weighed products hold grams while stock is in kilograms: a quantity of 1500
        // counts as 1.5.
        double quantity = pullHas(line, "quantity") ? line["quantity"].get<double>() : 0.0;
        if (pullWeighed(pullRowText(line, "sale_type"), pullRowText(line, "unit")))
            quantity /= 1000.0;
        sold += quantity;
    }
    // A revision of 0 gives nothing to compare with, so the applied events are left out rather
    // than all being counted.
    if (revision > 0) {
        const Rows applied = tx.rawQuery(
                QStringLiteral("SELECT TOTAL(quantity_delta) AS d FROM sync_applied_events WHERE "
                               "product_id = ? AND revision > ?"),
                { productId, revision });
        // The stored delta is negative for a sale, so subtracting it raises sold: a sale of 3 was
        // recorded as -3 and adds 3. TOTAL gives 0.0 when no row matches, where SUM would give
        // NULL and break this read.
        if (!applied.empty())
            sold -= applied.front()["d"].get<double>();
    }
    return sold;
}

SyncV4PullIngestionService::SyncV4PullIngestionService(std::shared_ptr<CoreAppDatabase> database,
                                                       QString localDeviceId)
    : m_database(std::move(database))
    , m_localDeviceId(std::move(localDeviceId))
{ }

// Pass the transaction when inside one, so the read goes through the same executor as the writes
// around it. A missing or unreadable value gives 0, and the pull then asks from the start.
qint64 SyncV4PullIngestionService::getSavedCursor(DbExecutor *tx)
{
    DbExecutor &executor = tx ? *tx : m_database->executor();
    const Rows rows = executor.rawQuery(
            QStringLiteral("SELECT value FROM app_settings WHERE key = ? LIMIT 1"), { kCursorKey });
    if (rows.empty())
        return 0;
    bool ok = false;
    const qint64 cursor = pullRowText(rows.front(), "value").trimmed().toLongLong(&ok);
    return ok ? cursor : 0;
}

void SyncV4PullIngestionService::saveCursor(DbExecutor &tx, qint64 cursor)
{
    tx.rawInsert(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES "
                                "(?, ?, ?)"),
                 { kCursorKey, QString::number(cursor), Clock::instance().nowMs() });
}

// Applies one page of changes and moves the saved cursor in the same write transaction, so the
// cursor is not stored apart from the changes it stands for. Throws on a page it cannot apply;
// pullSingleBatch turns that into a failed result.
PullIngestionResult SyncV4PullIngestionService::ingestPull(const SyncPullResponseDto &page)
{
    PullIngestionResult result;
    // An empty page can still carry a later cursor. Taking the larger value keeps the saved one
    // from moving back.
    if (page.changes.isEmpty()) {
        m_database->writeTransaction(QStringLiteral("SyncV4PullIngestionService.saveCursor"),
                                     [&](DbExecutor &tx) {
                                         result.reachedCursor = std::max(getSavedCursor(&tx), page.nextCursor);
                                         saveCursor(tx, result.reachedCursor);
                                     });
        return result;
    }
    // Without a device id ingestSale cannot recognise this workstation's own events by device. The
    // check runs before the transaction, so a refused page writes nothing, while a page of only
    // products and customers still goes through.
    if (m_localDeviceId.trimmed().isEmpty()) {
        for (const SyncPullChange &c : page.changes) {
            const QString type = c.entityType.toLower();
            if (type == u"sale" || type == u"refund")
                throw StateError(QStringLiteral(
                        "SyncV4PullIngestionService: Cihaz kimliği (localDeviceId) eksik veya "
                        "geçersiz. Satış ve iade olayları yabancı cihaz varsayımıyla güvenli "
                        "olmayan biçimde işlenemez (unidentified_local_device)."));
        }
    }
    // Records with an unsent local event. A pulled change to one of them is skipped below, so the
    // server's older copy does not overwrite an edit that has not been sent. Keys are lower-cased
    // on both sides because the case of types and ids may differ.
    QSet<QString> waiting;
    for (const Json &row : m_database->executor().rawQuery(
                 QStringLiteral("SELECT entity_type, entity_id FROM sync_events WHERE sync_state IN "
                                "('PENDING', 'TRANSIENT_ERROR')"),
                 {}))
        waiting.insert((pullRowText(row, "entity_type") + u':' + pullRowText(row, "entity_id")).toLower());

    m_database->writeTransaction(QStringLiteral("SyncV4PullIngestionService.ingestPull"), [&](DbExecutor &tx) {
        std::optional<qint64> firstSkipped;
        for (const SyncPullChange &change : page.changes) {
            const QString type = change.entityType.toLower();
            if (waiting.contains((change.entityType + u':' + change.entityId).toLower())) {
                // Only a positive revision can hold the cursor back; the lowest one on the page is
                // kept.
                if (change.revision > 0)
                    firstSkipped = std::min(firstSkipped.value_or(change.revision), change.revision);
                continue;
            }
            // A deletion may come as the operation or as a flag in the payload of an ordinary
            // update; either one is enough.
            const bool deletion = change.operation.compare(u"DELETE", Qt::CaseInsensitive) == 0
                    || pullIsTrue(change.payload, "is_deleted");
            if (type == u"product") {
                ingestProduct(tx, change, deletion);
                ++result.products;
            } else if (type == u"customer") {
                ingestCustomer(tx, change, deletion);
                ++result.customers;
            } else if (type == u"sale") {
                ingestSale(tx, change, false);
                // Counts the sale events handled, including those ingestSale finds already
                // applied.
                ++result.sales;
            } else if (type == u"refund") {
                ingestSale(tx, change, true);
                ++result.refunds;
            }
            // With the server's record now stored, local events parked in CONFLICT get its
            // revision as their base and a fresh set of attempts, so they can be sent again. This
            // also runs for entity types that have no branch above.
            tx.rawUpdate(QStringLiteral("UPDATE sync_events SET sync_state = 'PENDING', base_revision = "
                                        "?, attempts = 0, last_error = NULL WHERE entity_type = ? AND "
                                        "entity_id = ? AND sync_state = 'CONFLICT'"),
                         { change.revision, change.entityType, change.entityId });
        }
        const qint64 saved = getSavedCursor(&tx);
        result.reachedCursor = std::max(saved, page.nextCursor);
        // A skipped change must come again once its local event has gone, so the saved cursor
        // stops before it; this run still reads on from the page's end.
        const qint64 target = firstSkipped ? std::min(page.nextCursor, *firstSkipped - 1) : page.nextCursor;
        // With 90 saved, a page ending at 120 and a first skipped change at 105, target is 104 and
        // 104 is stored, while reachedCursor is 120. The max keeps a target below the saved cursor
        // from moving it back.
        saveCursor(tx, std::max(saved, target));
    });
    return result;
}

// Applies a sale or refund to stock once and writes no sales row. The marker row, such as "sale:"
// plus the entity id, is looked up first and written last; if it exists the event has been dealt
// with and nothing happens.
void SyncV4PullIngestionService::ingestSale(DbExecutor &tx, const SyncPullChange &change, bool refund)
{
    const QString kind = refund ? QStringLiteral("refund") : QStringLiteral("sale");
    const QString marker = kind + u':' + change.entityId;
    if (!tx.rawQuery(QStringLiteral("SELECT id FROM sync_applied_events WHERE id = ? LIMIT 1"), { marker })
                 .empty())
        return;
    const qint64 now = Clock::instance().nowMs();
    const Json &p = change.payload;
    const QString local = m_localDeviceId.trimmed();
    // An event from this very device. Its stock is not moved again, but the marker is still
    // written.
    const bool own = !local.isEmpty() && !change.deviceId.trimmed().isEmpty() && local == change.deviceId.trimmed();
    const QString receipt = pullText(p, "receipt_no").value_or(QString());
    const QString key = pullText(p, "idempotency_key").value_or(QString()).trimmed();
    // A key that merely repeats the receipt number is not used to look for a local sale.
    const bool keyCounts = !key.isEmpty() && key != receipt;
    bool present = own;
    if (!present) {
        // A refund matches only sales rows with the status REFUND, so an ordinary sale with the
        // same id or key does not make it look present.
        const QString status = refund ? QStringLiteral(" AND status = 'REFUND'") : QString();
        present = !tx.rawQuery(QStringLiteral("SELECT id FROM sales WHERE id = ?") + status
                                       + QStringLiteral(" LIMIT 1"),
                               { change.entityId })
                           .empty()
                || (keyCounts
                    && !tx.rawQuery(QStringLiteral("SELECT id FROM sales WHERE idempotency_key = ?") + status
                                            + QStringLiteral(" LIMIT 1"),
                                    { key })
                                .empty());
    }
    // Writes one row of sync_applied_events. calculateUnreflectedSoldQty later sums these by
    // product and revision, so the delta must have the same sign and unit as the stock change.
    const auto record = [&](const QString &id, const Json &product, double delta) {
        tx.rawInsert(QStringLiteral("INSERT INTO sync_applied_events (id, entity_type, entity_id, "
                                    "revision, device_id, product_id, quantity_delta, applied_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     { id, kind, change.entityId, change.revision, change.deviceId, product, delta, now });
    };
    if (!present && pullHas(p, "items") && p["items"].is_array()) {
        int i = -1;
        for (const Json &item : p["items"]) {
            // Counted before any line is skipped, so the number is the line's position in the
            // payload. It keeps the ids apart when one product appears on two lines.
            ++i;
            if (!item.is_object())
                continue;
            double quantity = pullNumber(item, "quantity").value_or(0.0);
            // Drops zero, negative and vanishingly small quantities; a negative one would
            // otherwise turn a sale into a stock increase.
            if (quantity <= 0.0001)
                continue;
            QString product = pullText(item, "product_id").value_or(QString());
            // A refund line may name only the sale line it returns; the product is then taken from
            // that line if this database has it.
            if (product.isEmpty() && refund && pullHas(item, "sale_item_id")) {
                const Rows line = tx.rawQuery(
                        QStringLiteral("SELECT product_id FROM sale_items WHERE id = ? LIMIT 1"),
                        { pullText(item, "sale_item_id").value_or(QString()) });
                if (!line.empty())
                    product = pullRowText(line.front(), "product_id");
            }
            if (product.isEmpty())
                continue;
            const Rows found = tx.rawQuery(
                    QStringLiteral("SELECT unit, sale_type FROM products WHERE id = ? LIMIT 1"), { product });
            if (!found.empty()) {
                // A weighed line sent in grams by a workstation that does not say so.
                if (pullWeighed(pullRowText(found.front(), "sale_type"), pullRowText(found.front(), "unit"))
                    && quantity >= 10 && !pullIsTrue(item, "is_weighed")) {
                    // The price proves the unit. A quantity of 1500 at 200.00 with a subtotal of
                    // 300.00 fits 200 * 1500 / 1000, so it becomes 1.5; 12 at 10.00 with a
                    // subtotal of 120.00 does not fit and stays 12. Without a positive subtotal
                    // nothing is converted.
                    const double subtotal = pullNumber(item, "subtotal").value_or(0.0);
                    const double price = pullNumber(item, "unit_price").value_or(0.0);
                    if (subtotal > 0 && std::abs(price * quantity / 1000.0 - subtotal) <= 0.05)
                        quantity /= 1000.0;
                }
                tx.rawUpdate(QStringLiteral("UPDATE products SET stock_quantity = stock_quantity + ?, "
                                            "updated_at = ? WHERE id = ?"),
                             { refund ? quantity : -quantity, now, product });
            }
            // Recorded even when the product is not in the table yet. If its record arrives later
            // with a lower revision, ingestProduct finds this delta and corrects the pulled stock
            // by it.
            record(marker + u':' + product + u':' + QString::number(i), product,
                   refund ? quantity : -quantity);
        }
    }
    // The marker has a null product and a delta of 0, so it never enters a product's stock sum. It
    // is written for own and already present events too.
    record(marker, Json(), 0.0);
}

// Inserts or updates a customer from the pulled record, with unsent and newer local events added
// to its balance: a pulled -5000 and a local credit sale of 20.00 are stored as -7000.
void SyncV4PullIngestionService::ingestCustomer(DbExecutor &tx, const SyncPullChange &change, bool deletion)
{
    const qint64 now = Clock::instance().nowMs();
    const Rows found = tx.rawQuery(QStringLiteral("SELECT balance_cents FROM customers WHERE id = ? LIMIT 1"),
                                   { change.entityId });
    const bool exists = !found.empty();
    // The row is only flagged, so sales and events that refer to it keep their customer. Deleting
    // an unknown customer writes nothing.
    if (deletion) {
        if (exists)
            tx.rawUpdate(QStringLiteral("UPDATE customers SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                         { now, change.entityId });
        return;
    }
    const Json &p = change.payload;
    // Every workstation sends the balance with debt negative, as it stores it; the sign is kept.
    std::optional<qint64> balance = pullInteger(p, "balance_cents");
    // Whole kuruş fields come first and lira is the last resort. The tests are on presence, so a
    // balance sent as 0 is kept and does not fall through to the next field.
    if (!balance)
        balance = pullInteger(p, "balance_minor");
    if (!balance)
        balance = pullCents(p, "balance");
    // The argument of value_or is worked out even when the first field is present, so a text in
    // credit_limit aborts the page although credit_limit_cents would be used.
    const qint64 limit = pullInteger(p, "credit_limit_cents").value_or(pullCents(p, "credit_limit").value_or(0));
    const QString name = pullText(p, "name").value_or(QStringLiteral("Müşteri ") + change.entityId);
    const std::optional<QString> phone = pullText(p, "phone");
    const std::optional<QString> email = pullText(p, "email");
    const int active = pullIsFalse(p, "is_active") ? 0 : 1;
    // A record that names no balance (a legacy workstation's edit of the name or phone) leaves
    // the balance as this file keeps it; reading it as 0 would wipe the customer's debt.
    const qint64 stored = !balance && exists
            ? found.front()["balance_cents"].get<qint64>()
            : balance.value_or(0)
                    + SyncV4UnreflectedDeltaHelper::calculateUnreflectedCustomerDelta(
                            tx, change.entityId, change.revision, change.createdAt);
    // A phone or email the record does not name is written as NULL, replacing what the row had.
    const Json phoneValue = phone ? Json(*phone) : Json();
    const Json emailValue = email ? Json(*email) : Json();
    // A record that is not a deletion clears is_deleted, so a customer deleted here comes back
    // when the server still has it.
    if (exists)
        tx.rawUpdate(QStringLiteral("UPDATE customers SET name = ?, phone = ?, email = ?, balance_cents = ?, "
                                    "credit_limit_cents = ?, is_active = ?, is_deleted = 0, updated_at = ? "
                                    "WHERE id = ?"),
                     { name, phoneValue, emailValue, stored, limit, active, now, change.entityId });
    else
        tx.rawInsert(QStringLiteral("INSERT INTO customers (id, name, phone, email, balance_cents, "
                                    "credit_limit_cents, is_active, is_deleted, updated_at) VALUES (?, ?, "
                                    "?, ?, ?, ?, ?, 0, ?)"),
                     { change.entityId, name, phoneValue, emailValue, stored, limit, active, now });
}

// Inserts or updates a product from the pulled record, filling gaps with defaults, and corrects
// its stock for sales the record does not contain yet.
void SyncV4PullIngestionService::ingestProduct(DbExecutor &tx, const SyncPullChange &change, bool deletion)
{
    const qint64 now = Clock::instance().nowMs();
    const bool exists = !tx.rawQuery(QStringLiteral("SELECT id FROM products WHERE id = ? LIMIT 1"),
                                     { change.entityId })
                                 .empty();
    if (deletion) {
        if (exists)
            tx.rawUpdate(QStringLiteral("UPDATE products SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                         { now, change.entityId });
        return;
    }
    const Json &p = change.payload;
    // Without a barcode the product's id stands in for it.
    const QString barcode = pullText(p, "barcode").value_or(change.entityId);
    const QString name = pullText(p, "name").value_or(QStringLiteral("Ürün ") + change.entityId);
    // The one text serves as both id and name of the category further down, whichever of the two
    // fields it came from.
    const QString category = pullText(p, "category_id").value_or(pullText(p, "category").value_or(QString())).trimmed();
    const qint64 price = pullInteger(p, "price_cents").value_or(pullCents(p, "price").value_or(0));
    // Tried under three names and left empty if none is there, so an unknown cost is stored as
    // NULL and not as a cost of 0.
    std::optional<qint64> cost = pullInteger(p, "cost_price_cents");
    if (!cost)
        cost = pullCents(p, "cost_price");
    if (!cost)
        cost = pullCents(p, "purchase_price");
    const qint64 vat = pullInteger(p, "vat_rate").value_or(20);
    const std::optional<QString> givenSaleType = pullText(p, "sale_type");
    // A legacy workstation sends its own unit words ("adet", "kg" …); the checkout reads only the
    // unit names, so they go through the one mapping the repository and the migration use.
    const QString unit = coreUnitFromLegacy(pullText(p, "unit").value_or(QStringLiteral("piece")),
                                            givenSaleType.value_or(QString()));
    const QString saleType = givenSaleType.value_or(
            unit == u"kg" || unit == u"gram" ? QStringLiteral("weighed") : QStringLiteral("piece"));
    const qint64 minimumWeight = pullInteger(p, "minimum_weight_grams").value_or(20);
    const double pulledStock = pullNumber(p, "stock_quantity").value_or(pullNumber(p, "quantity").value_or(0.0));
    const double stock = pulledStock
            - SyncV4UnreflectedDeltaHelper::calculateUnreflectedSoldQty(tx, change.entityId,
                                                                        change.revision, change.createdAt);
    // The stock above is the pulled figure less what has been sold since: 50 pulled and 3 sold
    // give 47. It may go below zero and is stored that way.
    const double critical = pullNumber(p, "critical_threshold").value_or(5.0);
    const std::optional<QString> image = pullText(p, "image_url");
    const int active = pullIsFalse(p, "is_active") ? 0 : 1;
    // Makes sure the category the product points to has a row before the product is written.
    // IGNORE leaves an existing category's name and order alone.
    if (!category.isEmpty())
        tx.rawInsert(QStringLiteral("INSERT OR IGNORE INTO categories (id, name, sort_order, is_active, "
                                    "updated_at) VALUES (?, ?, 0, 1, ?)"),
                     { category, category, now });
    // Both statements below use this one list, so their columns must keep this order. The id comes
    // last because it fills the WHERE of the UPDATE and the final column of the INSERT.
    const SqlArgs values { barcode,
                           name,
                           category.isEmpty() ? Json() : Json(category),
                           price,
                           cost ? Json(*cost) : Json(),
                           vat,
                           unit,
                           saleType,
                           minimumWeight,
                           stock,
                           critical,
                           image ? Json(*image) : Json(),
                           active,
                           now,
                           change.entityId };
    if (exists)
        tx.rawUpdate(QStringLiteral("UPDATE products SET barcode = ?, name = ?, category_id = ?, price_cents = ?, "
                                    "cost_price_cents = ?, vat_rate = ?, unit = ?, sale_type = ?, "
                                    "minimum_weight_grams = ?, stock_quantity = ?, critical_threshold = ?, "
                                    "image_url = ?, is_active = ?, is_deleted = 0, updated_at = ? WHERE id = ?"),
                     values);
    else
        tx.rawInsert(QStringLiteral("INSERT INTO products (barcode, name, category_id, price_cents, "
                                    "cost_price_cents, vat_rate, unit, sale_type, minimum_weight_grams, "
                                    "stock_quantity, critical_threshold, image_url, is_active, is_deleted, "
                                    "updated_at, id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                     values);
}

SyncV4PullWorker::SyncV4PullWorker(std::shared_ptr<SyncV4HttpClient> client,
                                   std::shared_ptr<SyncV4PullIngestionService> ingestion,
                                   int pageSize,
                                   int retries,
                                   std::chrono::milliseconds retryPause)
    : m_client(std::move(client))
    , m_ingestion(std::move(ingestion))
    , m_pageSize(pageSize)
    , m_retries(retries)
    , m_retryPause(retryPause)
{ }

// Pulls pages until the server has no more, a page fails or 50 pages are done. A failed page ends
// the run with its batch in the result; pages applied before it stay applied.
QCoro::Task<PullWorkerResult> SyncV4PullWorker::pullAll()
{
    // The coroutine gives up control while it waits, so a second call can arrive in the middle of
    // a run. It is refused, since two runs would work from the same cursor.
    if (m_busy)
        throw StateError(QStringLiteral("pull_worker_busy"));
    m_busy = true;
    // Clears the flag on every way out, each co_return and any exception included; otherwise one
    // failed run would block all later ones.
    struct Release
    {
        bool &flag;
        ~Release() { flag = false; }
    } release { m_busy };
    qint64 cursor = m_ingestion->getSavedCursor();
    // The bound ends a run against a server that always has more. The next run goes on from the
    // saved cursor.
    for (int page = 0; page < 50; ++page) {
        QCoro::Task<PullBatchResult> pulling = pullSingleBatch(cursor);
        const PullBatchResult batch = co_await pulling;
        if (!batch.success)
            co_return PullWorkerResult { false, batch };
        // Changes arrived but the cursor did not move on, so asking again would bring the same
        // page; stop here instead of looping.
        if (batch.received > 0 && batch.cursor <= cursor)
            co_return PullWorkerResult { true };
        if (!batch.moreAvailable || batch.received == 0)
            co_return PullWorkerResult { true };
        cursor = batch.cursor;
    }
    co_return PullWorkerResult { true };
}

// Fetches and applies one page. Failures come back in the result with the original exception kept
// in failure, so the caller need not catch them; on failure cursor still holds where the page
// began.
QCoro::Task<PullBatchResult> SyncV4PullWorker::pullSingleBatch(std::optional<qint64> from)
{
    PullBatchResult result;
    qint64 cursor = 0;
    try {
        cursor = from ? *from : m_ingestion->getSavedCursor();
    } catch (const std::exception &e) {
        result.error = QString::fromUtf8(e.what());
        result.failure = std::current_exception();
        co_return result;
    }
    result.cursor = cursor;
    std::optional<SyncPullResponseDto> page;
    // Left only with a page in hand or by a co_return from a handler. attempt counts the retries
    // already made, so m_retries of 2 allows three requests in all.
    for (int attempt = 0; !page; ++attempt) {
        bool retry = false;
        try {
            QCoro::Task<SyncPullResponseDto> pulling = m_client->pull(cursor);
            page = co_await pulling;
        } catch (const SyncException &e) {
            // Network, timeout and server faults may pass by themselves and are tried again. Any
            // other SyncException is permanent and returned at once.
            const bool transient = dynamic_cast<const SyncNetworkException *>(&e)
                    || dynamic_cast<const SyncTimeoutException *>(&e)
                    || dynamic_cast<const SyncServerException *>(&e);
            if (!transient || attempt >= m_retries) {
                result.error = e.textForm();
                result.permanent = !transient;
                result.failure = std::current_exception();
                co_return result;
            }
            // co_await is not allowed inside a catch handler, so the handler only sets this flag
            // and the pause follows after it.
            retry = true;
        } catch (const std::exception &e) {
            result.error = QString::fromUtf8(e.what());
            result.permanent = true;
            result.failure = std::current_exception();
            co_return result;
        }
        if (retry) {
            QCoro::Task<> pause = delay(static_cast<int>(m_retryPause.count()));
            co_await pause;
        }
    }
    // Applying the page is not retried: a failure here comes from the data or the database, not
    // from the connection.
    try {
        const PullIngestionResult applied = m_ingestion->ingestPull(*page);
        result.success = true;
        result.cursor = applied.reachedCursor;
        result.received = static_cast<int>(page->changes.size());
        // A full page suggests there is more, at the cost of one extra request when the last page
        // is exactly full. m_pageSize is not passed to pull, so it has to match the size of the
        // pages the client asks for.
        result.moreAvailable = page->changes.size() >= m_pageSize;
    } catch (const StateError &e) {
        // A StateError, such as the missing device id, will not go away by trying again, so it is
        // marked permanent; the handler below leaves that flag as it was.
        result.error = e.message();
        result.permanent = true;
        result.failure = std::current_exception();
    } catch (const std::exception &e) {
        result.error = QString::fromUtf8(e.what());
        result.failure = std::current_exception();
    }
    co_return result;
}

} // namespace korvane::core_next
