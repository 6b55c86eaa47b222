/*
 * Gives upgrade tests a temporary directory, a clock held at one fixed time and an in-memory
 * preference store. A test names a database with `path`, runs `upgrade` on it and reopens it with
 * `open` to look at the result. The connection made inside `upgrade` is closed when that method
 * returns, so a later `open` starts from what was committed.
 */
#pragma once

#include "fixtures/legacy_fixture.h"

#include "infrastructure/database/migrations/database_migrations.h"
#include "infrastructure/database/schema/database_schema.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace korvane::test {

// Upgrades run as the opening runs them: one exclusive transaction that also raises
// `user_version`, committed, and only then the migrated preference keys removed.
class UpgradeTest : public ::testing::Test
{
protected:
    UpgradeTest()
        : m_clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 10), QTime(12, 0))))
        , m_scopedClock(m_clock)
    { }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    static std::unique_ptr<SQLite::Database> open(const QString &file)
    {
        // Without OPEN_CREATE a missing fixture throws here instead of becoming a new empty
        // database.
        return std::make_unique<SQLite::Database>(file.toStdString(), SQLite::OPEN_READWRITE);
    }

    LegacyUpgradeResult upgrade(const QString &file, int from, int to = kLegacySchemaVersion)
    {
        auto db = open(file);
        db->exec("BEGIN EXCLUSIVE");
        try {
            LegacyUpgradeResult result = DatabaseMigrations::onUpgrade(*db, from, to, m_prefs);
            db->exec("PRAGMA user_version = " + std::to_string(to));
            db->exec("COMMIT");
            DatabaseMigrations::removeMigratedPreferences(result, m_prefs);
            return result;
        } catch (...) {
            // Undoes the steps and the version together; the throw also skips the removal of the
            // preference keys.
            db->exec("ROLLBACK");
            throw;
        }
    }

    static QByteArray bytesOf(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TempDir m_dir;
    // Declared before `m_scopedClock`, which is constructed from it.
    std::shared_ptr<ManualClock> m_clock;
    ScopedClock m_scopedClock;
    InMemoryPreferences m_prefs;
};

} // namespace korvane::test
