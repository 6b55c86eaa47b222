// The hazelnut records' rows as they are stored and synced: what toMap writes for filled and
// default records, and what fromMap makes of the row forms other versions, the server and hand
// edits leave, pinned by a golden file.

#include "domain/models/hazelnut_models.h"
#include "domain/models/row_fields.h"
#include "platform/errors/app_error.h"
#include "support/golden_lines.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

QString hazelnutGoldenPath()
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR)
            + QStringLiteral("/domain/hazelnut/golden/hazelnut_rows.txt");
}

// No time spec is given, so Qt takes this as local time, while kUtcTime is in UTC. The filled
// records use both, so the golden file shows how toMap writes each kind. The 40 milliseconds make
// a fraction with a leading zero (.040).
const QDateTime kLocalTime(QDate(2026, 9, 1), QTime(8, 30, 15, 40));
const QDateTime kUtcTime(QDate(2026, 9, 2), QTime(23, 59, 59, 999), Qt::UTC);

WarehouseEntity filledWarehouse()
{
    WarehouseEntity w;
    w.id = QStringLiteral("wh-1");
    w.companyId = QStringLiteral("co-1");
    // The quotes here and the single backslash in the location have to be escaped in JSON: Yolu\2
    // is dumped as Yolu\\2.
    w.name = QStringLiteral("Giresun \"Ana\" Depo");
    w.location = QStringLiteral("Liman Yolu\\2");
    w.capacityKg = 12500.5;
    w.currentStockKg = 0.1;
    w.averageRendiment = 51.25;
    w.isActive = false;
    w.createdAt = kLocalTime;
    w.updatedAt = kUtcTime;
    return w;
}

CustomerHazelnutEscrowEntity filledEscrow()
{
    CustomerHazelnutEscrowEntity e;
    e.id = QStringLiteral("esc-1");
    e.companyId = QStringLiteral("co-1");
    e.customerId = QStringLiteral("c-1");
    e.warehouseId = QStringLiteral("wh-1");
    e.warehouseName = QStringLiteral("Ana Depo");
    e.customerName = QStringLiteral("ALİ YILMAZ");
    e.customerPhone = QStringLiteral("05321234567");
    e.receiptNo = QStringLiteral("F-0001");
    e.grossKg = 1000.0;
    e.sackCount = 21;
    e.tareKg = 10.5;
    e.netKg = 989.5;
    e.rendiment = 52.0;
    e.remainingKg = 400.25;
    e.status = QStringLiteral("partially_cut");
    // A dump writes the line break as the two characters \n, which keeps the row on one line of
    // the golden file. The Turkish letters have to come through the UTF-8 conversion unchanged.
    e.notes = QStringLiteral("ıslak\nçuval");
    e.createdBy = QStringLiteral("kasiyer");
    e.createdAt = kLocalTime;
    e.updatedAt = kUtcTime;
    return e;
}

WarehouseHazelnutMovementEntity filledMovement()
{
    WarehouseHazelnutMovementEntity m;
    m.id = QStringLiteral("mv-1");
    m.companyId = QStringLiteral("co-1");
    m.warehouseId = QStringLiteral("wh-1");
    m.movementType = QStringLiteral("TRANSFER_OUT");
    m.quantityKg = 250.75;
    m.rendiment = 49.5;
    m.balanceKgAfter = 1e-3;
    m.averageRendimentAfter = 50.5;
    m.referenceId = QStringLiteral("wh-2");
    m.description = QStringLiteral("Aktarım");
    m.createdBy = QStringLiteral("yönetici");
    m.createdAt = kUtcTime;
    return m;
}

