/*
 * Writes catalogue rows into the products table and queues the changed products for
 * synchronisation, both through one gateway inside one transaction. Rows are handled in chunks:
 * each row is matched to a stored product by either form of its barcode, then updated, inserted or
 * passed over as the strategy says, and the chunk's products are read back and queued.
 * Deactivating products absent from the catalogue comes last, over the whole row list. One entry
 * point works on the caller's gateway; the other opens its own connection and may run the write
 * again.
 */
#include "infrastructure/catalog_transfer/catalog_import_writer.h"

#include "domain/models/row_fields.h"
#include "domain/services/barcode_standard.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/catalog_transfer/catalog_workbook.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/database/gateway/worker_writes.h"
#include "infrastructure/sync_v4/sync_db_executor.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "platform/clock/clock.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>

namespace korvane::catalog_import {

namespace {

// The unit of reading back, queueing and progress, not of committing. It also bounds the number of
// marks in the read-back query.
constexpr int kImportChunk = 200;
// With the timestamp an update binds 901 values, below the 999 that some SQLite builds allow per
// statement.
constexpr int kDeactivateChunk = 900;
using worker_writes::GiveWay;

// Three gives "?,?,?". Zero would give an empty list, so callers make sure they have at least one
// id.
QString importPlaceholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// Rounds rather than truncates: 19.99 × 100 is slightly below 1999 in floating point, and a plain
// cast would give 1998.
qint64 importMinor(double lira)
{
    return static_cast<qint64>(std::round(lira * 100.0));
}

// Accepts a flag stored as an integer or a real; null or text reads as 0.
qint64 importInteger(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number())
        return static_cast<qint64>(value.get<double>());
    return 0;
}

// The chunk's touched products read back whole and queued for synchronisation.
void enqueueTouched(DbGateway &gateway, SyncDbExecutor &outbox, const QStringList &touched,
                    const QSet<QString> &reactivated, const GiveWay &giveWay)
{
    if (touched.isEmpty())
        return;
    SqlArgs ids;
    for (const QString &id : touched)
        ids.push_back(id);
    // Read after the writes of the chunk, so the payload holds the complete current row and not
    // just the columns that changed. An id listed twice still comes back once.
    const Rows written = gateway.rawQuery(QStringLiteral("SELECT * FROM products WHERE id IN (")
                                                  + importPlaceholders(ids.size()) + QStringLiteral(")"),
                                          ids);
    for (Json payload : written) {
        giveWay.point();
        const QString id = payload["id"].is_string() ? payload["id"].get<QString>() : QString();
        if (id.isEmpty())
            continue;
        // Goes only into the queued payload; it is not written to the products table.
        if (reactivated.contains(id))
            payload["reactivate_deleted"] = true;
        SyncOutboxV4::enqueue(outbox, id, QStringLiteral("product"), SyncOperation::upsert, payload);
    }
}

} // namespace

// The last row of a barcode wins but stands where the first one stood: A, B, A' gives A', B.
QList<CatalogRow> deduplicate(const QList<CatalogRow> &rows, bool readyCatalog)
{
    QList<CatalogRow> out;
    QHash<QString, qsizetype> slot;
    for (const CatalogRow &row : rows) {
        CatalogRow copy = row;
        // Only a ready catalogue has the barcode itself rewritten. Otherwise it is kept as given,
        // and normalising serves just the comparison.
        copy.barcode = readyCatalog ? BarcodeStandard::normalizeReadyCatalog(row.barcode) : row.barcode;
        const QString key = BarcodeStandard::normalize(copy.barcode);
        if (const auto at = slot.constFind(key); at != slot.constEnd()) {
            out[*at] = copy;
        } else {
            slot.insert(key, out.size());
            out.append(copy);
        }
    }
    return out;
}

// Tries the picture under the row's own barcode, then under its equivalent, then the link column.
// Once the own barcode is among the keys the equivalent is not tried, even if no file was prepared
// for it.
std::optional<QString> imageReferenceFor(const CatalogRow &row, const ImageSources &images)
{
    std::optional<QString> key;
    if (images.keys.contains(row.barcode))
        key = row.barcode;
    else if (const auto other = BarcodeStandard::equivalent(row.barcode); other && images.keys.contains(*other))
        key = *other;
    if (key && images.paths.contains(*key))
        return images.paths.value(*key);
    // A key without a prepared file (its picture was unreadable) falls back to the link column.
    return catalog_workbook::externalImageReference(row.remoteUrl, images.pictureFolders);
}

// Whole stock stays an integer, 5 and 3 giving 8, while fractional stock stays a real, 2.5 and 3
// giving 5.5.
Number mergedStock(const Number &stored, qint64 added)
{
    return stored.isInteger() ? Number(stored.toInt() + added)
                              : Number(stored.toDouble() + double(added));
}

