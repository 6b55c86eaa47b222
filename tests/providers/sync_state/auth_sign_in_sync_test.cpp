#include "config/device_manager.h"
#include "infrastructure/auth/device_activation_service.h"
#include "infrastructure/services/auth_test_fixture.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using test::awaitTask;

// What an online sign-in prepares for the synchronisation: the installation's activation for
// the company, and the company's record handed to whoever takes it.
class AuthSignInSyncTest : public test::AuthServiceFixture
{
protected:
    void SetUp() override
    {
        AuthServiceFixture::SetUp();
        // As the start-up wires the service.
        service->setSignedInOnlineHook(DeviceActivationService::signInStep(api, prefs));
        service->setCompanyProfileHook([this](Json record) -> QCoro::Task<void> {
            records.push_back(std::move(record));
            co_return;
        });
    }

    std::vector<Json> records;
};

TEST_F(AuthSignInSyncTest, AnOnlineSignInActivatesTheInstallationAndHandsTheCompanyOver)
{
    const AuthUser user = signInOnline();
    DeviceManager devices(*prefs);
    EXPECT_FALSE(devices.getDeviceActivationId().isEmpty());
    EXPECT_EQ(devices.deviceActivationCompanyId(), user.companyId());
    ASSERT_TRUE(test::waitUntil([&] { return !records.empty(); }));
    EXPECT_EQ(records.front()["name"].get<QString>(), QStringLiteral("Çınar Market"));

    // Signed in again, the stored activation serves: no second request.
    const QString issued = devices.getDeviceActivationId();
    signInOnline();
    EXPECT_EQ(devices.getDeviceActivationId(), issued);
    EXPECT_EQ(received("/api/v4/sync/device-activation").size(), 1u);
}

TEST_F(AuthSignInSyncTest, AFailedActivationDoesNotStopTheSignIn)
{
    script("/api/v4/sync/device-activation", 500, Json::object());
    const AuthUser user = signInOnline();
    EXPECT_EQ(user.companyId().isEmpty(), false);
    EXPECT_TRUE(DeviceManager(*prefs).getDeviceActivationId().isEmpty());
}

} // namespace
} // namespace korvane
