/*
 * Checks that the card payment service handed out by a container gets a different terminal adapter
 * once the saved hardware settings name a host and port. The test reads the service, saves new
 * settings, invalidates the settings provider and reads the service again.
 */
#include "domain/hardware/tcp_payment_terminal_adapter.h"
#include "domain/hardware/unconfigured_payment_terminal.h"
#include "infrastructure/database/database_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/sales/card_payment_providers.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class CardPaymentProvidersTest : public test::LegacyDatabaseTest
{ };

TEST_F(CardPaymentProvidersTest, ServiceFollowsTheTerminalSettings)
{
    auto prefs = std::make_shared<InMemoryPreferences>();
    Container c({ ownDatabase(), sharedPreferencesProvider.overrideWithValue(prefs) });

    const auto unconfigured = std::dynamic_pointer_cast<PhysicalCardPaymentService>(
            c.read(physicalCardPaymentServiceProvider));
    ASSERT_TRUE(unconfigured);
    EXPECT_TRUE(dynamic_cast<UnconfiguredPaymentTerminal *>(unconfigured->adapter().get()));

    HardwareConfig config;
    config.posHost = QStringLiteral("10.0.0.5");
    config.posPort = 4200;
    saveHardwareConfig(*prefs, config);
    // Saving to the preferences alone does not refresh the container, so the settings are
    // invalidated before the next read.
    c.invalidate(hardwareConfigProvider);

    const auto bridged = std::dynamic_pointer_cast<PhysicalCardPaymentService>(
            c.read(physicalCardPaymentServiceProvider));
    ASSERT_TRUE(bridged);
    // Both services are still held here, so different addresses prove two objects.
    EXPECT_NE(bridged.get(), unconfigured.get());
    const auto *tcp = dynamic_cast<TcpPaymentTerminalAdapter *>(bridged->adapter().get());
    ASSERT_TRUE(tcp);
    EXPECT_EQ(tcp->host(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(tcp->port(), 4200);
}

} // namespace
} // namespace korvane
