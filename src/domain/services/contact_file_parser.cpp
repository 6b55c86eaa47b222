#include "domain/services/contact_file_parser.h"

#include "config/turkish_normalization.h"
#include "platform/errors/app_error.h"
#include "platform/spreadsheet/csv_reader.h"
#include "platform/spreadsheet/xlsx_reader.h"
#include "platform/text/text_decoding.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace korvane {

namespace {

const QString kUnnamedContact = QStringLiteral("İsimsiz");

bool contactParserIsBlank(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

// Unicode white space and the byte-order mark off both ends.
QStringView contactParserTrimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && contactParserIsBlank(text.at(begin)))
        ++begin;
    while (end > begin && contactParserIsBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

QString contactParserTrim(QStringView text)
{
    return contactParserTrimmed(text).toString();
}

// A field that needs no trimming is shared, not copied.
QString contactParserTrimField(const QString &field)
{
    const QStringView trimmed = contactParserTrimmed(field);
    return trimmed.size() == field.size() ? field : trimmed.toString();
}

QString contactParserTrimField(QStringView field)
{
    return contactParserTrim(field);
}

QString contactParserWithoutSpaces(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *end = std::copy_if(
            text.begin(), text.end(), out.data(), [](QChar c) { return !contactParserIsBlank(c); });
    out.truncate(end - out.constData());
    return out;
}

QString contactParserFieldWithoutSpaces(const QString &field)
{
    return std::any_of(field.begin(), field.end(), contactParserIsBlank)
            ? contactParserWithoutSpaces(field)
            : field;
}

QString contactParserFieldWithoutSpaces(QStringView field)
{
    return contactParserWithoutSpaces(field);
}

void addContact(QList<ParsedContact> &out, QString name, QString phone, QString email)
{
    if (phone.isEmpty())
        return;
    out.append({ name.isEmpty() ? kUnnamedContact : std::move(name),
                 std::move(phone),
                 std::move(email) });
}

// ---- Header row -------------------------------------------------------------------------------

using Keywords = std::initializer_list<const char *>;

// Header texts are compared as whole words after the Turkish fold (so "ADI", "Adı" and "adi"
// are one word, and "Adres" is not "ad"). A keyword of several words matches them in a row.

// Words that make a header describe something beside the value (its label, a phonetic spelling,
// a title before the name, a display form of the e-mail), so that it is no column of a role.
const Keywords kIgnoredWords = { "type",      "label",   "tur",     "turu",
                                 "etiket",    "etiketi", "prefix",  "suffix",
                                 "phonetic",  "title",   "unvan",   "department",
                                 "departman", "bolum",   "display", "gorunen" };
const Keywords kEmailWords = { "mail", "email", "eposta", "e posta", "elektronik posta" };
const Keywords kPhoneWords = { "tel",    "telefon", "telefonu", "telephone", "phone",
                               "mobile", "mobil",   "cell",     "cep",       "gsm" };
const Keywords kMobileWords = { "mobile", "mobil", "cell", "cep", "gsm" };
const Keywords kOrganizationWords
        = { "company", "organization", "organisation", "sirket", "firma", "kurum" };
const Keywords kSurnameWords = { "soyad",     "soyadi",      "soyisim",  "soyismi",   "surname",
                                 "last name", "family name", "lastname", "familyname" };
const Keywords kNameWords = { "isim", "ismi", "ad", "adi", "name", "firstname", "fullname" };

// Words end at anything but letters and digits, between letters and digits, and where a small
// letter meets a capital ("AdSoyad", "PhoneNumber"); each is folded.
QStringList headerWords(const QString &cell)
{
    QStringList words;
    QString word;
    QChar previous;
    const auto endWord = [&] {
        if (!word.isEmpty())
            words << TurkishNormalization::normalizeTurkish(word);
        word.clear();
    };
    for (const QChar c : cell) {
        // A combining mark (the dot of a decomposed "İ") belongs to its letter.
        if (c.isMark()) {
            word += c;
            continue;
        }
        if (!c.isLetterOrNumber()) {
            endWord();
            continue;
        }
        if (!word.isEmpty()
            && (previous.isLetter() != c.isLetter() || (previous.isLower() && c.isUpper())))
            endWord();
        word += c;
        previous = c;
    }
    endWord();
    return words;
}

// Where the first keyword of `keywords` starts in `words`, and how many words it takes.
std::optional<std::pair<qsizetype, qsizetype>> findKeyword(const QStringList &words,
                                                           const Keywords &keywords)
{
    for (const char *keyword : keywords) {
        const QStringList phrase = QString::fromLatin1(keyword).split(QLatin1Char(' '));
        for (qsizetype at = 0; at + phrase.size() <= words.size(); ++at) {
            if (std::equal(phrase.begin(), phrase.end(), words.begin() + at))
                return std::make_pair(at, phrase.size());
        }
    }
    return std::nullopt;
}

bool hasKeyword(const QStringList &words, const Keywords &keywords)
{
    return findKeyword(words, keywords).has_value();
}

enum class ContactRole { none, name, surname, organization, phone, email };

ContactRole headerRole(const QString &cell)
{
    QStringList words = headerWords(cell);
    if (hasKeyword(words, kIgnoredWords))
        return ContactRole::none;
    if (hasKeyword(words, kEmailWords))
        return ContactRole::email;
    if (hasKeyword(words, kPhoneWords))
        return ContactRole::phone;
    if (hasKeyword(words, kOrganizationWords))
        return ContactRole::organization;
    // "Ad Soyad" names the whole name; "Soyadı" and "Last Name" only the surname.
    if (const auto surname = findKeyword(words, kSurnameWords)) {
        words.remove(surname->first, surname->second);
        return hasKeyword(words, kNameWords) ? ContactRole::name : ContactRole::surname;
    }
    if (hasKeyword(words, kNameWords))
        return ContactRole::name;
    return ContactRole::none;
}

// The columns of each role, in the order their values are tried: a row takes the first one that
// is filled in, phones in mobile columns first. Address books have several columns per role
// (first and middle name; business, home and mobile phone; a second e-mail), most of them empty
// in any one row.
struct ContactColumns
{
    QList<int> names;
    QList<int> surnames;
    QList<int> organizations;
    QList<int> phones;
    QList<int> emails;

    bool namesSomeone() const
    {
        return !names.isEmpty() || !surnames.isEmpty() || !organizations.isEmpty();
    }
    // Only one of name and phone was named: such a file cannot be read.
    bool halfNamed() const { return namesSomeone() != !phones.isEmpty(); }
    // The position a data row must reach before a half-named header is refused.
    int reach() const
    {
        int first = -1;
        for (const QList<int> *role : { &names, &surnames, &organizations, &phones }) {
            if (!role->isEmpty())
                first = first < 0 ? role->first() : std::min(first, role->first());
        }
        return first;
    }
};

// `width` is the number of columns the positional fallback may assume.
ContactColumns chooseContactColumns(const QStringList &headers, int width)
{
    ContactColumns columns;
    QList<int> otherPhones;
    for (int i = 0; i < headers.size(); ++i) {
        switch (headerRole(headers.at(i))) {
        case ContactRole::name:
            columns.names << i;
            break;
        case ContactRole::surname:
            columns.surnames << i;
            break;
        case ContactRole::organization:
            columns.organizations << i;
            break;
        case ContactRole::email:
            columns.emails << i;
            break;
        case ContactRole::phone:
            (hasKeyword(headerWords(headers.at(i)), kMobileWords) ? columns.phones : otherPhones)
                    << i;
            break;
        case ContactRole::none:
            break;
        }
    }
    columns.phones << otherPhones;
    if (!columns.namesSomeone() && columns.phones.isEmpty()) {
        columns.names = { 0 };
        columns.phones = { 1 };
        if (width >= 3)
            columns.emails = { 2 };
    }
    return columns;
}

// `Fields` is a sheet row's texts (QStringList) or a CSV record's views (QList<QStringView>).
template<typename Fields, typename Clean>
QString firstFilled(const QList<int> &columns, const Fields &fields, Clean clean)
{
    for (int column : columns) {
        if (column < fields.size()) {
            QString value = clean(fields.at(column));
            if (!value.isEmpty())
                return value;
        }
    }
    return {};
}

// Given name and surname from their own columns, unless the name column already ends with the
// surname (a full-name column beside the parts); the company when there is no name.
template<typename Fields>
void addContactFromFields(QList<ParsedContact> &out,
                          const ContactColumns &columns,
                          const Fields &fields)
{
    const auto trim = [](const auto &field) {
        return contactParserTrimField(field);
    };
    QString name = firstFilled(columns.names, fields, trim);
    const QString surname = firstFilled(columns.surnames, fields, trim);
    if (!surname.isEmpty()
        && !TurkishNormalization::normalizeTurkish(name).endsWith(
                TurkishNormalization::normalizeTurkish(surname)))
        name = contactParserTrim(QString(name + QLatin1Char(' ') + surname));
    if (name.isEmpty())
        name = firstFilled(columns.organizations, fields, trim);
    addContact(
            out,
            name,
            firstFilled(columns.phones,
                        fields,
                        [](const auto &field) { return contactParserFieldWithoutSpaces(field); }),
            firstFilled(columns.emails, fields, trim));
}

template<typename Fields>
bool allBlank(const Fields &fields)
{
    return std::all_of(fields.begin(), fields.end(), [](QStringView f) {
        return contactParserTrimmed(f).isEmpty();
    });
}

const QString kHalfNamedHeader
        = QStringLiteral("Dosyanın başlığında isim ve telefon sütunlarının ikisi de olmalı.");

// One data row of a sheet or a CSV text under its header row.
template<typename Fields>
void addContactRow(QList<ParsedContact> &out, const ContactColumns &columns, const Fields &fields)
{
    if (allBlank(fields))
        return;
    if (columns.halfNamed()) {
        if (fields.size() > columns.reach())
            throw AppError(kHalfNamedHeader);
        return;
    }
    addContactFromFields(out, columns, fields);
}

// A cell's text as a person reads it: whole numbers (phones typed as numbers) without an
// exponent or a trailing ".0".
QString contactCellText(const XlsxCell &cell)
{
    if (cell.kind == XlsxCell::Kind::number && std::isfinite(cell.number)
        && cell.number == std::floor(cell.number) && std::fabs(cell.number) < 1e15)
        return QString::number(static_cast<qint64>(cell.number));
    return cell.text;
}

// ---- vCard ------------------------------------------------------------------------------------
// An address book has tens of thousands of content lines; the parts of a line are read as views
// of it, and only what a card keeps is copied.

// A parameter value without its double quotes, trimmed.
QString vcardParamValue(QStringView value)
{
    if (!value.contains(u'"'))
        return contactParserTrim(value);
    QString unquoted;
    unquoted.reserve(value.size());
    for (const QChar c : value) {
        if (c != u'"')
            unquoted.append(c);
    }
    return contactParserTrim(unquoted);
}

// Where `separator` first stands outside double quotes, else the end of `text`.
qsizetype firstOutsideQuotes(QStringView text, QChar separator)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'"')
            quoted = !quoted;
        else if (text.at(i) == separator && !quoted)
            return i;
    }
    return text.size();
}

