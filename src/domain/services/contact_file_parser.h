#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvane {

// One address-book entry: the name is never empty ("İsimsiz" stands in), the phone never empty
// and free of white space, the e-mail possibly empty.
struct ParsedContact
{
    QString name;
    QString phone;
    QString email;

    // The map form {"name", "phone", "email"} the import screen hands around.
    Json toMap() const;
    bool operator==(const ParsedContact &) const = default;
};

// Reads the contacts of an address-book export: a workbook, a CSV text or a vCard text, as
// phones, mail programs and spreadsheets write them. Columns are found by the whole words of
// the header row, in Turkish and English; entries without a phone are dropped; duplicates stay,
// in file order. Never asks anything.
class ContactFileParser
{
public:
    // What the contact screen reads from a picked file: the parser its extension (any case)
    // names, a CSV or vCard text decoded the way its bytes show (byte-order mark, UTF-16, UTF-8,
    // else Windows-1254). Throws AppError for an extension it does not read, for a workbook of
    // the older binary format, and for a CSV header naming only one of the name and phone
    // columns.
    static QList<ParsedContact> parseFile(const QString &fileName, const QByteArray &bytes);
    // Every sheet in order. A file that is not a workbook, or a damaged one, ends the parse with
    // a debug log line; what was read until then is returned.
    static QList<ParsedContact> parseExcel(const QByteArray &bytes);
    // RFC 4180 quoting; ";", "," or tab, whichever the header line separates with. Throws
    // AppError when the header names only one of the name and phone columns and a data line
    // reaches it.
    static QList<ParsedContact> parseCsv(const QString &text);
    // vCard 2.1, 3.0 and 4.0: folded lines, quoted-printable values in their character set,
    // parameters, grouped and lower-case property names. The name is FN, else N, else ORG; the
    // phone the first mobile (TYPE=CELL), else the first TEL; the first EMAIL. Never throws.
    static QList<ParsedContact> parseVcf(const QString &text);
};

} // namespace korvane

// Three implicitly shared texts move as their bytes: an address book's list grows by reallocation,
// not by moving its entries one by one.
Q_DECLARE_TYPEINFO(korvane::ParsedContact, Q_RELOCATABLE_TYPE);
