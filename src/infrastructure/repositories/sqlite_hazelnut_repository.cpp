#include "infrastructure/repositories/sqlite_hazelnut_repository.h"

#include "domain/models/row_fields.h"
#include "domain/services/hazelnut_calculator.h"
#include "domain/utils/fixed_decimals.h"
#include "domain/utils/flexible_date_time.h"
#include "domain/utils/number_formatting.h"
#include "domain/utils/number_text.h"
#include "domain/utils/record_fields.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/database/gateway/statement_columns.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"

#include <algorithm>
#include <numeric>

namespace korvane {
namespace {

const QString kWarehouses = QStringLiteral("warehouses");
const QString kEscrows = QStringLiteral("customer_hazelnut_escrow");
const QString kMovements = QStringLiteral("warehouse_hazelnut_movements");
const QString kPriceCuts = QStringLiteral("hazelnut_price_cuts");
const QString kLedger = QStringLiteral("financial_transactions");
const QString kDrawer = QStringLiteral("cash_expenses");

const QString kWarehouseType = QStringLiteral("warehouse");
const QString kEscrowType = QStringLiteral("customer_hazelnut_escrow");
const QString kMovementType = QStringLiteral("warehouse_hazelnut_movement");
const QString kPriceCutType = QStringLiteral("hazelnut_price_cut");
const QString kLedgerType = QStringLiteral("financial_transaction");
const QString kDrawerType = QStringLiteral("cash_expense");

const QString kDeviceId = QStringLiteral("local-device");
const QString kActive = QStringLiteral("active");
const QString kPartiallyCut = QStringLiteral("partially_cut");
const QString kClosed = QStringLiteral("closed");

// A request may exceed what is left by this much (scale noise); a batch with no more than
// kClosedKg left is closed.
constexpr double kCutToleranceKg = 0.001;
constexpr double kClosedKg = 0.01;
constexpr double kMoneyEpsilon = 0.009;

const char *const kEscrowWithWarehouse
        = "SELECT e.*, w.name AS warehouse_name FROM customer_hazelnut_escrow e "
          "LEFT JOIN warehouses w ON w.id = e.warehouse_id ";

// A stored time read with its instant, kept for the next row.
struct RepeatedTime
{
    // The stored text; empty when what was read is not kept.
    QByteArray text;
    QDateTime when;
    qint64 instant = 0;
    // The local form's wall time in milliseconds, when the text has that form.
    std::optional<qint64> wall;
    // The C library converted this time last, so its guess of the offset is this time's.
    bool converted = false;
};

// The hot reads (the escrow history, the bulk cut's open batches) map their rows straight from
// the statement; the values are those fromMap takes from a row.
class HazelnutColumns
{
public:
    explicit HazelnutColumns(SQLite::Statement &row)
        : m_row(row)
        , m_columns(row)
    { }

    // Each column is asked for its type once and read from the same handle: a history reads
    // tens of thousands of them, and every question to SQLite takes the connection's lock.
    QString required(int i, const char *name) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        if (column.getType() != SQLITE_TEXT)
            throw ArgumentError(QStringLiteral("Fındık kaydında zorunlu alan eksik: ")
                                + QString::fromLatin1(name));
        return QString::fromUtf8(column.getText(), column.getBytes());
    }
    std::optional<QString> optional(int i) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        if (column.getType() != SQLITE_TEXT)
            return std::nullopt;
        return QString::fromUtf8(column.getText(), column.getBytes());
    }
    QString text(int i, const QString &fallback) const { return optional(i).value_or(fallback); }
    double real(int i, double fallback) const
    {
        return StatementColumns::storedNumber(m_row.getColumn(i)).value_or(fallback);
    }
    qint64 integer(int i) const { return m_columns.optionalInteger(i).value_or(0); }
    // A text column most rows share a handful of values of (a kind, a warehouse): the last value
    // read is handed out again when the bytes are the same, so the rows share one string.
    std::optional<QString>
    repeated(int i, std::optional<QString> &last, QByteArray &lastBytes) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        if (column.getType() != SQLITE_TEXT)
            return std::nullopt;
        const QByteArrayView bytes(column.getText(), column.getBytes());
        if (!last || bytes != lastBytes) {
            lastBytes = bytes.toByteArray();
            last = QString::fromUtf8(bytes);
        }
        return last;
    }
    // Stored times are almost always the local form "2026-08-01T08:00:00.000", read here without
    // the general reader's pattern match; anything else goes through that reader, and what it
    // cannot read is now.
    QDateTime time(int i) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        if (column.getType() != SQLITE_TEXT)
            return parseFlexibleDateTime(Json());
        if (auto when = storedLocalTime(column))
            return *when;
        if (auto when = parseIsoDateTimeText(m_columns.text(i)))
            return *when;
        return parseFlexibleDateTime(Json());
    }
    // A time with its instant, for a history: its rows come in time order, and lines written
    // together (the cuts of one bulk cut) share their stored time.
    // The same text as the row before is handed out again. Another local time is first tried at
    // the row before's offset from UTC, read back as one conversion from the instant; only where
    // that is not this wall time (the offset changed between the two) is it converted to the
    // instant and back as a local time is built, after the C library has been given the row
    // before again, so that an ambiguous wall time is resolved from the same guess as before.
    // Only the local form is kept, whose time depends on its text alone.
    const RepeatedTime &time(int i, RepeatedTime &last) const
    {
        const SQLite::Column column = m_row.getColumn(i);
        if (column.getType() == SQLITE_TEXT) {
            const QByteArrayView text(column.getText(), column.getBytes());
            if (!last.text.isEmpty() && text == last.text)
                return last;
            if (const auto parts = storedLocalParts(column)) {
                const auto &[date, clock] = *parts;
                const qint64 wall = (date.toJulianDay() - kEpochJulianDay) * kMSecsPerDay
                        + clock.msecsSinceStartOfDay();
                if (last.wall) {
                    const qint64 guess = wall - (*last.wall - last.instant);
                    QDateTime when = QDateTime::fromMSecsSinceEpoch(guess, Qt::LocalTime);
                    if (when.date() == date && when.time() == clock) {
                        last = { text.toByteArray(), std::move(when), guess, wall, false };
                        return last;
                    }
                    if (!last.converted)
                        (void)last.when.toMSecsSinceEpoch();
                }
                const QDateTime when(date, clock, Qt::LocalTime);
                if (when.isValid()) {
                    last = { text.toByteArray(), when, when.toMSecsSinceEpoch(), wall, true };
                    return last;
                }
            }
        }
        const QDateTime when = time(i);
        last = { QByteArray(), when, when.toMSecsSinceEpoch(), std::nullopt, true };
        return last;
    }

