#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// The time of an audit event to the microsecond. Rows written by earlier versions carry
// microseconds, and their hashes cover them, so a millisecond QDateTime alone cannot rebuild
// them. The value remembers whether it is held in UTC or in local time, as its stored text does.
class AuditTimestamp
{
public:
    AuditTimestamp() = default; // invalid
    // `extraMicroseconds` (0..999) are the digits after the milliseconds of `when`.
    explicit AuditTimestamp(const QDateTime &when, int extraMicroseconds = 0);

    // The current time of the program's clock, in UTC.
    static AuditTimestamp nowUtc();

    // ISO-8601 text as the audit rows store it: a date, optionally a time with up to six digits
    // of the second's fraction (further digits are dropped), and an optional zone ("Z", "+03:00",
    // "+0300", "+03"). With a zone the result is that instant held in UTC; without, local time.
    // nullopt for anything unreadable.
    static std::optional<AuditTimestamp> parse(const QString &text);
    // A row's value: an integer is epoch milliseconds in local time, a text is parsed as above;
    // nullopt for anything else.
    static std::optional<AuditTimestamp> fromJson(const Json &value);

    bool isValid() const { return m_when.isValid(); }
    bool isUtc() const { return m_when.timeSpec() == Qt::UTC; }
    // To the millisecond.
    const QDateTime &dateTime() const { return m_when; }
    int extraMicroseconds() const { return m_micros; }
    qint64 microsecondsSinceEpoch() const;

    AuditTimestamp toUtc() const { return AuditTimestamp(m_when.toUTC(), m_micros); }

    // The ISO-8601 text of the value as held: "2026-01-05T09:30:00.123Z" in UTC, without the zone
    // in local time; three more digits when there are microseconds ("…00.123456Z").
    QString toIso8601() const;

    bool operator==(const AuditTimestamp &other) const
    {
        return m_when == other.m_when && m_when.timeSpec() == other.m_when.timeSpec()
                && m_micros == other.m_micros;
    }

private:
    QDateTime m_when;
    int m_micros = 0;
};

} // namespace korvane
