#include "domain/printing/printing_models.h"

#include "domain/utils/record_fields.h"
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

QString printingEncoded(const Json &object)
{
    return QString::fromStdString(json::dump(object));
}

// Print rows are read strictly: every column but the nullable ones must be there with the stored
// form, since a guessed value could send a job to the wrong printer. The other records' readers
// substitute defaults, which is why this one stays apart from them.
class PrintRow
{
public:
    explicit PrintRow(const Json &row)
        : m_row(row)
    { }

    void read(const char *column, fields::RequiredText, QString &field) const
    {
        field = printingText(m_row, column);
    }

    void read(const char *column, fields::Text, std::optional<QString> &field) const
    {
        field = printingOptionalText(m_row, column);
    }

    void read(const char *column, fields::Integer, int &field) const
    {
        field = printingInteger(m_row, column);
    }

    template<typename E>
    void read(const char *column, fields::Named<E> kind, E &field) const
    {
        field = printingEnum(m_row, column, kind.parse);
    }

    void read(const char *column, fields::JsonObject, Json &field) const
    {
        field = printingObject(m_row, column);
    }

    void read(const char *column, fields::Flag kind, bool &field) const
    {
        field = absent(column) ? kind.missing == fields::Flag::On : printingFlag(m_row, column);
    }

    void read(const char *column, fields::Flag, std::optional<bool> &field) const
    {
        field = absent(column) ? std::nullopt : std::optional<bool>(printingFlag(m_row, column));
    }

    void read(const char *column, fields::Time, QDateTime &field) const
    {
        field = printingTime(m_row, column);
    }

    void read(const char *column, fields::Time, std::optional<QDateTime> &field) const
    {
        field = printingOptionalTime(m_row, column);
    }

private:
    bool absent(const char *column) const
    {
        const auto it = m_row.find(column);
        return it == m_row.end() || it->is_null();
    }

    const Json &m_row;
};

// Times in printTimeText's form alone: due jobs are found by comparing these texts.
struct PrintWriter : fields::PlainWriter<PrintWriter>
{
    using PlainWriter::write;

    template<typename E>
    static Json write(fields::Named<E>, E value)
    {
        return toName(value);
    }
    static Json write(fields::JsonObject, const Json &object) { return printingEncoded(object); }
    static Json write(fields::Time, const QDateTime &when) { return printTimeText(when); }
};

// The four print tables, one entry a column: the member, the column and its stored form; toMap
// writes them in this order and fromMap reads them in it.
// clang-format off
const auto &printerDeviceFields()
{
    using namespace fields;
    using D = PrinterDeviceProfile;
    static const auto table = std::tuple {
        Field { &D::id,                "id",                    RequiredText {} },
        Field { &D::name,              "name",                  RequiredText {} },
        Field { &D::language,          "language",              Named { &parsePrinterLanguage } },
        Field { &D::transport,         "transport",             Named { &parsePrinterTransportKind } },
        Field { &D::transportConfig,   "transport_config_json", JsonObject {} },
        Field { &D::capabilities,      "capabilities_json",     JsonObject {} },
        Field { &D::enabled,           "enabled",               Flag { .missing = Flag::Off } },
        Field { &D::lastTestedAt,      "last_tested_at",        Time {} },
        Field { &D::lastTestSucceeded, "last_test_succeeded",   Flag {} },
        Field { &D::lastTestMessage,   "last_test_message",     Text {} },
        Field { &D::createdAt,         "created_at",            Time {} },
        Field { &D::updatedAt,         "updated_at",            Time {} },
    };
    return table;
}

const auto &printerRouteFields()
{
    using namespace fields;
    using R = PrinterRoute;
    static const auto table = std::tuple {
        Field { &R::kind,            "kind",              Named { &parsePrintDocumentKind } },
        Field { &R::deviceId,        "device_id",         RequiredText {} },
        Field { &R::designProfileId, "design_profile_id", RequiredText {} },
        Field { &R::updatedAt,       "updated_at",        Time {} },
    };
    return table;
}

const auto &printDesignFields()
{
    using namespace fields;
    using P = PrintDesignProfile;
    static const auto table = std::tuple {
        Field { &P::id,              "id",               RequiredText {} },
        Field { &P::name,            "name",             RequiredText {} },
        Field { &P::kind,            "kind",             Named { &parsePrintDocumentKind } },
        Field { &P::schemaVersion,   "schema_version",   Integer {} },
        Field { &P::rendererVersion, "renderer_version", RequiredText {} },
        Field { &P::definition,      "definition_json",  JsonObject {} },
        Field { &P::isDefault,       "is_default",       Flag { .missing = Flag::Off } },
        Field { &P::createdAt,       "created_at",       Time {} },
        Field { &P::updatedAt,       "updated_at",       Time {} },
    };
    return table;
}

// The job's JSON columns are kept as the stored text (RequiredText), not parsed.
const auto &printJobFields()
{
    using namespace fields;
    using J = PrintJobRecord;
    static const auto table = std::tuple {
        Field { &J::id,                      "id",                        RequiredText {} },
        Field { &J::kind,                    "kind",                      Named { &parsePrintDocumentKind } },
        Field { &J::payloadJson,             "payload_json",              RequiredText {} },
        Field { &J::copies,                  "copies",                    Integer {} },
        Field { &J::designProfileId,         "design_profile_id",         RequiredText {} },
        Field { &J::designSnapshotJson,      "design_snapshot_json",      RequiredText {} },
        Field { &J::deviceId,                "device_id",                 RequiredText {} },
        Field { &J::transportSnapshotJson,   "transport_snapshot_json",   RequiredText {} },
        Field { &J::capabilitySnapshotJson,  "capability_snapshot_json",  RequiredText {} },
        Field { &J::rendererVersion,         "renderer_version",          RequiredText {} },
        Field { &J::state,                   "state",                     Named { &parsePrintJobState } },
        Field { &J::attemptCount,            "attempt_count",             Integer {} },
        Field { &J::createdAt,               "created_at",                Time {} },
        Field { &J::updatedAt,               "updated_at",                Time {} },
        Field { &J::nextAttemptAt,           "next_attempt_at",           Time {} },
        Field { &J::errorCode,               "error_code",                Text {} },
        Field { &J::errorMessage,            "error_message",             Text {} },
        Field { &J::renderedChecksum,        "rendered_checksum",         Text {} },
        Field { &J::deliveryObservationJson, "delivery_observation_json", Text {} },
    };
    return table;
}
// clang-format on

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
    fields::readFields(device, PrintRow(row), printerDeviceFields());
    return device;
}

Json PrinterDeviceProfile::toMap() const
{
    return fields::writeFields(*this, PrintWriter {}, printerDeviceFields());
}

PrinterRoute PrinterRoute::fromMap(const Json &row)
{
    PrinterRoute route;
    fields::readFields(route, PrintRow(row), printerRouteFields());
    return route;
}

Json PrinterRoute::toMap() const
{
    return fields::writeFields(*this, PrintWriter {}, printerRouteFields());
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
    fields::readFields(profile, PrintRow(row), printDesignFields());
    return profile;
}

Json PrintDesignProfile::toMap() const
{
    return fields::writeFields(*this, PrintWriter {}, printDesignFields());
}

PrintJobRecord PrintJobRecord::fromMap(const Json &row)
{
    PrintJobRecord job;
    fields::readFields(job, PrintRow(row), printJobFields());
    return job;
}

Json PrintJobRecord::toMap() const
{
    return fields::writeFields(*this, PrintWriter {}, printJobFields());
}

} // namespace korvane
