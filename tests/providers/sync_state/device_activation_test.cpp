#include "config/device_manager.h"
#include "infrastructure/auth/device_activation_service.h"
#include "infrastructure/network/api_client.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// One workstation signed in to the loopback cloud, as the owner of one company or another.
class DeviceActivationTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString(); }

    // Registers the company and signs its owner in; returns the company's id.
    QString signIn(const char *email, const char *company, const char *taxNumber)
    {
        api->setJwtToken(std::nullopt);
        const Json body = test::ownerRegistration(email, "Gizli-Parola-1", company, taxNumber);
        awaitTask(api->post(QStringLiteral("/auth/register"), body));
        Json login = Json::object();
        login["email"] = email;
        login["password"] = "Gizli-Parola-1";
        const Json session = awaitTask(api->post(QStringLiteral("/auth/login"), login)).json();
        api->setJwtToken(session["access_token"].get<QString>());
        const Json user = session["user"];
        return user.contains("company_id") ? user["company_id"].get<QString>()
                                           : user["companyId"].get<QString>();
    }

    QString activate(const QString &companyId)
    {
        return awaitTask(DeviceActivationService::ensureActivation(*api, devices, companyId));
    }

    int activationRequests()
    {
        Json query = Json::object();
        query["path"] = "/api/v4/sync/device-activation";
        const Json answer
                = awaitTask(control->post(QStringLiteral("/__control/received"), query)).json();
        return static_cast<int>(answer["requests"].size());
    }

    test::CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(cloud.baseUrl());
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
    InMemoryPreferences prefs;
    DeviceManager devices { prefs };
};

TEST_F(DeviceActivationTest, IsAskedOncePerCompanyAndStoredWithIt)
{
    const QString first = signIn("ayse@example.com", "Çınar Market", "1111111111");
    const QString issued = activate(first);
    EXPECT_FALSE(issued.isEmpty());
    EXPECT_EQ(devices.getDeviceActivationId(), issued);
    EXPECT_EQ(devices.deviceActivationCompanyId(), first);
    // Stored for this company: no second request.
    EXPECT_EQ(activate(first), issued);
    EXPECT_EQ(activationRequests(), 1);

    // The same company and device asking again (a reinstall keeping its device id) get the same.
    devices.setDeviceActivationId(first, QString());
    EXPECT_EQ(activate(first), issued);
    EXPECT_EQ(activationRequests(), 2);

    // Another company asks again and gets its own.
    const QString second = signIn("mehmet@example.com", "Kuzey Büfe", "2222222222");
    ASSERT_NE(second, first);
    const QString other = activate(second);
    EXPECT_FALSE(other.isEmpty());
    EXPECT_NE(other, issued);
    EXPECT_EQ(devices.deviceActivationCompanyId(), second);
    EXPECT_EQ(activationRequests(), 3);
}

TEST_F(DeviceActivationTest, AFailedRequestForAnotherCompanyKeepsNoForeignActivation)
{
    const QString first = signIn("ayse@example.com", "Çınar Market", "1111111111");
    activate(first);
    // Signed out on the server side: the request for the next company is refused.
    api->setJwtToken(QStringLiteral("not-a-token"));
    EXPECT_ANY_THROW(activate(QStringLiteral("another-company")));
    EXPECT_TRUE(devices.getDeviceActivationId().isEmpty());
}

} // namespace
} // namespace korvane
