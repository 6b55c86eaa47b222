#pragma once

#include "infrastructure/catalog_transfer/catalog_data.h"
#include "platform/spreadsheet/xlsx_reader.h"

#include <QMap>

#include <optional>

namespace korvane {

// The catalogue sheet's layout and the cleaning of its cells. Cleaners take a cell or nothing
// and never fail: unreadable values give the cleaner's default.
namespace catalog_workbook {

// The eight column keys, in their fixed order (also their positions when headers are unknown).
const QStringList &columnKeys();
// The header texts the export writes, in column order.
const QStringList &exportHeaders();

// A header text as it is compared with the accepted names.
QString normalizeHeader(const QString &text);
// Key → 0-based column when the row names a barcode and a name column; nothing otherwise.
std::optional<QMap<QString, int>> headerColumns(const XlsxRow &row);
// headerColumns, else the fixed positions.
QMap<QString, int> resolveColumns(const XlsxRow &header);

// A number column's value, or why its cell gives none.
struct PriceReading
{
    double value = 0.0;
    QString refusal; // empty when `value` holds

    bool operator==(const PriceReading &) const = default;
};

QString parseString(const XlsxCell *cell);
qint64 parseInt(const XlsxCell *cell);
// A percentage-formatted number is read as its percent (0.2 is 20).
int parseVat(const XlsxCell *cell);
// A number cell as it stands; a text the way amount fields read it ("1.250" is one thousand two
// hundred and fifty), after currency signs and words are removed; a blank gives 0.
PriceReading parsePrice(const XlsxCell *cell);
// Why a number column cannot take this cell: a date or time, or a formula error. Nothing for a
// cell the column's own cleaner reads.
std::optional<QString> numberCellRefusal(const XlsxCell *cell);
// A barcode cell's code, or why its digits cannot be trusted.
struct BarcodeReading
{
    QString code;
    QString refusal; // empty when `code` holds

    bool operator==(const BarcodeReading &) const = default;
};
// A number cell gives its exact digits, padded with the zeros its number format shows; a number
// a double cannot hold exactly, a fraction, or a text the spreadsheet shortened to exponent form
// (8,69E+12) has lost digits and is refused. A text is taken trimmed, a trailing ".0" dropped.
BarcodeReading parseBarcode(const XlsxCell *cell);

// The image key of an archive entry's name (backslashes read as "/"): its base name without the
// last extension, case kept; empty for a name that is not a picture or whose base name starts
// with ".".
QString imageKeyOf(const QString &entryName);
bool isMacResourcePath(const QString &entryName);
bool isNestedArchiveName(const QString &entryName);

// The picture reference a row's "Gorsel Linki" text gives when no archive picture belongs to
// the row: an http(s) address, or a file inside one of `pictureFolders`; nothing for an empty
// text, a reference into the archive ("images/...") or any other local path, which would
// otherwise let a catalogue point the program at arbitrary files of this workstation.
std::optional<QString> externalImageReference(const QString &text, const QStringList &pictureFolders);

// The catalogue rows of a workbook, read as a stream, into `data` (the sheet read, rows and
// refused rows). The catalogue is the first sheet, in workbook order, with a row that names a
// barcode and a name column; rows above that row are not read. When no sheet has such a row, the
// first sheet is read by position, its first row skipped. A row whose barcode a row above
// already took is refused naming that row, so no two rows become one product. Throws AppError
// "Excel sayfası boş." when no row follows the header, and the reader's message for what is not
// a workbook. `progress` (may be empty) gets 0.7..0.98 of the caller's scale while rows are read.
void readRows(const XlsxReader &reader, const CatalogProgress &progress, ParsedCatalogData &data);

// Reads a bare workbook's rows (its own parts are never taken for catalogue pictures).
ParsedCatalogData parseWorkbook(const QByteArray &workbook, const CatalogProgress &progress);

// Reads a catalogue held in memory: a zip of a workbook and pictures, or a bare workbook.
// Refusals throw AppError with their Turkish messages.
ParsedCatalogData parseArchiveBytes(const QByteArray &bytes, const CatalogProgress &progress);

} // namespace catalog_workbook

} // namespace korvane
