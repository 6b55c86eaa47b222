#pragma once

// The older flat scale and payment terminal settings. The scale and terminal adapters are still
// built from them; the registry writes its active scale and terminal back into them.

#include "domain/hardware/hardware_device.h"

#include <QString>

#include <optional>

namespace korvane {

class Preferences;

struct HardwareConfig
{
    QString scaleConnection = QStringLiteral("tcp");
    QString scaleHost {};
    qint64 scalePort = 4001;
    QString scaleSerialPort {};
    qint64 scaleBaudRate = 9600;
    qint64 scaleDataBits = 8;
    qint64 scaleStopBits = 1;
    QString scaleParity = QStringLiteral("none");
    QString scaleDefaultUnit = QStringLiteral("kg");
    QString posConnection = QStringLiteral("tcp");
    QString posSerialPort {};
    qint64 posBaudRate = 9600;
    QString posHost {};
    qint64 posPort = 4100;
    QString posVendor = QStringLiteral("generic");
    QString posProtocol = QStringLiteral("vendor_sdk");

    // The address chosen by the connection is not blank.
    bool hasScale() const;
    bool hasPosBridge() const;

    // The settings with the scale or terminal fields taken from `device`; nullopt for a device
    // type these settings do not hold (nothing is written for it).
    std::optional<HardwareConfig> withDevice(const HardwareDevice &device) const;
    // The settings with the device type's address cleared, so hasScale / hasPosBridge turn false
    // while the other fields stay for when an address is entered again; nullopt for other types.
    std::optional<HardwareConfig> withoutDeviceType(HardwareDeviceType type) const;

    bool operator==(const HardwareConfig &) const = default;

    // The sixteen keys, missing ones as the defaults above.
    static HardwareConfig read(const Preferences &prefs);
};

// Writes all sixteen keys together; the four address texts trimmed first.
void saveHardwareConfig(Preferences &prefs, const HardwareConfig &config);

} // namespace korvane
