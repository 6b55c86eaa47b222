#include "infrastructure/cloud/telemetry_upload_service.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "platform/prefs/json_object_preferences.h"
#include "providers/sales/sales_flow_controller.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

class LeanWritesTest : public LegacyDatabaseTest
{
protected:
    std::shared_ptr<DbGatewayImpl> shared = std::make_shared<DbGatewayImpl>(database);
};

// The telemetry store trims by its row count, also when uploaded batches left gaps in the ids.
TEST_F(LeanWritesTest, TelemetryTrimCountsRowsNotIds)
{
    const struct
    {
        int gap; // rows m2 .. m<gap+1> taken out of 5100
        qint64 after;
        const char *oldest;
    } cases[] = {
        { 200, 4901, "m1" }, // ids span more than 5000, rows do not
        { 100, 5000, "m102" }, // 5001 rows after the metric: the oldest goes
        { 0, 5000, "m102" },
    };
    TelemetryUploadService service(shared,
                                   std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9"),
                                                               ApiClientOptions {}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gap);
        gateway.execute(QStringLiteral("DELETE FROM client_telemetry_logs"));
        gateway.rawInsert(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < 5100) INSERT INTO client_telemetry_logs (metric_name, "
                               "metric_value, timestamp, metadata) SELECT 'm' || i, i, "
                               "'2026-12-15T08:00:00.000', '{}' FROM n"));
        const qint64 first = gateway.rawQuery(QStringLiteral(
                                                      "SELECT MIN(id) AS id FROM client_telemetry_logs"))
                                     .at(0)["id"]
                                     .get<qint64>();
        gateway.rawDelete(QStringLiteral("DELETE FROM client_telemetry_logs WHERE id > ? AND id <= ?"),
                          { first, first + c.gap });
        service.recordMetric(QStringLiteral("new"));
        EXPECT_EQ(count(QStringLiteral("client_telemetry_logs")), c.after);
        const Rows ends = gateway.rawQuery(QStringLiteral(
                "SELECT metric_name FROM client_telemetry_logs WHERE id IN ((SELECT MIN(id) FROM "
                "client_telemetry_logs), (SELECT MAX(id) FROM client_telemetry_logs)) ORDER BY id"));
        EXPECT_EQ(ends.front()["metric_name"], c.oldest);
        EXPECT_EQ(ends.back()["metric_name"], "new");
    }
}

// The customer of a sale from its stored row, as the whole sale would give it.
TEST_F(LeanWritesTest, SaleCustomerIdFromTheStoredRow)
{
    SqliteSaleRepository sales(shared);
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    SaleEntity sale;
    sale.totalAmount = sale.paidAmount = 5;
    sale.createdAt = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
    sale.id = QStringLiteral("s-account");
    sale.customerId = QStringLiteral("c1");
    sales.create(sale);
    sale.id = QStringLiteral("s-walk-in");
    sale.customerId.clear();
    sales.create(sale);
    sale.id = QStringLiteral("s-deleted");
    sale.customerId = QStringLiteral("c1");
    sales.create(sale);
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET is_deleted = 1 WHERE id = 's-deleted'"));

    for (const char *id : { "s-account", "s-walk-in", "s-deleted", "s-none" }) {
        SCOPED_TRACE(id);
        const QString saleId = QString::fromLatin1(id);
        const std::optional<SaleEntity> whole = sales.findById(saleId);
        EXPECT_EQ(sales.findCustomerId(saleId),
                  whole ? std::optional(whole->customerId) : std::nullopt);
    }
    EXPECT_EQ(sales.findCustomerId(QStringLiteral("s-account")), QStringLiteral("c1"));
    EXPECT_EQ(sales.findCustomerId(QStringLiteral("s-walk-in")), QString());
    EXPECT_EQ(sales.findCustomerId(QStringLiteral("s-deleted")), std::nullopt);
}

// Every write of the store, as it was handed over.
class RecordedPreferences final : public JsonObjectPreferences
{
public:
    std::vector<Json> writes;

protected:
    void persist(const Json &next) override { writes.push_back(next); }
};

// A scan reaches the store once, already in the state it leaves: a crash keeps the cart before
// the scan or after it, never half-way through its transitions.
TEST_F(LeanWritesTest, AScanSavesTheCartOnce)
{
    auto store = std::make_shared<RecordedPreferences>();
    SalesFlowNotifier cart(std::make_shared<CartPersistenceService>(store),
                           std::make_shared<AuditLogger>(shared));
    ProductEntity tea;
    tea.id = QStringLiteral("p1");
    tea.name = QStringLiteral("ÇAY");
    tea.price = 4;
    for (int scan = 1; scan <= 2; ++scan) {
        SCOPED_TRACE(scan);
        store->writes.clear();
        cart.addToCart(tea);
        ASSERT_EQ(store->writes.size(), 1u);
        const Json &saved = store->writes.front();
        EXPECT_EQ(saved["korvane_cart_fsm_status"], "paymentPending");
        EXPECT_EQ(saved["korvane_cart_quantities"], QStringLiteral("{\"p1\":%1}").arg(scan).toStdString());
        EXPECT_EQ(saved["korvane_cart_paid_amount"], 4.0 * scan);
    }
    processEvents();
    // Each scan still leaves both of its transitions in the audit log.
    EXPECT_EQ(count(QStringLiteral("audit_logs")), 4);
}

// Rows of one step share a commit, yet a row the database refuses takes no other with it.
TEST_F(LeanWritesTest, AuditRowsOfOneStepFailOneByOne)
{
    gateway.execute(QStringLiteral("CREATE TRIGGER audit_refuses BEFORE INSERT ON audit_logs WHEN "
                                   "NEW.action = 'refused' BEGIN SELECT RAISE(ABORT, 'no'); END"));
    AuditLogger logger(shared);
    const auto step = [](const char *action) {
        return AuditLogger::Transition { QString::fromLatin1(action),
                                         QStringLiteral("paymentPending"),
                                         QStringLiteral("productsAdded"),
                                         Json::object() };
    };
    const QList<AuditLogger::Transition> steps { step("first"), step("refused"), step("last") };
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> writing = logger.logActions(steps);
        co_await writing;
        done = true;
    };
    auto task = run();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    QStringList actions;
    for (const Json &row :
         gateway.rawQuery(QStringLiteral("SELECT action FROM audit_logs ORDER BY rowid")))
        actions << json::text(row, "action");
    EXPECT_EQ(actions, QStringList({ QStringLiteral("first"), QStringLiteral("last") }));
}

} // namespace
} // namespace korvane::test
