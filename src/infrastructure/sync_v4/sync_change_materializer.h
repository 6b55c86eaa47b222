#pragma once

#include "platform/json/json.h"

#include <QSet>
#include <QString>

#include <map>
#include <vector>

namespace korvane {

class DbGateway;

// Writes one change pulled from the cloud (a map in the form of SyncPullChangeDto::toMap) into
// the legacy tables. The server's record wins, filtered down to the columns the local table
// really has; a few local guards hold: ledger rows are never rewritten, a delivered order never
// goes back, a refund is recorded once and never deleted. Customers and products a record names
// are created as placeholders when missing.
//
// Every call runs inside the transaction the caller opened on `gateway` and opens none of its
// own, so a change (and a page of them) commits or rolls back whole. A change that cannot be
// applied throws; the caller quarantines it. Rows written here are the server's: they carry
// `is_synced` 1 and queue nothing in the outbox. Table names come only from the kind table and
// column names only from the table's own column list; every value is bound.
//
// A pulled return of pieces another workstation already took back, or a pulled payment of money
// another workstation already collected, is no bad record: both happened. It is kept like any
// other, at what its own workstation paid, and noted in SyncOverlapsV4 for people to settle.
namespace SyncChangeMaterializer {

// A local table's columns as `PRAGMA table_info` gives them.
struct TableColumn
{
    QString name;
    QString type; // upper-cased
    bool notNull = false;
    bool hasDefault = false;
    bool primaryKey = false;
};

struct TableShape
{
    std::vector<TableColumn> columns;
    QSet<QString> names;

    bool has(const QString &name) const { return names.contains(name); }
};

// The shapes of the tables one page writes, each read once for the page: no pulled change
// alters a table's columns, and reading them again for every change of a page was a good part
// of its time. Kept for one page (or its changes retried one by one) and dropped with it.
class TableShapes
{
public:
    // Throws StateError for a table the file does not hold.
    const TableShape &of(DbGateway &gateway, const QString &table);

private:
    std::map<QString, TableShape> m_tables;
};

// The local table of a kind, or an empty text for a kind without one (refunds and resets have
// rules of their own, unknown kinds are recorded in the quarantine).
QString tableForKind(const QString &entityType);

// The table whose row an acknowledged push of the kind marks as synced; empty for kinds without
// the flag.
QString syncedFlagTableForKind(const QString &entityType);

// `localDeviceId` is this installation's: a sale it made comes back from the server as its own
// echo, which changes nothing here.
void apply(DbGateway &gateway, const Json &change, const QString &localDeviceId = {});
// The same with the page's table shapes.
void apply(DbGateway &gateway,
           const Json &change,
           TableShapes &shapes,
           const QString &localDeviceId = {});

// A new row holding only the columns `table` has, with objects and lists as their JSON text,
// booleans as 1/0, the time stamps and `_minor` amounts filled in and neutral values for
// mandatory columns without a default.
Json normalizeRowForLocalSchema(DbGateway &gateway, const QString &table, const Json &row);
Json normalizeRowForLocalSchema(const TableShape &shape, const Json &row);

// Gives the row's `order_number` a "-<order id>" suffix when another order already uses it: the
// pulled order keeps its identity and never stops the pull over a number.
void disambiguateOrderNumber(DbGateway &gateway, Json &row, const QString &orderId);

// Records a pulled refund once, priced with the line-amount rule of local refunds. It moves no
// stock: the refunding workstation's product rows already carry the returned goods.
void applyRefund(DbGateway &gateway, const QString &refundId, const Json &payload);

} // namespace SyncChangeMaterializer

} // namespace korvane
