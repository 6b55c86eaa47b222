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
// Key → 0-based column, found by header; the fixed positions when no barcode or no name
// column is recognised.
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
QString parseBarcode(const XlsxCell *cell);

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

// The rows of a workbook's first sheet, read as a stream, into `data` (rows and refused rows).
// Throws AppError "Excel sayfası boş." for a sheet with fewer than two rows, and the reader's
// message for what is not a workbook. `progress` (may be empty) gets 0.7..0.98 of the caller's
// scale while rows are read.
void readRows(const XlsxReader &reader, const CatalogProgress &progress, ParsedCatalogData &data);

// Reads a bare workbook's rows (its own parts are never taken for catalogue pictures).
ParsedCatalogData parseWorkbook(const QByteArray &workbook, const CatalogProgress &progress);

// Reads a catalogue held in memory: a zip of a workbook and pictures, or a bare workbook.
// Refusals throw AppError with their Turkish messages.
ParsedCatalogData parseArchiveBytes(const QByteArray &bytes, const CatalogProgress &progress);

} // namespace catalog_workbook

} // namespace korvane
