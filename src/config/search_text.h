#pragma once

#include <QString>

namespace korvane {

// The text of a product search as the query may take it. A scanner or a keyboard can send
// anything: control characters (a NUL ends the full-text phrase early, a suffix Enter is no
// part of the code) and texts far longer than any name, whose LIKE pattern SQLite refuses as
// too complex. Every product search path passes its text through here before it builds a query.
struct SearchText
{
    // Longer texts are cut here: no product name or code comes near it.
    static constexpr qsizetype kMaxLength = 256;

    // Without control characters, cut to kMaxLength UTF-16 units (never between the halves of
    // a surrogate pair), and trimmed.
    static QString sanitized(const QString &text);
};

} // namespace korvane
