#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace korvane {

class Container;

// The screens' data that a cycle may have changed, each refreshed as a whole.
enum class SyncRefreshGroup { settings, products, customers, orders, sales };

// The groups a cycle refreshes: those whose kinds it changed (every group when it names none),
// and the customers whenever balances were corrected.
QList<SyncRefreshGroup> syncRefreshGroupsFor(const QSet<QString> &changedEntityTypes,
                                             int reconciled);

// Invalidates the providers registered for `groups`, each once.
void invalidateSyncRefreshGroups(Container &container, const QList<SyncRefreshGroup> &groups);

} // namespace korvane
