#pragma once

// The print queue's records: one per row of printer_devices, printer_routes,
// print_design_profiles and print_jobs, with the enumerations stored in them and the exact
// conversion between record and row. Conversion is strict: a row that does not have the stored
// form fails instead of being read with substitutes, since a guessed value could send a job to the
// wrong printer or print it twice.

#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

enum class PrintDocumentKind { receipt, productLabel, orderLabel };
enum class PrinterLanguage { escPos, tspl };
enum class PrinterTransportKind { tcp, windowsSpooler, usb, bluetooth, embedded, cloudRelay };
enum class PrintJobState {
    created,
    queued,
    rendering,
    sending,
    delivered,
    retryWait,
    awaitingUserCheck,
    confirmed,
    rejected,
    failed,
    cancelled,
};
enum class PrintCoordinatorEventType {
    claimed,
    rendered,
    delivered,
    awaitingUserCheck,
    retryScheduled,
    failed,
};
// Which printer of the settings the direct path prints on.
enum class PrinterPurpose { receipt, label };
// The kind of bytes handed to the direct path's sender.
enum class PrintJobKind { receipt, orderLabel };

// Value names as stored in rows and used in messages ("productLabel", "escPos", ...).
QString toName(PrintDocumentKind value);
QString toName(PrinterLanguage value);
QString toName(PrinterTransportKind value);
QString toName(PrintJobState value);
QString toName(PrintCoordinatorEventType value);
QString toName(PrinterPurpose value);
QString toName(PrintJobKind value);

// Reading a stored name back; nullopt for anything that is not exactly a value name.
std::optional<PrintDocumentKind> parsePrintDocumentKind(const QString &name);
std::optional<PrinterLanguage> parsePrinterLanguage(const QString &name);
std::optional<PrinterTransportKind> parsePrinterTransportKind(const QString &name);
std::optional<PrintJobState> parsePrintJobState(const QString &name);

// The enumeration's text form: "PrintDocumentKind.receipt".
QString toText(PrintDocumentKind value);
QString toText(PrinterLanguage value);
QString toText(PrinterTransportKind value);
QString toText(PrintJobState value);

// The one rule matching printers to documents: receipts need ESC/POS, labels need TSPL.
PrinterLanguage requiredLanguage(PrintDocumentKind kind);

// A transport failed to hand the bytes over. `retryable`: a later attempt may succeed;
// `deliveryUncertain`: the bytes may already be on paper, so the job must not simply be sent again.
class PrintTransportException : public AppError
{
public:
    PrintTransportException(QString errorCode,
                            QString message,
                            bool retryable = false,
                            bool deliveryUncertain = false)
        : AppError(std::move(message))
        , m_errorCode(std::move(errorCode))
        , m_retryable(retryable)
        , m_deliveryUncertain(deliveryUncertain)
    { }

    const QString &errorCode() const noexcept { return m_errorCode; }
    bool retryable() const noexcept { return m_retryable; }
    bool deliveryUncertain() const noexcept { return m_deliveryUncertain; }

private:
    QString m_errorCode;
    bool m_retryable;
    bool m_deliveryUncertain;
};

// The spooler was asked for its default printer and has no printer at all. Nothing was tried, so
// the job waits for one to be set up (its tries are not used up) and prints then.
inline const QString kPrinterNotSetUpCode = QStringLiteral("printer_not_set_up");
inline const QString kPrinterNotSetUpMessage = QStringLiteral(
        "Fiş yazıcısı kurulu değil. Fiş saklandı; bir yazıcı kurulunca yazdırılacak.");

// The print configuration or a job's state refuses an operation; the message is what the user
// reads.
class PrintingConfigurationException : public AppError
{
public:
    using AppError::AppError;
};

// One printer (a row of printer_devices).
struct PrinterDeviceProfile
{
    QString id;
    QString name;
    PrinterLanguage language = PrinterLanguage::escPos;
    PrinterTransportKind transport = PrinterTransportKind::tcp;
    Json transportConfig = Json::object();
    Json capabilities = Json::object();
    bool enabled = true;
    std::optional<QDateTime> lastTestedAt;
    std::optional<bool> lastTestSucceeded;
    std::optional<QString> lastTestMessage;
    QDateTime createdAt;
    QDateTime updatedAt;

    static PrinterDeviceProfile fromMap(const Json &row);
    Json toMap() const;

    bool operator==(const PrinterDeviceProfile &) const = default;
};

// The one route of a document kind (a row of printer_routes).
struct PrinterRoute
{
    PrintDocumentKind kind = PrintDocumentKind::receipt;
    QString deviceId;
    QString designProfileId;
    QDateTime updatedAt;

    static PrinterRoute fromMap(const Json &row);
    Json toMap() const;
    PrinterRoute copyWith(std::optional<QString> deviceId = std::nullopt,
                          std::optional<QString> designProfileId = std::nullopt,
                          std::optional<QDateTime> updatedAt = std::nullopt) const;

    bool operator==(const PrinterRoute &) const = default;
};

// A named layout for one document kind (a row of print_design_profiles).
struct PrintDesignProfile
{
    QString id;
    QString name;
    PrintDocumentKind kind = PrintDocumentKind::receipt;
    int schemaVersion = 1;
    QString rendererVersion;
    Json definition = Json::object();
    bool isDefault = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    static PrintDesignProfile fromMap(const Json &row);
    Json toMap() const;

    bool operator==(const PrintDesignProfile &) const = default;
};

// One print job (a row of print_jobs). The JSON-bearing fields stay text: whoever reads them
// parses them, and the snapshots keep the bytes they were stored with.
struct PrintJobRecord
{
    QString id;
    PrintDocumentKind kind = PrintDocumentKind::receipt;
    QString payloadJson;
    int copies = 1;
    QString designProfileId;
    QString designSnapshotJson;
    QString deviceId;
    QString transportSnapshotJson;
    QString capabilitySnapshotJson;
    QString rendererVersion;
    PrintJobState state = PrintJobState::queued;
    int attemptCount = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> nextAttemptAt;
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
    std::optional<QString> renderedChecksum;
    std::optional<QString> deliveryObservationJson;

    static PrintJobRecord fromMap(const Json &row);
    Json toMap() const;

    bool operator==(const PrintJobRecord &) const = default;
};

// What the start-up recovery did: jobs put back in the queue (nothing had reached the printer)
// and jobs set aside for a person to check (the bytes may have reached it).
struct PrintRecoverySummary
{
    int safelyRequeued = 0;
    int awaitingUserCheck = 0;

    bool operator==(const PrintRecoverySummary &) const = default;
};

// The one text form of every time in the print tables. Due jobs are found by comparing these
// texts, so every writer must use it.
QString printTimeText(const QDateTime &when);

} // namespace korvane