private:
    static constexpr qint64 kEpochJulianDay = 2440588;
    static constexpr qint64 kMSecsPerDay = 86'400'000;

    static std::optional<QDateTime> storedLocalTime(const SQLite::Column &column)
    {
        if (const auto parts = storedLocalParts(column)) {
            const QDateTime when(parts->first, parts->second, Qt::LocalTime);
            if (when.isValid())
                return when;
        }
        return std::nullopt;
    }
    // The date and wall time of the local form "2026-08-01T08:00:00.000", read without the
    // general reader's pattern match.
    static std::optional<std::pair<QDate, QTime>> storedLocalParts(const SQLite::Column &column)
    {
        const char *t = column.getText();
        if (column.getBytes() == 23 && t[4] == '-' && t[7] == '-' && t[10] == 'T' && t[13] == ':'
            && t[16] == ':' && t[19] == '.') {
            bool digits = true;
            const auto number = [t, &digits](int from, int count) {
                int value = 0;
                for (int k = from; k < from + count; ++k) {
                    digits = digits && t[k] >= '0' && t[k] <= '9';
                    value = value * 10 + (t[k] - '0');
                }
                return value;
            };
            const QDate date(number(0, 4), number(5, 2), number(8, 2));
            const QTime clock(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
            if (digits && date.isValid() && clock.isValid())
                return std::make_pair(date, clock);
        }
        return std::nullopt;
    }

    SQLite::Statement &m_row;
    StatementColumns m_columns;
};

const char *const kEscrowColumns
        = "SELECT e.id, e.company_id, e.customer_id, e.warehouse_id, e.receipt_no, e.gross_kg, "
          "e.sack_count, e.tare_kg, e.net_kg, e.rendiment, e.remaining_kg, e.status, e.notes, "
          "e.created_by, e.created_at, e.updated_at, w.name AS warehouse_name "
          "FROM customer_hazelnut_escrow e LEFT JOIN warehouses w ON w.id = e.warehouse_id ";

CustomerHazelnutEscrowEntity hazelnutEscrowOf(SQLite::Statement &row)
{
    const HazelnutColumns c(row);
    CustomerHazelnutEscrowEntity e;
    e.id = c.required(0, "id");
    e.companyId = c.optional(1);
    e.customerId = c.required(2, "customer_id");
    e.warehouseId = c.required(3, "warehouse_id");
    e.receiptNo = c.optional(4);
    e.grossKg = c.real(5, 0.0);
    e.sackCount = c.integer(6);
    e.tareKg = c.real(7, 0.0);
    e.netKg = c.real(8, 0.0);
    e.rendiment = c.real(9, 50.0);
    e.remainingKg = c.real(10, 0.0);
    e.status = c.text(11, QStringLiteral("active"));
    e.notes = c.optional(12);
    e.createdBy = c.optional(13);
    e.createdAt = c.time(14);
    e.updatedAt = c.time(15);
    e.warehouseName = c.optional(16);
    return e;
}

QString oneDecimal(double value)
{
    return fixedDecimals(value, 1);
}

void enqueueUpsert(DbGateway &gateway, const QString &id, const QString &type, const Json &payload)
{
    SyncOutboxV4::enqueue(gateway, id, type, SyncOperation::upsert, payload);
}

void insertAndQueue(DbGateway &gateway,
                    const QString &table,
                    const QString &type,
                    const QString &id,
                    const Json &row)
{
    gateway.insert(table, row);
    SyncOutboxV4::enqueueInserted(gateway, id, type, row);
}

void refuseUnknownSettlement(const QString &kind)
{
    // Recording a purchase that moves no money would lose the farmer's amount.
    if (!HazelnutSettlement::isKnown(kind))
        throw ArgumentError(QStringLiteral("Geçersiz ödeme türü: ") + kind
                            + QStringLiteral(". Cariye alacak, borca mahsup veya nakit ödeme "
                                             "seçilmelidir."));
}

qint64 nextLogicalClock(DbGateway &gateway, const std::optional<QString> &customerId)
{
    const Rows rows = customerId
            ? gateway.rawQuery(QStringLiteral("SELECT MAX(logical_clock) AS c FROM "
                                              "financial_transactions WHERE customer_id = ?"),
                               { *customerId })
            : gateway.rawQuery(
                    QStringLiteral("SELECT MAX(logical_clock) AS c FROM financial_transactions"));
    return 1 + (rows.empty() ? 0 : row::integer(rows.front(), "c", 0));
}

// A customer payment row of a price cut: it raises the farmer's balance through the ledger
// trigger (lowers his debt, or leaves him a credit).
QString postCutPayment(DbGateway &gateway,
                       const QString &customerId,
                       double amount,
                       const QString &referenceId,
                       const QString &description,
                       const Json &metadata,
                       const QDateTime &now)
{
    const QString id = crypto::uuidV4();
    const qint64 minor = row::minorUnits(amount);
    Json row = Json::object();
    row["id"] = id;
    row["customer_id"] = customerId;
    row["type"] = "payment";
    row["amount"] = amount;
    row["amount_minor"] = minor;
    row["paid_amount"] = amount;
    row["paid_amount_minor"] = minor;
    row["debt_amount"] = 0.0;
    row["debt_amount_minor"] = 0;
    row["payment_method"] = "other";
    row["reference_id"] = referenceId;
    row["description"] = description;
    row["metadata"] = metadata.dump();
    row["created_at"] = toIso8601String(now);
    row["logical_clock"] = nextLogicalClock(gateway, std::nullopt);
    row["device_id"] = kDeviceId;
    row["is_synced"] = 0;
    insertAndQueue(gateway, kLedger, kLedgerType, id, row);
    return id;
}

void postDrawerRow(DbGateway &gateway,
                   double amount,
                   const QString &category,
                   const QString &description,
                   const QDateTime &now)
{
    const QString id = crypto::uuidV4();
    Json row = Json::object();
    row["id"] = id;
    row["amount"] = amount;
    row["category"] = category;
    row["description"] = description;
    row["created_at"] = toIso8601String(now);
    row["is_deleted"] = 0;
    insertAndQueue(gateway, kDrawer, kDrawerType, id, row);
}

