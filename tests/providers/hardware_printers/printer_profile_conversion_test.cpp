/*
 * Checks the two static conversions between a HardwareDevice and a PrinterDeviceProfile, mostly as
 * tables of input and expected output. The helpers printerDevice and profileOf feed the direction
 * from device to profile, and storedPrinter feeds the way back. The conversions are not exact
 * inverses: several connection types share one transport, and a few values are derived or dropped
 * on the way. Both work on plain values, so no container, database or device is involved.
 */
#include "providers/hardware/hardware_devices_notifier.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace korvane {
namespace {

// The conversion takes the current time as an argument, so a fixed value lets the timestamps be
// compared exactly.
const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 30), QTimeZone::utc());

// Builds the smallest device a test needs; fields not set here keep the defaults of
// HardwareDevice, and tests change them on the returned copy.
HardwareDevice printerDevice(HardwareDeviceType type, Json configuration = Json::object(),
                             HardwareConnectionType connection = HardwareConnectionType::tcp)
{
    HardwareDevice device;
    device.id = QStringLiteral("printer-1");
    device.name = QStringLiteral("Kasa Yazıcısı");
    device.type = type;
    device.connectionType = connection;
    device.configuration = std::move(configuration);
    return device;
}

PrinterDeviceProfile profileOf(const HardwareDevice &device)
{
    return HardwareDevicesNotifier::toPrinterProfile(device, kNow);
}

TEST(PrinterProfileConversionTest, LanguageAndTransportFollowTypeAndConnection)
{
    using C = HardwareConnectionType;
    using T = PrinterTransportKind;
    // The mapping is not one to one. Bluetooth printers go through the Windows spooler, and serial
    // and keyboard, which have no transport of their own, end up as tcp.
    const struct
    {
        C connection;
        T transport;
    } cases[] = {
        { C::bluetooth, T::windowsSpooler }, { C::embedded, T::embedded },
        { C::windows, T::windowsSpooler },   { C::cloud, T::cloudRelay },
        { C::tcp, T::tcp },                  { C::serial, T::tcp },
        { C::keyboard, T::tcp },
    };
    for (const auto &c : cases) {
        // Each connection is tried with both printer types, which shows that the language depends
        // on the type alone and the transport on the connection alone.
        for (const HardwareDeviceType type :
             { HardwareDeviceType::receiptPrinter, HardwareDeviceType::labelPrinter }) {
            const PrinterDeviceProfile printer
                    = profileOf(printerDevice(type, Json::object(), c.connection));
            EXPECT_EQ(printer.transport, c.transport) << toName(c.connection).toStdString();
            EXPECT_EQ(printer.language, type == HardwareDeviceType::labelPrinter
                                                ? PrinterLanguage::tspl
                                                : PrinterLanguage::escPos);
        }
    }
}

TEST(PrinterProfileConversionTest, ReceiptCapabilitiesComeFromPaperWidthAndSwitches)
{
    // The step in the dot count lies just above 58 mm: 58 gives 384 dots and 59 already gives 576,
    // the same as 80. A missing width counts as 58. The width 80.5 is not cut to 80 but replaced
    // by 58, and the number 1 does not switch the drawer on.
    const struct
    {
        Json configuration;
        qint64 paperWidth;
        qint64 dots;
        bool cutter;
        bool drawer;
    } cases[] = {
        { Json::object(), 58, 384, false, false },
        { Json { { "paperWidth", 58 } }, 58, 384, false, false },
        { Json { { "paperWidth", 59 } }, 59, 576, false, false },
        { Json { { "paperWidth", 80 }, { "autoCut", true }, { "openDrawer", true } }, 80, 576, true,
          true },
        // Read leniently: text as its number, a real or a non-boolean switch as the default.
        { Json { { "paperWidth", " 80 " } }, 80, 576, false, false },
        { Json { { "paperWidth", 80.5 }, { "autoCut", "true" } }, 58, 384, false, false },
        { Json { { "paperWidth", nullptr }, { "openDrawer", 1 } }, 58, 384, false, false },
    };
    for (const auto &c : cases) {
        const Json caps
                = profileOf(printerDevice(HardwareDeviceType::receiptPrinter, c.configuration))
                          .capabilities;
        // The whole object is compared, so a capability that is missing or added fails the test as
        // well as a wrong value.
        const Json expected { { "paperWidthMm", c.paperWidth }, { "printableWidthDots", c.dots },
                              { "raster", true },           { "cutter", c.cutter },
                              { "cashDrawer", c.drawer } };
        EXPECT_EQ(caps, expected) << c.configuration.dump();
    }
}

