/*
 * Joins a sync service, a local database and a loopback server so that a test can run whole push
 * and pull cycles over real requests. Tests prepare the server through control() and inject(),
 * queue local rows with enqueue(), run cycle(), then compare outbox() and received() with what
 * they expect. Signed-in calls and control calls use separate clients, one on the base URL and one
 * on the origin. SetUp() has to finish first, because a cycle runs with the token, company id and
 * activation id it stores.
 */
#pragma once

#include "config/device_manager.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_v4_service.h"
#include "platform/async/timer_source.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

#include <QDir>
#include <QTemporaryDir>

namespace korvane::test {

// A `products` row with the columns the schema requires.
inline Json syncTestProduct(const char *id, int isSynced = 0, int isDeleted = 0)
{
    Json row = Json::object();
    row["id"] = id;
    row["name"] = "ÇAY";
    row["price"] = 10.5;
    row["quantity"] = 3;
    row["is_synced"] = isSynced;
    row["is_deleted"] = isDeleted;
    row["created_at"] = "2026-12-15T05:26:48.040";
    row["updated_at"] = "2026-12-15T05:26:48.040";
    return row;
}

// One workstation of a registered company against the loopback cloud: its own legacy database,
// preferences holding an activation id for the company, and a picture folder of its own.
class SyncCycleTest : public LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        // The inherited database and gateway are used further down, so the base set-up runs first.
        LegacyDatabaseTest::SetUp();
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        awaitTask(api.post(QStringLiteral("/auth/register"),
                           ownerRegistration(kEmail, kPassword, "Çınar Market", "1111111111")));
        Json login = Json::object();
        login["email"] = kEmail;
        login["password"] = kPassword;
        const Json session = awaitTask(api.post(QStringLiteral("/auth/login"), login)).json();
        api.setJwtToken(session["access_token"].get<QString>());
        // The server assigns the company id, so it is read from the login answer. The activation
        // id is stored together with it and therefore has to come after.
        companyId = session["user"]["company_id"].get<QString>();
        DeviceManager(prefs).setDeviceActivationId(companyId, QStringLiteral("act-kasa-1"));
        prefs.setString(DeviceManager::deviceIdKey(), QStringLiteral("kasa-1"));
        // The profile exchange has its own tests; here it finds the local profile settled.
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET business_name = 'Çınar Market'"));
        prefs.setInt(QStringLiteral("sync_v4_company_version"), 1'000'000);
        QDir(support.path()).mkpath(QStringLiteral("product_images"));
    }

    // Built on first use and then kept, so successive cycles of a test share one instance; a test
    // that needs other options builds its own service. The company id goes in as a lambda, which
    // reads the member at call time rather than a copy taken here.
    SyncV4Service &service()
    {
        if (!m_service) {
            SyncV4Options options;
            options.preferences = &prefs;
            options.companyId = [this] { return companyId; };
            options.supportDirectory = support.path();
            options.timers = &timers;
            m_service = std::make_unique<SyncV4Service>(
                    api,
                    database,
                    nullptr,
                    [this]() -> QCoro::Task<void> {
                        // Counted instead of carried out, so a test can tell how often a cycle
                        // asked for the catalogue source to be reset.
                        ++catalogSourceResets;
                        co_return;
                    },
                    options);
        }
        return *m_service;
    }

    // An exception thrown inside the cycle comes out of this call, which the failure tests rely
    // on.
    SyncV4Result cycle() { return awaitTask(service().sync(), 20000); }

    // A control call of the double.
    Json control(const char *name, Json args = Json::object())
    {
        return awaitTask(controlApi.post(QStringLiteral("/__control/") + QLatin1String(name),
                                         std::move(args)))
                .json();
    }
    // The bodies (push) or queries (pull, bootstrap) the double received on `path`.
    std::vector<Json> received(const char *path)
    {
        Json args = Json::object();
        args["path"] = path;
        std::vector<Json> requests;
        const Json answer = control("received", args);
        for (const Json &request : answer["requests"])
            requests.push_back(request);
        return requests;
    }
    // A change of another workstation in the company's log; its revision.
    qint64 inject(const char *entityType, const QString &entityId, Json payload = Json::object())
    {
        Json args = Json::object();
        args["company_id"] = companyId;
        args["entity_type"] = entityType;
        args["entity_id"] = entityId;
        // Differs from the kasa-1 that SetUp() stores as this workstation's own device id.
        args["device_id"] = "kasa-2";
        args["payload"] = std::move(payload);
        return control("sync/inject", args)["revision"].get<qint64>();
    }

    void enqueue(const QString &type, const QString &id, SyncOperation operation = SyncOperation::upsert)
    {
        Json payload = Json::object();
        payload["id"] = id;
        SyncOutboxV4::enqueue(gateway, id, type, operation, payload);
    }
    Rows outbox()
    {
        return gateway.rawQuery(QStringLiteral(
                "SELECT mutation_id, entity_type, entity_id, state, attempts FROM sync_outbox_v4 "
                "ORDER BY id"));
    }
    QString imagesFolder() const { return QDir(support.path()).filePath(QStringLiteral("product_images")); }

    static constexpr const char *kEmail = "ayse@example.com";
    static constexpr const char *kPassword = "Gizli-Parola-1";
    // Members are built in the order declared: both clients take their URL from cloud, so it has
    // to stand ahead of them.
    CloudDoubleProcess cloud;
    ApiClient api { cloud.baseUrl() };
    ApiClient controlApi { cloud.origin() };
    InMemoryPreferences prefs;
    ManualTimerSource timers;
    QTemporaryDir support;
    QString companyId;
    int catalogSourceResets = 0;

private:
    // Declared last and so destroyed first, while the clients, preferences and timers it was given
    // still exist.
    std::unique_ptr<SyncV4Service> m_service;
};

} // namespace korvane::test