// Applies a cut of `take` kg to the batch: the 0.01 kg rule decides whether it stays open.
void applyCutToBatch(DbGateway &gateway,
                     CustomerHazelnutEscrowEntity &batch,
                     double take,
                     const QDateTime &now,
                     const QString &nowText)
{
    const double left = batch.remainingKg - take;
    const bool open = left > kClosedKg;
    batch.remainingKg = open ? left : 0.0;
    batch.status = open ? kPartiallyCut : kClosed;
    batch.updatedAt = now;
    gateway.rawUpdate(QStringLiteral("UPDATE customer_hazelnut_escrow SET remaining_kg = ?, "
                                     "status = ?, updated_at = ? WHERE id = ?"),
                      { batch.remainingKg, batch.status, nowText, batch.id });
}

// The batch's whole row goes out after a cut, so a cut that lands on a still-pending intake
// entry (the outbox keeps one entry per record) still carries everything the batch needs.
void queueBatch(DbGateway &gateway,
                const CustomerHazelnutEscrowEntity &batch,
                const HazelnutStamp &now)
{
    SyncOutboxV4::enqueueText(
            gateway, batch.id, kEscrowType, SyncOperation::upsert, batch.toMapText(&now));
}

// A record's row put straight on a prepared insert's arguments.
class BoundRow final : public fields::RowSink
{
public:
    explicit BoundRow(SqlBinding &binding)
        : m_binding(binding)
    { }

    void null() override { m_binding.null(); }
    void integer(qint64 value) override { m_binding.integer(value); }
    void real(double value) override { m_binding.real(value); }
    void text(const QString &value) override { m_binding.text(value); }
    void text(QByteArray utf8) override { m_binding.text(utf8); }

private:
    SqlBinding &m_binding;
};

// Stores the cut, then queues the cut batch's whole row and the cut's row; `now`, the cut's
// time and the batch's new updated_at, is formatted once for every cut of a write.
HazelnutPriceCutEntity insertCut(DbGateway &gateway,
                                 const CustomerHazelnutEscrowEntity &batch,
                                 const QString &id,
                                 double kg,
                                 double basePrice50,
                                 double unitPrice,
                                 double amount,
                                 const QString &settlementType,
                                 const std::optional<QString> &ledgerId,
                                 const std::optional<QString> &notes,
                                 const HazelnutStamp &now)
{
    HazelnutPriceCutEntity cut;
    cut.id = id;
    cut.escrowId = batch.id;
    cut.customerId = batch.customerId;
    cut.cutKg = kg;
    cut.rendiment = batch.rendiment;
    cut.basePrice50 = basePrice50;
    cut.effectivePrice = unitPrice;
    cut.totalAmount = amount;
    cut.settlementType = settlementType;
    cut.financialTransactionId = ledgerId;
    cut.notes = notes;
    cut.createdAt = now.when();
    // A bulk cut writes hundreds of these: one prepared statement bound from the record's
    // fields, not a row map spelled out into SQL and bound from Json each time.
    static const std::string insert
            = "INSERT INTO hazelnut_price_cuts " + HazelnutPriceCutEntity::insertColumns();
    gateway.rawInsertBound(insert, [&cut, &now](SqlBinding &binding) {
        BoundRow row(binding);
        cut.writeRow(row, &now);
    });
    queueBatch(gateway, batch, now);
    SyncOutboxV4::enqueueInsertedText(gateway, id, kPriceCutType, cut.toMapText(&now));
    return cut;
}

template<typename T>
QList<T> hazelnutRecords(const Rows &rows)
{
    QList<T> list;
    list.reserve(qsizetype(rows.size()));
    for (const Json &row : rows)
        list.append(T::fromMap(row));
    return list;
}

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

SqliteHazelnutRepository::SqliteHazelnutRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

// --- warehouses ----------------------------------------------------------------------------

QList<WarehouseEntity> SqliteHazelnutRepository::getWarehouses()
{
    return hazelnutRecords<WarehouseEntity>(m_gateway->query(
            kWarehouses,
            { .where = QStringLiteral("is_active = 1"), .orderBy = QStringLiteral("name ASC") }));
}

std::optional<WarehouseEntity> SqliteHazelnutRepository::getWarehouseById(const QString &id)
{
    const Rows rows = m_gateway->query(
            kWarehouses, { .where = QStringLiteral("id = ?"), .whereArgs = { id }, .limit = 1 });
    if (rows.empty())
        return std::nullopt;
    return WarehouseEntity::fromMap(rows.front());
}

void SqliteHazelnutRepository::saveWarehouse(const WarehouseEntity &warehouse)
{
    m_gateway->transaction([&] {
        if (!getWarehouseById(warehouse.id)) {
            m_gateway->insert(kWarehouses, warehouse.toMap());
        } else {
            // The record may have been read before an intake or dispatch: its stock and average
            // are not the edit's to write.
            Json values = Json::object();
            values["name"] = warehouse.name;
            values["location"] = row::optionalJson(warehouse.location);
            values["capacity_kg"] = warehouse.capacityKg;
            values["updated_at"] = toIso8601String(warehouse.updatedAt.toLocalTime());
            if (warehouse.id == WarehouseEntity::kMainId && warehouse.isActive)
                values["is_active"] = 1;
            m_gateway->update(kWarehouses, values, QStringLiteral("id = ?"), { warehouse.id });
        }
        const std::optional<WarehouseEntity> stored = getWarehouseById(warehouse.id);
        enqueueUpsert(*m_gateway, warehouse.id, kWarehouseType, stored->toMap());
    });
}

void SqliteHazelnutRepository::deleteWarehouse(const QString &id)
{
    m_gateway->transaction([&] {
        const std::optional<WarehouseEntity> warehouse = getWarehouseById(id);
        if (!warehouse)
            throw StateError(QStringLiteral("Silinecek depo bulunamadı (ID: ") + id
                             + QStringLiteral(")."));
        if (warehouse->currentStockKg > 0.001)
            throw StateError(QStringLiteral("Bu depoda halen ")
                             + oneDecimal(warehouse->currentStockKg)
                             + QStringLiteral(" kg stok bulunmaktadır. Depoyu silmeden önce mal "
                                              "çıkışı yapmalı veya fındığı başka depoya "
                                              "transfer etmelisiniz."));
        const Rows open = m_gateway->rawQuery(
                QStringLiteral("SELECT id FROM customer_hazelnut_escrow WHERE warehouse_id = ? "
                               "AND remaining_kg > 0 LIMIT 1"),
                { id });
        if (!open.empty())
            throw StateError(QStringLiteral("Bu depoya bağlı aktif müşteri emaneti "
                                            "bulunmaktadır. Depo silinemez."));
        const QString now = toIso8601String(Clock::instance().now());
        Json values = Json::object();
        values["is_active"] = 0;
        values["updated_at"] = now;
        m_gateway->update(kWarehouses, values, QStringLiteral("id = ?"), { id });
        Json payload = Json::object();
        payload["id"] = id;
        payload["is_active"] = 0;
        payload["updated_at"] = now;
        SyncOutboxV4::enqueue(*m_gateway, id, kWarehouseType, SyncOperation::remove, payload);
    });
}

