/*
 * Moves the flat scale and terminal settings between preferences and memory, and folds registry
 * devices into them. One table pairs each key with its member, and both reading and saving walk
 * it, so the two directions stay in step. The device methods work on copies and store nothing
 * themselves; a result reaches the preferences only through saveHardwareConfig.
 */
#include "domain/hardware/hardware_config.h"

#include "platform/prefs/preferences.h"

#include <variant>

namespace korvane {

namespace {

// The sixteen keys in their stored order, each with its field.
struct HardwareConfigKey
{
    // These are the stored names: after a rename, values saved under the old key are no longer
    // found and the default is used.
    const char *key;
    // The alternative held also decides whether the preference is read and written as text or as
    // an integer.
    std::variant<QString HardwareConfig::*, qint64 HardwareConfig::*> field;
    // Addresses are stored without surrounding blanks.
    bool trimmed = false;
};

// A new setting needs a member with its default and a row here; reading and saving then pick it
// up.
const HardwareConfigKey kHardwareConfigKeys[] = {
    { "hardware_scale_connection", &HardwareConfig::scaleConnection },
    { "hardware_scale_host", &HardwareConfig::scaleHost, true },
    { "hardware_scale_port", &HardwareConfig::scalePort },
    { "hardware_scale_serial_port", &HardwareConfig::scaleSerialPort, true },
    { "hardware_scale_baud_rate", &HardwareConfig::scaleBaudRate },
    { "hardware_scale_data_bits", &HardwareConfig::scaleDataBits },
    { "hardware_scale_stop_bits", &HardwareConfig::scaleStopBits },
    { "hardware_scale_parity", &HardwareConfig::scaleParity },
    { "hardware_scale_default_unit", &HardwareConfig::scaleDefaultUnit },
    { "hardware_pos_connection", &HardwareConfig::posConnection },
    { "hardware_pos_serial_port", &HardwareConfig::posSerialPort, true },
    { "hardware_pos_baud_rate", &HardwareConfig::posBaudRate },
    { "hardware_pos_host", &HardwareConfig::posHost, true },
    { "hardware_pos_port", &HardwareConfig::posPort },
    { "hardware_pos_vendor", &HardwareConfig::posVendor },
    { "hardware_pos_protocol", &HardwareConfig::posProtocol },
};

// Only the exact text "serial" selects the serial port; any other connection text uses the host.
// With connection "tcp", serial port "COM3" and a blank host, the answer is false.
bool hardwareConfigAddressSet(const QString &connection, const QString &serialPort,
                              const QString &host)
{
    return !(connection == QLatin1String("serial") ? serialPort : host).trimmed().isEmpty();
}

// The flat settings know two connection words, so every type other than serial is written as
// "tcp".
QString hardwareConfigConnection(const HardwareDevice &device)
{
    return device.connectionType == HardwareConnectionType::serial ? QStringLiteral("serial")
                                                                   : QStringLiteral("tcp");
}

} // namespace

bool HardwareConfig::hasScale() const
{
    return hardwareConfigAddressSet(scaleConnection, scaleSerialPort, scaleHost);
}

bool HardwareConfig::hasPosBridge() const
{
    return hardwareConfigAddressSet(posConnection, posSerialPort, posHost);
}

std::optional<HardwareConfig> HardwareConfig::withDevice(const HardwareDevice &device) const
{
    const Json &c = device.configuration;
    // Starting from a copy keeps the other device's fields: taking over a scale leaves the
    // terminal's settings as they were.
    HardwareConfig next = *this;
    switch (device.type) {
    case HardwareDeviceType::scale:
        next.scaleConnection = hardwareConfigConnection(device);
        // There is no fallback here, so a device without a host empties the previous one instead
        // of keeping it.
        next.scaleHost = hardwareConfigText(c, "host");
        // The fallback is the fixed default, not the current setting: if scalePort was 5000 and
        // the device has no "port", the result is 4001.
        next.scalePort = hardwareConfigInt(c, "port", 4001);
        next.scaleSerialPort = hardwareConfigText(c, "serialPort");
        next.scaleBaudRate = hardwareConfigInt(c, "baudRate", 9600);
        next.scaleDataBits = hardwareConfigInt(c, "dataBits", 8);
        next.scaleStopBits = hardwareConfigInt(c, "stopBits", 1);
        next.scaleParity = hardwareConfigText(c, "parity", QStringLiteral("none"));
        next.scaleDefaultUnit = hardwareConfigText(c, "defaultUnit", QStringLiteral("kg"));
        return next;
    case HardwareDeviceType::paymentTerminal:
        next.posConnection = hardwareConfigConnection(device);
        next.posSerialPort = hardwareConfigText(c, "serialPort");
        next.posBaudRate = hardwareConfigInt(c, "baudRate", 9600);
        next.posHost = hardwareConfigText(c, "host");
        next.posPort = hardwareConfigInt(c, "port", 4100);
        // A terminal entered through the registry is the PAX the editor offers, unlike the
        // reader's defaults for keys that were never written.
        next.posVendor = hardwareConfigText(c, "vendor", QStringLiteral("pax"));
        next.posProtocol = hardwareConfigText(c, "protocol", QStringLiteral("pax_d230"));
        return next;
    default:
        return std::nullopt;
    }
}

std::optional<HardwareConfig> HardwareConfig::withoutDeviceType(HardwareDeviceType type) const
{
    HardwareConfig next = *this;
    switch (type) {
    case HardwareDeviceType::scale:
        // Both addresses are cleared, so hasScale is false whichever connection is set.
        next.scaleHost.clear();
        next.scaleSerialPort.clear();
        return next;
    case HardwareDeviceType::paymentTerminal:
        // Unlike the scale, the terminal also returns to the default connection and baud rate; its
        // port, vendor and protocol stay.
        next.posConnection = QStringLiteral("tcp");
        next.posSerialPort.clear();
        next.posBaudRate = 9600;
        next.posHost.clear();
        return next;
    default:
        return std::nullopt;
    }
}

HardwareConfig HardwareConfig::read(const Preferences &prefs)
{
    // Starts with the member defaults, and a key without a value simply leaves its member
    // untouched.
    HardwareConfig config;
    for (const HardwareConfigKey &entry : kHardwareConfigKeys) {
        const QString key = QLatin1String(entry.key);
        if (const auto text = std::get_if<QString HardwareConfig::*>(&entry.field)) {
            if (const auto value = prefs.getString(key))
                config.*(*text) = *value;
        } else if (const auto value = prefs.getInt(key)) {
            config.*std::get<qint64 HardwareConfig::*>(entry.field) = *value;
        }
    }
    return config;
}

void saveHardwareConfig(Preferences &prefs, const HardwareConfig &config)
{
    PreferencesBatch batch;
    for (const HardwareConfigKey &entry : kHardwareConfigKeys) {
        const QString key = QLatin1String(entry.key);
        if (const auto text = std::get_if<QString HardwareConfig::*>(&entry.field)) {
            const QString &value = config.*(*text);
            // Trimming affects only what is stored, not `config`. A scaleSerialPort of " COM3 " is
            // read back as "COM3", so the two configurations then compare unequal.
            batch.setString(key, entry.trimmed ? value.trimmed() : value);
        } else {
            batch.setInt(key, config.*std::get<qint64 HardwareConfig::*>(entry.field));
        }
    }
    prefs.apply(batch);
}

} // namespace korvane