// The numbers fit together: 120.0 * 53 / 50 = 127.2, and 100 * 127.2 = 12720. They are typed in,
// none is worked out from another here.
HazelnutPriceCutEntity filledPriceCut()
{
    HazelnutPriceCutEntity c;
    c.id = QStringLiteral("cut-1");
    c.companyId = QStringLiteral("co-1");
    c.escrowId = QStringLiteral("esc-1");
    c.customerId = QStringLiteral("c-1");
    c.cutKg = 100.0;
    c.rendiment = 53.0;
    c.basePrice50 = 120.0;
    c.effectivePrice = 127.2;
    c.totalAmount = 12720.0;
    c.settlementType = QStringLiteral("CASH_PAID");
    c.financialTransactionId = QStringLiteral("ft-1");
    c.notes = QStringLiteral("peşin");
    c.createdBy = QStringLiteral("kasiyer");
    c.createdAt = kLocalTime;
    return c;
}

// What fromMap makes of a row: the row toMap writes back (with the joined names an escrow row
// reads but never writes), or the failure.
template<typename Record>
QString hazelnutReadBack(const Json &row)
{
    // Only ArgumentError is turned into text. Any other exception leaves the function and fails
    // the test, so a new kind of failure can't slip into the golden file as a normal line.
    try {
        const Record record = Record::fromMap(row);
        QString text = QString::fromStdString(record.toMap().dump());
        // The branch is dropped at compile time for the other records, so they need not have the
        // joined fields.
        if constexpr (std::is_same_v<Record, CustomerHazelnutEscrowEntity>) {
            Json joined = Json::object();
            // The parameter row doesn't get in the way of the namespace row: a name in front of ::
            // is looked up only among namespaces and types.
            joined["warehouse_name"] = row::optionalJson(record.warehouseName);
            joined["customer_name"] = row::optionalJson(record.customerName);
            joined["customer_phone"] = row::optionalJson(record.customerPhone);
            text += QStringLiteral(" joined ") + QString::fromStdString(joined.dump());
        }
        return text;
    } catch (const ArgumentError &e) {
        return QStringLiteral("ArgumentError: ") + e.message();
    }
}

// `row` with every key but the required ids set to `value`.
Json hazelnutWithEveryOtherKey(Json row, const Json &value)
{
    // One list serves all four records; an id that a record's row lacks matches no key. These keep
    // their values so that the read isn't stopped by a bad id before it shows what it makes of the
    // other keys.
    static const QStringList kRequired { QStringLiteral("id"),
                                         QStringLiteral("customer_id"),
                                         QStringLiteral("warehouse_id"),
                                         QStringLiteral("escrow_id") };
    // stored refers to the value inside row, so the assignment changes row in place. row is this
    // function's own copy, and the caller's stays as it was.
    for (auto &[key, stored] : row.items()) {
        if (!kRequired.contains(QString::fromStdString(key)))
            stored = value;
    }
    return row;
}

// Row forms each record is read from, beyond its own filled and emptied rows.
const char *const kWarehouseForms[] = {
    R"({"id":"w"})",
    R"({"id":"w","is_active":0})",
    R"({"id":"w","is_active":2})",
    R"({"id":"w","is_active":0.0})",
    R"({"id":"w","is_active":true})",
    R"({"id":"w","is_active":false})",
    R"({"id":"w","is_active":"0"})",
    (R"({"id":"w","name":7,"location":7,"capacity_kg":"500","current_stock_kg":300,)"
     R"("average_rendiment":null,"company_id":false})"),
    R"({"id":"w","created_at":"dün","updated_at":7})",
    R"({"id":"w","created_at":"2026-09-01T05:30:15Z","updated_at":"2026-09-01T08:30:15+03:00"})",
    R"({"id":"w","created_at":"2026-09-01 08:30","updated_at":"20260901T083015"})",
    R"({"id":7})",
    R"({"name":"Depo"})",
    R"([])",
};