WarehouseHazelnutMovementEntity
SqliteHazelnutRepository::dispatchFromWarehouse(const QString &warehouseId,
                                                double kg,
                                                const QString &movementType,
                                                const std::optional<QString> &description)
{
    return m_gateway->transaction([&] {
        std::optional<WarehouseEntity> warehouse = getWarehouseById(warehouseId);
        if (!warehouse)
            throw StateError(QStringLiteral("Depo bulunamadı (ID: ") + warehouseId
                             + QStringLiteral(")."));
        if (!(kg > 0))
            throw ArgumentError(QStringLiteral("Çıkış miktarı sıfırdan büyük olmalıdır."));
        if (kg > warehouse->currentStockKg)
            throw ArgumentError(QStringLiteral("Çıkış miktarı (") + oneDecimal(kg)
                                + QStringLiteral(" kg) depodaki mevcut stoktan (")
                                + oneDecimal(warehouse->currentStockKg)
                                + QStringLiteral(" kg) fazla olamaz."));
        const QDateTime now = Clock::instance().now();
        warehouse->currentStockKg -= kg;
        warehouse->updatedAt = now;
        Json values = Json::object();
        values["current_stock_kg"] = warehouse->currentStockKg;
        values["updated_at"] = toIso8601String(now);
        m_gateway->update(kWarehouses, values, QStringLiteral("id = ?"), { warehouseId });

        WarehouseHazelnutMovementEntity movement;
        movement.id = crypto::uuidV4();
        movement.warehouseId = warehouseId;
        movement.movementType = movementType;
        movement.quantityKg = kg;
        movement.rendiment = warehouse->averageRendiment;
        movement.balanceKgAfter = warehouse->currentStockKg;
        movement.averageRendimentAfter = warehouse->averageRendiment;
        movement.description = description;
        movement.createdAt = now;
        m_gateway->insert(kMovements, movement.toMap());

        enqueueUpsert(*m_gateway, warehouseId, kWarehouseType, warehouse->toMap());
        SyncOutboxV4::enqueueInserted(*m_gateway, movement.id, kMovementType, movement.toMap());
        return movement;
    });
}

WarehouseHazelnutMovementEntity
SqliteHazelnutRepository::transferBetweenWarehouses(const QString &sourceId,
                                                    const QString &targetId,
                                                    double kg,
                                                    const std::optional<QString> &note)
{
    if (sourceId == targetId)
        throw ArgumentError(QStringLiteral("Kaynak depo ile hedef depo aynı olamaz."));
    if (!(kg > 0))
        throw ArgumentError(QStringLiteral("Transfer miktarı sıfırdan büyük olmalıdır."));
    return m_gateway->transaction([&] {
        std::optional<WarehouseEntity> source = getWarehouseById(sourceId);
        if (!source)
            throw StateError(QStringLiteral("Kaynak depo bulunamadı (ID: ") + sourceId
                             + QStringLiteral(")."));
        std::optional<WarehouseEntity> target = getWarehouseById(targetId);
        if (!target)
            throw StateError(QStringLiteral("Hedef depo bulunamadı (ID: ") + targetId
                             + QStringLiteral(")."));
        // A deleted warehouse is out of every list and must hold no stock; hazelnuts moved into
        // it would vanish from the trader's view.
        if (!target->isActive)
            throw StateError(QStringLiteral("Hedef depo (") + target->name
                             + QStringLiteral(") silinmiş; transfer yapılamaz."));
        if (kg > source->currentStockKg)
            throw ArgumentError(QStringLiteral("Transfer miktarı (") + oneDecimal(kg)
                                + QStringLiteral(" kg), kaynak depodaki mevcut stoktan (")
                                + oneDecimal(source->currentStockKg)
                                + QStringLiteral(" kg) fazla olamaz."));
        const QDateTime now = Clock::instance().now();
        const QString nowText = toIso8601String(now);
        const double sourceAverage = source->averageRendiment;

        source->currentStockKg -= kg;
        source->updatedAt = now;
        Json sourceValues = Json::object();
        sourceValues["current_stock_kg"] = source->currentStockKg;
        sourceValues["updated_at"] = nowText;
        m_gateway->update(kWarehouses, sourceValues, QStringLiteral("id = ?"), { sourceId });

        const double before = target->currentStockKg;
        // Unlike an intake, a transfer keeps the exact mix: rounding here would drift the
        // average on every move back and forth.
        target->averageRendiment = before > 0
                ? (before * target->averageRendiment + kg * sourceAverage) / (before + kg)
                : sourceAverage;
        target->currentStockKg = before + kg;
        target->updatedAt = now;
        Json targetValues = Json::object();
        targetValues["current_stock_kg"] = target->currentStockKg;
        targetValues["average_rendiment"] = target->averageRendiment;
        targetValues["updated_at"] = nowText;
        m_gateway->update(kWarehouses, targetValues, QStringLiteral("id = ?"), { targetId });

        const QString trimmed = trimmedOrEmpty(note);
        const auto describe = [&](const QString &name, const QString &phrase) {
            return trimmed.isEmpty() ? QString(name + phrase)
                                     : QString(name + phrase + QStringLiteral(": ") + trimmed);
        };

        WarehouseHazelnutMovementEntity out;
        out.id = crypto::uuidV4();
        out.warehouseId = sourceId;
        out.movementType = QStringLiteral("TRANSFER_OUT");
        out.quantityKg = kg;
        out.rendiment = sourceAverage;
        out.balanceKgAfter = source->currentStockKg;
        out.averageRendimentAfter = sourceAverage;
        out.referenceId = targetId;
        out.description = describe(target->name, QStringLiteral(" deposuna transfer"));
        out.createdAt = now;
        m_gateway->insert(kMovements, out.toMap());

        WarehouseHazelnutMovementEntity in;
        in.id = crypto::uuidV4();
        in.warehouseId = targetId;
        in.movementType = QStringLiteral("TRANSFER_IN");
        in.quantityKg = kg;
        in.rendiment = sourceAverage;
        in.balanceKgAfter = target->currentStockKg;
        in.averageRendimentAfter = target->averageRendiment;
        in.referenceId = sourceId;
        in.description = describe(source->name, QStringLiteral(" deposundan transfer"));
        in.createdAt = now;
        m_gateway->insert(kMovements, in.toMap());

        enqueueUpsert(*m_gateway, sourceId, kWarehouseType, source->toMap());
        enqueueUpsert(*m_gateway, targetId, kWarehouseType, target->toMap());
        SyncOutboxV4::enqueueInserted(*m_gateway, out.id, kMovementType, out.toMap());
        SyncOutboxV4::enqueueInserted(*m_gateway, in.id, kMovementType, in.toMap());
        return out;
    });
}

