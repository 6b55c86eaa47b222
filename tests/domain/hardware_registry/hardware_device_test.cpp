/*
 * Converts device records between JSON and HardwareDevice and checks how strict each side is.
 * Required fields and known names are enforced with an exception, optional keys have defaults, and
 * numbers inside the configuration are read leniently with a fallback. One stored scale record
 * serves as the starting point for several tests, which read it as it is or damage one field at a
 * time.
 */
#include "domain/hardware/hardware_device.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Parses a fresh record on each call, so a test can change its copy freely. It is stored as
// disabled and "ready", which differs from what missing keys give, so a reader that ignored those
// keys would be noticed.
Json storedScale()
{
    return Json::parse(R"({"id":"scale-primary","name":"Terazi","type":"scale",
        "connection_type":"serial","configuration":{"serialPort":"/dev/ttyS0","baudRate":"9600"},
        "enabled":false,"status":"ready","last_tested_at":"2026-12-15T05:26:48.040",
        "last_message":"Hazır","last_error":null})");
}

TEST(HardwareDeviceTest, JsonRoundTripKeepsEveryFieldAndKeyOrder)
{
    const HardwareDevice device = HardwareDevice::fromJson(storedScale());
    EXPECT_EQ(device.type, HardwareDeviceType::scale);
    EXPECT_EQ(device.connectionType, HardwareConnectionType::serial);
    EXPECT_FALSE(device.enabled);
    EXPECT_EQ(device.status, HardwareDeviceStatus::ready);
    ASSERT_TRUE(device.lastTestedAt);
    // The ".040" in the text must be read as 40 milliseconds, not 400.
    EXPECT_EQ(device.lastTestedAt->time().msec(), 40);
    EXPECT_FALSE(device.lastError);

    const Json written = device.toJson();
    std::vector<std::string> keys;
    // Iteration has to follow insertion order for the comparison below to hold; a JSON type that
    // sorts its keys would put "configuration" first.
    for (const auto &[key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string> { "id", "name", "type", "connection_type", "configuration",
                                          "enabled", "status", "last_tested_at", "last_message",
                                          "last_error" }));
    EXPECT_EQ(written["last_tested_at"], "2026-12-15T05:26:48.040");
    // Comparing whole devices covers fields that have no check of their own above, such as the
    // name and the configuration.
    EXPECT_EQ(HardwareDevice::fromJson(written), device);
}

TEST(HardwareDeviceTest, MissingOptionalKeysReadAsEnabledAndUnverified)
{
    const auto device = HardwareDevice::fromJson(Json::parse(
            R"({"id":"a","name":"A","type":"barcodeScanner","connection_type":"keyboard","configuration":{}})"));
    EXPECT_TRUE(device.enabled);
    EXPECT_EQ(device.status, HardwareDeviceStatus::unverified);
    EXPECT_FALSE(device.lastTestedAt);
    // The key is still written, as null, rather than left out.
    EXPECT_TRUE(device.toJson()["last_tested_at"].is_null());
}

TEST(HardwareDeviceTest, MalformedRecordsFailInsteadOfBeingGuessed)
{
    // Each lambda is called on the spot and spoils one field of a good record, so a failure points
    // at that field. "printer" and "usb" are well-formed texts but unknown names, and they must
    // throw rather than turn into some default.
    const std::vector<std::pair<const char *, Json>> cases = {
        { "not an object", Json::array() },
        { "missing id", [] { Json j = storedScale(); j.erase("id"); return j; }() },
        { "unknown type", [] { Json j = storedScale(); j["type"] = "printer"; return j; }() },
        { "unknown connection",
          [] { Json j = storedScale(); j["connection_type"] = "usb"; return j; }() },
        { "configuration list",
          [] { Json j = storedScale(); j["configuration"] = Json::array(); return j; }() },
        { "unknown status", [] { Json j = storedScale(); j["status"] = "broken"; return j; }() },
        { "enabled as text", [] { Json j = storedScale(); j["enabled"] = "yes"; return j; }() },
        { "bad time", [] { Json j = storedScale(); j["last_tested_at"] = "dün"; return j; }() },
    };
    for (const auto &[label, json] : cases)
        EXPECT_THROW(HardwareDevice::fromJson(json), HardwareDeviceFormatError) << label;
}

TEST(HardwareDeviceTest, CopyWithReplacesOnlyGivenFieldsAndClearLastErrorWins)
{
    HardwareDevice device = HardwareDevice::fromJson(storedScale());
    // The stored record has no error, so one is set first; otherwise there would be nothing to
    // clear.
    device.lastError = QStringLiteral("eski");
    // Both a new error and the clear flag are given, and the flag wins. It is needed because an
    // empty optional already means "leave this field alone".
    const auto copy = device.copyWith({ .status = HardwareDeviceStatus::error,
                                        .lastError = QStringLiteral("yeni"),
                                        .clearLastError = true });
    EXPECT_EQ(copy.status, HardwareDeviceStatus::error);
    EXPECT_FALSE(copy.lastError);
    EXPECT_EQ(copy.lastMessage, device.lastMessage);
    EXPECT_EQ(copy.configuration, device.configuration);
}

TEST(HardwareDeviceTest, NumbersAreReadLeniently)
{
    const Json config = Json::parse(R"({"int":7,"text":" 42 ","signed":"-3","plus":"+5",
        "real":5.0,"realText":"5.5","word":"abc","flag":true,"null":null})");
    // The fallback 99 does not occur in the input, so seeing it means the value was refused.
    // Integers and texts holding a whole number are accepted, with spaces or a sign, so " 42 "
    // gives 42. A real is refused even when whole, as 5.0 shows, and true does not become 1.
    const std::vector<std::pair<const char *, qint64>> cases = {
        { "int", 7 },    { "text", 42 }, { "signed", -3 }, { "plus", 5 },   { "real", 99 },
        { "realText", 99 }, { "word", 99 }, { "flag", 99 }, { "null", 99 }, { "missing", 99 },
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(hardwareConfigInt(config, key, 99), expected) << key;
}

} // namespace
} // namespace korvane
