/*
 * Holds a time as a QDateTime to the millisecond plus 0 to 999 extra microseconds. parse splits a
 * text into these two parts and toIso8601 joins them again, so non-zero digits past the
 * millisecond survive being read and written.
 */
#include "domain/models/audit_timestamp.h"

#include "platform/clock/clock.h"

#include <QRegularExpression>

#include <algorithm>

namespace korvane {

// Clamping keeps the count within the three digits toIso8601 writes; 1000 becomes 999 and does not
// carry into the millisecond.
AuditTimestamp::AuditTimestamp(const QDateTime &when, int extraMicroseconds)
    : m_when(when)
    , m_micros(std::clamp(extraMicroseconds, 0, 999))
{ }

AuditTimestamp AuditTimestamp::nowUtc()
{
    return AuditTimestamp(Clock::instance().nowUtc());
}

std::optional<AuditTimestamp> AuditTimestamp::parse(const QString &text)
{
    const std::optional<QDateTime> when = json::readDateTime(text);
    if (!when)
        return std::nullopt;
    // The reader keeps milliseconds and says nothing of the zone; both are taken from the time
    // part of the text, which follows the date after a "T" or a blank.
    static const QRegularExpression timePart(QStringLiteral(
            R"([Tt ]\d\d(?::?\d\d(?::?\d\d(?:[.,](\d+))?)?)?\s?(Z|z|[+-]\d\d(?::?\d\d)?)?\s*$)"));
    // A bare date does not match, so the "-05" of "2026-01-05" is not taken for a zone and the
    // value is local.
    const QRegularExpressionMatch m = timePart.match(text.trimmed());
    int micros = 0;
    bool zoned = false;
    if (m.hasMatch()) {
        const QString fraction = m.captured(1);
        // Digits four to six of the fraction, padded with zeros: "123456" gives 456, "1234" gives
        // 400, "12" gives 0.
        for (int i = 3; i < 6; ++i)
            micros = micros * 10 + (i < fraction.size() ? fraction.at(i).digitValue() : 0);
        zoned = m.hasCaptured(2);
    }
    return AuditTimestamp(zoned ? when->toUTC() : when->toLocalTime(), micros);
}

std::optional<AuditTimestamp> AuditTimestamp::fromJson(const Json &value)
{
    if (value.is_number_integer())
        return AuditTimestamp(QDateTime::fromMSecsSinceEpoch(value.get<qint64>()).toLocalTime());
    if (value.is_string())
        return parse(value.get<QString>());
    return std::nullopt;
}

qint64 AuditTimestamp::microsecondsSinceEpoch() const
{
    return m_when.toMSecsSinceEpoch() * 1000 + m_micros;
}

QString AuditTimestamp::toIso8601() const
{
    QString text = json::toIso8601(m_when);
    if (text.isEmpty() || m_micros == 0)
        return text;
    // The leading zeros matter: 7 must be written as "007", since a bare "7" would read back as
    // 700.
    const QString digits = QStringLiteral("%1").arg(m_micros, 3, 10, QLatin1Char('0'));
    if (isUtc())
        return text.insert(text.size() - 1, digits);
    return text + digits;
}

} // namespace korvane
