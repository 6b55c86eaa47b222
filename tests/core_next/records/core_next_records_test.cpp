// The Core Next records read from rows, the time reader, the sync event row and its server
// form, the role table and the cart's totals.

#include "core_next/domain/models/core_cart.h"
#include "core_next/domain/models/core_next_records.h"
#include "core_next/domain/models/rbac.h"
#include "core_next/domain/models/sync_mutation.h"
#include "platform/clock/clock.h"
#include "platform/errors/type_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using namespace core_next;

Json productRow()
{
    return Json { { "id", "p1" }, { "barcode", "869" }, { "name", "ÇAY" }, { "price_cents", 4550 } };
}

TEST(CoreNextRecordsTest, ProductRowsReadWithTheirDefaultsAndRefuseWrongValues)
{
    struct Case
    {
        const char *name;
        Json changes;
        ProductUnit unit;
        const char *saleType;
        int vat;
        bool byWeight;
    };
    const std::vector<Case> cases {
        { "bare", Json::object(), ProductUnit::piece, "piece", 20, false },
        { "nulls", { { "unit", nullptr }, { "sale_type", nullptr }, { "vat_rate", nullptr } },
          ProductUnit::piece, "piece", 20, false },
        { "kilogram", { { "unit", "kg" }, { "vat_rate", 1.9 } }, ProductUnit::kg, "piece", 1, true },
        { "weighed", { { "sale_type", "weighed" }, { "updated_at", "yesterday" } },
          ProductUnit::piece, "weighed", 20, true },
        { "gram", { { "unit", "gram" }, { "stock_quantity", 2.5 }, { "is_active", 1 } },
          ProductUnit::gram, "piece", 20, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json row = productRow();
        row.update(c.changes);
        const ProductEntity product = ProductEntity::fromMap(row);
        EXPECT_EQ(product.unit, c.unit);
        EXPECT_EQ(product.saleType, QString::fromLatin1(c.saleType));
        EXPECT_EQ(product.vatRate, c.vat);
        EXPECT_EQ(product.isSoldByWeight(), c.byWeight);
        EXPECT_EQ(product.price, MoneyCents(4550));
    }
    const std::vector<std::pair<const char *, Json>> refused {
        { "unit box", { { "unit", "box" } } },
        { "price as text", { { "price_cents", "4550" } } },
        { "no name", { { "name", nullptr } } },
        { "category as number", { { "category_id", 3 } } },
        { "is_active as real", { { "is_active", 1.0 } } },
    };
    for (const auto &[name, changes] : refused) {
        SCOPED_TRACE(name);
        Json row = productRow();
        row.update(changes);
        EXPECT_THROW(ProductEntity::fromMap(row), TypeError);
    }
}

// The product and customer rows carry columns the records do not keep; each must still be of
// its kind, and a row with several bad ones is refused naming the first in reading order.
TEST(CoreNextRecordsTest, ColumnsTheRecordsDoNotKeepAreCheckedInOrder)
{
    struct Reader
    {
        const char *name;
        Json row;
        void (*read)(const Json &);
        // In reading order, with the kind the message asks for (none: never refused).
        std::vector<std::pair<const char *, const char *>> columns;
    };
    const std::vector<Reader> readers {
        { "product",
          productRow(),
          [](const Json &row) { ProductEntity::fromMap(row); },
          { { "category_id", "metin" },
            { "category_name", "metin" },
            { "image_url", "metin" },
            { "cost_price_cents", "sayı" },
            { "minimum_weight_grams", "sayı" },
            { "stock_quantity", "sayı" },
            { "critical_threshold", "sayı" },
            { "is_active", "tam sayı" },
            { "is_deleted", "tam sayı" },
            { "updated_at", nullptr } } },
        { "customer",
          { { "id", "c1" }, { "name", "AYŞE" }, { "balance_cents", 0 } },
          [](const Json &row) { CustomerEntity::fromMap(row); },
          { { "phone", "metin" },
            { "email", "metin" },
            { "tax_number", "metin" },
            { "tax_office", "metin" },
            { "notes", "metin" },
            { "is_active", "tam sayı" },
            { "is_deleted", "tam sayı" },
            { "updated_at", nullptr } } },
    };
    const auto refusal = [](const Reader &reader, const Json &row) -> QString {
        try {
            reader.read(row);
            return {};
        } catch (const TypeError &e) {
            return e.message();
        }
    };
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.name);
        for (const auto &[column, kind] : reader.columns) {
            const QString expected = QString::fromLatin1(kind ? kind : "");
            const std::vector<std::pair<Json, bool>> values {
                { Json(), true },
                { Json("x"), expected == QLatin1String("metin") },
                { Json(7), expected != QLatin1String("metin") },
                { Json(7.5), expected == QLatin1String("sayı") },
                { Json(true), false },
                { Json::array(), false },
            };
            for (const auto &[value, accepted] : values) {
                SCOPED_TRACE(std::string(column) + " = " + value.dump());
                Json row = reader.row;
                row[column] = value;
                const QString message = refusal(reader, row);
                if (accepted || !kind)
                    EXPECT_TRUE(message.isEmpty()) << message;
                else
                    EXPECT_EQ(message,
                              QStringLiteral("'%1' alanı %2 olmalı, gelen: %3")
                                      .arg(QLatin1String(column),
                                           expected,
                                           QString::fromUtf8(value.type_name())));
            }
        }
        Json row = reader.row;
        for (const auto &[column, kind] : reader.columns)
            row[column] = true;
        for (const auto &[column, kind] : reader.columns) {
            if (kind)
                EXPECT_TRUE(refusal(reader, row)
                                    .startsWith(QStringLiteral("'%1'").arg(QLatin1String(column))))
                        << column;
            row[column] = nullptr;
        }
        EXPECT_TRUE(refusal(reader, row).isEmpty());
    }
}

