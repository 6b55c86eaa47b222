/*
 * Checks how phone numbers are read, shown, stored and searched by country. Typed text is parsed
 * into a country and a national number, and from these come the display form, the digits for
 * WhatsApp and the stored form with a plus sign. The country table underlies all of it, so its
 * rows and their order are pinned first. Countries that share a dial code are tested on their own,
 * because such a number cannot be traced back to the country it was saved under.
 */
#include "domain/utils/phone_numbers.h"

#include "support/test_support.h"

#include <QSet>

#include <gtest/gtest.h>

namespace korvane {
using namespace Qt::StringLiterals;
namespace {

// Returns a reference into the list, so countryCodes() has to hand out one lasting list and not a
// temporary. A missing code is recorded as a failure, and the default country lets the test run
// on.
const CountryCode &phoneTestCountry(const QString &code)
{
    for (const CountryCode &country : countryCodes()) {
        if (country.code == code)
            return country;
    }
    ADD_FAILURE() << "no country " << code.toStdString();
    return defaultCountryCode();
}

TEST(PhoneNumbers, CountryTableHasItsRowsInOrder)
{
    const QList<CountryCode> &rows = countryCodes();
    ASSERT_EQ(rows.size(), 29);
    QStringList codes;
    for (const CountryCode &row : rows)
        codes << row.code;
    // The order carries meaning: US stands before CA and RU before KZ, and in each pair the
    // earlier row is the one parsing is expected to return for the shared dial code.
    EXPECT_EQ(codes.join(u','),
              u"TR,DE,AZ,NL,FR,AT,BE,CH,GB,US,CA,SE,DK,NO,IT,ES,GR,BG,RU,UA,GE,CY,SA,AE,QA,IQ,IR,KZ,UZ"_s);
    EXPECT_EQ(rows[0].name, u"Türkiye"_s);
    EXPECT_EQ(rows[0].dialCode, u"+90"_s);
    EXPECT_EQ(rows[0].flag, u"🇹🇷"_s);
    EXPECT_EQ(rows[8].name, u"Birleşik Krallık (İngiltere)"_s);
    EXPECT_EQ(rows[21].name, u"Kıbrıs (KKTC/Güney)"_s);
    EXPECT_EQ(phoneTestCountry(u"DE"_s).flag, u"🇩🇪"_s);
    EXPECT_EQ(defaultCountryCode().code, u"TR"_s);
}

TEST(PhoneNumbers, CountriesAreEqualByCodeAndDialCode)
{
    const CountryCode &us = phoneTestCountry(u"US"_s);
    const CountryCode &ca = phoneTestCountry(u"CA"_s);
    EXPECT_EQ(us.dialCode, ca.dialCode);
    EXPECT_NE(us, ca);
    // Name and flag play no part in equality, and equal countries must hash alike or a QSet would
    // keep both. A differing dial code, "+9" against "+90", is enough to make them unequal.
    const CountryCode renamed{ u"Başka ad"_s, u"TR"_s, u"+90"_s, QString() };
    EXPECT_EQ(renamed, defaultCountryCode());
    EXPECT_EQ(qHash(renamed), qHash(defaultCountryCode()));
    EXPECT_NE(CountryCode({ u"Türkiye"_s, u"TR"_s, u"+9"_s, QString() }), defaultCountryCode());
    // A set drops equal entries, so a full count proves that no two rows agree in both code and
    // dial code.
    QSet<CountryCode> all(countryCodes().begin(), countryCodes().end());
    EXPECT_EQ(all.size(), 29);
}

// One input with the results expected from parsing (country and national number), from display and
// from WhatsApp formatting.
struct PhoneCase
{
    QString input;
    QString country;
    QString national;
    QString display;
    QString whatsApp;
};

TEST(PhoneNumbers, WorkedExamples)
{
    // "+901234567890" loses its dial code and leaves 1234567890; display adds a zero and groups it
    // as "0123 456 78 90", while WhatsApp puts 90 in front. "0049" works like "+49", but "0023456"
    // matches no country, so it stays whole under TR. Input without digits is displayed as typed
    // and gives WhatsApp the bare "90", so a caller cannot take a non-empty result as a usable
    // number.
    const PhoneCase cases[] = {
        { u"+901234567890"_s, u"TR"_s, u"1234567890"_s, u"0123 456 78 90"_s, u"901234567890"_s },
        { u"901234567890"_s, u"TR"_s, u"1234567890"_s, u"0123 456 78 90"_s, u"901234567890"_s },
        { u"01234567890"_s, u"TR"_s, u"1234567890"_s, u"0123 456 78 90"_s, u"901234567890"_s },
        { u"0123456789"_s, u"TR"_s, u"0123456789"_s, u"0123456789"_s, u"90123456789"_s },
        { u"9012345678"_s, u"TR"_s, u"9012345678"_s, u"0901 234 56 78"_s, u"909012345678"_s },
        { u"+49123456789"_s, u"DE"_s, u"123456789"_s, u"+49 123456789"_s, u"49123456789"_s },
        { u"0049 123 456789"_s, u"DE"_s, u"123456789"_s, u"+49 123456789"_s, u"49123456789"_s },
        { u"+1 (123) 456-7890"_s, u"US"_s, u"1234567890"_s, u"+1 1234567890"_s, u"11234567890"_s },
        { u"+7 123 456 78 90"_s, u"RU"_s, u"1234567890"_s, u"+7 1234567890"_s, u"71234567890"_s },
        { u"0023456"_s, u"TR"_s, u"0023456"_s, u"023456"_s, u"9023456"_s },
        { u"+2 345"_s, u"TR"_s, u"2345"_s, u"02345"_s, u"902345"_s },
        { u"+905"_s, u"TR"_s, u"5"_s, u"05"_s, u"905"_s },
        { u"+90"_s, u"TR"_s, u""_s, u"+90"_s, u"90"_s },
        { u"+49"_s, u"DE"_s, u""_s, u"+49"_s, u"49"_s },
        { u"abc"_s, u"TR"_s, u"abc"_s, u"abc"_s, u"90"_s },
        { u""_s, u"TR"_s, u""_s, u""_s, u"90"_s },
        { u"   "_s, u"TR"_s, u""_s, u""_s, u"90"_s },
        { QString(), u"TR"_s, u""_s, u""_s, u"90"_s },
        // Not among the examples, but the rules: 90 stays unless longer than 11, 0 goes only at
        // exactly 11, and +1 / +7 never reach Canada or Kazakhstan.
        { u"90123456789"_s, u"TR"_s, u"90123456789"_s, u"090123456789"_s, u"9090123456789"_s },
        { u"012345678901"_s, u"TR"_s, u"012345678901"_s, u"012345678901"_s, u"9012345678901"_s },
        { u"001 555 1234"_s, u"US"_s, u"5551234"_s, u"+1 5551234"_s, u"15551234"_s },
        { u"+77011234567"_s, u"RU"_s, u"7011234567"_s, u"+7 7011234567"_s, u"77011234567"_s },
        { u"0088 123"_s, u"TR"_s, u"0088123"_s, u"088123"_s, u"9088123"_s },
        { u"+90 5.5"_s, u"TR"_s, u"5.5"_s, u"055"_s, u"9055"_s },
    };
    for (const PhoneCase &c : cases) {
        const CountryParseResult parsed = parsePhoneNumber(c.input);
        EXPECT_EQ(parsed.country.code, c.country) << c.input.toStdString();
        EXPECT_EQ(parsed.nationalNumber, c.national) << c.input.toStdString();
        EXPECT_EQ(formatPhoneForDisplay(c.input), c.display) << c.input.toStdString();
        EXPECT_EQ(normalizeForWhatsApp(c.input), c.whatsApp) << c.input.toStdString();
    }
}

TEST(PhoneNumbers, StoredForm)
{
    // Here the country is chosen separately and field is the text typed beside it, so the field is
    // not searched for a dial code.
    struct StoredCase
    {
        QString country;
        QString field;
        QString stored;
    };
    // Leading zeros and separators go, then the dial code is put in front: DE with "0123 456789"
    // gives "+49123456789". A 90 typed into the field counts as part of the number, hence
    // "+90901234567890". With only zeros nothing is left, and the result is empty rather than a
    // bare dial code.
    const StoredCase cases[] = {
        { u"TR"_s, u"0123 456 78 90"_s, u"+901234567890"_s },
        { u"DE"_s, u"0123 456789"_s, u"+49123456789"_s },
        { u"TR"_s, u"90 123 456 78 90"_s, u"+90901234567890"_s },
        { u"TR"_s, u"000"_s, u""_s },
        { u"TR"_s, u""_s, u""_s },
        { u"CA"_s, u" 555-123-4567 "_s, u"+15551234567"_s },
    };
    for (const StoredCase &c : cases) {
        EXPECT_EQ(formatFullPhoneNumber(phoneTestCountry(c.country), c.field), c.stored)
            << c.field.toStdString();
    }
}

TEST(PhoneNumbers, FormEntryStoresTheFieldWhenItHasNoNumber)
{
    EXPECT_EQ(phoneToStore(defaultCountryCode(), u" 532 111 22 33 "_s), u"+905321112233"_s);
    // Where no number can be formed, the trimmed text itself is kept, so what the user typed is
    // not lost.
    EXPECT_EQ(phoneToStore(defaultCountryCode(), u"000"_s), u"000"_s);
    EXPECT_EQ(phoneToStore(defaultCountryCode(), u" 0 - 0 "_s), u"0 - 0"_s);
    EXPECT_EQ(phoneToStore(defaultCountryCode(), u"  "_s), u""_s);
    // Entry keeps digits, spaces and hyphens; the space before the dropped "abc" remains. The next
    // check shows the cut at 16 characters, from 20 digits typed.
    EXPECT_EQ(phoneEntryText(u"(0532) 111-22.33 abc"_s), u"0532 111-2233 "_s);
    EXPECT_EQ(phoneEntryText(u"12345678901234567890"_s), u"1234567890123456"_s);
    EXPECT_EQ(phoneEntryHint(defaultCountryCode()), u"5xx xxx xx xx"_s);
    EXPECT_EQ(phoneEntryHint(phoneTestCountry(u"DE"_s)), u"151 12345678"_s);
}

TEST(PhoneNumbers, CanadaAndKazakhstanRoundTripThroughTheirSharedCodes)
{
    // A customer saved under Canada opens as the United States; saving again stores the same text.
    for (const QString &code : { u"CA"_s, u"KZ"_s }) {
        // For Canada this is "+15551234567". It reopens as US with 5551234567, and since both use
        // +1, formatting it again gives the same text.
        const QString stored = formatFullPhoneNumber(phoneTestCountry(code), u"555 123 4567"_s);
        const CountryParseResult reopened = parsePhoneNumber(stored);
        EXPECT_EQ(reopened.country.code, code == u"CA"_s ? u"US"_s : u"RU"_s);
        EXPECT_EQ(formatFullPhoneNumber(reopened.country, reopened.nationalNumber), stored);
    }
}

TEST(PhoneNumbers, CountrySearch)
{
    struct SearchCase
    {
        QString query;
        QStringList codes;
    };
    // A query may match the code, the name or the dial code, with or without the plus, and ignores
    // case and outer spaces. The results come in table order, so "+1" lists US before CA.
    const SearchCase cases[] = {
        { u"+49"_s, { u"DE"_s } },
        { u"49"_s, { u"DE"_s } },
        { u"ca"_s, { u"AZ"_s, u"CA"_s } },
        { u"CA"_s, { u"AZ"_s, u"CA"_s } },
        { u"  +90  "_s, { u"TR"_s } },
        { u"+1"_s, { u"US"_s, u"CA"_s } },
        { u"alm"_s, { u"DE"_s } },
        { u"ALMANYA"_s, { u"DE"_s } },
        { u"zz"_s, {} },
    };
    for (const SearchCase &c : cases) {
        QStringList found;
        for (const CountryCode &country : filterCountryCodes(c.query))
            found << country.code;
        EXPECT_EQ(found, c.codes) << c.query.toStdString();
    }
    // An empty or blank query does not filter at all and returns the full table.
    EXPECT_EQ(filterCountryCodes(QString()).size(), 29);
    EXPECT_EQ(filterCountryCodes(u"   "_s).size(), 29);
}

} // namespace
} // namespace korvane