QList<CustomerHazelnutEscrowEntity>
SqliteHazelnutRepository::getWarehouseEscrows(const QString &warehouseId)
{
    return hazelnutRecords<CustomerHazelnutEscrowEntity>(m_gateway->rawQuery(
            QStringLiteral("SELECT e.*, w.name AS warehouse_name, c.name AS customer_name, "
                           "c.phone AS customer_phone FROM customer_hazelnut_escrow e "
                           "LEFT JOIN warehouses w ON w.id = e.warehouse_id "
                           "LEFT JOIN customers c ON c.id = e.customer_id "
                           "WHERE e.warehouse_id = ? AND e.remaining_kg > 0 "
                           "ORDER BY e.created_at DESC"),
            { warehouseId }));
}

QList<WarehouseHazelnutMovementEntity>
SqliteHazelnutRepository::getWarehouseMovements(const QString &warehouseId)
{
    return hazelnutRecords<WarehouseHazelnutMovementEntity>(
            m_gateway->query(kMovements,
                             { .where = QStringLiteral("warehouse_id = ?"),
                               .whereArgs = { warehouseId },
                               .orderBy = QStringLiteral("created_at DESC") }));
}

// --- batches --------------------------------------------------------------------------------

QList<CustomerHazelnutEscrowEntity>
SqliteHazelnutRepository::getCustomerEscrows(const QString &customerId)
{
    return hazelnutRecords<CustomerHazelnutEscrowEntity>(m_gateway->rawQuery(
            QString::fromLatin1(kEscrowWithWarehouse)
                    + QStringLiteral("WHERE e.customer_id = ? ORDER BY e.created_at DESC"),
            { customerId }));
}

std::optional<CustomerHazelnutEscrowEntity>
SqliteHazelnutRepository::getEscrowById(const QString &id)
{
    const Rows rows = m_gateway->rawQuery(QString::fromLatin1(kEscrowWithWarehouse)
                                                  + QStringLiteral("WHERE e.id = ? LIMIT 1"),
                                          { id });
    if (rows.empty())
        return std::nullopt;
    return CustomerHazelnutEscrowEntity::fromMap(rows.front());
}

CustomerHazelnutEscrowEntity
SqliteHazelnutRepository::addEscrowBatch(const QString &customerId,
                                         const QString &warehouseId,
                                         double grossKg,
                                         int sackCount,
                                         double tareKg,
                                         double tarePerSack,
                                         double rendiment,
                                         const std::optional<QString> &receiptNo,
                                         const std::optional<QString> &notes)
{
    const double effectiveTare = tareKg > 0 ? tareKg : sackCount * tarePerSack;
    const double net = HazelnutCalculator::calculateNetKg(grossKg, tareKg, sackCount, tarePerSack);
    if (!(net > 0))
        throw ArgumentError(QStringLiteral("Net kilo sıfırdan büyük olmalıdır (Brüt: ")
                            + realText(grossKg) + QStringLiteral(", Dara: ")
                            + realText(effectiveTare) + QStringLiteral(")."));
    return m_gateway->transaction([&] {
        std::optional<WarehouseEntity> warehouse = getWarehouseById(warehouseId);
        if (!warehouse)
            throw StateError(QStringLiteral("Belirtilen depo bulunamadı (ID: ") + warehouseId
                             + QStringLiteral(")."));
        const QDateTime now = Clock::instance().now();
        const QString nowText = toIso8601String(now);
        warehouse->averageRendiment = HazelnutCalculator::calculateWeightedAverageRendiment(
                warehouse->averageRendiment, warehouse->currentStockKg, net, rendiment);
        warehouse->currentStockKg += net;
        warehouse->updatedAt = now;
        Json values = Json::object();
        values["current_stock_kg"] = warehouse->currentStockKg;
        values["average_rendiment"] = warehouse->averageRendiment;
        values["updated_at"] = nowText;
        m_gateway->update(kWarehouses, values, QStringLiteral("id = ?"), { warehouseId });

        CustomerHazelnutEscrowEntity batch;
        batch.id = crypto::uuidV4();
        batch.customerId = customerId;
        batch.warehouseId = warehouseId;
        const QString given = trimmedOrEmpty(receiptNo);
        batch.receiptNo = given.isEmpty()
                ? QString(QStringLiteral("EM-") + QString::number(now.toMSecsSinceEpoch()).mid(5))
                : given;
        batch.grossKg = grossKg;
        batch.sackCount = sackCount;
        batch.tareKg = effectiveTare;
        batch.netKg = net;
        batch.rendiment = rendiment;
        batch.remainingKg = net;
        batch.status = kActive;
        batch.notes = notes;
        batch.createdAt = now;
        batch.updatedAt = now;
        m_gateway->insert(kEscrows, batch.toMap());

        WarehouseHazelnutMovementEntity movement;
        movement.id = crypto::uuidV4();
        movement.warehouseId = warehouseId;
        movement.movementType = QStringLiteral("ESCROW_IN");
        movement.quantityKg = net;
        movement.rendiment = rendiment;
        movement.balanceKgAfter = warehouse->currentStockKg;
        movement.averageRendimentAfter = warehouse->averageRendiment;
        movement.referenceId = batch.id;
        movement.description = QStringLiteral("Müşteri Emanet Girişi (") + *batch.receiptNo
                + QStringLiteral(") - ") + QString::number(sackCount) + QStringLiteral(" Çuval");
        movement.createdAt = now;
        m_gateway->insert(kMovements, movement.toMap());

        enqueueUpsert(*m_gateway, warehouseId, kWarehouseType, warehouse->toMap());
        SyncOutboxV4::enqueueInserted(*m_gateway, batch.id, kEscrowType, batch.toMap());
        SyncOutboxV4::enqueueInserted(*m_gateway, movement.id, kMovementType, movement.toMap());

        batch.warehouseName = warehouse->name;
        return batch;
    });
}