TEST(PrinterProfileConversionTest, LabelCapabilitiesComputeDotsOnlyWithoutAConfiguredWidth)
{
    // The dot count is width × dpi / 25.4 rounded to the nearest whole number: 399.6 becomes 400
    // and 1181.1 becomes 1181. A configured count is used as soon as it is above zero, so 1 is
    // kept while 0 and -5 are computed anew. The defaults are 203 dpi, 50 by 30 mm and a gap of 2
    // mm.
    const struct
    {
        Json configuration;
        qint64 dpi, width, height, gap, dots, direction;
        bool autoGap;
    } cases[] = {
        // 50 × 203 / 25.4 = 399.6.
        { Json::object(), 203, 50, 30, 2, 400, 0, false },
        { Json { { "printableWidthDots", 0 } }, 203, 50, 30, 2, 400, 0, false },
        { Json { { "printableWidthDots", -5 } }, 203, 50, 30, 2, 400, 0, false },
        { Json { { "printableWidthDots", 1 } }, 203, 50, 30, 2, 1, 0, false },
        { Json { { "printableWidthDots", "832" } }, 203, 50, 30, 2, 832, 0, false },
        // 100 × 300 / 25.4 = 1181.1; 40 × 203 / 25.4 = 319.69.
        { Json { { "dpi", 300 }, { "labelWidthMm", 100 } }, 300, 100, 30, 2, 1181, 0, false },
        { Json { { "labelWidthMm", "40" }, { "labelHeightMm", 25 }, { "labelGapMm", 3 },
                 { "autoDetectLabelGap", true }, { "printDirection", 1 } },
          203, 40, 25, 3, 320, 1, true },
    };
    for (const auto &c : cases) {
        const Json caps
                = profileOf(printerDevice(HardwareDeviceType::labelPrinter, c.configuration))
                          .capabilities;
        // Most keys are renamed on the way: labelWidthMm becomes mediaWidthMm, labelGapMm becomes
        // gapMm and printDirection becomes direction. A test that compared only values would miss
        // a wrong key.
        const Json expected { { "dpi", c.dpi },
                              { "mediaWidthMm", c.width },
                              { "mediaHeightMm", c.height },
                              { "gapMm", c.gap },
                              { "autoDetectGap", c.autoGap },
                              { "printableWidthDots", c.dots },
                              { "direction", c.direction },
                              { "raster", true } };
        EXPECT_EQ(caps, expected) << c.configuration.dump();
    }
}

TEST(PrinterProfileConversionTest, TransportSettingsAreTheConfigurationWithoutActiveFor)
{
    HardwareDevice device = printerDevice(
            HardwareDeviceType::labelPrinter,
            Json { { "host", "10.0.0.7" }, { "port", 9101 }, { "copies", 2 },
                   { "activeFor", Json::array({ "productLabel" }) }, { "labelWidthMm", 60 } });
    device.enabled = false;
    const PrinterDeviceProfile printer = profileOf(device);
    EXPECT_EQ(printer.id, "printer-1");
    EXPECT_EQ(printer.name, "Kasa Yazıcısı");
    EXPECT_FALSE(printer.enabled);
    // Only activeFor is taken out. The label width stays among the transport settings although it
    // also feeds the capabilities.
    EXPECT_EQ(printer.transportConfig, (Json { { "host", "10.0.0.7" }, { "port", 9101 },
                                               { "copies", 2 }, { "labelWidthMm", 60 } }));
    // The device has no creation time to pass on here, so both timestamps take the time given to
    // the conversion.
    EXPECT_EQ(printer.createdAt, kNow);
    EXPECT_EQ(printer.updatedAt, kNow);

    // A shared printer names its owner's device; a configured one is kept.
    device.id = QStringLiteral("shared:hw-42");
    // The owner's id is what follows the "shared:" prefix, so "shared:hw-42" gives "hw-42".
    EXPECT_EQ(profileOf(device).transportConfig["hardwareId"], "hw-42");
    // An id already in the configuration wins over the one in the prefix.
    device.configuration["hardwareId"] = "hw-7";
    EXPECT_EQ(profileOf(device).transportConfig["hardwareId"], "hw-7");
    // This id contains "shared:" but does not begin with it, so no owner is derived.
    device.id = QStringLiteral("local-shared:hw-42");
    // The id configured in the step before has to go first, or it would be copied along and hide
    // whether one was derived.
    device.configuration.erase("hardwareId");
    EXPECT_FALSE(profileOf(device).transportConfig.contains("hardwareId"));
}

