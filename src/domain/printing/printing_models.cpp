#include "domain/printing/printing_models.h"

#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"

#include <array>
#include <utility>

namespace korvane {
namespace {

template<typename E, std::size_t N>
using PrintingNameTable = std::array<std::pair<E, const char *>, N>;

constexpr PrintingNameTable<PrintDocumentKind, 3> kPrintingDocumentKindNames { {
        { PrintDocumentKind::receipt, "receipt" },
        { PrintDocumentKind::productLabel, "productLabel" },
        { PrintDocumentKind::orderLabel, "orderLabel" },
} };
constexpr PrintingNameTable<PrinterLanguage, 2> kPrintingLanguageNames { {
        { PrinterLanguage::escPos, "escPos" },
        { PrinterLanguage::tspl, "tspl" },
} };
constexpr PrintingNameTable<PrinterTransportKind, 6> kPrintingTransportNames { {
        { PrinterTransportKind::tcp, "tcp" },
        { PrinterTransportKind::windowsSpooler, "windowsSpooler" },
        { PrinterTransportKind::usb, "usb" },
        { PrinterTransportKind::bluetooth, "bluetooth" },
        { PrinterTransportKind::embedded, "embedded" },
        { PrinterTransportKind::cloudRelay, "cloudRelay" },
} };
constexpr PrintingNameTable<PrintJobState, 11> kPrintingJobStateNames { {
        { PrintJobState::created, "created" },
        { PrintJobState::queued, "queued" },
        { PrintJobState::rendering, "rendering" },
        { PrintJobState::sending, "sending" },
        { PrintJobState::delivered, "delivered" },
        { PrintJobState::retryWait, "retryWait" },
        { PrintJobState::awaitingUserCheck, "awaitingUserCheck" },
        { PrintJobState::confirmed, "confirmed" },
        { PrintJobState::rejected, "rejected" },
        { PrintJobState::failed, "failed" },
        { PrintJobState::cancelled, "cancelled" },
} };
constexpr PrintingNameTable<PrintCoordinatorEventType, 6> kPrintingEventTypeNames { {
        { PrintCoordinatorEventType::claimed, "claimed" },
        { PrintCoordinatorEventType::rendered, "rendered" },
        { PrintCoordinatorEventType::delivered, "delivered" },
        { PrintCoordinatorEventType::awaitingUserCheck, "awaitingUserCheck" },
        { PrintCoordinatorEventType::retryScheduled, "retryScheduled" },
        { PrintCoordinatorEventType::failed, "failed" },
} };
constexpr PrintingNameTable<PrinterPurpose, 2> kPrintingPurposeNames { {
        { PrinterPurpose::receipt, "receipt" },
        { PrinterPurpose::label, "label" },
} };
constexpr PrintingNameTable<PrintJobKind, 2> kPrintingJobKindNames { {
        { PrintJobKind::receipt, "receipt" },
        { PrintJobKind::orderLabel, "orderLabel" },
} };

template<typename E, std::size_t N>
QString printingNameOf(const PrintingNameTable<E, N> &table, E value)
{
    for (const auto &[entry, name] : table) {
        if (entry == value)
            return QString::fromLatin1(name);
    }
    return {};
}

template<typename E, std::size_t N>
std::optional<E> printingValueOf(const PrintingNameTable<E, N> &table, const QString &name)
{
    for (const auto &[entry, entryName] : table) {
        if (name == QLatin1String(entryName))
            return entry;
    }
    return std::nullopt;
}

// --- reading rows -------------------------------------------------------------------------

const Json &printingColumn(const Json &row, const char *column)
{
    if (!row.is_object())
        throw TypeError(QStringLiteral("Print row is not a map"));
    const auto it = row.find(column);
    if (it == row.end())
        throw TypeError(QStringLiteral("Print row lacks column %1").arg(QLatin1String(column)));
    return *it;
}

QString printingText(const Json &row, const char *column)
{
    const Json &value = printingColumn(row, column);
    if (!value.is_string())
        throw TypeError(
                QStringLiteral("Print row column %1 is not text").arg(QLatin1String(column)));
    return value.get<QString>();
}

std::optional<QString> printingOptionalText(const Json &row, const char *column)
{
    const auto it = row.find(column);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    return printingText(row, column);
}

int printingInteger(const Json &row, const char *column)
{
    const Json &value = printingColumn(row, column);
    if (!value.is_number_integer())
        throw TypeError(
                QStringLiteral("Print row column %1 is not an integer").arg(QLatin1String(column)));
    return value.get<int>();
}

// Only the integer 1 is true, so an unexpected value never switches a printer on.
bool printingFlag(const Json &row, const char *column)
{
    const auto it = row.find(column);
    return it != row.end() && it->is_number_integer() && it->get<qint64>() == 1;
}

QDateTime printingTimeFromText(const QString &text, const char *column)
{
    const auto when = json::readDateTime(text);
    if (!when)
        throw FormatError(
                QStringLiteral("Print row column %1 is not a time").arg(QLatin1String(column)),
                text);
    return *when;
}

QDateTime printingTime(const Json &row, const char *column)
{
    return printingTimeFromText(printingText(row, column), column);
}

std::optional<QDateTime> printingOptionalTime(const Json &row, const char *column)
{
    const auto text = printingOptionalText(row, column);
    if (!text)
        return std::nullopt;
    return printingTimeFromText(*text, column);
}

Json printingObject(const Json &row, const char *column)
{
    const QString text = printingText(row, column);
    auto decoded = json::parse(text.toUtf8());
    if (!decoded || !decoded->is_object())
        throw FormatError(QStringLiteral("Print row column %1 is not a JSON object")
                                  .arg(QLatin1String(column)),
                          text);
    return std::move(*decoded);
}

template<typename E>
E printingEnum(const Json &row, const char *column, std::optional<E> (*parse)(const QString &))
{
    const QString name = printingText(row, column);
    const auto value = parse(name);
    if (!value)
        throw FormatError(QStringLiteral("Print row column %1 holds no known value")
                                  .arg(QLatin1String(column)),
                          name);
    return *value;
}

// --- writing rows -------------------------------------------------------------------------

Json printingTimeValue(const std::optional<QDateTime> &when)
{
    return when ? Json(printTimeText(*when)) : Json(nullptr);
}

Json printingOptionalValue(const std::optional<QString> &text)
{
    return text ? Json(*text) : Json(nullptr);
}

QString printingEncoded(const Json &object)
{
    return QString::fromStdString(json::dump(object));
}

} // namespace

QString toName(PrintDocumentKind value)
{
    return printingNameOf(kPrintingDocumentKindNames, value);
}
QString toName(PrinterLanguage value)
{
    return printingNameOf(kPrintingLanguageNames, value);
}
QString toName(PrinterTransportKind value)
{
    return printingNameOf(kPrintingTransportNames, value);
}
QString toName(PrintJobState value)
{
    return printingNameOf(kPrintingJobStateNames, value);
}
QString toName(PrintCoordinatorEventType value)
{
    return printingNameOf(kPrintingEventTypeNames, value);
}
QString toName(PrinterPurpose value)
{
    return printingNameOf(kPrintingPurposeNames, value);
}
QString toName(PrintJobKind value)
{
    return printingNameOf(kPrintingJobKindNames, value);
}

std::optional<PrintDocumentKind> parsePrintDocumentKind(const QString &name)
{
    return printingValueOf(kPrintingDocumentKindNames, name);
}
std::optional<PrinterLanguage> parsePrinterLanguage(const QString &name)
{
    return printingValueOf(kPrintingLanguageNames, name);
}
std::optional<PrinterTransportKind> parsePrinterTransportKind(const QString &name)
{
    return printingValueOf(kPrintingTransportNames, name);
}
std::optional<PrintJobState> parsePrintJobState(const QString &name)
{
    return printingValueOf(kPrintingJobStateNames, name);
}

QString toText(PrintDocumentKind value)
{
    return QStringLiteral("PrintDocumentKind.") + toName(value);
}
QString toText(PrinterLanguage value)
{
    return QStringLiteral("PrinterLanguage.") + toName(value);
}
QString toText(PrinterTransportKind value)
{
    return QStringLiteral("PrinterTransportKind.") + toName(value);
}
QString toText(PrintJobState value)
{
    return QStringLiteral("PrintJobState.") + toName(value);
}

PrinterLanguage requiredLanguage(PrintDocumentKind kind)
{
    return kind == PrintDocumentKind::receipt ? PrinterLanguage::escPos : PrinterLanguage::tspl;
}

QString printTimeText(const QDateTime &when)
{
    return json::toIso8601(when.toLocalTime());
}

PrinterDeviceProfile PrinterDeviceProfile::fromMap(const Json &row)
{
    PrinterDeviceProfile device;
    device.id = printingText(row, "id");
    device.name = printingText(row, "name");
    device.language = printingEnum(row, "language", &parsePrinterLanguage);
    device.transport = printingEnum(row, "transport", &parsePrinterTransportKind);
    device.transportConfig = printingObject(row, "transport_config_json");
    device.capabilities = printingObject(row, "capabilities_json");
    device.enabled = printingFlag(row, "enabled");
    device.lastTestedAt = printingOptionalTime(row, "last_tested_at");
    const auto succeeded = row.find("last_test_succeeded");
    if (succeeded != row.end() && !succeeded->is_null())
        device.lastTestSucceeded = printingFlag(row, "last_test_succeeded");
    device.lastTestMessage = printingOptionalText(row, "last_test_message");
    device.createdAt = printingTime(row, "created_at");
    device.updatedAt = printingTime(row, "updated_at");
    return device;
}

Json PrinterDeviceProfile::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["name"] = name;
    row["language"] = toName(language);
    row["transport"] = toName(transport);
    row["transport_config_json"] = printingEncoded(transportConfig);
    row["capabilities_json"] = printingEncoded(capabilities);
    row["enabled"] = enabled ? 1 : 0;
    row["last_tested_at"] = printingTimeValue(lastTestedAt);
    row["last_test_succeeded"]
            = lastTestSucceeded ? Json(*lastTestSucceeded ? 1 : 0) : Json(nullptr);
    row["last_test_message"] = printingOptionalValue(lastTestMessage);
    row["created_at"] = printTimeText(createdAt);
    row["updated_at"] = printTimeText(updatedAt);
    return row;
}