// --- price cuts -----------------------------------------------------------------------------

HazelnutPriceCutEntity SqliteHazelnutRepository::cutEscrowPrice(const QString &escrowId,
                                                                double basePrice50,
                                                                double kgToCut,
                                                                const QString &settlementType,
                                                                const QString &customerName,
                                                                const std::optional<QString> &notes)
{
    refuseUnknownSettlement(settlementType);
    return m_gateway->transaction([&] {
        std::optional<CustomerHazelnutEscrowEntity> batch = getEscrowById(escrowId);
        if (!batch)
            throw StateError(QStringLiteral("Emanet partisi bulunamadı (ID: ") + escrowId
                             + QStringLiteral(")."));
        if (!(kgToCut > 0))
            throw ArgumentError(QStringLiteral("Fiyat kesilecek miktar sıfırdan büyük olmalıdır."));
        if (kgToCut > batch->remainingKg + kCutToleranceKg)
            throw ArgumentError(QStringLiteral("Kesilmek istenen miktar (") + oneDecimal(kgToCut)
                                + QStringLiteral(" kg) kalan emanetten (")
                                + oneDecimal(batch->remainingKg)
                                + QStringLiteral(" kg) fazla olamaz."));
        const double unitPrice
                = HazelnutCalculator::calculateEffectiveUnitPrice(basePrice50, batch->rendiment);
        const double amount = HazelnutCalculator::calculateTotalAmount(kgToCut, unitPrice);
        const QDateTime now = Clock::instance().now();
        applyCutToBatch(*m_gateway, *batch, kgToCut, now, toIso8601String(now));

        const QString cutId = crypto::uuidV4();
        const QString rendimentText = realText(batch->rendiment);
        std::optional<QString> ledgerId;
        if (settlementType == HazelnutSettlement::cashPaid) {
            postDrawerRow(*m_gateway,
                          amount,
                          QStringLiteral("Fındık Alımı"),
                          QStringLiteral("Fındık Fiyat Kesimi Nakit Ödeme - ") + customerName
                                  + QStringLiteral(" (") + oneDecimal(kgToCut)
                                  + QStringLiteral(" kg, ") + rendimentText + QStringLiteral(" R)"),
                          now);
        } else {
            const QString label = settlementType == HazelnutSettlement::offsetDebt
                    ? QStringLiteral("Borca Mahsup")
                    : QStringLiteral("Cariye Alacak");
            const QString description = QStringLiteral("Fındık Fiyat Kesimi (") + label
                    + QStringLiteral(") - ") + oneDecimal(kgToCut) + QStringLiteral(" kg (")
                    + rendimentText + QStringLiteral(" Randıman)");
            Json metadata = Json::object();
            metadata["source"] = "hazelnut_price_cut";
            metadata["description"] = description;
            metadata["escrow_id"] = batch->id;
            metadata["cut_kg"] = kgToCut;
            metadata["rendiment"] = batch->rendiment;
            metadata["base_price_50"] = basePrice50;
            metadata["effective_price"] = unitPrice;
            metadata["settlement_type"] = settlementType;
            ledgerId = postCutPayment(
                    *m_gateway, batch->customerId, amount, cutId, description, metadata, now);
        }
        const HazelnutPriceCutEntity cut = insertCut(*m_gateway,
                                                     *batch,
                                                     cutId,
                                                     kgToCut,
                                                     basePrice50,
                                                     unitPrice,
                                                     amount,
                                                     settlementType,
                                                     ledgerId,
                                                     notes,
                                                     HazelnutStamp(now));
        return cut;
    });
}