// Each form's text is also its label in the golden file, so the forms in one array should differ.
// The parentheses join two literals into one form and show that no comma is missing between them.
// The last two forms give a number for customer_id and leave out warehouse_id.
const char *const kEscrowForms[] = {
    R"({"id":"e","customer_id":"c","warehouse_id":"w"})",
    R"({"id":"e","customer_id":"c","warehouse_id":"w","sack_count":12.7,"gross_kg":"9"})",
    R"({"id":"e","customer_id":"c","warehouse_id":"w","sack_count":"12"})",
    R"({"id":"e","customer_id":"c","warehouse_id":"w","sack_count":true,"status":null})",
    (R"({"id":"e","customer_id":"c","warehouse_id":"w","warehouse_name":"Silo",)"
     R"("customer_name":5,"customer_phone":"0532"})"),
    R"({"id":"e","customer_id":7,"warehouse_id":"w"})",
    R"({"id":"e","customer_id":"c"})",
};

const char *const kMovementForms[] = {
    R"({"id":"m","warehouse_id":"w"})",
    R"({"id":"m","warehouse_id":"w","movement_type":5,"quantity_kg":"3","rendiment":48})",
    R"({"id":"m"})",
};

// The last two forms each drop one id, customer_id and then escrow_id, so that each one's absence
// has its own golden line.
const char *const kPriceCutForms[] = {
    R"({"id":"p","escrow_id":"e","customer_id":"c"})",
    (R"({"id":"p","escrow_id":"e","customer_id":"c","settlement_type":null,)"
     R"("total_amount":12720,"financial_transaction_id":9})"),
    R"({"id":"p","escrow_id":"e"})",
    R"({"id":"p","customer_id":"c"})",
};

class HazelnutStoredFormsTest : public ::testing::Test
{
protected:
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 9, 1), QTime(8, 0)));
    // Members are built in the order declared and destroyed in reverse, so scope must stay below
    // clock, which it is built from.
    ScopedClock scope { clock };
};

// Writes each case as name.label, a tab and the result: five fixed cases built from the filled and
// default records, then one per form. Taking the array by reference lets the compiler work out N,
// so the number of forms is never passed by hand.
template<typename Record, size_t N>
void addHazelnutRecordLines(QStringList &lines,
                            const char *name,
                            const Record &filled,
                            const char *const (&forms)[N])
{
    const auto add = [&](const QString &label, const QString &result) {
        lines << QString::fromUtf8(name) + QLatin1Char('.') + label + QLatin1Char('\t') + result;
    };
    add(QStringLiteral("filled"), QString::fromStdString(filled.toMap().dump()));
    add(QStringLiteral("default"), QString::fromStdString(Record().toMap().dump()));
    add(QStringLiteral("filled_reread"), hazelnutReadBack<Record>(filled.toMap()));
    add(QStringLiteral("every_other_key_null"),
        hazelnutReadBack<Record>(hazelnutWithEveryOtherKey(filled.toMap(), nullptr)));
    add(QStringLiteral("every_other_key_a_list"),
        hazelnutReadBack<Record>(hazelnutWithEveryOtherKey(filled.toMap(), Json::array())));
    // The form is parsed before hazelnutReadBack is entered, outside its try, so a typing error in
    // the JSON fails the test instead of being recorded as a result.
    for (const char *form : forms)
        add(QString::fromUtf8(form), hazelnutReadBack<Record>(Json::parse(form)));
}

// The text follows the order of these calls and, inside a record, the order of its array, so
// moving a call or a form changes what is compared with the golden file.
QString hazelnutGoldenLines()
{
    QStringList lines;
    addHazelnutRecordLines(lines, "warehouse", filledWarehouse(), kWarehouseForms);
    addHazelnutRecordLines(lines, "escrow", filledEscrow(), kEscrowForms);
    addHazelnutRecordLines(lines, "movement", filledMovement(), kMovementForms);
    addHazelnutRecordLines(lines, "price_cut", filledPriceCut(), kPriceCutForms);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

TEST_F(HazelnutStoredFormsTest, RowsWrittenAndReadMatchTheGoldenFile)
{
    test::expectGoldenLines(hazelnutGoldenLines(), hazelnutGoldenPath());
}

} // namespace
} // namespace korvane