PrinterRoute PrinterRoute::fromMap(const Json &row)
{
    PrinterRoute route;
    route.kind = printingEnum(row, "kind", &parsePrintDocumentKind);
    route.deviceId = printingText(row, "device_id");
    route.designProfileId = printingText(row, "design_profile_id");
    route.updatedAt = printingTime(row, "updated_at");
    return route;
}

Json PrinterRoute::toMap() const
{
    Json row = Json::object();
    row["kind"] = toName(kind);
    row["device_id"] = deviceId;
    row["design_profile_id"] = designProfileId;
    row["updated_at"] = printTimeText(updatedAt);
    return row;
}

PrinterRoute PrinterRoute::copyWith(std::optional<QString> newDeviceId,
                                    std::optional<QString> newDesignProfileId,
                                    std::optional<QDateTime> newUpdatedAt) const
{
    PrinterRoute copy = *this;
    if (newDeviceId)
        copy.deviceId = std::move(*newDeviceId);
    if (newDesignProfileId)
        copy.designProfileId = std::move(*newDesignProfileId);
    if (newUpdatedAt)
        copy.updatedAt = *newUpdatedAt;
    return copy;
}

PrintDesignProfile PrintDesignProfile::fromMap(const Json &row)
{
    PrintDesignProfile profile;
    profile.id = printingText(row, "id");
    profile.name = printingText(row, "name");
    profile.kind = printingEnum(row, "kind", &parsePrintDocumentKind);
    profile.schemaVersion = printingInteger(row, "schema_version");
    profile.rendererVersion = printingText(row, "renderer_version");
    profile.definition = printingObject(row, "definition_json");
    profile.isDefault = printingFlag(row, "is_default");
    profile.createdAt = printingTime(row, "created_at");
    profile.updatedAt = printingTime(row, "updated_at");
    return profile;
}

