#pragma once

#include "domain/models/number.h"
#include "infrastructure/catalog_transfer/catalog_data.h"

#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace korvane {

class DbGateway;

namespace catalog_import {

// The rows keyed by normalised barcode, a later row replacing an earlier one's values in its
// place. From the ready catalogue, 7-digit codes get their leading zero back.
QList<CatalogRow> deduplicate(const QList<CatalogRow> &rows, bool readyCatalog);

// Where a row's picture comes from: the prepared file of its barcode (or of the barcode's other
// form), else the reference its link column gives (see catalog_workbook).
struct ImageSources
{
    QSet<QString> keys;                  // every picture key the file had
    QHash<QString, QString> paths;       // key → picture file written for this run
    QStringList pictureFolders;          // where a local link may point
};
std::optional<QString> imageReferenceFor(const CatalogRow &row, const ImageSources &images);

// A stored stock with a row's quantity added ("merge"): a count of pieces stays an integer, a
// weighed stock keeps its fraction (9,75 + 5 is 14,75).
Number mergedStock(const Number &stored, qint64 added);

struct LegacyImportCounts
{
    int success = 0;     // inserted plus updated
    int deactivated = 0;
};

// Told after each chunk of rows how many of the rows are handled.
using WriteProgress = std::function<void(qsizetype done, qsizetype total)>;

// Writes the rows into the legacy catalogue in one gateway transaction, with a sync outbox row
// for every product changed, so all of it commits or none of it does. The transaction honours
// the gateway's locks (the cut-off lock, the backup flag) and never yields to the event loop
// while open, so no other write can land inside it and be rolled back with it.
LegacyImportCounts writeLegacy(DbGateway &gateway, const QList<CatalogRow> &rows,
                               const ImportStrategy &strategy, const ImageSources &images,
                               const WriteProgress &progress = {});

// writeLegacy on a read-write connection of its own to the legacy file at `path`, for a worker
// thread: the GUI thread's connection, its transaction and statements are never touched, and
// the GUI thread reads the catalogue as it was until the one transaction commits. The connection
// leaves checkpoints to the GUI thread's, which records the log's generation as it checkpoints.
//
// With `giveWayTo` (the GUI thread's LocalDatabase::writesUnderWay), the counter's writes do not
// wait for the whole run: while one is under way the run rolls its transaction back, lets it
// through and starts again once the counter is quiet, a few times at most before it holds the
// file to its end. Still one transaction: all of the run commits or none of it does.
LegacyImportCounts writeLegacyFile(const QString &path, const QList<CatalogRow> &rows,
                                   const ImportStrategy &strategy, const ImageSources &images,
                                   const WriteProgress &progress = {},
                                   std::shared_ptr<const std::atomic<int>> giveWayTo = {});

} // namespace catalog_import

} // namespace korvane