qsizetype valueColon(QStringView line)
{
    const qsizetype colon = firstOutsideQuotes(line, QLatin1Char(':'));
    return colon < line.size() ? colon : -1;
}

bool vcardIsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The parts of a content line are a few characters long: searched in place, without a call.
qsizetype vcardFind(QStringView text, char16_t c, qsizetype from = 0)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.at(i).unicode() == c)
            return i;
    }
    return -1;
}

char16_t vcardAsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

// Whether `text` upper-cased is `upper`, an upper-case ASCII word. Names and parameters are
// nearly always ASCII and are compared in place; any other text is upper-cased in full, where
// a dotless "ı" reads "I".
bool vcardUpperIs(QStringView text, QLatin1String upper)
{
    if (text.size() == upper.size()) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c >= 0x80)
                return text.toString().toUpper() == upper;
            // The text up to here is ASCII, so its upper-case form is as long.
            if (vcardAsciiUpper(c) != char16_t(uchar(upper.at(i).toLatin1())))
                return false;
        }
        return true;
    }
    return !vcardIsAscii(text) && text.toString().toUpper() == upper;
}

bool vcardAsciiBlank(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// An ASCII parameter value as `vcardParamValue` reads it, compared with an upper-case ASCII
// word as Qt compares without case.
bool vcardAsciiValueIs(QStringView value, QLatin1String upper)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    const auto skipped = [&](qsizetype i) {
        return value.at(i) == u'"';
    };
    // Quotes go before the blanks are trimmed, so blanks between quotes and text go too.
    while (begin < end && (skipped(begin) || vcardAsciiBlank(value.at(begin))))
        ++begin;
    while (end > begin && (skipped(end - 1) || vcardAsciiBlank(value.at(end - 1))))
        --end;
    qsizetype at = 0;
    for (qsizetype i = begin; i < end; ++i) {
        if (skipped(i))
            continue;
        if (at >= upper.size()
            || vcardAsciiUpper(value.at(i).unicode()) != char16_t(uchar(upper.at(at).toLatin1())))
            return false;
        ++at;
    }
    return at == upper.size();
}

