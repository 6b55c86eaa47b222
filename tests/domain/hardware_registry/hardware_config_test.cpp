/*
 * Checks how a hardware configuration for one scale and one payment terminal is read, changed and
 * saved. Devices are merged in with withDevice and taken out with withoutDeviceType; both return
 * an optional new configuration that is empty for an unsupported device type. Whether a device
 * counts as present follows from its connection and the matching address. One test writes the
 * result to a preferences file and reads it back through a second object.
 */
#include "domain/hardware/hardware_config.h"

#include "platform/prefs/json_file_preferences.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The id and name are fixed fillers; the tests vary only the type, the connection and the raw
// settings.
HardwareDevice legacyTestDevice(HardwareDeviceType type, HardwareConnectionType connection,
                                Json configuration)
{
    HardwareDevice device;
    device.id = QStringLiteral("d");
    device.name = QStringLiteral("D");
    device.type = type;
    device.connectionType = connection;
    device.configuration = std::move(configuration);
    return device;
}

TEST(HardwareConfigTest, FreshInstallationHasNeitherScaleNorTerminal)
{
    test::TempDir dir;
    // The file does not exist yet, so reading must give the same values as a default-constructed
    // configuration.
    JsonFilePreferences prefs(dir.filePath("prefs.json"));
    const auto config = HardwareConfig::read(prefs);
    EXPECT_EQ(config, HardwareConfig {});
    EXPECT_FALSE(config.hasScale());
    EXPECT_FALSE(config.hasPosBridge());
}

TEST(HardwareConfigTest, AddressIsChosenByConnection)
{
    HardwareConfig config;
    config.posConnection = QStringLiteral("serial");
    config.posSerialPort = QStringLiteral("COM3");
    EXPECT_TRUE(config.hasPosBridge());
    // The serial port is still set, but a tcp connection looks at the host, which is empty. A
    // leftover address of the other kind must not count.
    config.posConnection = QStringLiteral("tcp");
    EXPECT_FALSE(config.hasPosBridge());
    config.scaleHost = QStringLiteral("   ");
    EXPECT_FALSE(config.hasScale());
}

TEST(HardwareConfigTest, WritingOneDeviceKeepsTheOtherAndHostsAreStoredTrimmed)
{
    test::TempDir dir;
    const QString path = dir.filePath("prefs.json");
    // Vendor and protocol are missing from the settings and take defaults. The port name is
    // trimmed, and the baud rate given as text becomes the number 115200.
    HardwareConfig terminal = *HardwareConfig {}.withDevice(legacyTestDevice(
            HardwareDeviceType::paymentTerminal, HardwareConnectionType::serial,
            Json::parse(R"({"serialPort":" /dev/ttyUSB0 ","baudRate":"115200"})")));
    EXPECT_EQ(terminal.posVendor, "pax");
    EXPECT_EQ(terminal.posProtocol, "pax_d230");
    EXPECT_EQ(terminal.posBaudRate, 115200);

    // Built on top of the terminal configuration, so the terminal's fields must come through
    // unchanged. The port "x" is not a number and falls back to 4001.
    const HardwareConfig both = *terminal.withDevice(legacyTestDevice(
            HardwareDeviceType::scale, HardwareConnectionType::tcp,
            Json::parse(R"({"host":" 10.0.0.5 ","port":"x"})")));
    EXPECT_EQ(both.posSerialPort, terminal.posSerialPort);
    EXPECT_EQ(both.posConnection, "serial");
    EXPECT_EQ(both.scalePort, 4001);
    EXPECT_FALSE(HardwareConfig {}.withDevice(legacyTestDevice(
            HardwareDeviceType::barcodeScanner, HardwareConnectionType::keyboard, Json::object())));

    {
        // The inner block ends the writing object before the file is opened again, so the values
        // below come from the file and not from memory.
        JsonFilePreferences prefs(path);
        saveHardwareConfig(prefs, both);
    }
    JsonFilePreferences reopened(path);
    const auto read = HardwareConfig::read(reopened);
    EXPECT_EQ(read.scaleHost, "10.0.0.5");
    EXPECT_EQ(read.posSerialPort, "/dev/ttyUSB0");
    EXPECT_EQ(reopened.getInt(QStringLiteral("hardware_pos_baud_rate")), 115200);
    EXPECT_TRUE(read.hasScale());
    EXPECT_TRUE(read.hasPosBridge());
}

TEST(HardwareConfigTest, ClearingKeepsFramingButDropsTheAddress)
{
    HardwareConfig config;
    config.scaleConnection = QStringLiteral("serial");
    config.scaleSerialPort = QStringLiteral("COM1");
    config.scaleBaudRate = 4800;
    config.scaleParity = QStringLiteral("even");
    config.posHost = QStringLiteral("10.0.0.9");
    config.posPort = 5000;
    config.posBaudRate = 19200;
    const auto scaleCleared = *config.withoutDeviceType(HardwareDeviceType::scale);
    EXPECT_FALSE(scaleCleared.hasScale());
    // Speed and parity outlive the removal; only the address goes.
    EXPECT_EQ(scaleCleared.scaleBaudRate, 4800);
    EXPECT_EQ(scaleCleared.scaleParity, "even");
    EXPECT_EQ(scaleCleared.posHost, "10.0.0.9");

    const auto posCleared = *config.withoutDeviceType(HardwareDeviceType::paymentTerminal);
    EXPECT_FALSE(posCleared.hasPosBridge());
    EXPECT_EQ(posCleared.posPort, 5000);
    // The terminal differs from the scale here: its port stays at 5000, but the baud rate goes
    // from 19200 to 9600.
    EXPECT_EQ(posCleared.posBaudRate, 9600);
    // Clearing the scale earlier returned a new object, so the original still has its serial port.
    EXPECT_EQ(posCleared.scaleSerialPort, "COM1");
    EXPECT_FALSE(config.withoutDeviceType(HardwareDeviceType::receiptPrinter));
}

} // namespace
} // namespace korvane
