#pragma once

#include "domain/models/end_of_day_report.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

class FileSharer;
class IWhatsappNotificationOutbox;
struct Settings;

// The plain-text day summary sent by WhatsApp from the end-of-day screen, and its sending.
struct EndOfDaySummary
{
    QString businessName; // "İşletme" without settings; an empty name stays empty
    QString currency; // "₺" without settings
    QString recipient; // the business phone, empty without one
    QString text; // fixed when the dialog opens

    // `now` gives the time of day on the date line.
    static EndOfDaySummary build(const EndOfDayReport &report,
                                 QDate selectedDate,
                                 const QDateTime &now,
                                 const std::optional<Settings> &settings);
    static QString message(const EndOfDayReport &report,
                           QDate selectedDate,
                           const QDateTime &now,
                           const QString &businessName,
                           const QString &currency);
    QString shareSubject() const;
};

// What became of one send, with the notice to show.
struct EndOfDaySummaryOutcome
{
    enum class Kind {
        invalidRecipient, // nothing sent, the dialog stays open
        sent, // the cloud took it
        shared, // the cloud refused it; the share step opened instead
        failed, // sending threw; the dialog stays open
    };
    Kind kind;
    QString notice;
    bool isError() const { return kind == Kind::invalidRecipient || kind == Kind::failed; }
};

// Sends `summary.text` to `recipient` through the cloud's WhatsApp channel as the event
// "end_of_day_summary"; when the cloud does not take it, hands the text to the share step.
QCoro::Task<EndOfDaySummaryOutcome> sendEndOfDaySummary(IWhatsappNotificationOutbox &outbox,
                                                        FileSharer &sharer,
                                                        EndOfDaySummary summary,
                                                        QString recipient);

} // namespace korvane
