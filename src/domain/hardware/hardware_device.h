#pragma once

// The record of one device of the workstation's registry, its enumerations, the outcome of a
// device check, and the lenient reading of its configuration values. Printers are kept by the
// print queue; every other device is stored as this record's JSON in the preferences.

#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace korvane {

enum class HardwareDeviceType { receiptPrinter, labelPrinter, scale, paymentTerminal, barcodeScanner };
enum class HardwareConnectionType { embedded, windows, bluetooth, serial, tcp, keyboard, cloud };
// `disabled` is read but never set by the registry.
enum class HardwareDeviceStatus { unverified, testing, ready, offline, error, disabled };

// Value names as stored ("receiptPrinter", "tcp", "ready").
QString toName(HardwareDeviceType value);
QString toName(HardwareConnectionType value);
QString toName(HardwareDeviceStatus value);
// nullopt for anything that is not exactly a value name.
std::optional<HardwareDeviceType> parseHardwareDeviceType(const QString &name);
std::optional<HardwareConnectionType> parseHardwareConnectionType(const QString &name);
std::optional<HardwareDeviceStatus> parseHardwareDeviceStatus(const QString &name);

bool isPrinterType(HardwareDeviceType type);

// A stored device record that does not have the stored form. Nothing is repaired or skipped: a
// guessed device could charge a card on the wrong terminal.
class HardwareDeviceFormatError : public AppError
{
public:
    using AppError::AppError;
};

// Numeric configuration values are read leniently: an integer as it is; any other value as text
// parsed as a whole integer (surrounding blanks and a sign allowed, a decimal point refused);
// otherwise the default.
qint64 hardwareConfigInt(const Json &configuration, const char *key, qint64 fallback);
// A text value as it is; a missing, null or non-text value gives the default.
QString hardwareConfigText(const Json &configuration, const char *key, const QString &fallback = {});
// A boolean value as it is; anything else gives the default.
bool hardwareConfigBool(const Json &configuration, const char *key, bool fallback);

// Optional replacements for HardwareDevice::copyWith; an empty member keeps the old value.
struct HardwareDeviceChanges
{
    std::optional<Json> configuration {};
    std::optional<bool> enabled {};
    std::optional<HardwareDeviceStatus> status {};
    std::optional<QDateTime> lastTestedAt {};
    std::optional<QString> lastMessage {};
    std::optional<QString> lastError {};
    // Empties lastError whatever lastError says.
    bool clearLastError = false;
};

// One device. An immutable value: every change makes a new record through copyWith.
struct HardwareDevice
{
    QString id {};
    QString name {};
    HardwareDeviceType type = HardwareDeviceType::receiptPrinter;
    HardwareConnectionType connectionType = HardwareConnectionType::tcp;
    // Always a JSON object.
    Json configuration = Json::object();
    bool enabled = true;
    HardwareDeviceStatus status = HardwareDeviceStatus::unverified;
    std::optional<QDateTime> lastTestedAt {};
    std::optional<QString> lastMessage {};
    std::optional<QString> lastError {};

    bool isPrinter() const { return isPrinterType(type); }

    // The ten keys in their stored order; absent values as null.
    Json toJson() const;
    // Throws HardwareDeviceFormatError for a value that is not an object, a missing or mistyped
    // required key, or an unknown enumeration name.
    static HardwareDevice fromJson(const Json &json);

    HardwareDevice copyWith(const HardwareDeviceChanges &changes) const;
    // A copy whose configuration has `key` set to `value`.
    HardwareDevice withConfigurationValue(const char *key, Json value) const;

    bool operator==(const HardwareDevice &other) const;
};

// The outcome of one device check or test print.
struct HardwareTestResult
{
    bool success = false;
    QString message {};
    std::optional<QString> error {};
    std::chrono::milliseconds latency { 0 };
    QDateTime testedAt {};
    bool needsPhysicalConfirmation = false;
    std::optional<QString> jobId {};
    std::optional<QString> deviceId {};
    std::optional<QString> printKind {};
};

} // namespace korvane
