#pragma once

// A customer's phone is stored as one text, "+", the dial code and the national digits. It is
// entered as a country from a fixed table plus a national number, and shown in a readable form.

#include <QList>
#include <QString>

#include <cstddef>

namespace korvane {

struct CountryCode
{
    QString name;     // Turkish, as the picker shows it
    QString code;     // ISO 3166-1 alpha-2, capitals
    QString dialCode; // "+" and the calling code
    QString flag;     // the two regional-indicator symbols of code

    // Name and flag do not take part: a row is known by its code and its dial code.
    friend bool operator==(const CountryCode &a, const CountryCode &b)
    {
        return a.code == b.code && a.dialCode == b.dialCode;
    }
};

size_t qHash(const CountryCode &country, size_t seed = 0) noexcept;

// The 29 countries in their fixed order; the parser takes the first row that matches, so +1 is
// always the United States and +7 always Russia.
const QList<CountryCode> &countryCodes();

// Türkiye, the first row.
const CountryCode &defaultCountryCode();

struct CountryParseResult
{
    CountryCode country;
    QString nationalNumber; // separators removed, leading zeros kept
};

// A null or blank text gives Türkiye with an empty national number.
CountryParseResult parsePhoneNumber(const QString &phone);

// The stored form of a country and a national-number field; empty when the field has no digits
// other than leading zeros.
QString formatFullPhoneNumber(const CountryCode &country, const QString &nationalField);

QString formatPhoneForDisplay(const QString &phone);

// The dial code without "+" and the national digits. A blank phone gives the dial code alone, so
// callers that must not open a link without a phone check that first.
QString normalizeForWhatsApp(const QString &phone);

// The countries of the picker matching a search text, in table order: by name, dial code or code,
// with plain (not Turkish) lower-casing. A blank text gives all of them.
QList<CountryCode> filterCountryCodes(const QString &query);

// What a phone field accepts of typed or pasted text: digits, white space and hyphens, at most
// 16 characters.
QString phoneEntryText(const QString &typed);

// The hint of a phone field for the selected country.
QString phoneEntryHint(const CountryCode &country);

// The phone a form saves: the stored form, or the trimmed field itself when that is empty
// (a field of zeros keeps its zeros).
QString phoneToStore(const CountryCode &country, const QString &nationalField);

} // namespace korvane
