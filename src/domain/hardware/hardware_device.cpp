/*
 * Converts device records to and from their stored JSON, and reads single configuration values
 * with fallbacks. Enumerations travel as names from index-aligned tables. The two kinds of reading
 * differ in strictness: fromJson throws on the first key it cannot accept, while the
 * hardwareConfig functions answer anything unusable with the caller's default. Changes go through
 * copyWith, which returns a new record and leaves the original as it was.
 */
#include "domain/hardware/hardware_device.h"

#include <array>
#include <utility>

namespace korvane {

namespace {

// The enum's numeric value is the index into the table: `scale` is 2 and gives "scale". A value
// beyond the table makes at() throw std::out_of_range.
template<typename Enum, std::size_t N>
QString hardwareDeviceEnumName(const std::array<const char *, N> &names, Enum value)
{
    return QString::fromLatin1(names.at(std::size_t(value)));
}

// The reverse lookup turns the matching index back into the enum value. The comparison is
// case-sensitive, so "Scale" is not recognised.
template<typename Enum, std::size_t N>
std::optional<Enum> hardwareDeviceEnumParse(const std::array<const char *, N> &names,
                                            const QString &name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return Enum(i);
    }
    return std::nullopt;
}

// The order must match the enum declaration in the header, or values are stored under the wrong
// names. The texts are part of the stored form: once one is renamed, fromJson rejects records that
// hold the old name.
constexpr std::array<const char *, 5> kHardwareDeviceTypeNames {
    "receiptPrinter", "labelPrinter", "scale", "paymentTerminal", "barcodeScanner"
};
constexpr std::array<const char *, 7> kHardwareConnectionTypeNames {
    "embedded", "windows", "bluetooth", "serial", "tcp", "keyboard", "cloud"
};
constexpr std::array<const char *, 6> kHardwareDeviceStatusNames {
    "unverified", "testing", "ready", "offline", "error", "disabled"
};

// Being [[noreturn]], it lets callers use the value right after their check without a further
// branch.
[[noreturn]] void hardwareDeviceBadKey(const char *key)
{
    throw HardwareDeviceFormatError(
            QStringLiteral("Geçersiz cihaz kaydı: \"%1\" alanı okunamadı.").arg(QLatin1String(key)));
}

QString hardwareDeviceRequiredText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    // Only presence and type are checked; an empty text passes.
    if (it == json.end() || !it->is_string())
        hardwareDeviceBadKey(key);
    return it->get<QString>();
}

std::optional<QString> hardwareDeviceOptionalText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    // Missing and null both mean absent, but a value of another type is an error, not an absence.
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        hardwareDeviceBadKey(key);
    return it->get<QString>();
}

template<typename Enum>
Enum hardwareDeviceRequiredEnum(std::optional<Enum> parsed, const char *key)
{
    if (!parsed)
        hardwareDeviceBadKey(key);
    return *parsed;
}

Json hardwareDeviceOptionalJson(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

QString toName(HardwareDeviceType value)
{
    return hardwareDeviceEnumName(kHardwareDeviceTypeNames, value);
}
QString toName(HardwareConnectionType value)
{
    return hardwareDeviceEnumName(kHardwareConnectionTypeNames, value);
}
QString toName(HardwareDeviceStatus value)
{
    return hardwareDeviceEnumName(kHardwareDeviceStatusNames, value);
}
std::optional<HardwareDeviceType> parseHardwareDeviceType(const QString &name)
{
    return hardwareDeviceEnumParse<HardwareDeviceType>(kHardwareDeviceTypeNames, name);
}
std::optional<HardwareConnectionType> parseHardwareConnectionType(const QString &name)
{
    return hardwareDeviceEnumParse<HardwareConnectionType>(kHardwareConnectionTypeNames, name);
}
std::optional<HardwareDeviceStatus> parseHardwareDeviceStatus(const QString &name)
{
    return hardwareDeviceEnumParse<HardwareDeviceStatus>(kHardwareDeviceStatusNames, name);
}

bool isPrinterType(HardwareDeviceType type)
{
    return type == HardwareDeviceType::receiptPrinter || type == HardwareDeviceType::labelPrinter;
}

// Used for ports, baud rates and the like, where a number may have been stored as text.
qint64 hardwareConfigInt(const Json &configuration, const char *key, qint64 fallback)
{
    if (!configuration.is_object())
        return fallback;
    const auto it = configuration.find(key);
    if (it == configuration.end() || it->is_null())
        return fallback;
    if (it->is_number_integer())
        return it->get<qint64>();
    // Any other value is read through its text; a real's text has a decimal point and fails.
    const QString text = it->is_string() ? it->get<QString>()
                                         : QString::fromStdString(it->dump());
    bool ok = false;
    // " 9600 " gives 9600, while "abc", an empty text or a number too large for qint64 gives the
    // fallback. The explicit base makes "010" read as 10, not as octal.
    const qint64 parsed = text.trimmed().toLongLong(&ok, 10);
    return ok ? parsed : fallback;
}

QString hardwareConfigText(const Json &configuration, const char *key, const QString &fallback)
{
    if (!configuration.is_object())
        return fallback;
    const auto it = configuration.find(key);
    // Numbers are not converted to text: a stored 4001 gives the fallback. An empty text counts as
    // a value and is returned, so the fallback does not replace it.
    if (it == configuration.end() || !it->is_string())
        return fallback;
    return it->get<QString>();
}

bool hardwareConfigBool(const Json &configuration, const char *key, bool fallback)
{
    if (!configuration.is_object())
        return fallback;
    const auto it = configuration.find(key);
    // No conversion takes place: the text "true" and the number 1 both give the fallback.
    if (it == configuration.end() || !it->is_boolean())
        return fallback;
    return it->get<bool>();
}

Json HardwareDevice::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["type"] = toName(type);
    json["connection_type"] = toName(connectionType);
    // Writes an empty object in place of any other kind of value, because fromJson refuses a
    // record whose configuration is not an object.
    json["configuration"] = configuration.is_object() ? configuration : Json::object();
    json["enabled"] = enabled;
    json["status"] = toName(status);
    json["last_tested_at"] = lastTestedAt ? Json(json::toIso8601(*lastTestedAt)) : Json(nullptr);
    json["last_message"] = hardwareDeviceOptionalJson(lastMessage);
    json["last_error"] = hardwareDeviceOptionalJson(lastError);
    return json;
}

