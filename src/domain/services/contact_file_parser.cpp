#include "domain/services/contact_file_parser.h"

#include "platform/errors/app_error.h"
#include "platform/spreadsheet/xlsx_reader.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace korvane {

namespace {

const QString kUnnamedContact = QStringLiteral("İsimsiz");

bool contactParserIsBlank(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

// Unicode white space and the byte-order mark off both ends.
QString contactParserTrim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && contactParserIsBlank(text.at(begin)))
        ++begin;
    while (end > begin && contactParserIsBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString contactParserWithoutSpaces(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (!contactParserIsBlank(c))
            out.append(c);
    }
    return out;
}

struct ContactColumns
{
    int name = -1;
    int phone = -1;
    int email = -1;

    // Only one of name and phone was named: such a file cannot be read.
    bool halfNamed() const { return (name < 0) != (phone < 0); }
    // The position a data line must reach for the name and the phone.
    int needed() const { return std::max(name, phone); }
};

// `headers` are lower-cased and trimmed; `width` is the number of columns the positional
// fallback may assume.
ContactColumns chooseContactColumns(const QStringList &headers, int width)
{
    static const std::initializer_list<const char *> roles[] = {
        { "isim", "ad", "name" },
        { "tel", "telefon", "phone" },
        { "mail", "eposta", "email" },
    };
    ContactColumns columns;
    int *targets[] = { &columns.name, &columns.phone, &columns.email };
    for (int i = 0; i < headers.size(); ++i) {
        const QString &header = headers.at(i);
        for (int role = 0; role < 3; ++role) {
            const bool matches = std::any_of(roles[role].begin(), roles[role].end(),
                                             [&](const char *keyword) {
                                                 return header.contains(QLatin1String(keyword));
                                             });
            if (matches) {
                *targets[role] = i;
                break;
            }
        }
    }
    if (columns.name < 0 && columns.phone < 0) {
        columns.name = 0;
        columns.phone = 1;
        if (width >= 3)
            columns.email = 2;
    }
    return columns;
}

void addContact(QList<ParsedContact> &out, QString name, QString phone, QString email)
{
    if (phone.isEmpty())
        return;
    out.append({ name.isEmpty() ? kUnnamedContact : std::move(name), std::move(phone),
                 std::move(email) });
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

// A header cell as the column keywords are tested on it. Locale-independent lower-casing turns
// "İ" into "i" and a combining dot, which would hide the common Turkish heading "İsim" from the
// "isim" keyword; the dot is dropped.
QString contactHeaderText(const QString &cell)
{
    return contactParserTrim(cell.toLower().remove(QChar(0x0307)));
}

const QString kHalfNamedHeader
        = QStringLiteral("Dosyanın başlığında isim ve telefon sütunlarının ikisi de olmalı.");

} // namespace

Json ParsedContact::toMap() const
{
    Json map = Json::object();
    map["name"] = name;
    map["phone"] = phone;
    map["email"] = email;
    return map;
}

QList<ParsedContact> ContactFileParser::parseFile(const QString &fileName, const QByteArray &bytes)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    if (extension == QLatin1String("vcf"))
        return parseVcf(QString::fromUtf8(bytes));
    if (extension == QLatin1String("csv"))
        return parseCsv(QString::fromUtf8(bytes));
    if (extension == QLatin1String("xlsx") || extension == QLatin1String("xls"))
        return parseExcel(bytes);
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
            QStringList headers;
            for (const XlsxCell &cell : rows.first())
                headers << contactHeaderText(contactCellText(cell));
            int width = static_cast<int>(headers.size());
            for (const XlsxRow &row : rows)
                width = std::max(width, static_cast<int>(row.size()));
            const ContactColumns columns = chooseContactColumns(headers, width);
            for (qsizetype r = 1; r < rows.size(); ++r) {
                const XlsxRow &row = rows.at(r);
                if (row.size() <= columns.needed())
                    continue;
                if (columns.halfNamed())
                    throw AppError(kHalfNamedHeader);
                const auto text = [&](int column) {
                    return column >= 0 && column < row.size() ? contactCellText(row.at(column))
                                                              : QString();
                };
                addContact(out, contactParserTrim(text(columns.name)),
                           contactParserWithoutSpaces(text(columns.phone)),
                           contactParserTrim(text(columns.email)));
            }
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Excel parsing error: ") + QString::fromUtf8(e.what());
    }
    return out;
}

QList<ParsedContact> ContactFileParser::parseCsv(const QString &text)
{
    QList<ParsedContact> out;
    if (text.isEmpty())
        return out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QChar separator = lines.first().contains(QLatin1Char(';')) ? QLatin1Char(';')
                                                                     : QLatin1Char(',');
    QStringList headers;
    for (const QString &cell : lines.first().split(separator))
        headers << contactHeaderText(cell);
    const ContactColumns columns = chooseContactColumns(headers, static_cast<int>(headers.size()));
    const auto field = [](const QStringList &fields, int column) {
        return column >= 0 && column < fields.size()
                ? QString(fields.at(column)).remove(QLatin1Char('"'))
                : QString();
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = contactParserTrim(lines.at(i));
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(separator);
        if (fields.size() <= columns.needed())
            continue;
        if (columns.halfNamed())
            throw AppError(kHalfNamedHeader);
        addContact(out, contactParserTrim(field(fields, columns.name)),
                   contactParserWithoutSpaces(field(fields, columns.phone)),
                   contactParserTrim(field(fields, columns.email)));
    }
    return out;
}

QList<ParsedContact> ContactFileParser::parseVcf(const QString &text)
{
    QList<ParsedContact> out;
    const QString begin = QStringLiteral("BEGIN:VCARD");
    const QString end = QStringLiteral("END:VCARD");
    for (const QString &piece : text.split(begin)) {
        if (!piece.contains(end))
            continue;
        QString name;
        QString phone;
        QString email;
        for (const QString &raw : piece.split(QLatin1Char('\n'))) {
            const QString line = contactParserTrim(raw);
            if (line.startsWith(QLatin1String("FN:"))) {
                name = contactParserTrim(line.mid(3));
            } else if (line.startsWith(QLatin1String("N:")) && name.isEmpty()) {
                QStringList parts = line.mid(2).split(QLatin1Char(';'));
                parts.removeAll(QString());
                name = contactParserTrim(parts.join(QLatin1Char(' ')));
            } else if (line.startsWith(QLatin1String("TEL"))) {
                const QStringList parts = line.split(QLatin1Char(':'));
                if (parts.size() >= 2)
                    phone = contactParserWithoutSpaces(parts.mid(1).join(QLatin1Char(':')));
            } else if (line.startsWith(QLatin1String("EMAIL"))) {
                const QStringList parts = line.split(QLatin1Char(':'));
                if (parts.size() >= 2)
                    email = contactParserTrim(parts.mid(1).join(QLatin1Char(':')));
            }
        }
        addContact(out, name, phone, email);
    }
    return out;
}

} // namespace korvane
