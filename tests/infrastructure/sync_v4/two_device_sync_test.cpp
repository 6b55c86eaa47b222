#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/repositories/sqlite_product_repository.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_pull_response_dto.h"
#include "infrastructure/sync_v4/sync_push_response_dto.h"
#include "infrastructure/sync_v4/sync_requests.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

namespace korvane {
namespace {

using test::awaitTask;

// Two workstations of one company against the loopback cloud: the first writes a product through
// its repository, pushes its outbox, and the second finds the change in its pull page.
class TwoDeviceSyncTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        Json body = Json::object();
        body["company_name"] = "Çınar Market";
        body["name"] = "Ayşe Demir";
        body["email"] = "ayse@example.com";
        body["password"] = "Gizli-Parola-1";
        body["phone"] = "05321112233";
        body["tax_number"] = "1111111111";
        body["city"] = "İstanbul";
        body["district"] = "Kadıköy";
        body["address"] = "Moda Cd. 1";
        body["accept_terms"] = true;
        body["accept_privacy"] = true;
        body["accept_kvkk"] = true;
        awaitTask(first->post(QStringLiteral("/auth/register"), body));
        first->setJwtToken(signIn(*first));
        second->setJwtToken(signIn(*second));
    }

    static QString signIn(ApiClient &api)
    {
        Json login = Json::object();
        login["email"] = "ayse@example.com";
        login["password"] = "Gizli-Parola-1";
        const Json session = awaitTask(api.post(QStringLiteral("/auth/login"), login)).json();
        return session["access_token"].get<QString>();
    }

    // One push of the first device's waiting rows, moved by the server's answer as the cycle does.
    SyncPushResponseDto pushFirstDevice()
    {
        const SyncDbExecutor db(gateway);
        const Rows rows = SyncOutboxV4::pendingBatch(db);
        std::vector<qint64> ids;
        SyncPushRequest request { .deviceActivationId = QStringLiteral("act-kasa-1"),
                                  .deviceId = kFirstDevice };
        for (const Json &row : rows) {
            ids.push_back(row["id"].get<qint64>());
            request.mutations.push_back(SyncPushRequest::mutationFromOutboxRow(row));
        }
        SyncOutboxV4::markSending(db, ids);
        Json payload = request.toJson();
        const Json answer
                = awaitTask(first->post(SyncPushRequest::path, std::move(payload))).json();
        const auto response = SyncPushResponseDto::fromJson(answer);
        QStringList acknowledged;
        for (const auto &ack : response.results)
            acknowledged << ack.mutationId;
        SyncOutboxV4::markAcknowledged(db, acknowledged);
        return response;
    }

    SyncPullResponseDto pullSecondDevice(qint64 cursor)
    {
        const QString path = syncPullPath(cursor, QStringLiteral("act-kasa-2"), kSecondDevice);
        return SyncPullResponseDto::fromJson(awaitTask(second->get(path)).json(), cursor);
    }

    const QString kFirstDevice = QStringLiteral("kasa-1");
    const QString kSecondDevice = QStringLiteral("kasa-2");
    test::CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> first = std::make_shared<ApiClient>(cloud.baseUrl());
    std::shared_ptr<ApiClient> second = std::make_shared<ApiClient>(cloud.baseUrl());
    std::shared_ptr<DbGateway> gatewayRef { &gateway, [](DbGateway *) {
                                           } };
};

TEST_F(TwoDeviceSyncTest, AProductSavedOnOneDeviceReachesTheOtherWithItsOrigin)
{
    SqliteProductRepository products(gatewayRef);
    ProductEntity product;
    product.id = QStringLiteral("8690000000011");
    product.name = QStringLiteral("Fındık İçi 500 g");
    product.price = 189.9;
    product.quantity = 12;
    products.create(product);
    ASSERT_EQ(SyncOutboxV4::getPendingCount(gateway), 1);

    const auto pushed = pushFirstDevice();
    ASSERT_EQ(pushed.results.size(), 1u);
    EXPECT_TRUE(pushed.conflicts.empty());
    EXPECT_TRUE(pushed.rejected.empty());
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 0);

    const auto page = pullSecondDevice(0);
    ASSERT_EQ(page.changes.size(), 1u);
    const auto &change = page.changes.front();
    EXPECT_EQ(change.deviceId, kFirstDevice);
    EXPECT_EQ(change.entityType, QStringLiteral("product"));
    EXPECT_EQ(change.entityId, product.id);
    EXPECT_EQ(change.operation, QStringLiteral("UPSERT"));
    EXPECT_EQ(change.revision, pushed.results.front().revision);
    EXPECT_EQ(change.payload["name"], "Fındık İçi 500 g");
    EXPECT_EQ(page.nextCursor, change.revision);

    // The pulled cursor is the other device's next starting point: nothing is delivered twice.
    EXPECT_TRUE(pullSecondDevice(page.nextCursor).changes.empty());

    // A later edit is one more change after that cursor, still marked with its origin.
    product.price = 199.9;
    products.update(product);
    pushFirstDevice();
    const auto next = pullSecondDevice(page.nextCursor);
    ASSERT_EQ(next.changes.size(), 1u);
    EXPECT_EQ(next.changes.front().deviceId, kFirstDevice);
    EXPECT_DOUBLE_EQ(next.changes.front().payload["price"].get<double>(), 199.9);
}

} // namespace
} // namespace korvane
