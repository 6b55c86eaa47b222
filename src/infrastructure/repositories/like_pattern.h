#pragma once

#include <QString>

namespace korvane::like {

// The LIKE operator with backslash as its escape character, for the patterns below.
inline const QString kEscapedLike = QStringLiteral(" LIKE ? ESCAPE '\\'");

// A pattern for kEscapedLike that finds `text` anywhere, with LIKE's own wildcards in it taken
// literally: a search for "%50" or "a_b" finds those characters, not "everything".
inline QString containsPattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace korvane::like