TEST(CoreNextRecordsTest, CustomerSaleLineAndPaymentRowsRead)
{
    const CustomerEntity customer = CustomerEntity::fromMap(
            { { "id", "c1" }, { "name", "AYŞE" }, { "balance_cents", -1500.7 } });
    EXPECT_EQ(customer.balance, MoneyCents(-1500));
    EXPECT_EQ(customer.creditLimit, MoneyCents(0));

    const SaleOrderItemEntity item = SaleOrderItemEntity::fromMap(
            { { "id", "i1" }, { "sale_id", nullptr }, { "product_id", "p1" }, { "barcode", "869" },
              { "product_name", "ÇAY" }, { "unit_price_cents", 250 }, { "quantity", 2.7 },
              { "vat_rate", nullptr }, { "total_cents", 675 } });
    EXPECT_EQ(item.quantity, 2);
    EXPECT_EQ(item.vatRate, 20);
    EXPECT_EQ(item.saleId, QString(QLatin1String("")));
    EXPECT_FALSE(item.saleId.isNull());
    EXPECT_FALSE(item.isWeighed);

    const PaymentSplitEntity part = PaymentSplitEntity::fromMap(
            { { "payment_type", "onAccount" }, { "amount_cents", 600 }, { "reference_note", "AYŞE" } });
    EXPECT_EQ(part.type, PaymentType::onAccount);
    EXPECT_EQ(part.note, std::optional<QString>(QStringLiteral("AYŞE")));
    EXPECT_THROW(PaymentSplitEntity::fromMap({ { "payment_type", "cheque" }, { "amount_cents", 1 } }),
                 TypeError);
    EXPECT_THROW(PaymentSplitEntity::fromMap({ { "payment_type", "cash" }, { "amount_cents", 1.5 } }),
                 TypeError);
}

TEST(CoreNextRecordsTest, TimesReadAsEpochMillisecondsTextOrNow)
{
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(9, 30)));
    ScopedClock scoped(clock);
    const QDateTime now = clock->now();
    const qint64 ms = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 8)).toMSecsSinceEpoch();
    const std::vector<std::pair<Json, QDateTime>> cases {
        { Json(), now },
        { Json(ms), QDateTime::fromMSecsSinceEpoch(ms) },
        { Json(QString::number(ms)), QDateTime::fromMSecsSinceEpoch(ms) },
        { Json("20240501"), QDateTime(QDate(2024, 5, 1), QTime(0, 0)) },
        { Json("2024-05-01T10:30:15.250"), QDateTime(QDate(2024, 5, 1), QTime(10, 30, 15, 250)) },
        { Json("letters"), now },
        { Json(12.5), now },
        { Json(true), now },
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(readRowTime(value), expected);
    }
}

TEST(CoreNextRecordsTest, LedgerEntryMapsToItsRowInColumnOrder)
{
    const LedgerEntryEntity entry { "l1", "c1", std::nullopt, LedgerEntryType::creditRefund,
                                    MoneyCents(500), MoneyCents(-100), "İade",
                                    QDateTime::fromMSecsSinceEpoch(1700000000123) };
    EXPECT_EQ(json::dump(entry.toMap()),
              R"({"id":"l1","customer_id":"c1","reference_sale_id":null,"entry_type":"creditRefund",)"
              R"("amount_cents":500,"balance_after_cents":-100,"description":"İade","created_at":1700000000123})");
    EXPECT_EQ(textOf(ProductUnit::piece), QStringLiteral("ProductUnit.piece"));
    EXPECT_EQ(textOf(PaymentType::bankTransfer), QStringLiteral("PaymentType.bankTransfer"));
    EXPECT_EQ(textOf(LedgerEntryType::debitSale), QStringLiteral("LedgerEntryType.debitSale"));
}