TEST(PrinterProfileConversionTest, StatusBecomesTheLastTestAndTheErrorWinsTheMessage)
{
    using S = HardwareDeviceStatus;
    // Typed as an optional string so that the rows can mix it with real texts.
    const std::optional<QString> none;
    const QString message = QStringLiteral("Yazıcı hazır");
    const QString error = QStringLiteral("Bağlantı reddedildi");
    // Ready counts as a passed test, and error and offline as failed ones; the other statuses say
    // nothing about a test and leave the outcome empty. The message does not depend on the status:
    // lastError is used if present, otherwise lastMessage, as the disabled row shows, where both
    // are set and the error comes out.
    const struct
    {
        S status;
        std::optional<QString> lastMessage, lastError;
        std::optional<bool> succeeded;
        std::optional<QString> testMessage;
    } cases[] = {
        { S::ready, message, none, true, message },
        { S::error, message, error, false, error },
        { S::offline, none, error, false, error },
        { S::testing, message, none, std::nullopt, message },
        { S::unverified, none, none, std::nullopt, none },
        { S::disabled, message, error, std::nullopt, error },
    };
    for (const auto &c : cases) {
        HardwareDevice device = printerDevice(HardwareDeviceType::receiptPrinter);
        device.status = c.status;
        device.lastMessage = c.lastMessage;
        device.lastError = c.lastError;
        // A minute before kNow, so a conversion that filled in the current time instead of the
        // device's own test time would be noticed.
        device.lastTestedAt = kNow.addSecs(-60);
        const PrinterDeviceProfile printer = profileOf(device);
        EXPECT_EQ(printer.lastTestSucceeded, c.succeeded) << toName(c.status).toStdString();
        EXPECT_EQ(printer.lastTestMessage, c.testMessage) << toName(c.status).toStdString();
        EXPECT_EQ(printer.lastTestedAt, kNow.addSecs(-60));
    }
}

// The printer is disabled on purpose, so the check on enabled fails if the conversion leaves the
// flag out and the default is true.
PrinterDeviceProfile storedPrinter(PrinterLanguage language, PrinterTransportKind transport)
{
    PrinterDeviceProfile printer;
    printer.id = QStringLiteral("p-1");
    printer.name = QStringLiteral("Etiket");
    printer.language = language;
    printer.transport = transport;
    printer.enabled = false;
    printer.lastTestedAt = kNow;
    return printer;
}

TEST(PrinterProfileConversionTest, DeviceTypeAndConnectionFollowLanguageAndTransport)
{
    using C = HardwareConnectionType;
    using T = PrinterTransportKind;
    // The spooler and usb both become a Windows connection, so a usb printer that is converted to
    // a device and back returns with the spooler transport. Bluetooth changes in the same way,
    // since the other direction sends it to the spooler.
    const struct
    {
        T transport;
        C connection;
    } cases[] = {
        { T::tcp, C::tcp },           { T::windowsSpooler, C::windows }, { T::usb, C::windows },
        { T::bluetooth, C::bluetooth }, { T::embedded, C::embedded },   { T::cloudRelay, C::cloud },
    };
    for (const auto &c : cases) {
        for (const PrinterLanguage language : { PrinterLanguage::escPos, PrinterLanguage::tspl }) {
            // The second argument lists the document kinds the printer is active for; it plays no
            // part in the fields checked here.
            const HardwareDevice device
                    = HardwareDevicesNotifier::fromPrinterProfile(storedPrinter(language, c.transport), {});
            EXPECT_EQ(device.connectionType, c.connection) << toName(c.transport).toStdString();
            EXPECT_EQ(device.type, language == PrinterLanguage::tspl
                                           ? HardwareDeviceType::labelPrinter
                                           : HardwareDeviceType::receiptPrinter);
            EXPECT_EQ(device.id, "p-1");
            EXPECT_EQ(device.name, "Etiket");
            EXPECT_FALSE(device.enabled);
            EXPECT_EQ(device.lastTestedAt, kNow);
        }
    }
}

