#include "domain/hardware/scale_frame_parser.h"

#include "platform/clock/clock.h"

#include <QRegularExpression>

#include <cmath>

namespace korvane {

namespace {

// Beyond this a double no longer holds whole grams exactly; such a number is no weight.
constexpr double scaleFrameMaxGrams = 9007199254740992.0;

const QRegularExpression &scaleWeightPattern()
{
    static const QRegularExpression pattern(
            QStringLiteral(R"(([+-]?[0-9]+(?:[.,][0-9]+)?)\s*(kg|g)?\b)"),
            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &scaleMotionPattern()
{
    static const QRegularExpression pattern(
            QStringLiteral(R"((^|[,\s])(US|UNSTABLE|MOTION)([,\s]|$))"));
    return pattern;
}

} // namespace

std::optional<ScaleReading>
ScaleFrameParser::parse(const QString &line, const QString &defaultUnit, qint64 sequence)
{
    const QString trimmed = line.trimmed();
    std::optional<QRegularExpressionMatch> withUnit;
    std::optional<QRegularExpressionMatch> lastMarked;
    std::optional<QRegularExpressionMatch> last;
    auto matches = scaleWeightPattern().globalMatch(trimmed);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!withUnit && !match.captured(2).isEmpty())
            withUnit = match;
        const QString number = match.captured(1);
        if (number.contains(u'.') || number.contains(u',') || number.startsWith(u'+')
            || number.startsWith(u'-'))
            lastMarked = match;
        last = match;
    }
    if (!last)
        return std::nullopt;
    const QRegularExpressionMatch &chosen = withUnit ? *withUnit : lastMarked ? *lastMarked : *last;

    bool ok = false;
    double value = chosen.captured(1).replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const QString unit = chosen.captured(2).isEmpty() ? defaultUnit : chosen.captured(2);
    if (unit.compare(QStringLiteral("kg"), Qt::CaseInsensitive) == 0)
        value *= 1000.0;
    const double grams = std::round(value);
    if (!(std::fabs(grams) <= scaleFrameMaxGrams))
        return std::nullopt;

    const QString upper = trimmed.toUpper();
    ScaleReading reading;
    reading.sequence = sequence;
    reading.grams = static_cast<qint64>(grams);
    reading.stable = !scaleMotionPattern().match(upper).hasMatch();
    reading.overload
            = upper.contains(QStringLiteral("OL")) || upper.contains(QStringLiteral("OVERLOAD"));
    reading.timestamp = Clock::instance().now();
    return reading;
}

} // namespace korvane
