#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace korvane {

// One product row of a catalogue file, cleaned.
struct CatalogRow
{
    QString barcode;
    QString name;
    QString category;
    QString brand;
    double price = 0.0;
    int vat = 20;
    QString remoteUrl;
    qint64 quantity = 0;

    bool operator==(const CatalogRow &) const = default;
};

// A product row of the sheet that is not imported: its row number as the spreadsheet shows it
// and a Turkish sentence naming the row and why.
struct RefusedCatalogRow
{
    int line = 0;
    QString reason;

    bool operator==(const RefusedCatalogRow &) const = default;
};

// What reading a catalogue gives: the sheet it was read from with a Turkish line saying so, its
// rows in sheet order, the rows it refused, and its pictures by key (an analysis maps each key to
// empty bytes).
struct ParsedCatalogData
{
    QString sheetName;
    QString sheetNotice;
    QList<CatalogRow> rows;
    QList<RefusedCatalogRow> refusedRows;
    QHash<QString, QByteArray> images;
    int skippedImages = 0;
};

// What preparing a picked file gives: the workbook, the picture keys found, the prepared picture
// files by key and the count of pictures that could not be used.
struct PreparedCatalogFile
{
    QByteArray excelBytes;
    QStringList imageBarcodes;
    QHash<QString, QString> extractedImagePaths;
    int skippedImages = 0;
};

enum class DuplicateResolution { skip, merge, update };

struct ImportStrategy
{
    bool addNewProducts = true;
    bool updateExistingProducts = false;
    bool updateStock = false;
    bool updatePrices = false;
    bool updateDescriptions = false;
    bool updateImages = false;
    bool deactivateMissingProducts = false;
    DuplicateResolution duplicateResolution = DuplicateResolution::skip;
};

// Progress from 0 to 1 with a Turkish status text.
using CatalogProgress = std::function<void(double, const QString &)>;

} // namespace korvane
