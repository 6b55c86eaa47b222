/*
 * Keeps a table of payments and returns that were made twice for one sale on two terminals, and
 * turns its rows into Turkish sentences for display. Recording stores only the kind, ids and
 * amount; the wording is made anew at each read, so a changed text also applies to rows stored
 * earlier.
 */
#include "infrastructure/sync_v4/sync_overlaps_v4.h"

#include "config/id_shortener.h"
#include "domain/models/row_fields.h"
#include "domain/utils/number_formatting.h"
#include "platform/clock/clock.h"
#include "platform/json/json.h"

namespace korvane {

void SyncOverlapsV4::record(const SyncDbExecutor &db,
                            const QString &kind,
                            const QString &recordId,
                            const QString &saleId,
                            qint64 cents)
{
    // Rare, and inside the page's transaction: created here each time rather than remembered,
    // so a page rolled back cannot leave the table believed made.
    createSchemaObjects(*db, { "sync_overlaps_v4" });
    Json row = Json::object();
    // Built from kind and record alone, so the same overlap met again gives the same id. With the
    // ignoring insert below, a unique id keeps the first row, with its first amount and detection
    // time.
    row["id"] = QString(kind + u':' + recordId);
    row["kind"] = kind;
    row["record_id"] = recordId;
    row["sale_id"] = saleId;
    row["amount_minor"] = cents;
    row["detected_at"] = json::toIso8601(Clock::instance().nowUtc());
    db->insert(QStringLiteral("sync_overlaps_v4"), row, ConflictAlgorithm::ignore);
}

QString SyncOverlapsV4::textFor(const QString &kind, const QString &saleId, qint64 cents)
{
    const QString sale = IdShortener::toShortId(saleId);
    // Amounts are stored as whole minor units and divided only for display: 12550 becomes 125.5.
    const QString amount = NumberFormatting::toTurkishCurrency(double(cents) / 100.0);
    if (kind == kindPayment)
        return QStringLiteral("%1 numaralı satışa iki terminalde ödeme alındı; %2 fazla tahsil "
                              "edildi.")
                .arg(sale, amount);
    // Any kind other than kindPayment ends up with this wording for returns.
    return QStringLiteral("%1 numaralı satışta aynı ürünler iki terminalde iade edildi; %2 fazla "
                          "iade yapıldı.")
            .arg(sale, amount);
}

SyncOverlapsV4::Summary SyncOverlapsV4::read(const SyncDbExecutor &db, int limit)
{
    Summary summary;
    const Rows count
            = db->rawQuery(QStringLiteral("SELECT COUNT(*) AS count FROM sync_overlaps_v4"), {});
    // Counts the whole table, while the texts stop at the limit: 12 rows with a limit of 5 give a
    // count of 12 and 5 texts.
    summary.count = count.empty() ? 0 : count.front()["count"].get<qint64>();
    // Newest first; rowid settles rows that share a detection time.
    for (const Json &row : db->rawQuery(QStringLiteral("SELECT kind, sale_id, amount_minor FROM "
                                                       "sync_overlaps_v4 ORDER BY detected_at "
                                                       "DESC, rowid DESC LIMIT ?"),
                                        { limit }))
        summary.texts << textFor(row::text(row, "kind"),
                                 row::text(row, "sale_id"),
                                 row["amount_minor"].get<qint64>());
    return summary;
}

} // namespace korvane