// One content line: [group "."] name *(";" param) ":" value, each part a view of the logical
// line the property was read from. Names and parameter names are read upper-cased; a vCard 2.1
// parameter without "=" is a type, or the encoding it names. A card asks a line for at most two
// of its parameters, so they are read where they are asked for.
enum class VcardName { other, begin, end, version, fn, n, org, tel, email };

VcardName vcardName(QStringView name)
{
    static constexpr std::pair<VcardName, QLatin1String> known[] = {
        { VcardName::begin, QLatin1String("BEGIN") },
        { VcardName::end, QLatin1String("END") },
        { VcardName::version, QLatin1String("VERSION") },
        { VcardName::fn, QLatin1String("FN") },
        { VcardName::n, QLatin1String("N") },
        { VcardName::org, QLatin1String("ORG") },
        { VcardName::tel, QLatin1String("TEL") },
        { VcardName::email, QLatin1String("EMAIL") },
    };
    // An ASCII name is as long upper-cased: only the names of its length can be it.
    const bool ascii = vcardIsAscii(name);
    for (const auto &[kind, upper] : known) {
        if ((!ascii || name.size() == upper.size()) && vcardUpperIs(name, upper))
            return kind;
    }
    return VcardName::other;
}

struct VcardProperty
{
    VcardName name = VcardName::other;
    // The parameters, each after its ";".
    QStringView params;
    QStringView value;