TEST(CoreNextSyncMutationTest, RowsRoundTripAndReadLeniently)
{
    SyncMutation mutation;
    mutation.eventId = QStringLiteral("e1");
    mutation.entityType = QStringLiteral("SALE");
    mutation.entityId = QStringLiteral("s1");
    mutation.operation = QStringLiteral("UPSERT");
    mutation.payload = Json { { "b", 1 }, { "a", 2.5 } };
    mutation.clientTimestamp = 1700000000000;
    mutation.groupId = QStringLiteral("s1");
    mutation.causalSequence = 1;
    const Json row = mutation.toDbRow();
    EXPECT_EQ(row["entity_type"], "sale");
    EXPECT_EQ(row["payload_json"], R"({"b":1,"a":2.5})");
    std::vector<std::string> keys;
    for (auto it = row.begin(); it != row.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "event_id", "entity_type", "entity_id", "operation",
                                                "payload_json", "base_revision", "client_timestamp",
                                                "sync_state", "attempts", "last_error", "group_id",
                                                "causal_sequence" }));
    SyncMutation expected = mutation;
    expected.entityType = QStringLiteral("sale");
    EXPECT_EQ(SyncMutation::fromDbRow(row), expected);
    EXPECT_EQ(json::dump(mutation.toServerMutationDto()),
              R"({"mutation_id":"e1","entity_type":"sale","entity_id":"s1","operation":"UPSERT",)"
              R"("base_revision":0,"payload":{"b":1,"a":2.5}})");

    const Json bare { { "event_id", "e2" }, { "entity_type", "PRODUCT" }, { "entity_id", "p" },
                      { "operation", "DELETE" }, { "client_timestamp", 5.9 } };
    for (const Json &payload : { Json("[1,2]"), Json("not json"), Json(3), Json() }) {
        Json row2 = bare;
        row2["payload_json"] = payload;
        const SyncMutation read = SyncMutation::fromDbRow(row2);
        EXPECT_TRUE(read.payload.is_object() && read.payload.empty()) << payload.dump();
        EXPECT_EQ(read.entityType, QStringLiteral("product"));
        EXPECT_EQ(read.syncState, QStringLiteral("PENDING"));
        EXPECT_EQ(read.attempts, 0);
        EXPECT_EQ(read.baseRevision, 0);
        EXPECT_EQ(read.causalSequence, 0);
        EXPECT_EQ(read.clientTimestamp, 5);
    }
    Json objectPayload = bare;
    objectPayload["payload_json"] = Json { { "x", 1 } };
    EXPECT_EQ(SyncMutation::fromDbRow(objectPayload).payload, (Json { { "x", 1 } }));
    Json missing = bare;
    missing.erase("entity_id");
    EXPECT_THROW(SyncMutation::fromDbRow(missing), TypeError);

    EXPECT_FALSE(SyncMutation::matchesUuidPattern(
            QStringLiteral("mut-ref-fin-5f0c7d7e-1c2b-4a3d-9e8f-0a1b2c3d4e5f")));
    EXPECT_TRUE(SyncMutation::matchesUuidPattern(QStringLiteral("5f0c7d7e-1c2b-4a3d-9e8f-0a1b2c3d4e5f")));
    EXPECT_TRUE(SyncMutation::matchesUuidPattern(QStringLiteral("5F0C7D7E-1C2B-4A3D-9E8F-0A1B2C3D4E5F")));
    EXPECT_FALSE(SyncMutation::matchesUuidPattern(QStringLiteral("5f0c7d7e-1c2b-6a3d-9e8f-0a1b2c3d4e5f")));
    EXPECT_FALSE(SyncMutation::matchesUuidPattern(QStringLiteral("5f0c7d7e-1c2b-4a3d-7e8f-0a1b2c3d4e5f")));
}

