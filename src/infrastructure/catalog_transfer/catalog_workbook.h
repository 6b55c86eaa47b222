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

QString parseString(const XlsxCell *cell);
qint64 parseInt(const XlsxCell *cell);
int parseVat(const XlsxCell *cell);
double parseDouble(const XlsxCell *cell);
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

// The rows of a workbook's first sheet, read as a stream. Throws AppError "Excel sayfası boş."
// for a sheet with fewer than two rows, and the reader's message for what is not a workbook.
// `progress` (may be empty) gets 0.7..0.98 of the caller's scale while rows are read.
QList<CatalogRow> readRows(const XlsxReader &reader, const CatalogProgress &progress);

// Reads a bare workbook's rows (its own parts are never taken for catalogue pictures).
ParsedCatalogData parseWorkbook(const QByteArray &workbook, const CatalogProgress &progress);

// Reads a catalogue held in memory: a zip of a workbook and pictures, or a bare workbook.
// Refusals throw AppError with their Turkish messages.
ParsedCatalogData parseArchiveBytes(const QByteArray &bytes, const CatalogProgress &progress);

} // namespace catalog_workbook

} // namespace korvane