TEST(PrinterProfileConversionTest, ConfigurationIsTheTransportSettingsWithCapabilitiesOnTop)
{
    PrinterDeviceProfile label = storedPrinter(PrinterLanguage::tspl, PrinterTransportKind::tcp);
    // The values for dpi and language clash with the profile's own on purpose: 999 must give way
    // to the capability 300, and "zpl" to the name of the profile's language. The host and copies
    // have no counterpart and pass through.
    label.transportConfig = Json { { "host", "10.0.0.7" }, { "copies", 3 }, { "dpi", 999 },
                                   { "language", "zpl" } };
    // No height, gap or direction among the capabilities: their keys come back without a value.
    label.capabilities = Json { { "dpi", 300 }, { "mediaWidthMm", 60 }, { "autoDetectGap", true },
                                { "printableWidthDots", 709 }, { "raster", true } };
    // The kinds given here become the activeFor list, in the same order. This puts back the key
    // that the other direction removes.
    const HardwareDevice labelDevice = HardwareDevicesNotifier::fromPrinterProfile(
            label, { QStringLiteral("productLabel"), QStringLiteral("orderLabel") });
    // The capability raster is left out of the configuration; the other direction sets it to true
    // by itself.
    EXPECT_EQ(labelDevice.configuration,
              (Json { { "host", "10.0.0.7" },
                      { "copies", 3 },
                      { "dpi", 300 },
                      { "language", "tspl" },
                      { "activeFor", Json::array({ "productLabel", "orderLabel" }) },
                      { "labelWidthMm", 60 },
                      { "labelHeightMm", nullptr },
                      { "labelGapMm", nullptr },
                      { "autoDetectLabelGap", true },
                      { "printableWidthDots", 709 },
                      { "printDirection", nullptr } }));

    PrinterDeviceProfile receipt
            = storedPrinter(PrinterLanguage::escPos, PrinterTransportKind::windowsSpooler);
    // The text "yes" is no boolean and would be read as off; the cutter capability replaces it
    // with true.
    receipt.transportConfig = Json { { "printerName", "POS-80" }, { "autoCut", "yes" } };
    receipt.capabilities = Json { { "paperWidthMm", 80 }, { "printableWidthDots", 576 },
                                  { "cutter", true } };
    const HardwareDevice receiptDevice = HardwareDevicesNotifier::fromPrinterProfile(receipt, {});
    // No dot count is written for a receipt printer, since the other direction derives it from the
    // paper width: 80 gives 576 again. The missing drawer capability leaves a null, and the
    // language key appears only for label printers.
    EXPECT_EQ(receiptDevice.configuration,
              (Json { { "printerName", "POS-80" },
                      { "autoCut", true },
                      { "activeFor", Json::array() },
                      { "paperWidth", 80 },
                      { "openDrawer", nullptr } }));
}

TEST(PrinterProfileConversionTest, LastTestBecomesStatusMessageOrError)
{
    const QString text = QStringLiteral("Test çıktısı alındı");
    // One text goes to one of two fields: only a failed test puts it in lastError, while a passed
    // or unknown outcome puts it in lastMessage. Since a failure always becomes error, a device
    // that was offline comes back as error after both conversions.
    const struct
    {
        std::optional<bool> succeeded;
        HardwareDeviceStatus status;
        std::optional<QString> lastMessage, lastError;
    } cases[] = {
        { true, HardwareDeviceStatus::ready, text, std::nullopt },
        { false, HardwareDeviceStatus::error, std::nullopt, text },
        { std::nullopt, HardwareDeviceStatus::unverified, text, std::nullopt },
    };
    for (const auto &c : cases) {
        // A fresh profile for each row, so no outcome carries over from the row before.
        PrinterDeviceProfile printer = storedPrinter(PrinterLanguage::escPos, PrinterTransportKind::tcp);
        printer.lastTestSucceeded = c.succeeded;
        printer.lastTestMessage = text;
        const HardwareDevice device = HardwareDevicesNotifier::fromPrinterProfile(printer, {});
        EXPECT_EQ(device.status, c.status);
        EXPECT_EQ(device.lastMessage, c.lastMessage);
        EXPECT_EQ(device.lastError, c.lastError);
    }
}

} // namespace
} // namespace korvane