BulkPriceCutResult SqliteHazelnutRepository::cutBulkEscrowPrice(const QString &customerId,
                                                                const QString &customerName,
                                                                double basePrice50,
                                                                double totalKgToCut,
                                                                const QString &settlementType,
                                                                const std::optional<QString> &notes)
{
    const double requested = totalKgToCut;
    if (!(requested > 0.0001))
        throw ArgumentError(QStringLiteral("Fiyat kesilecek miktar sıfırdan büyük olmalıdır."));
    if (!(basePrice50 > 0))
        throw ArgumentError(QStringLiteral("50 Randıman baz fiyatı sıfırdan büyük olmalıdır."));
    refuseUnknownSettlement(settlementType);
    return m_gateway->transaction([&] {
        QList<CustomerHazelnutEscrowEntity> open
                = m_gateway->rawQueryAs<CustomerHazelnutEscrowEntity>(
                        QString::fromLatin1(kEscrowColumns)
                                + QStringLiteral("WHERE e.customer_id = ? AND e.remaining_kg > "
                                                 "0.001 ORDER BY e.created_at ASC"),
                        { customerId },
                        hazelnutEscrowOf);
        if (open.isEmpty())
            throw StateError(
                    QStringLiteral("Müşteriye ait aktif emanet fındık partisi bulunamadı."));
        double totalOpen = 0.0;
        for (const CustomerHazelnutEscrowEntity &batch : open)
            totalOpen += batch.remainingKg;
        if (requested > totalOpen + kCutToleranceKg)
            throw ArgumentError(QStringLiteral("Kesilmek istenen miktar (") + oneDecimal(requested)
                                + QStringLiteral(" kg) toplam kalan emanetten (")
                                + oneDecimal(totalOpen) + QStringLiteral(" kg) fazla olamaz."));

        const QDateTime now = Clock::instance().now();
        const QString nowText = toIso8601String(now);
        const HazelnutStamp stamp(now);
        BulkPriceCutResult result;
        result.createdAt = now;
        double still = requested;
        double total = 0.0;
        double rendimentWeight = 0.0;
        for (CustomerHazelnutEscrowEntity &batch : open) {
            if (!(still > 0.0001))
                break;
            const double take = still >= batch.remainingKg ? batch.remainingKg : still;
            const double unitPrice
                    = HazelnutCalculator::calculateEffectiveUnitPrice(basePrice50, batch.rendiment);
            const double amount = HazelnutCalculator::calculateTotalAmount(take, unitPrice);
            applyCutToBatch(*m_gateway, batch, take, now, nowText);
            result.cuts.append(insertCut(*m_gateway,
                                         batch,
                                         crypto::uuidV4(),
                                         take,
                                         basePrice50,
                                         unitPrice,
                                         amount,
                                         settlementType,
                                         std::nullopt,
                                         notes,
                                         stamp));
            rendimentWeight += take * batch.rendiment;
            still -= take;
            total += amount;
        }
        const double averageRendiment = rendimentWeight / requested;
        const double averagePrice = total / requested;

        const Rows balanceRows = m_gateway->rawQuery(
                QStringLiteral("SELECT balance FROM customers WHERE id = ?"), { customerId });
        const double balance
                = balanceRows.empty() ? 0.0 : row::real(balanceRows.front(), "balance");
        const double debt = balance < -kMoneyEpsilon ? -balance : 0.0;

        const QString firstCutId = result.cuts.front().id;
        const QString kgText = oneDecimal(requested);
        const QString rendimentText = oneDecimal(averageRendiment);
        const auto ledgerMetadata = [&](const QString &description, const QString &kind) {
            Json metadata = Json::object();
            metadata["source"] = "hazelnut_price_cut";
            metadata["description"] = description;
            metadata["cut_kg"] = requested;
            metadata["rendiment"] = averageRendiment;
            metadata["base_price_50"] = basePrice50;
            metadata["effective_price"] = averagePrice;
            metadata["settlement_type"] = kind;
            return metadata;
        };
        if (settlementType == HazelnutSettlement::offsetDebt) {
            const double offset = debt > kMoneyEpsilon ? std::min(debt, total) : 0.0;
            const double cash = total - offset;
            if (offset > kMoneyEpsilon) {
                const QString description = QStringLiteral("Fındık Fiyat Kesimi (Borca Mahsup) - ")
                        + kgText + QStringLiteral(" kg (") + rendimentText + QStringLiteral(" R)");
                Json metadata = ledgerMetadata(description, HazelnutSettlement::offsetDebt);
                metadata["debt_offset"] = offset;
                metadata["cash_paid"] = cash;
                postCutPayment(
                        *m_gateway, customerId, offset, firstCutId, description, metadata, now);
            }
            if (cash > kMoneyEpsilon)
                postDrawerRow(*m_gateway,
                              cash,
                              QStringLiteral("Fındık Alımı"),
                              QStringLiteral("Fındık Fiyat Kesimi Nakit Kalan Ödeme - ")
                                      + customerName + QStringLiteral(" (") + kgText
                                      + QStringLiteral(" kg)"),
                              now);
        } else if (settlementType == HazelnutSettlement::cashPaid) {
            postDrawerRow(*m_gateway,
                          total,
                          QStringLiteral("Fındık Alımı"),
                          QStringLiteral("Fındık Fiyat Kesimi Nakit Ödeme - ") + customerName
                                  + QStringLiteral(" (") + kgText + QStringLiteral(" kg)"),
                          now);
        } else {
            const QString description = QStringLiteral("Fındık Fiyat Kesimi (Cariye Alacak) - ")
                    + kgText + QStringLiteral(" kg (") + rendimentText + QStringLiteral(" R)");
            postCutPayment(*m_gateway,
                           customerId,
                           total,
                           firstCutId,
                           description,
                           ledgerMetadata(description, HazelnutSettlement::accountCredit),
                           now);
        }
        result.totalAmount = total;
        result.remainingKg = std::max(0.0, totalOpen - requested);
        return result;
    });
}

QList<HazelnutPriceCutEntity>
SqliteHazelnutRepository::getCustomerPriceCuts(const QString &customerId)
{
    return hazelnutRecords<HazelnutPriceCutEntity>(
            m_gateway->query(kPriceCuts,
                             { .where = QStringLiteral("customer_id = ?"),
                               .whereArgs = { customerId },
                               .orderBy = QStringLiteral("created_at DESC") }));
}

// --- advances and history -------------------------------------------------------------------

void SqliteHazelnutRepository::recordAdvancePayment(const QString &customerId,
                                                    const QString &customerName,
                                                    double amount,
                                                    const QString &paymentMethod,
                                                    std::optional<double> commitmentKg,
                                                    const std::optional<QString> &season,
                                                    const std::optional<QString> &notes)
{
    m_gateway->transaction([&] {
        const QDateTime now = Clock::instance().now();
        const QString nowText = toIso8601String(now);
        const QString id = crypto::uuidV4();
        const qint64 minor = row::minorUnits(amount);
        const bool committed = commitmentKg && *commitmentKg > 0;
        const QString description = committed
                ? QString(QStringLiteral("Fındık Karşılığı Hasat Avansı (")
                          + NumberFormatting::toTurkishQuantity(*commitmentKg)
                          + QStringLiteral(" kg taahhüt)"))
                : QStringLiteral("Fındık Karşılığı Hasat Avansı");
        Json metadata = Json::object();
        metadata["source"] = "hazelnut_advance";
        metadata["commitment_kg"] = commitmentKg.value_or(0.0);
        metadata["season"] = row::optionalJson(season);
        metadata["payment_method"] = paymentMethod;
        metadata["notes"] = notes.value_or(QString());

        Json row = Json::object();
        row["id"] = id;
        row["customer_id"] = customerId;
        row["type"] = "manual_debt";
        row["amount"] = amount;
        row["amount_minor"] = minor;
        row["paid_amount"] = 0.0;
        row["paid_amount_minor"] = 0;
        row["debt_amount"] = amount;
        row["debt_amount_minor"] = minor;
        row["payment_method"] = paymentMethod;
        row["reference_id"] = id;
        row["description"] = description;
        row["metadata"] = metadata.dump();
        row["created_at"] = nowText;
        row["logical_clock"] = nextLogicalClock(*m_gateway, customerId);
        row["device_id"] = kDeviceId;
        row["is_synced"] = 0;
        insertAndQueue(*m_gateway, kLedger, kLedgerType, id, row);

        if (paymentMethod == QStringLiteral("cash"))
            postDrawerRow(*m_gateway,
                          amount,
                          QStringLiteral("Fındık Avansı"),
                          QStringLiteral("Fındık Karşılığı Avans Ödemesi - ") + customerName,
                          now);
    });
}

