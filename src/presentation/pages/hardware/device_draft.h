#pragma once

// The draft of the device editor: what the user has typed and chosen so far, read from a stored
// device or made fresh for a new one, the checks it must pass before it is tested or saved, and
// the registry device it turns into.

#include "domain/hardware/hardware_device.h"
#include "infrastructure/hardware/shared_hardware_service.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

struct DeviceDraft
{
    HardwareDeviceType type = HardwareDeviceType::receiptPrinter;
    HardwareConnectionType connection = HardwareConnectionType::windows;
    QString name;
    QString host;
    QString port;
    QString serialPort;
    QString baudRate;
    QString printerName;
    QString labelWidth;
    QString labelHeight;
    QString labelGap;
    QString labelCopies;
    QString vendor;
    QString protocol;
    int dataBits = 8;
    int stopBits = 1;
    QString parity;
    QString defaultUnit;
    int paperWidth = 58;
    QString language;
    int dpi = 203;
    int printDirection = 0;
    bool autoDetectLabelGap = false;
    bool autoCut = true;
    bool openDrawer = false;
    // How the receipt printer is sent Turkish letters: "universal" (folded to ASCII), "cp857",
    // "cp857_xprinter" or "cp1254".
    QString turkishMode;
    std::optional<SharedHardwareDevice> selectedShared;

    // The stored device's values, or a new receipt printer's.
    static DeviceDraft initial(const std::optional<HardwareDevice> &device);

    // A text as a decimal integer: an optional sign, blanks around it ignored; else none.
    static std::optional<qint64> parseInteger(const QString &text);
    // The width a label printer can print, in dots: the label's own width, held to a 48 mm head
    // for labels up to 54 mm.
    static int printableWidthDots(qint64 labelWidthMm, int dpi);
    // The compact JSON of name, type, connection and configuration: what a test verified.
    static QString fingerprint(const HardwareDevice &device);

    // The message of the first rule the draft breaks, or none.
    std::optional<QString> validate() const;
    // The registry device: the edited device's id, else the type's name and the clock's time in
    // microseconds; every configuration key for every type; enabled and unverified.
    HardwareDevice build(const std::optional<HardwareDevice> &editing, const QDateTime &now) const;
};

} // namespace korvane