    // Each value of the parameter `key` until `visit` returns false: a bare parameter stands
    // for the name it is read as, a list of several values (vCard 4.0 writes them in quotes,
    // TYPE="cell,voice") gives each of them.
    template<class Visit>
    void eachParam(QLatin1String key, Visit visit) const
    {
        const bool bareKey = key == QLatin1String("ENCODING") || key == QLatin1String("TYPE");
        qsizetype start = 1;
        bool quoted = false;
        for (qsizetype end = 1; end <= params.size(); ++end) {
            if (end < params.size()) {
                const QChar c = params.at(end);
                if (c == u'"')
                    quoted = !quoted;
                if (c != u';' || quoted)
                    continue;
            }
            const QStringView param = params.sliced(start, end - start);
            start = end + 1;
            const qsizetype eq = vcardFind(param, u'=');
            if (eq < 0) {
                if (!bareKey)
                    continue;
                const QStringView bare = contactParserTrimmed(param);
                const bool encoding = vcardUpperIs(bare, QLatin1String("QUOTED-PRINTABLE"))
                        || vcardUpperIs(bare, QLatin1String("BASE64"))
                        || vcardUpperIs(bare, QLatin1String("8BIT"))
                        || vcardUpperIs(bare, QLatin1String("7BIT"));
                if (encoding == (key == QLatin1String("ENCODING")) && !visit(bare, true))
                    return;
                continue;
            }
            if (!vcardUpperIs(contactParserTrimmed(param.first(eq)), key))
                continue;
            const QStringView values = param.sliced(eq + 1);
            qsizetype from = 0;
            for (qsizetype i = 0; i <= values.size(); ++i) {
                if (i < values.size() && values.at(i) != u',')
                    continue;
                if (!visit(values.sliced(from, i - from), false))
                    return;
                from = i + 1;
            }
        }
    }

    // A bare parameter's value is upper-cased, any other one unquoted and trimmed; either is
    // compared without case.
    bool has(QLatin1String key, QLatin1String upperValue) const
    {
        bool found = false;
        eachParam(key, [&](QStringView v, bool bare) {
            if (vcardIsAscii(v))
                found = bare ? vcardUpperIs(v, upperValue) : vcardAsciiValueIs(v, upperValue);
            else
                found = (bare ? v.toString().toUpper() : vcardParamValue(v))
                                .compare(upperValue, Qt::CaseInsensitive)
                        == 0;
            return !found;
        });
        return found;
    }