// Keys are checked in the order below and the first bad one throws, so the error names one key and
// no partly filled record gets out.
HardwareDevice HardwareDevice::fromJson(const Json &json)
{
    if (!json.is_object())
        throw HardwareDeviceFormatError(QStringLiteral("Geçersiz cihaz kaydı: nesne bekleniyordu."));
    HardwareDevice device;
    device.id = hardwareDeviceRequiredText(json, "id");
    device.name = hardwareDeviceRequiredText(json, "name");
    // Two checks share the key "type": the inner call rejects a missing or non-text value, the
    // outer one a name that is not in the table.
    device.type = hardwareDeviceRequiredEnum(
            parseHardwareDeviceType(hardwareDeviceRequiredText(json, "type")), "type");
    device.connectionType = hardwareDeviceRequiredEnum(
            parseHardwareConnectionType(hardwareDeviceRequiredText(json, "connection_type")),
            "connection_type");
    const auto configuration = json.find("configuration");
    if (configuration == json.end() || !configuration->is_object())
        hardwareDeviceBadKey("configuration");
    device.configuration = *configuration;

    // Records without this key, or with null, keep the default `true`; only a value of the wrong
    // type is refused.
    if (const auto enabled = json.find("enabled"); enabled != json.end() && !enabled->is_null()) {
        if (!enabled->is_boolean())
            hardwareDeviceBadKey("enabled");
        device.enabled = enabled->get<bool>();
    }
    // An absent status leaves `unverified`, but an unknown name throws.
    if (const auto status = hardwareDeviceOptionalText(json, "status"))
        device.status = hardwareDeviceRequiredEnum(parseHardwareDeviceStatus(*status), "status");
    if (const auto tested = json.find("last_tested_at"); tested != json.end() && !tested->is_null()) {
        // A value that is not text and a text that cannot be read as a date both end up as nullopt
        // and are refused alike.
        const auto when = tested->is_string() ? json::readDateTime(*tested) : std::nullopt;
        if (!when)
            hardwareDeviceBadKey("last_tested_at");
        device.lastTestedAt = *when;
    }
    device.lastMessage = hardwareDeviceOptionalText(json, "last_message");
    device.lastError = hardwareDeviceOptionalText(json, "last_error");
    return device;
}

HardwareDevice HardwareDevice::copyWith(const HardwareDeviceChanges &changes) const
{
    HardwareDevice copy = *this;
    // The configuration is replaced whole, not merged: keys missing from the new object are gone.
    // withConfigurationValue is the way to change one key.
    if (changes.configuration)
        copy.configuration = changes.configuration->is_object() ? *changes.configuration
                                                                : Json::object();
    if (changes.enabled)
        copy.enabled = *changes.enabled;
    if (changes.status)
        copy.status = *changes.status;
    // An empty member means "keep", so a test time or message can be replaced here but not
    // removed.
    if (changes.lastTestedAt)
        copy.lastTestedAt = changes.lastTestedAt;
    if (changes.lastMessage)
        copy.lastMessage = changes.lastMessage;
    if (changes.lastError)
        copy.lastError = changes.lastError;
    // Must stay after the assignment above, so that clearing wins when both are given.
    if (changes.clearLastError)
        copy.lastError.reset();
    return copy;
}

HardwareDevice HardwareDevice::withConfigurationValue(const char *key, Json value) const
{
    // Copies the present configuration first, so the other keys survive; an existing `key` is
    // overwritten.
    Json config = configuration.is_object() ? configuration : Json::object();
    config[key] = std::move(value);
    return copyWith({ .configuration = std::move(config) });
}

bool HardwareDevice::operator==(const HardwareDevice &other) const
{
    // Every field counts, so two records that differ only in their last test time are unequal. A
    // new field has to be added here as well as in toJson and fromJson.
    return id == other.id && name == other.name && type == other.type
            && connectionType == other.connectionType && configuration == other.configuration
            && enabled == other.enabled && status == other.status
            && lastTestedAt == other.lastTestedAt && lastMessage == other.lastMessage
            && lastError == other.lastError;
}

} // namespace korvane
