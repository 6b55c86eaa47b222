#include "domain/utils/phone_numbers.h"

#include <QHash>

#include <optional>

namespace korvane {
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kPhoneEntryMaxLength = 16;

QString phoneNumbersFlag(const QString &code)
{
    QString flag;
    for (const QChar c : code) {
        const char32_t symbol = U'\U0001F1E6' + char32_t(c.unicode() - u'A');
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

CountryCode phoneNumbersRow(const QString &name, const QString &code, const QString &dialCode)
{
    return CountryCode{ name, code, dialCode, phoneNumbersFlag(code) };
}

bool phoneNumbersIsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The ASCII digits of a text without their leading zeros.
QString phoneNumbersSignificantDigits(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (phoneNumbersIsAsciiDigit(c) && !(digits.isEmpty() && c == u'0'))
            digits += c;
    }
    return digits;
}

// The first row whose dial code (without "+") begins the text, with what follows it.
std::optional<CountryParseResult> phoneNumbersMatchDialCode(const QString &rest)
{
    for (const CountryCode &country : countryCodes()) {
        const QStringView prefix = QStringView(country.dialCode).mid(1);
        if (rest.startsWith(prefix))
            return CountryParseResult{ country, rest.mid(prefix.size()) };
    }
    return std::nullopt;
}

} // namespace

size_t qHash(const CountryCode &country, size_t seed) noexcept
{
    return (::qHash(country.code, seed) ^ ::qHash(country.dialCode, seed));
}

const QList<CountryCode> &countryCodes()
{
    static const QList<CountryCode> rows{
        phoneNumbersRow(u"Türkiye"_s, u"TR"_s, u"+90"_s),
        phoneNumbersRow(u"Almanya"_s, u"DE"_s, u"+49"_s),
        phoneNumbersRow(u"Azerbaycan"_s, u"AZ"_s, u"+994"_s),
        phoneNumbersRow(u"Hollanda"_s, u"NL"_s, u"+31"_s),
        phoneNumbersRow(u"Fransa"_s, u"FR"_s, u"+33"_s),
        phoneNumbersRow(u"Avusturya"_s, u"AT"_s, u"+43"_s),
        phoneNumbersRow(u"Belçika"_s, u"BE"_s, u"+32"_s),
        phoneNumbersRow(u"İsviçre"_s, u"CH"_s, u"+41"_s),
        phoneNumbersRow(u"Birleşik Krallık (İngiltere)"_s, u"GB"_s, u"+44"_s),
        phoneNumbersRow(u"Amerika Birleşik Devletleri"_s, u"US"_s, u"+1"_s),
        phoneNumbersRow(u"Kanada"_s, u"CA"_s, u"+1"_s),
        phoneNumbersRow(u"İsveç"_s, u"SE"_s, u"+46"_s),
        phoneNumbersRow(u"Danimarka"_s, u"DK"_s, u"+45"_s),
        phoneNumbersRow(u"Norveç"_s, u"NO"_s, u"+47"_s),
        phoneNumbersRow(u"İtalya"_s, u"IT"_s, u"+39"_s),
        phoneNumbersRow(u"İspanya"_s, u"ES"_s, u"+34"_s),
        phoneNumbersRow(u"Yunanistan"_s, u"GR"_s, u"+30"_s),
        phoneNumbersRow(u"Bulgaristan"_s, u"BG"_s, u"+359"_s),
        phoneNumbersRow(u"Rusya"_s, u"RU"_s, u"+7"_s),
        phoneNumbersRow(u"Ukrayna"_s, u"UA"_s, u"+380"_s),
        phoneNumbersRow(u"Gürcistan"_s, u"GE"_s, u"+995"_s),
        phoneNumbersRow(u"Kıbrıs (KKTC/Güney)"_s, u"CY"_s, u"+357"_s),
        phoneNumbersRow(u"Suudi Arabistan"_s, u"SA"_s, u"+966"_s),
        phoneNumbersRow(u"Birleşik Arap Emirlikleri"_s, u"AE"_s, u"+971"_s),
        phoneNumbersRow(u"Katar"_s, u"QA"_s, u"+974"_s),
        phoneNumbersRow(u"Irak"_s, u"IQ"_s, u"+964"_s),
        phoneNumbersRow(u"İran"_s, u"IR"_s, u"+98"_s),
        phoneNumbersRow(u"Kazakistan"_s, u"KZ"_s, u"+7"_s),
        phoneNumbersRow(u"Özbekistan"_s, u"UZ"_s, u"+998"_s),
    };
    return rows;
}

const CountryCode &defaultCountryCode()
{
    return countryCodes().front();
}

CountryParseResult parsePhoneNumber(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    if (trimmed.isEmpty())
        return { defaultCountryCode(), QString() };

    QString t;
    t.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (!c.isSpace() && c != u'-' && c != u'(' && c != u')')
            t += c;
    }