    // The first value of the parameter `key` written with "=".
    QString param(QLatin1String key) const
    {
        QString found;
        eachParam(key, [&](QStringView v, bool bare) {
            if (bare)
                return true;
            found = vcardParamValue(v);
            return false;
        });
        return found;
    }
};

std::optional<VcardProperty> parseVcardLine(QStringView line)
{
    // The value's colon and the first parameter's ";", in one pass.
    qsizetype colon = -1;
    qsizetype semicolon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size() && colon < 0; ++i) {
        const QChar c = line.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (c == u':' && !quoted)
            colon = i;
        else if (c == u';' && !quoted && semicolon < 0)
            semicolon = i;
    }
    if (colon < 0)
        return std::nullopt;
    const qsizetype params = semicolon < 0 ? colon : semicolon;
    const QStringView qualified = contactParserTrimmed(line.first(params));
    VcardProperty property;
    qsizetype dot = qualified.size();
    while (dot > 0 && qualified.at(dot - 1) != u'.')
        --dot;
    property.name = vcardName(qualified.sliced(dot));
    property.params = line.sliced(params, colon - params);
    property.value = line.sliced(colon + 1);
    return property;
}

// Each line of `text` to `visit`: lines end at CRLF, LF or a lone CR.
template<class Visit>
void vcardEachPhysicalLine(QStringView text, Visit visit)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > u'\r' || (c != u'\n' && c != u'\r'))
            continue;
        visit(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        visit(text.sliced(start));
}

bool isQuotedPrintableLine(QStringView line)
{
    const qsizetype colon = valueColon(line);
    return colon > 0
            && line.left(colon).contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray quotedPrintableBytes(QStringView value)
{
    const QByteArray in = value.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const int high = in.at(i) == '=' && i + 2 < in.size() ? hexDigit(in.at(i + 1)) : -1;
        const int low = high >= 0 ? hexDigit(in.at(i + 2)) : -1;
        if (low >= 0) {
            out.append(char(high * 16 + low));
            i += 2;
        } else {
            out.append(in.at(i));
        }
    }
    return out;
}

// The value as text: quoted-printable bytes decoded in the property's character set, kept in
// `decoded`; any other value is the line's own text.
QStringView vcardText(const VcardProperty &property, QString &decoded)
{
    if (!property.has(QLatin1String("ENCODING"), QLatin1String("QUOTED-PRINTABLE")))
        return property.value;
    decoded = TextDecoding::decode(quotedPrintableBytes(property.value),
                                   property.param(QLatin1String("CHARSET")).toLatin1());
    return decoded;
}

// A text value with its escapes undone (an escaped line break reads as a blank), whole or, for
// the structured properties (N, ORG), cut into its components at unescaped ";". With
// `componentLists`, unescaped "," between several values of one component reads as a blank too.
// Each component goes trimmed to `visit`, as a view that lasts until the next one; `scratch`
// holds those that differ from the value's own text.
enum class VcardValue { whole, components, componentLists };

template<class Visit>
void vcardEachComponent(QStringView value, VcardValue kind, QString &scratch, Visit visit)
{
    // Without escapes the components are the value's own pieces.
    if (vcardFind(value, u'\\') < 0) {
        const auto piece = [&](QStringView part) {
            if (kind == VcardValue::componentLists && vcardFind(part, u',') >= 0) {
                scratch = part.toString();
                scratch.replace(u',', u' ');
                part = scratch;
            }
            visit(contactParserTrimmed(part));
        };
        if (kind == VcardValue::whole) {
            piece(value);
            return;
        }
        qsizetype start = 0;
        for (qsizetype semicolon; (semicolon = vcardFind(value, u';', start)) >= 0;
             start = semicolon + 1)
            piece(value.sliced(start, semicolon - start));
        piece(value.sliced(start));
        return;
    }
    scratch.resize(0);
    scratch.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            scratch += next == u'n' || next == u'N' ? QChar(u' ') : next;
        } else if (c == u';' && kind != VcardValue::whole) {
            visit(contactParserTrimmed(scratch));
            scratch.resize(0);
        } else {
            scratch += c == u',' && kind == VcardValue::componentLists ? QChar(u' ') : c;
        }
    }
    visit(contactParserTrimmed(scratch));
}

