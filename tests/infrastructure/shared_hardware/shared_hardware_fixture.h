/*
 * Prepares a signed-in company on a cloud double and builds the stations that talk to it. Set-up
 * registers the owner and stores the access token, which each signed-in station then receives, so
 * stations share a company but keep separate preferences. A second client, pointed at the double's
 * origin, drives the control endpoints that script answers and read back recorded requests and
 * jobs.
 */
#pragma once

#include "config/device_manager.h"
#include "infrastructure/hardware/shared_hardware_service.h"
#include "infrastructure/network/api_client.h"
#include "platform/prefs/json_file_preferences.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

// One installation's identity and cloud client: its own preference file and device id, the
// company owner's session, and an activation id when given one.
struct SharedHardwareStation
{
    // Empty strings mean "not given": the client then stays without a token, or the identity
    // without an activation id. The member initialisers have already run here, so `identity` is
    // usable.
    SharedHardwareStation(const QString &baseUrl, const QString &token, const QString &activationId)
        : api(std::make_shared<ApiClient>(baseUrl))
    {
        if (!token.isEmpty())
            api->setJwtToken(token);
        if (!activationId.isEmpty())
            identity->setDeviceActivationId(QStringLiteral("company"), activationId);
    }

    // Declaration order matters: `prefs` needs `dir`, `identity` binds to `*prefs`, and `service`
    // takes `api` and `identity`. Destruction runs in reverse, so the directory goes last.
    TempDir dir;
    std::shared_ptr<JsonFilePreferences> prefs
            = std::make_shared<JsonFilePreferences>(dir.filePath("prefs.json"));
    std::shared_ptr<DeviceManager> identity = std::make_shared<DeviceManager>(*prefs);
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<SharedHardwareService> service
            = std::make_shared<SharedHardwareService>(api, identity);
};

// A company registered on a fresh loopback cloud service, its owner signed in.
class SharedHardwareCloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // double that did not start.
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        auto api = std::make_shared<ApiClient>(cloud.baseUrl());
        awaitTask(api->post(QStringLiteral("/auth/register"),
                            ownerRegistration("ayse@example.com", "Gizli-Parola-1", "Çınar Market",
                                              "1111111111")));
        const Json login { { "email", "ayse@example.com" }, { "password", "Gizli-Parola-1" } };
        token = awaitTask(api->post(QStringLiteral("/auth/login"), login))
                        .json()["access_token"]
                        .get<QString>();
    }

    std::unique_ptr<SharedHardwareStation> station(const char *activationId, bool signedIn = true)
    {
        return std::make_unique<SharedHardwareStation>(cloud.baseUrl(),
                                                       signedIn ? token : QString(),
                                                       QString::fromUtf8(activationId));
    }

    Json controlCall(const char *name, Json args = Json::object())
    {
        return awaitTask(control->post(QStringLiteral("/__control/") + QString::fromUtf8(name),
                                       std::move(args)))
                .json();
    }

    // The requests the double received on `path`, oldest first: {method, headers, body} each.
    QList<Json> received(const QString &path)
    {
        const Json answer = controlCall("received", Json { { "path", path } });
        QList<Json> requests;
        for (const Json &request : answer["requests"])
            requests << request;
        return requests;
    }
    // HTTP header names are case-insensitive, hence the comparison. The first match wins, and a
    // missing header gives an empty string.
    static QString headerOf(const Json &request, const char *name)
    {
        for (const Json &header : request["headers"]) {
            if (QString::fromStdString(header[0].get<std::string>())
                        .compare(QLatin1String(name), Qt::CaseInsensitive)
                == 0)
                return QString::fromStdString(header[1].get<std::string>());
        }
        return {};
    }
    // The double records the body as a string, so it needs a parse of its own. Call this only for
    // requests whose body is JSON, since the result is dereferenced directly.
    static Json bodyOf(const Json &request)
    {
        return *json::parse(request["body"].get<std::string>());
    }

    // The double's jobs with their states, oldest first.
    QList<Json> jobs()
    {
        QList<Json> all;
        const Json answer = controlCall("hardware/jobs");
        for (const Json &job : answer["jobs"])
            all << job;
        return all;
    }

    void script(const QString &path, Json body, int count = 1, int status = 200)
    {
        controlCall("script", Json { { "path", path }, { "method", "POST" }, { "status", status },
                                     { "body", std::move(body) }, { "count", count } });
    }

    // Must stay above `control`, whose initialiser asks it for the origin.
    CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
    QString token;
};

} // namespace korvane::test
