#pragma once

#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/migration/cutoff_maintenance_lock.h"
#include "platform/clock/clock.h"
#include "providers/app/database_providers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::test {

// A legacy database object of its own in a fresh folder per test, thrown away afterwards, with
// lock waits recorded instead of slept and no busy wait of SQLite's own.
class LegacyDatabaseTest : public ::testing::Test
{
protected:
    LegacyDatabaseTest()
    {
        database.setSleeper([this](int ms) {
            m_waits.push_back(ms);
            if (m_onWait)
                m_onWait(static_cast<int>(m_waits.size()));
        });
        database.setBusyTimeoutMs(0);
    }

    void TearDown() override { processEvents(); }

    // Hands this test's database to a container in place of the program's own.
    ProviderOverride ownDatabase()
    {
        return databaseProvider.overrideWithValue(
                std::shared_ptr<LegacyDatabase>(&database, [](LegacyDatabase *) {}));
    }

    Json customer(const QString &id, const QString &name = QStringLiteral("AYŞE"))
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = name;
        row["created_at"] = "2026-12-15T05:26:48.040";
        row["updated_at"] = "2026-12-15T05:26:48.040";
        return row;
    }

    // Installs a cut-off lock restored from `stored` (a state's JSON; none: idle).
    std::shared_ptr<CutoffMaintenanceLock> installLock(const char *stored)
    {
        struct Fixed : IMaintenancePersistenceStorage
        {
            std::optional<CutoffMaintenanceState> state;
            std::optional<CutoffMaintenanceState> loadState() override { return state; }
        };
        auto storage = std::make_shared<Fixed>();
        if (stored)
            storage->state = CutoffMaintenanceState::fromJson(*json::parse(stored));
        auto lock = std::make_shared<CutoffMaintenanceLock>(storage);
        lock->initializeFromStorage();
        database.setCutoffLock(lock);
        return lock;
    }

    qint64 count(const QString &table)
    {
        return gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
                .at(0)["n"]
                .get<qint64>();
    }

    // The customers a test wrote: every database also holds the walk-in customer (empty id).
    qint64 writtenCustomers()
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM customers WHERE id != ''"))
                .at(0)["n"]
                .get<qint64>();
    }

    // The names of `table`'s columns, sorted, to hold against the keys a record writes.
    QStringList columnsOf(const QString &table)
    {
        QStringList columns;
        for (const Json &column :
             gateway.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            columns << column["name"].get<QString>();
        columns.sort();
        return columns;
    }

    static QStringList sortedKeys(const Json &row)
    {
        QStringList keys;
        for (const auto &[key, value] : row.items())
            keys << QString::fromStdString(key);
        keys.sort();
        return keys;
    }

    TempDir m_dir;
    std::vector<int> m_waits;
    std::function<void(int)> m_onWait;
    LegacyDatabase database { m_dir.filePath(QStringLiteral("korvane_pos.db")) };
    DbGatewayImpl gateway { database };
};

} // namespace korvane::test