// What one card has gathered so far. `source` is the text being read: a view of it lasts the
// whole parse.
struct VcardCard
{
    bool version21 = false;
    QString formattedName;
    QString structuredName;
    QString organization;
    QString firstPhone;
    QString firstMobile;
    QString email;
    // The name from N only counts on a card without FN, and address books write N before FN;
    // the first N is kept as its value (in `structuredNameKept` when that is no view of the
    // source) and read once it is needed.
    std::optional<QStringView> structuredNameValue;
    QString structuredNameKept;

    // The filled components of the kept N, one blank between them.
    void readStructuredName()
    {
        const QStringView value = *std::exchange(structuredNameValue, std::nullopt);
        QString scratch;
        vcardEachComponent(value, VcardValue::componentLists, scratch, [&](QStringView part) {
            if (part.isEmpty())
                return;
            if (structuredName.isEmpty())
                structuredName.reserve(value.size());
            else
                structuredName += QLatin1Char(' ');
            structuredName += part;
        });
    }

    void read(const VcardProperty &p, QStringView source)
    {
        QString decoded;
        QString scratch;
        if (p.name == VcardName::version) {
            version21 = contactParserTrimmed(p.value) == QLatin1String("2.1");
        } else if (p.name == VcardName::fn) {
            vcardEachComponent(
                    vcardText(p, decoded), VcardValue::whole, scratch, [&](QStringView text) {
                        if (!text.isEmpty())
                            formattedName = text.toString();
                    });
        } else if (p.name == VcardName::n && structuredName.isEmpty()) {
            // An N whose components are all empty gives way to a later one.
            if (structuredNameValue) {
                readStructuredName();
                if (!structuredName.isEmpty())
                    return;
            }
            QStringView value = vcardText(p, decoded);
            const std::less<const QChar *> before;
            if (before(value.data(), source.data())
                || before(source.data() + source.size(), value.data() + value.size())) {
                structuredNameKept = value.toString();
                value = structuredNameKept;
            }
            structuredNameValue = value;
        } else if (p.name == VcardName::org && organization.isEmpty()) {
            vcardEachComponent(
                    vcardText(p, decoded), VcardValue::components, scratch, [&](QStringView part) {
                        if (organization.isEmpty() && !part.isEmpty())
                            organization = part.toString();
                    });
        } else if (p.name == VcardName::tel) {
            QStringView text = contactParserTrimmed(vcardText(p, decoded));
            if (text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
                // A tel: URI (vCard 4.0); its own parameters (";ext=") are no part of the number.
                text = text.mid(4);
                if (const qsizetype params = text.indexOf(u';'); params >= 0)
                    text.truncate(params);
            }
            QString number = contactParserWithoutSpaces(text);
            if (number.isEmpty())
                return;
            if (firstPhone.isEmpty())
                firstPhone = number;
            if (firstMobile.isEmpty() && p.has(QLatin1String("TYPE"), QLatin1String("CELL")))
                firstMobile = number;
        } else if (p.name == VcardName::email && email.isEmpty()) {
            email = contactParserTrim(vcardText(p, decoded));
        }
    }

    void addTo(QList<ParsedContact> &out)
    {
        if (formattedName.isEmpty() && structuredNameValue)
            readStructuredName();
        const QString &name = !formattedName.isEmpty() ? formattedName
                : !structuredName.isEmpty()            ? structuredName
                                                       : organization;
        addContact(out, name, !firstMobile.isEmpty() ? firstMobile : firstPhone, email);
    }
};

} // namespace

Json ParsedContact::toMap() const
{
    Json map = Json::object();
    map["name"] = name;
    map["phone"] = phone;
    map["email"] = email;
    return map;
}

namespace {

const QString kOlderWorkbook = QStringLiteral(
        "Eski Excel biçimindeki (.xls) dosyalar okunamıyor. Dosyayı Excel'de .xlsx ya da CSV "
        "olarak kaydedip yeniden seçin.");

} // namespace

QList<ParsedContact> ContactFileParser::parseFile(const QString &fileName, const QByteArray &bytes)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    if (extension == QLatin1String("vcf"))
        return parseVcf(TextDecoding::decodeFile(bytes));
    if (extension == QLatin1String("csv"))
        return parseCsv(TextDecoding::decodeFile(bytes));
    if (extension == QLatin1String("xlsx") || extension == QLatin1String("xls")) {
        // The older binary workbook is a compound document; an .xlsx is a zip. The picker
        // offers .xls because address books are saved under that name, but only the content
        // says which format a file has.
        const bool compound = bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
        if (compound || (extension == QLatin1String("xls") && !bytes.startsWith("PK")))
            throw AppError(kOlderWorkbook);
        return parseExcel(bytes);
    }
    throw AppError(QStringLiteral("Desteklenmeyen dosya formatı."));
}