    if (t.startsWith(u'+')) {
        const QString rest = t.mid(1);
        if (auto match = phoneNumbersMatchDialCode(rest))
            return *match;
        return { defaultCountryCode(), rest };
    }
    if (t.startsWith(u"00"_s)) {
        if (auto match = phoneNumbersMatchDialCode(t.mid(2)))
            return *match;
    }

    QString national = t;
    if (t.startsWith(u"90"_s) && t.size() > 11)
        national = t.mid(2);
    else if (t.startsWith(u'0') && t.size() == 11)
        national = t.mid(1);
    return { defaultCountryCode(), national };
}

QString formatFullPhoneNumber(const CountryCode &country, const QString &nationalField)
{
    const QString digits = phoneNumbersSignificantDigits(nationalField);
    return digits.isEmpty() ? QString() : country.dialCode + digits;
}

QString formatPhoneForDisplay(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const CountryParseResult parsed = parsePhoneNumber(trimmed);
    const QString d = phoneNumbersSignificantDigits(parsed.nationalNumber);
    if (parsed.country.code != u"TR"_s)
        return QString(parsed.country.dialCode + u' ' + d).trimmed();
    if (d.size() == 10)
        return u"0%1 %2 %3 %4"_s.arg(d.mid(0, 3), d.mid(3, 3), d.mid(6, 2), d.mid(8, 2));
    if (!d.isEmpty())
        return u'0' + d;
    return trimmed;
}

QString normalizeForWhatsApp(const QString &phone)
{
    const CountryParseResult parsed = parsePhoneNumber(phone);
    return parsed.country.dialCode.mid(1) + phoneNumbersSignificantDigits(parsed.nationalNumber);
}

QList<CountryCode> filterCountryCodes(const QString &query)
{
    // QString::toLower is Unicode's own mapping, independent of the locale: "I" stays "i".
    const QString q = query.toLower().trimmed();
    if (q.isEmpty())
        return countryCodes();
    QList<CountryCode> matches;
    for (const CountryCode &country : countryCodes()) {
        if (country.name.toLower().contains(q) || country.dialCode.contains(q)
            || country.code.toLower().contains(q))
            matches.append(country);
    }
    return matches;
}

QString phoneEntryText(const QString &typed)
{
    QString kept;
    for (const QChar c : typed) {
        if (kept.size() == kPhoneEntryMaxLength)
            break;
        if (phoneNumbersIsAsciiDigit(c) || c.isSpace() || c == u'-')
            kept += c;
    }
    return kept;
}

QString phoneEntryHint(const CountryCode &country)
{
    return country.dialCode == u"+90"_s ? u"5xx xxx xx xx"_s : u"151 12345678"_s;
}

QString phoneToStore(const CountryCode &country, const QString &nationalField)
{
    const QString full = formatFullPhoneNumber(country, nationalField);
    return full.isEmpty() ? nationalField.trimmed() : full;
}

} // namespace korvane
