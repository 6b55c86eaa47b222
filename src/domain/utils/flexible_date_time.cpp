#include "domain/utils/flexible_date_time.h"

#include "domain/utils/number_text.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QRegularExpression>

#include <cmath>

namespace korvane {
namespace {

// The widest span a stored time may have on either side of the epoch (100,000,000 days).
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000;
// Digit texts above this are epoch milliseconds; shorter ones are compact dates ("20240501").
constexpr qint64 kEpochTextThreshold = 1'000'000'000;

[[noreturn]] void throwOutOfRange(const QString &value)
{
    throw ArgumentError(QStringLiteral("Zaman değeri geçerli aralığın dışında: ") + value);
}

QDateTime fromEpochMs(qint64 ms)
{
    if (ms > kMaxEpochMs || ms < -kMaxEpochMs)
        throwOutOfRange(QString::number(ms));
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QDateTime fromEpochNumber(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto ms = value.get<std::uint64_t>();
        if (ms > std::uint64_t(kMaxEpochMs))
            throwOutOfRange(QString::number(ms));
        return fromEpochMs(qint64(ms));
    }
    if (value.is_number_integer())
        return fromEpochMs(value.get<std::int64_t>());
    const double ms = std::trunc(value.get<double>());
    if (!std::isfinite(ms) || std::abs(ms) > double(kMaxEpochMs))
        throwOutOfRange(QString::number(value.get<double>()));
    return fromEpochMs(qint64(ms));
}

// ISO years count a year 0 (1 BC); QDate goes from -1 straight to 1.
int qtYear(int isoYear)
{
    return isoYear <= 0 ? isoYear - 1 : isoYear;
}

// ISO-8601 date or date-time, with the liberties older rows take: compact dates and times, a
// blank for the "T", a comma before the fraction, a blank before the zone.
std::optional<QDateTime> parseIsoText(const QString &text)
{
    static const QRegularExpression pattern(
            QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
                           R"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                           R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    const auto number = [&match](int group) {
        return match.capturedView(group).isEmpty() ? 0 : match.capturedView(group).toInt();
    };
    const QDate date(qtYear(match.captured(1).toInt()), number(2), number(3));
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    // Qt keeps milliseconds: the first three digits of the fraction, the rest cut off.
    const QString fraction = QString(match.captured(7) + QStringLiteral("000")).left(3);
    const QTime time(hour, minute, second, fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime result;
    if (match.capturedView(8).isEmpty()) {
        result = QDateTime(date, time, Qt::LocalTime);
        if (!result.isValid()) {
            // A wall time skipped by a clock change: read it with the offset in force before the
            // change, which lands the same distance past it (03:30 in a 03:00→04:00 gap is 04:30).
            const int offsetBefore
                    = QDateTime(date.addDays(-1), time, Qt::LocalTime).offsetFromUtc();
            result = QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
        }
    } else {
        result = QDateTime(date, time, Qt::UTC);
        if (!match.capturedView(9).isEmpty()) {
            const int offsetHours = number(10);
            const int offsetMinutes = number(11);
            if (offsetHours > 23 || offsetMinutes > 59)
                return std::nullopt;
            const int sign = match.capturedView(9) == u"-" ? -1 : 1;
            result = result.addSecs(-sign * (offsetHours * 3600 + offsetMinutes * 60));
        }
    }
    if (!result.isValid())
        return std::nullopt;
    const qint64 ms = result.toMSecsSinceEpoch();
    if (ms > kMaxEpochMs || ms < -kMaxEpochMs)
        return std::nullopt;
    return result;
}

std::optional<QDateTime> readText(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const auto digits = parseDecimalInteger(text); digits && *digits > kEpochTextThreshold)
        return fromEpochMs(*digits);
    return parseIsoText(text);
}

} // namespace

std::optional<QDateTime> parseIsoDateTimeText(const QString &text)
{
    return parseIsoText(text);
}

std::optional<QDateTime> parseFlexibleNullableDateTime(const Json &value)
{
    if (value.is_number())
        return fromEpochNumber(value);
    if (value.is_string())
        return readText(QString::fromStdString(value.get_ref<const std::string &>()));
    return std::nullopt;
}

QDateTime parseFlexibleDateTime(const Json &value)
{
    if (auto read = parseFlexibleNullableDateTime(value))
        return *read;
    return Clock::instance().now();
}

QString toIso8601String(const QDateTime &when)
{
    return json::toIso8601(when);
}

} // namespace korvane