namespace {

// The body shared by both entry points. Rows that are passed over appear in no counter, so the
// counts may add up to less than the number of rows.
LegacyImportCounts writeInOneTransaction(DbGateway &gateway, const QList<CatalogRow> &rows,
                                         const ImportStrategy &strategy,
                                         const ImageSources &images, const WriteProgress &progress,
                                         const GiveWay &giveWay)
{
    // When neither flag is set, a stored product is overwritten in the fields the strategy
    // enables.
    const bool merge = strategy.duplicateResolution == DuplicateResolution::merge;
    const bool skip = strategy.duplicateResolution == DuplicateResolution::skip;
    return gateway.transaction([&] {
        // Created anew for each run, so a run written again counts from zero.
        LegacyImportCounts counts;
        // Taken once, so all rows of a run share the same creation and update time, deactivated
        // ones included.
        const QString now = toIso8601String(Clock::instance().now());
        SyncDbExecutor outbox(gateway);
        // With 450 rows the chunks end at 200, 400 and 450, and progress is told those figures.
        for (qsizetype start = 0; start < rows.size(); start += kImportChunk) {
            QStringList touched;
            QSet<QString> reactivated;
            const qsizetype end = std::min<qsizetype>(rows.size(), start + kImportChunk);
            for (qsizetype i = start; i < end; ++i) {
                giveWay.point();
                const CatalogRow &row = rows[i];
                const std::optional<QString> image = imageReferenceFor(row, images);
                const std::optional<QString> other = BarcodeStandard::equivalent(row.barcode);
                SqlArgs args { row.barcode };
                QString sql = QStringLiteral(
                        "SELECT id, quantity, is_active, is_deleted FROM products WHERE id = ?");
                if (other) {
                    sql += QStringLiteral(" OR id = ?");
                    args.push_back(*other);
                }
                // If both forms of the barcode are stored, the exact one is chosen and the other
                // is left as it is.
                sql += QStringLiteral(" ORDER BY CASE WHEN id = ? THEN 0 ELSE 1 END LIMIT 1");
                // Bound to the mark in ORDER BY, so it has to come after the optional equivalent.
                args.push_back(row.barcode);
                const Rows found = gateway.rawQuery(sql, args);
                if (!found.empty()) {
                    // The product is left entirely alone: an inactive or deleted one is not
                    // brought back either.
                    if (skip || !strategy.updateExistingProducts)
                        continue;
                    const Json &stored = found.front();
                    // The stored id may be the equivalent form of the row's barcode. Update and
                    // queue use the stored one, so no second product arises.
                    const QString id = stored["id"].get<QString>();
                    // Holds only the columns to change. Name, category and VAT of a stored product
                    // are not among them.
                    Json values = Json::object();
                    values["is_synced"] = 0;
                    values["updated_at"] = now;
                    // Being in the catalogue brings a product back whatever the field options say.
                    // A null is_active reads as 0 and counts as inactive.
                    if (importInteger(stored["is_active"]) == 0 || importInteger(stored["is_deleted"]) == 1) {
                        values["is_active"] = 1;
                        values["is_deleted"] = 0;
                        values["deleted_at"] = nullptr;
                        values["deleted_by"] = nullptr;
                        reactivated.insert(id);
                    }
                    if (strategy.updatePrices) {
                        values["price"] = row.price;
                        values["price_minor"] = importMinor(row.price);
                    }
                    if (strategy.updateDescriptions) {
                        values["description"] = row.brand;
                        values["brand"] = row.brand;
                    }
                    // Without a picture the stored one is kept, whereas a new product gets a null.
                    if (strategy.updateImages && image)
                        values["image_url"] = *image;
                    // Merging adds stock even if updateStock is off: 5 stored and 3 in the row
                    // give 8. Overwriting with updateStock on gives 3.
                    if (merge)
                        values["quantity"] = mergedStock(row::number(stored, "quantity", Number()),
                                                         row.quantity)
                                                     .toJson();
                    else if (strategy.updateStock)
                        values["quantity"] = row.quantity;
                    gateway.update(QStringLiteral("products"), values, QStringLiteral("id = ?"), { id });
                    touched << id;
                    ++counts.success;
                } else if (strategy.addNewProducts) {
                    // With addNewProducts off, an unknown barcode is dropped without being
                    // counted.
                    Json values = Json::object();
                    values["id"] = row.barcode;
                    values["name"] = row.name;
                    values["description"] = row.brand;
                    values["brand"] = row.brand;
                    values["price"] = row.price;
                    values["price_minor"] = importMinor(row.price);
                    values["purchase_price"] = 0.0;
                    values["purchase_price_minor"] = 0;
                    values["quantity"] = row.quantity;
                    values["category"] = row.category;
                    values["vat"] = row.vat;
                    values["is_active"] = 1;
                    values["is_deleted"] = 0;
                    values["is_synced"] = 0;
                    values["created_at"] = now;
                    values["updated_at"] = now;
                    values["image_url"] = image ? Json(*image) : Json(nullptr);
                    gateway.insert(QStringLiteral("products"), values);
                    touched << row.barcode;
                    ++counts.success;
                }
            }
            // Queued within the same transaction as the product changes, after the chunk's last
            // write.
            enqueueTouched(gateway, outbox, touched, reactivated, giveWay);
            if (progress)
                progress(end, rows.size());
        }

        if (strategy.deactivateMissingProducts) {
            QSet<QString> kept;
            for (const CatalogRow &row : rows) {
                // Both forms are kept, because a row may have updated a product stored under the
                // equivalent one. Rows passed over above are included, so their products stay
                // active.
                kept.insert(row.barcode);
                if (const auto other = BarcodeStandard::equivalent(row.barcode))
                    kept.insert(*other);
            }
            // Without this, an empty catalogue would deactivate every active product.
            if (!kept.isEmpty()) {
                Rows missing;
                // Whole rows are fetched because they later serve as payloads for the queue.
                for (Json &product : gateway.rawQuery(QStringLiteral("SELECT * FROM products WHERE is_active = 1"))) {
                    const QString id = product["id"].is_string() ? product["id"].get<QString>() : QString();
                    // A product whose own id is absent still stays active if its sku matches a
                    // catalogue barcode.
                    const bool skuKept = product["sku"].is_string() && kept.contains(product["sku"].get<QString>());
                    if (!kept.contains(id) && !skuKept)
                        missing.push_back(std::move(product));
                }
                for (size_t start = 0; start < missing.size(); start += kDeactivateChunk) {
                    giveWay.point();
                    const size_t end = std::min(missing.size(), start + kDeactivateChunk);
                    // The timestamp goes first, matching the first mark in the UPDATE.
                    SqlArgs args { now };
                    for (size_t i = start; i < end; ++i)
                        args.push_back(missing[i]["id"]);
                    gateway.rawUpdate(QStringLiteral("UPDATE products SET is_active = 0, updated_at = ? WHERE id IN (")
                                              + importPlaceholders(qsizetype(end - start))
                                              + QStringLiteral(") AND is_active = 1"),
                                      args);
                    for (size_t i = start; i < end; ++i) {
                        // The row was read before the UPDATE and is patched by hand instead of
                        // being read again, so a column added to that UPDATE must be set here too.
                        Json payload = missing[i];
                        const QString id = payload["id"].is_string() ? payload["id"].get<QString>() : QString();
                        if (id.isEmpty())
                            continue;
                        payload["is_active"] = 0;
                        payload["is_synced"] = 0;
                        payload["updated_at"] = now;
                        SyncOutboxV4::enqueue(outbox, id, QStringLiteral("product"), SyncOperation::upsert, payload);
                        ++counts.deactivated;
                    }
                }
            }
        }
        return counts;
    });
}

} // namespace