QList<CustomerEscrowMovementEntity>
SqliteHazelnutRepository::getCustomerEscrowMovements(const QString &customerId)
{
    // A farmer's history runs to thousands of lines: the rows are read column by column into
    // one list sized once, and put in order there.
    QList<CustomerEscrowMovementEntity> lines;
    std::vector<qint64> instants;
    const Rows counts = m_gateway->rawQuery(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM customer_hazelnut_escrow WHERE "
                           "customer_id = ?1) + (SELECT COUNT(*) FROM hazelnut_price_cuts WHERE "
                           "customer_id = ?1) AS n"),
            { customerId });
    const qsizetype expected = counts.empty() ? 0 : qsizetype(row::integer(counts.front(), "n", 0));
    lines.reserve(expected);
    instants.reserve(size_t(expected));
    const auto append = [&lines, &instants](CustomerEscrowMovementEntity &&line, qint64 instant) {
        instants.push_back(instant);
        lines.append(std::move(line));
    };
    RepeatedTime lastTime;

    // By the stored bytes of the batch id: a cut finds its batch without decoding its
    // escrow_id, and takes the batch's id string.
    QHash<QByteArray, qsizetype> batchAt;
    batchAt.reserve(expected);
    std::optional<QString> warehouseId, warehouseName, settlement;
    QByteArray warehouseIdBytes, warehouseNameBytes, settlementBytes;
    m_gateway->rawQueryEach(
            QStringLiteral("SELECT e.id, e.customer_id, e.warehouse_id, e.created_at, e.net_kg, "
                           "e.rendiment, e.receipt_no, w.name, e.gross_kg, e.tare_kg, "
                           "e.sack_count, e.notes, e.created_by FROM customer_hazelnut_escrow e "
                           "LEFT JOIN warehouses w ON w.id = e.warehouse_id "
                           "WHERE e.customer_id = ? ORDER BY e.created_at DESC"),
            { customerId },
            [&](SQLite::Statement &row, qsizetype index) {
                if (index == 0) { // read again from the start
                    lines.clear();
                    instants.clear();
                    batchAt.clear();
                }
                const HazelnutColumns c(row);
                CustomerEscrowMovementEntity line;
                line.id = c.required(0, "id");
                // Every row is the asked customer's.
                line.customerId = customerId;
                line.escrowId = line.id;
                line.type = CustomerEscrowMovementType::escrowIn;
                line.warehouseId = c.repeated(2, warehouseId, warehouseIdBytes);
                if (!line.warehouseId)
                    c.required(2, "warehouse_id");
                const RepeatedTime &stored = c.time(3, lastTime);
                line.date = stored.when;
                line.kg = c.real(4, 0.0);
                line.rendiment = c.real(5, 50.0);
                line.receiptNo = c.optional(6);
                line.warehouseName = c.repeated(7, warehouseName, warehouseNameBytes);
                line.grossKg = c.real(8, 0.0);
                line.tareKg = c.real(9, 0.0);
                line.sackCount = c.integer(10);
                line.notes = c.optional(11);
                line.createdBy = c.optional(12);
                const SQLite::Column id = row.getColumn(0);
                batchAt.insert(QByteArray(id.getText(), id.getBytes()), lines.size());
                append(std::move(line), stored.instant);
            });
    const qsizetype batchCount = lines.size();
    m_gateway->rawQueryEach(
            QStringLiteral("SELECT id, customer_id, escrow_id, created_at, cut_kg, rendiment, "
                           "base_price_50, effective_price, total_amount, settlement_type, notes, "
                           "created_by FROM hazelnut_price_cuts WHERE customer_id = ? "
                           "ORDER BY created_at DESC"),
            { customerId },
            [&](SQLite::Statement &row, qsizetype index) {
                if (index == 0) {
                    lines.resize(batchCount);
                    instants.resize(size_t(batchCount));
                }
                const HazelnutColumns c(row);
                CustomerEscrowMovementEntity line;
                line.id = c.required(0, "id");
                line.customerId = customerId;
                const SQLite::Column escrowId = row.getColumn(2);
                const auto batch = escrowId.getType() == SQLITE_TEXT
                        ? batchAt.constFind(
                                QByteArray::fromRawData(escrowId.getText(), escrowId.getBytes()))
                        : batchAt.cend();
                line.escrowId = batch != batchAt.cend() ? std::as_const(lines)[*batch].id
                                                        : c.required(2, "escrow_id");
                line.type = CustomerEscrowMovementType::priceCut;
                const RepeatedTime &stored = c.time(3, lastTime);
                line.date = stored.when;
                line.kg = c.real(4, 0.0);
                line.rendiment = c.real(5, 50.0);
                line.basePrice50 = c.real(6, 0.0);
                line.effectivePrice = c.real(7, 0.0);
                line.totalAmount = c.real(8, 0.0);
                line.settlementType = c.repeated(9, settlement, settlementBytes)
                                              .value_or(HazelnutSettlement::accountCredit);
                line.notes = c.optional(10);
                line.createdBy = c.optional(11);
                if (batch != batchAt.cend()) {
                    const CustomerEscrowMovementEntity &from = std::as_const(lines)[*batch];
                    line.receiptNo = from.receiptNo;
                    line.warehouseName = from.warehouseName;
                    line.warehouseId = from.warehouseId;
                }
                append(std::move(line), stored.instant);
            });

    // Oldest first for the running balance. The sort compares the instants taken once per line
    // (comparing two local times converts both each time); it is stable, so a batch and the
    // cuts made at the same moment (a cut right after an intake) keep the batch first and the
    // balance never dips below zero on the way.
    const size_t n = size_t(lines.size());
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&instants](size_t a, size_t b) {
        return instants[a] < instants[b];
    });
    double running = 0.0;
    for (const size_t i : order) {
        CustomerEscrowMovementEntity &line = lines[qsizetype(i)];
        running += line.type == CustomerEscrowMovementType::escrowIn ? line.kg : -line.kg;
        line.runningBalanceKg = running >= 0.001 ? running : 0.0;
    }
    // Newest first: position k takes the line at order[n - 1 - k], moved round each cycle of
    // the permutation in place.
    std::vector<bool> placed(n, false);
    for (size_t start = 0; start < n; ++start) {
        if (placed[start])
            continue;
        CustomerEscrowMovementEntity held = std::move(lines[qsizetype(start)]);
        size_t at = start;
        while (true) {
            placed[at] = true;
            const size_t from = order[n - 1 - at];
            if (from == start) {
                lines[qsizetype(at)] = std::move(held);
                break;
            }
            lines[qsizetype(at)] = std::move(lines[qsizetype(from)]);
            at = from;
        }
    }
    return lines;
}

} // namespace korvane
