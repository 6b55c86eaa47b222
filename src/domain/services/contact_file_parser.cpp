#include "domain/services/contact_file_parser.h"

#include "config/turkish_normalization.h"
#include "platform/errors/app_error.h"
#include "platform/spreadsheet/csv_reader.h"
#include "platform/spreadsheet/xlsx_reader.h"
#include "platform/text/text_decoding.h"

#include <QDebug>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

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
    return text.mid(begin, end - begin);
}

QString contactParserTrim(QStringView text)
{
    return contactParserTrimmed(text).toString();
}

QString contactParserWithoutSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!contactParserIsBlank(c))
            out.append(c);
    }
    return out;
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

QString
firstFilled(const QList<int> &columns, const QStringList &fields, QString (*clean)(QStringView))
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
void addContactFromFields(QList<ParsedContact> &out,
                          const ContactColumns &columns,
                          const QStringList &fields)
{
    QString name = firstFilled(columns.names, fields, contactParserTrim);
    const QString surname = firstFilled(columns.surnames, fields, contactParserTrim);
    if (!surname.isEmpty()
        && !TurkishNormalization::normalizeTurkish(name).endsWith(
                TurkishNormalization::normalizeTurkish(surname)))
        name = contactParserTrim(QString(name + QLatin1Char(' ') + surname));
    if (name.isEmpty())
        name = firstFilled(columns.organizations, fields, contactParserTrim);
    addContact(out,
               name,
               firstFilled(columns.phones, fields, contactParserWithoutSpaces),
               firstFilled(columns.emails, fields, contactParserTrim));
}

bool allBlank(const QStringList &fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const QString &f) {
        return contactParserTrim(f).isEmpty();
    });
}

const QString kHalfNamedHeader
        = QStringLiteral("Dosyanın başlığında isim ve telefon sütunlarının ikisi de olmalı.");

// The data rows of a sheet or a CSV text under its header row.
void addContactRows(QList<ParsedContact> &out,
                    const ContactColumns &columns,
                    const QList<QStringList> &rows)
{
    for (const QStringList &fields : rows) {
        if (allBlank(fields))
            continue;
        if (columns.halfNamed()) {
            if (fields.size() > columns.reach())
                throw AppError(kHalfNamedHeader);
            continue;
        }
        addContactFromFields(out, columns, fields);
    }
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

// Splits at `separator` where it is not inside double quotes (parameter values may be quoted).
QVarLengthArray<QStringView, 8> splitOutsideQuotes(QStringView text, QChar separator)
{
    QVarLengthArray<QStringView, 8> parts;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'"')
            quoted = !quoted;
        else if (text.at(i) == separator && !quoted) {
            parts.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.mid(start));
    return parts;
}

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

qsizetype valueColon(QStringView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'"')
            quoted = !quoted;
        else if (line.at(i) == u':' && !quoted)
            return i;
    }
    return -1;
}

// One content line: [group "."] name *(";" param) ":" value. Names and parameter names are
// upper-cased; a vCard 2.1 parameter without "=" is a type, or the encoding it names.
// `value` is a view of the logical line the property was read from.
struct VcardProperty
{
    QString name;
    QList<std::pair<QString, QString>> params;
    QStringView value;

    bool has(QLatin1String key, QLatin1String value) const
    {
        return std::any_of(params.begin(), params.end(), [&](const auto &p) {
            return p.first == key && p.second.compare(value, Qt::CaseInsensitive) == 0;
        });
    }
    QString param(QLatin1String key) const
    {
        for (const auto &[k, v] : params) {
            if (k == key)
                return v;
        }
        return {};
    }
};

std::optional<VcardProperty> parseVcardLine(QStringView line)
{
    const qsizetype colon = valueColon(line);
    if (colon < 0)
        return std::nullopt;
    const auto head = splitOutsideQuotes(line.left(colon), QLatin1Char(';'));
    VcardProperty property;
    const QStringView qualified = contactParserTrimmed(head.front());
    property.name = qualified.mid(qualified.lastIndexOf(QLatin1Char('.')) + 1).toString().toUpper();
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QStringView param = head.at(i);
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        if (eq < 0) {
            const QString bare = contactParserTrim(param).toUpper();
            const bool encoding = bare == QLatin1String("QUOTED-PRINTABLE")
                    || bare == QLatin1String("BASE64") || bare == QLatin1String("8BIT")
                    || bare == QLatin1String("7BIT");
            property.params.append(
                    { encoding ? QStringLiteral("ENCODING") : QStringLiteral("TYPE"), bare });
            continue;
        }
        // vCard 4.0 writes lists in quotes (TYPE="cell,voice"), meaning each of them.
        const QString key = contactParserTrim(param.left(eq)).toUpper();
        for (const QStringView v : param.mid(eq + 1).split(QLatin1Char(',')))
            property.params.append({ key, vcardParamValue(v) });
    }
    property.value = line.mid(colon + 1);
    return property;
}

