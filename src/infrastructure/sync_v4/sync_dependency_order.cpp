/*
 * Puts a list of entries into dependency order. It cuts the list at each reset entry, sorts every
 * stretch between resets on its own, and leaves the resets where they stood. Within a stretch the
 * sort only decides which places a record gets; the record's own entries then fill those places in
 * their given order. Entries are moved, not copied, from the argument through the segment to the
 * result.
 */
#include "infrastructure/sync_v4/sync_dependency_order.h"

#include "infrastructure/sync_v4/sync_pushed_kinds.h"
#include "infrastructure/sync_v4/sync_values.h"

#include <QHash>

#include <algorithm>

namespace korvane::SyncDependencyOrder {
namespace {

QString dependencyField(const Json &entry, const char *key)
{
    return entry.is_object() ? syncText(syncField(entry, key)) : QString();
}

bool dependencyIsDelete(const Json &entry)
{
    return dependencyField(entry, "operation") == QLatin1String("DELETE");
}

bool dependencyIsReset(const Json &entry)
{
    return dependencyField(entry, "entity_type") == QLatin1String("system_reset");
}

// Sorts one segment between resets and appends it to `out`.
void appendSegment(std::vector<Json> &segment, std::vector<Json> &out)
{
    std::vector<std::size_t> order(segment.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Upserts sort as (0, rank) and deletes as (1, -rank): a refund's delete is (1, -4) and goes
    // before a product's, (1, 0). Unknown types, rank 99, come last among upserts but first among
    // deletes.
    const auto key = [&](std::size_t i) {
        const Json &entry = segment[i];
        const int r = rank(dependencyField(entry, "entity_type"));
        return dependencyIsDelete(entry) ? std::pair(1, -r) : std::pair(0, r);
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return key(a) < key(b);
    });

    // Each record gets back its own entries in their given order, at the places the sort gave it.
    std::vector<QString> records(segment.size());
    QHash<QString, std::vector<std::size_t>> byRecord;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // The null character keeps type and id apart, so "a" with "bc" and "ab" with "c" stay
        // different records.
        records[i] = dependencyField(segment[i], "entity_type") + QChar(0)
                + dependencyField(segment[i], "entity_id");
        byRecord[records[i]].push_back(i);
    }
    QHash<QString, std::size_t> taken;
    for (const std::size_t sortedIndex : order) {
        const QString &record = records[sortedIndex];
        // For a sale deleted at 0 and upserted at 1, the sort gives 1, 0; the counter still takes
        // 0 first, so the delete stays ahead. Each index is taken once, so no moved-out entry is
        // read again.
        out.push_back(std::move(segment[byRecord[record][taken[record]++]]));
    }
    segment.clear();
}

} // namespace

int rank(const QString &entityType)
{
    static const QHash<QString, int> ranks = [] {
        QHash<QString, int> byKind;
        for (const SyncPushedKind &kind : kSyncPushedKinds)
            byKind.insert(QLatin1String(kind.entityType), kind.rank);
        return byKind;
    }();
    return ranks.value(entityType, 99);
}

std::vector<Json> ordered(std::vector<Json> entries)
{
    std::vector<Json> out;
    out.reserve(entries.size());
    std::vector<Json> segment;
    for (Json &entry : entries) {
        if (dependencyIsReset(entry)) {
            appendSegment(segment, out);
            out.push_back(std::move(entry));
        } else {
            segment.push_back(std::move(entry));
        }
    }
    // Entries after the last reset, or all of them when there is none, are still waiting here.
    appendSegment(segment, out);
    return out;
}

} // namespace korvane::SyncDependencyOrder
