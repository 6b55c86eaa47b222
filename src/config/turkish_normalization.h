#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace korvane {

// Turkish has a dotted i/İ and a dotless ı/I whose cases differ from the general mapping, and six
// letters with marks. Customer names are stored upper-cased the Turkish way, and searches compare
// texts folded to plain ASCII so that Şükrü, sukru and ŞÜKRÜ find each other. The product search
// SQL applies the same fold with REPLACE calls; keep the two in step.
struct TurkishNormalization
{
    // i→İ and ı→I, then the general upper case; trimmed.
    static QString toTurkishUpperCase(const QString &text);

    // Lower case with ı, ş, ç, ğ, ü, ö (and their capitals) folded to ASCII and stray combining
    // dots removed; trimmed. Other marked letters (é) are only lower-cased.
    static QString normalizeTurkish(const QString &text);

    // normalizeTurkish of the UTF-8 `text` into `folded`, for a text whose fold is plain ASCII:
    // ASCII and the Turkish letters and combining dots alone. Any other character leaves it to
    // normalizeTurkish and gives false, with `folded` then unspecified.
    static bool foldToAscii(std::string_view text, std::string &folded);
};

} // namespace korvane
