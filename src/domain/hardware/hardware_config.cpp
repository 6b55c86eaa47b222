#include "domain/hardware/hardware_config.h"

#include "platform/prefs/preferences.h"

namespace korvane {

namespace {

constexpr auto kScaleConnection = "hardware_scale_connection";
constexpr auto kScaleHost = "hardware_scale_host";
constexpr auto kScalePort = "hardware_scale_port";
constexpr auto kScaleSerialPort = "hardware_scale_serial_port";
constexpr auto kScaleBaudRate = "hardware_scale_baud_rate";
constexpr auto kScaleDataBits = "hardware_scale_data_bits";
constexpr auto kScaleStopBits = "hardware_scale_stop_bits";
constexpr auto kScaleParity = "hardware_scale_parity";
constexpr auto kScaleDefaultUnit = "hardware_scale_default_unit";
constexpr auto kPosConnection = "hardware_pos_connection";
constexpr auto kPosSerialPort = "hardware_pos_serial_port";
constexpr auto kPosBaudRate = "hardware_pos_baud_rate";
constexpr auto kPosHost = "hardware_pos_host";
constexpr auto kPosPort = "hardware_pos_port";
constexpr auto kPosVendor = "hardware_pos_vendor";
constexpr auto kPosProtocol = "hardware_pos_protocol";

bool hardwareConfigAddressSet(const QString &connection, const QString &serialPort,
                              const QString &host)
{
    return !(connection == QLatin1String("serial") ? serialPort : host).trimmed().isEmpty();
}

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
    HardwareConfig next = *this;
    switch (device.type) {
    case HardwareDeviceType::scale:
        next.scaleConnection = hardwareConfigConnection(device);
        next.scaleHost = hardwareConfigText(c, "host");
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
        next.scaleHost.clear();
        next.scaleSerialPort.clear();
        return next;
    case HardwareDeviceType::paymentTerminal:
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
    const HardwareConfig defaults;
    const auto text = [&](const char *key, const QString &fallback) {
        return prefs.getString(QLatin1String(key)).value_or(fallback);
    };
    const auto number = [&](const char *key, qint64 fallback) {
        return prefs.getInt(QLatin1String(key)).value_or(fallback);
    };
    HardwareConfig config;
    config.scaleConnection = text(kScaleConnection, defaults.scaleConnection);
    config.scaleHost = text(kScaleHost, defaults.scaleHost);
    config.scalePort = number(kScalePort, defaults.scalePort);
    config.scaleSerialPort = text(kScaleSerialPort, defaults.scaleSerialPort);
    config.scaleBaudRate = number(kScaleBaudRate, defaults.scaleBaudRate);
    config.scaleDataBits = number(kScaleDataBits, defaults.scaleDataBits);
    config.scaleStopBits = number(kScaleStopBits, defaults.scaleStopBits);
    config.scaleParity = text(kScaleParity, defaults.scaleParity);
    config.scaleDefaultUnit = text(kScaleDefaultUnit, defaults.scaleDefaultUnit);
    config.posConnection = text(kPosConnection, defaults.posConnection);
    config.posSerialPort = text(kPosSerialPort, defaults.posSerialPort);
    config.posBaudRate = number(kPosBaudRate, defaults.posBaudRate);
    config.posHost = text(kPosHost, defaults.posHost);
    config.posPort = number(kPosPort, defaults.posPort);
    config.posVendor = text(kPosVendor, defaults.posVendor);
    config.posProtocol = text(kPosProtocol, defaults.posProtocol);
    return config;
}

void saveHardwareConfig(Preferences &prefs, const HardwareConfig &config)
{
    PreferencesBatch batch;
    const auto text = [&](const char *key, const QString &value) {
        batch.setString(QLatin1String(key), value);
    };
    const auto number = [&](const char *key, qint64 value) {
        batch.setInt(QLatin1String(key), value);
    };
    text(kScaleConnection, config.scaleConnection);
    text(kScaleHost, config.scaleHost.trimmed());
    number(kScalePort, config.scalePort);
    text(kScaleSerialPort, config.scaleSerialPort.trimmed());
    number(kScaleBaudRate, config.scaleBaudRate);
    number(kScaleDataBits, config.scaleDataBits);
    number(kScaleStopBits, config.scaleStopBits);
    text(kScaleParity, config.scaleParity);
    text(kScaleDefaultUnit, config.scaleDefaultUnit);
    text(kPosConnection, config.posConnection);
    text(kPosSerialPort, config.posSerialPort.trimmed());
    number(kPosBaudRate, config.posBaudRate);
    text(kPosHost, config.posHost.trimmed());
    number(kPosPort, config.posPort);
    text(kPosVendor, config.posVendor);
    text(kPosProtocol, config.posProtocol);
    prefs.apply(batch);
}

} // namespace korvane
