#pragma once

#include <QString>

namespace korvane {

class DbGateway;
class LocalDatabase;

// The destructive operations behind the reset actions of the data transfer screen and the resets
// the cloud service asks a workstation for. The two table operations run through the gateway
// inside the caller's transaction when one is open (and in one of their own otherwise), so they
// commit or roll back with the caller's other writes.
class DataResetService
{
public:
    // Soft-deletes every product as already synchronised (the deletion is not pushed) and drops
    // the products' outbox and conflict rows.
    static void clearProductCatalog(DbGateway &gateway);

    // Empties sales, orders, refunds, the ledger, products, customers (but the walk-in customer
    // and one with id "default") and the sync bookkeeping. The ledger triggers, which refuse to
    // delete ledger rows, are dropped first and installed again afterwards, also when emptying
    // fails.
    static void clearOperationalTables(DbGateway &gateway);

    // Deletes the folder "product_images" in `supportDirectory` (the application-support folder
    // when empty) with its content. Throws DatabaseFileException when it cannot.
    static void clearProductImages(const QString &supportDirectory = QString());

    // Closes `database` and deletes its file set.
    static void resetLocalDatabase(LocalDatabase &database);

private:
    // Deletes every row of a table of the schema; a table the file does not have is skipped.
    static void deleteIfPresent(DbGateway &gateway, const QString &table);
};

} // namespace korvane
