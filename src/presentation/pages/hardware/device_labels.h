#pragma once

// The names, colours and small rules that the device manager, its cards and the device editor
// share, so a device type or connection reads the same on every device screen.

#include "domain/hardware/hardware_device.h"

#include <QColor>
#include <QList>
#include <QString>

namespace korvane {

// The colours with a meaning on the device screens.
namespace DeviceColors {
inline const QColor green { 0x11, 0x87, 0x5D };
inline const QColor red { 0xDC, 0x26, 0x26 };
inline const QColor amber { 0xE8, 0xBD, 0x3F };
inline const QColor blue { 0x25, 0x63, 0xEB };
inline const QColor teal { 0x0D, 0x94, 0x88 };
inline const QColor violet { 0x8B, 0x5C, 0xF6 };
inline const QColor grey { 0x61, 0x70, 0x69 };
} // namespace DeviceColors

struct DeviceLabels
{
    static QString typeLabel(HardwareDeviceType type);
    static QString connectionLabel(HardwareConnectionType connection);
    // The card and editor texts of a type and a connection.
    static QString typeDescription(HardwareDeviceType type);
    static QString connectionDescription(HardwareConnectionType connection);
    static QString typeIcon(HardwareDeviceType type);
    static QString connectionIcon(HardwareConnectionType connection);
    static QColor typeColor(HardwareDeviceType type);

    static QString statusLabel(HardwareDeviceStatus status);
    static QColor statusColor(HardwareDeviceStatus status);

    // The default TCP port of a type (0 for a scanner, which has no network connection).
    static int defaultPort(HardwareDeviceType type);
    // The connections offered for a type, in the order the editor shows them.
    static QList<HardwareConnectionType> connectionsFor(HardwareDeviceType type);
    // The plural noun of the network search button and the noun of one candidate.
    static QString networkDeviceLabel(HardwareDeviceType type);
    static QString networkCandidateLabel(HardwareDeviceType type);
    // The type label, " · " and the connection label.
    static QString deviceFriendlyIdentity(const HardwareDevice &device);

    // Whether a device serves: a printer routed for some document, any other device unless its
    // configuration switches it off.
    static bool isActive(const HardwareDevice &device);
    static bool hasProblem(const HardwareDevice &device);
    // The green badge of an active printer: its routed kinds joined by "+".
    static QString activeKindsLabel(const HardwareDevice &device);
    // The card's grey line: type, address and paper or label size joined by " · ".
    static QString deviceSubtitle(const HardwareDevice &device);
};

} // namespace korvane