QList<ParsedContact> ContactFileParser::parseExcel(const QByteArray &bytes)
{
    QList<ParsedContact> out;
    try {
        const auto reader = XlsxReader::openBytes(bytes);
        const int sheets = static_cast<int>(reader->sheetNames().size());
        for (int s = 0; s < sheets; ++s) {
            const QList<XlsxRow> rows = reader->readAll(s);
            if (rows.size() < 2)
                continue;
            QList<QStringList> texts;
            texts.reserve(rows.size());
            int width = 0;
            for (const XlsxRow &row : rows) {
                QStringList fields;
                for (const XlsxCell &cell : row)
                    fields << contactCellText(cell);
                width = std::max(width, static_cast<int>(fields.size()));
                texts << fields;
            }
            const ContactColumns columns = chooseContactColumns(texts.first(), width);
            for (qsizetype r = 1; r < texts.size(); ++r)
                addContactRow(out, columns, texts.at(r));
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Excel parsing error: ") + QString::fromUtf8(e.what());
    }
    return out;
}

QList<ParsedContact> ContactFileParser::parseCsv(const QString &text)
{
    QList<ParsedContact> out;
    // Record by record: only the texts a contact keeps are copied out of the file's text, and
    // a record's fields are gone before the next is read.
    CsvRecords records(text, CsvReader::guessSeparator(text));
    if (!records.next())
        return out;
    QStringList header;
    header.reserve(records.fields().size());
    for (const QStringView field : records.fields())
        header << field.toString();
    const ContactColumns columns = chooseContactColumns(header, static_cast<int>(header.size()));
    while (records.next())
        addContactRow(out, columns, records.fields());
    return out;
}

QList<ParsedContact> ContactFileParser::parseVcf(const QString &text)
{
    QList<ParsedContact> out;
    // Text before the first BEGIN counts as a card once it ends in END.
    bool inCard = true;
    VcardCard card;
    const auto readLine = [&](QStringView logical) {
        const std::optional<VcardProperty> property = parseVcardLine(logical);
        if (!property)
            return;
        const auto marksCard = [&] {
            const QStringView value = contactParserTrimmed(property->value);
            return vcardIsAscii(value)
                    ? vcardUpperIs(value, QLatin1String("VCARD"))
                    : value.compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0;
        };
        if (property->name == VcardName::begin && marksCard()) {
            inCard = true;
            card = {};
        } else if (property->name == VcardName::end && marksCard()) {
            if (inCard)
                card.addTo(out);
            inCard = false;
            card = {};
        } else if (inCard) {
            card.read(*property, text);
        }
    };

    // Logical lines: a physical line that starts with a blank continues the one before (vCard
    // 2.1 keeps that blank, 3.0 and 4.0 drop it), and a quoted-printable value ending in "="
    // (a soft line break) goes on at the start of the next physical line.
    // Most logical lines are one physical line and are read in place; `joined` holds one that
    // goes on over several.
    std::optional<QStringView> pending;
    QString joined;
    bool pendingIsJoined = false;
    const auto continueWith = [&](QStringView more) {
        if (!pendingIsJoined)
            joined = pending->toString();
        pendingIsJoined = true;
        joined.append(more);
        pending = QStringView(joined);
    };
    vcardEachPhysicalLine(text, [&](QStringView physical) {
        if (pending && pending->endsWith(QLatin1Char('=')) && isQuotedPrintableLine(*pending)) {
            pending->chop(1);
            if (pendingIsJoined)
                joined.chop(1);
            continueWith(physical);
        } else if (pending && !physical.isEmpty()
                   && (physical.front() == u' ' || physical.front() == u'\t')) {
            continueWith(card.version21 ? physical : physical.mid(1));
        } else {
            if (pending)
                readLine(*pending);
            pending = physical;
            pendingIsJoined = false;
        }
    });
    if (pending)
        readLine(*pending);
    return out;
}

} // namespace korvane