// Runs once on the caller's gateway, with nothing to give way to.
LegacyImportCounts writeLegacy(DbGateway &gateway, const QList<CatalogRow> &rows,
                               const ImportStrategy &strategy, const ImageSources &images,
                               const WriteProgress &progress)
{
    return writeInOneTransaction(gateway, rows, strategy, images, progress, GiveWay(nullptr));
}

LegacyImportCounts writeLegacyFile(const QString &path, const QList<CatalogRow> &rows,
                                   const ImportStrategy &strategy, const ImageSources &images,
                                   const WriteProgress &progress,
                                   std::shared_ptr<const std::atomic<int>> giveWayTo)
{
    // A connection of its own, opened on the calling thread. The gateway refers to it and is
    // declared after it, so it is destroyed first.
    LocalDatabase database(path, worker_writes::connectionOpener());
    database.setBusyTimeoutMs(worker_writes::kBusyTimeoutMs);
    DbGatewayImpl gateway(database);
    // A run written again tells nothing below what an earlier run told, so the bar never goes
    // back.
    qsizetype told = 0;
    // Stays empty when the caller gave no callback, and the shared body then skips reporting.
    WriteProgress forward;
    if (progress)
        forward = [&](qsizetype done, qsizetype total) {
            // If a first run told 200 and 400 and the write starts over, the new 200 and 400 are
            // swallowed and 600 is the next figure told.
            if (done <= told)
                return;
            told = done;
            progress(done, total);
        };
    // The body may run more than once, so it must carry nothing over from one run to the next;
    // `told` is the deliberate exception.
    return worker_writes::runGivingWay(giveWayTo, [&](const GiveWay &giveWay) {
        return writeInOneTransaction(gateway, rows, strategy, images, forward, giveWay);
    });
}

} // namespace korvane::catalog_import