// Lines end at CRLF, LF or a lone CR.
QList<QStringView> vcardPhysicalLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\n' && text.at(i) != u'\r')
            continue;
        lines << text.mid(start, i - start);
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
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
// `listsAsBlanks`, unescaped "," between several values of one component reads as a blank too.
enum class VcardValue { whole, components, componentLists };

QStringList vcardComponents(QStringView value, VcardValue kind)
{
    QStringList components;
    // Without escapes the components are the value's own pieces.
    if (!value.contains(u'\\')) {
        const auto add = [&](QStringView piece) {
            if (kind == VcardValue::componentLists && piece.contains(u',')) {
                QString blanked = piece.toString();
                blanked.replace(u',', u' ');
                components << contactParserTrim(blanked);
            } else {
                components << contactParserTrim(piece);
            }
        };
        if (kind == VcardValue::whole) {
            add(value);
        } else {
            for (const QStringView piece : value.split(u';'))
                add(piece);
        }
        return components;
    }
    QString current;
    current.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            current += next == u'n' || next == u'N' ? QChar(u' ') : next;
        } else if (c == u';' && kind != VcardValue::whole) {
            components << contactParserTrim(current);
            current.resize(0);
        } else {
            current += c == u',' && kind == VcardValue::componentLists ? QChar(u' ') : c;
        }
    }
    components << contactParserTrim(current);
    return components;
}

// What one card has gathered so far.
struct VcardCard
{
    bool version21 = false;
    QString formattedName;
    QString structuredName;
    QString organization;
    QString firstPhone;
    QString firstMobile;
    QString email;

    void read(const VcardProperty &p)
    {
        const QString &name = p.name;
        QString decoded;
        if (name == QLatin1String("VERSION")) {
            version21 = contactParserTrimmed(p.value) == QLatin1String("2.1");
        } else if (name == QLatin1String("FN")) {
            if (QString text = vcardComponents(vcardText(p, decoded), VcardValue::whole).first();
                !text.isEmpty())
                formattedName = std::move(text);
        } else if (name == QLatin1String("N") && structuredName.isEmpty()) {
            QStringList parts = vcardComponents(vcardText(p, decoded), VcardValue::componentLists);
            parts.removeAll(QString());
            structuredName = contactParserTrim(parts.join(QLatin1Char(' ')));
        } else if (name == QLatin1String("ORG") && organization.isEmpty()) {
            const QStringList parts
                    = vcardComponents(vcardText(p, decoded), VcardValue::components);
            const auto filled = std::find_if(
                    parts.begin(), parts.end(), [](const QString &s) { return !s.isEmpty(); });
            if (filled != parts.end())
                organization = *filled;
        } else if (name == QLatin1String("TEL")) {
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
        } else if (name == QLatin1String("EMAIL") && email.isEmpty()) {
            email = contactParserTrim(vcardText(p, decoded));
        }
    }

    void addTo(QList<ParsedContact> &out) const
    {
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
            addContactRows(out, columns, texts.mid(1));
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Excel parsing error: ") + QString::fromUtf8(e.what());
    }
    return out;
}

QList<ParsedContact> ContactFileParser::parseCsv(const QString &text)
{
    QList<ParsedContact> out;
    const QList<QStringList> records = CsvReader::read(text, CsvReader::guessSeparator(text));
    if (records.isEmpty())
        return out;
    const QStringList &header = records.first();
    const ContactColumns columns = chooseContactColumns(header, static_cast<int>(header.size()));
    addContactRows(out, columns, records.mid(1));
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
            return contactParserTrimmed(property->value)
                           .compare(QLatin1String("VCARD"), Qt::CaseInsensitive)
                    == 0;
        };
        if (property->name == QLatin1String("BEGIN") && marksCard()) {
            inCard = true;
            card = {};
        } else if (property->name == QLatin1String("END") && marksCard()) {
            if (inCard)
                card.addTo(out);
            inCard = false;
            card = {};
        } else if (inCard) {
            card.read(*property);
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
    for (const QStringView physical : vcardPhysicalLines(text)) {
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
    }
    if (pending)
        readLine(*pending);
    return out;
}

} // namespace korvane