Json PrintDesignProfile::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["name"] = name;
    row["kind"] = toName(kind);
    row["schema_version"] = schemaVersion;
    row["renderer_version"] = rendererVersion;
    row["definition_json"] = printingEncoded(definition);
    row["is_default"] = isDefault ? 1 : 0;
    row["created_at"] = printTimeText(createdAt);
    row["updated_at"] = printTimeText(updatedAt);
    return row;
}

PrintJobRecord PrintJobRecord::fromMap(const Json &row)
{
    PrintJobRecord job;
    job.id = printingText(row, "id");
    job.kind = printingEnum(row, "kind", &parsePrintDocumentKind);
    job.payloadJson = printingText(row, "payload_json");
    job.copies = printingInteger(row, "copies");
    job.designProfileId = printingText(row, "design_profile_id");
    job.designSnapshotJson = printingText(row, "design_snapshot_json");
    job.deviceId = printingText(row, "device_id");
    job.transportSnapshotJson = printingText(row, "transport_snapshot_json");
    job.capabilitySnapshotJson = printingText(row, "capability_snapshot_json");
    job.rendererVersion = printingText(row, "renderer_version");
    job.state = printingEnum(row, "state", &parsePrintJobState);
    job.attemptCount = printingInteger(row, "attempt_count");
    job.createdAt = printingTime(row, "created_at");
    job.updatedAt = printingTime(row, "updated_at");
    job.nextAttemptAt = printingOptionalTime(row, "next_attempt_at");
    job.errorCode = printingOptionalText(row, "error_code");
    job.errorMessage = printingOptionalText(row, "error_message");
    job.renderedChecksum = printingOptionalText(row, "rendered_checksum");
    job.deliveryObservationJson = printingOptionalText(row, "delivery_observation_json");
    return job;
}

Json PrintJobRecord::toMap() const
{
    Json row = Json::object();
    row["id"] = id;
    row["kind"] = toName(kind);
    row["payload_json"] = payloadJson;
    row["copies"] = copies;
    row["design_profile_id"] = designProfileId;
    row["design_snapshot_json"] = designSnapshotJson;
    row["device_id"] = deviceId;
    row["transport_snapshot_json"] = transportSnapshotJson;
    row["capability_snapshot_json"] = capabilitySnapshotJson;
    row["renderer_version"] = rendererVersion;
    row["state"] = toName(state);
    row["attempt_count"] = attemptCount;
    row["created_at"] = printTimeText(createdAt);
    row["updated_at"] = printTimeText(updatedAt);
    row["next_attempt_at"] = printingTimeValue(nextAttemptAt);
    row["error_code"] = printingOptionalValue(errorCode);
    row["error_message"] = printingOptionalValue(errorMessage);
    row["rendered_checksum"] = printingOptionalValue(renderedChecksum);
    row["delivery_observation_json"] = printingOptionalValue(deliveryObservationJson);
    return row;
}

} // namespace korvane