TEST(CoreNextRbacTest, EveryRoleGrantsItsPermissionsAndRefusalsNameTheActionPermissionAndRole)
{
    using P = AppPermission;
    const std::vector<P> all { P::createSale,  P::applyDiscount, P::cancelSale,      P::refund,
                               P::creditSale,  P::collectDebt,   P::stockAdjustment, P::userAndDeviceSettings };
    // One row per role, one column per permission, in the order above.
    const std::vector<std::pair<AppRole, const char *>> matrix {
        { AppRole::sysadmin, "11111111" }, { AppRole::admin, "11111111" },
        { AppRole::owner, "11111111" },    { AppRole::manager, "11111110" },
        { AppRole::cashier, "10001100" },  { AppRole::staff, "10000000" },
    };
    for (const auto &[role, grants] : matrix)
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(RbacPolicy::hasPermission(role, all[i]), grants[i] == '1')
                    << nameOf(role) << " " << nameOf(all[i]);

    const std::vector<std::tuple<AppRole, P, const char *, const char *>> refusals {
        { AppRole::cashier, P::applyDiscount, "İskonto uygulama",
          "Yetkisiz işlem: İskonto uygulama. Gerekli izin: applyDiscount, Kullanıcı rolü: cashier" },
        { AppRole::staff, P::creditSale, "Veresiye satış yapma",
          "Yetkisiz işlem: Veresiye satış yapma. Gerekli izin: creditSale, Kullanıcı rolü: staff" },
        { AppRole::staff, P::refund, "Satış iadesi yapma",
          "Yetkisiz işlem: Satış iadesi yapma. Gerekli izin: refund, Kullanıcı rolü: staff" },
        { AppRole::manager, P::userAndDeviceSettings, "Ayarlar",
          "Yetkisiz işlem: Ayarlar. Gerekli izin: userAndDeviceSettings, Kullanıcı rolü: manager" },
    };
    for (const auto &[role, permission, action, message] : refusals) {
        const ActorContext actor { QStringLiteral("Kasa"), role };
        try {
            actor.requirePermission(permission, QString::fromUtf8(action));
            ADD_FAILURE() << action;
        } catch (const AuthorizationException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(message));
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("AuthorizationException: ") + QString::fromUtf8(message));
            EXPECT_EQ(e.permission(), permission);
            EXPECT_EQ(e.role(), role);
        }
    }
    EXPECT_EQ(textOf(AppRole::cashier), QStringLiteral("AppRole.cashier"));
    EXPECT_EQ(textOf(P::refund), QStringLiteral("AppPermission.refund"));
}

CoreCartItem cartLine(qint64 quantity, qint64 price, bool weighed)
{
    return CoreCartItem { ProductEntity { "p", "p", "P", MoneyCents(price) }, quantity,
                          MoneyCents(price), MoneyCents(0), weighed };
}

TEST(CoreNextCartTest, LineTotalsAndCartSums)
{
    const std::vector<std::tuple<qint64, qint64, bool, qint64>> lines {
        { 750, 4550, true, 3413 }, { 1, 49, true, 0 },  { 1, 500, true, 1 },
        { 1250, 8000, true, 10000 }, { 3, 1250, false, 3750 }, { 0, 1250, false, 0 },
        { -2, 1250, false, 0 }, { -750, 4550, true, 0 },
    };
    for (const auto &[quantity, price, weighed, total] : lines)
        EXPECT_EQ(cartLine(quantity, price, weighed).lineTotal(), MoneyCents(total))
                << quantity << " × " << price;

    CoreSalesFlowState state;
    EXPECT_TRUE(state.isEmpty());
    state.items = { cartLine(4, 250, false) };
    state.generalDiscount = MoneyCents(1500);
    EXPECT_EQ(state.subtotal(), MoneyCents(1000));
    EXPECT_EQ(state.total(), MoneyCents(0));
    state.generalDiscount = MoneyCents(0);
    state.paymentSplits = { { PaymentType::cash, MoneyCents(600), std::nullopt },
                            { PaymentType::onAccount, MoneyCents(400), std::nullopt } };
    EXPECT_EQ(state.paidTotal(), MoneyCents(600));
    EXPECT_EQ(state.debtTotal(), MoneyCents(400));
    state.paymentSplits = { { PaymentType::cash, MoneyCents(1200), std::nullopt } };
    EXPECT_EQ(state.debtTotal(), MoneyCents(0));

    state.selectedCustomer = CustomerEntity { "c", "C", MoneyCents(0), MoneyCents(0) };
    state.errorMessage = QStringLiteral("hata");
    state.lastSale.emplace();
    CoreSalesFlowState::Changes changes;
    changes.selectedCustomer = [] { return std::optional<CustomerEntity>(); };
    changes.generalDiscount = MoneyCents(100);
    const CoreSalesFlowState next = state.copyWith(changes);
    EXPECT_FALSE(next.selectedCustomer);
    EXPECT_EQ(next.errorMessage, state.errorMessage);
    EXPECT_TRUE(next.lastSale);
    EXPECT_EQ(next.generalDiscount, MoneyCents(100));
    EXPECT_EQ(next.items.size(), 1);
    const CoreCartItem changed = cartLine(3, 1250, true).copyWith(7);
    EXPECT_EQ(changed.quantity, 7);
    EXPECT_TRUE(changed.isWeighed);
}

} // namespace
} // namespace korvane
