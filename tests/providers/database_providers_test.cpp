/*
 * Checks what the providers share and what they keep apart. Gateways read from two containers are
 * separate objects over the one database of the DatabaseManager singleton, so a transaction begun
 * through one also covers the other. A preferences store read through a container stays usable
 * after both the container and the scope that installed the store have ended.
 */
#include "infrastructure/database/file/database_manager.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(DatabaseProviders, GatewaysOfTwoContainersAreDistinctAndShareOneDatabase)
{
    test::TempDir dir;
    DatabaseManager::instance().setDatabasesPathOverride(dir.path());
    {
        // The inner block destroys both containers before the path override is cleared and the
        // temporary directory goes away.
        Container first;
        Container second;
        const auto a = first.read(dbGatewayProvider);
        const auto b = second.read(dbGatewayProvider);
        EXPECT_NE(a.get(), b.get());
        EXPECT_EQ(first.read(databaseProvider).get(), &DatabaseManager::instance().database());
        // The table made through a is not yet committed when b inserts into it, which works only
        // if both gateways use the same connection.
        a->transaction([&] {
            a->execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
            b->rawInsert(QStringLiteral("INSERT INTO t VALUES (?)"),
                         { 1 }); // joins a's transaction
            EXPECT_TRUE(b->inTransaction());
        });
        EXPECT_EQ(b->rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM t")).at(0)["n"], 1);

        const auto state = first.read(cutoffMaintenanceStateProvider);
        EXPECT_EQ(state->state().phase, CutoffMaintenancePhase::idle);
        EXPECT_EQ(state->state().activeWriteCount, 0);
    }
    DatabaseManager::instance().setDatabasesPathOverride(QString());
}

// Work that outlives its screen (a backup finishing after the view and its container are gone)
// keeps writing to the store it was given, not to one freed when another was installed.
TEST(PreferencesProvider, AHolderKeepsTheStoreItReadAfterAnotherIsInstalled)
{
    std::shared_ptr<Preferences> held;
    {
        // Declared before the container, so the container is destroyed first and the installed
        // store is replaced last.
        ScopedPreferences scoped(std::make_shared<InMemoryPreferences>());
        Container container;
        held = container.read(sharedPreferencesProvider);
        EXPECT_EQ(held.get(), &Preferences::instance());
    }
    EXPECT_NE(held.get(), &Preferences::instance());
    held->setString(QStringLiteral("last_backup_date"), QStringLiteral("2026-12-17"));
    EXPECT_EQ(held->getString(QStringLiteral("last_backup_date")), QStringLiteral("2026-12-17"));
}

} // namespace
} // namespace korvane
