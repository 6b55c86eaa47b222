#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/combined_audit_trail.h"
#include "core_next/infrastructure/repositories/core_next_audit_repository.h"
#include "domain/services/audit_chain.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using core_next::CombinedAuditTrail;
using core_next::CoreAppDatabase;
using core_next::CoreNextAuditRepository;

// A shop that moved to Core Next: the legacy file's trail, its copy in the Core Next file as the
// migration writes it (a missing entity id as an empty text, the time in whole milliseconds),
// and then the entries of the operations booked in Core Next.
class CoreNextAuditTrailTest : public LegacyDatabaseTest
{
protected:
    void SetUp() override { Clock::setInstance(clock); }
    void TearDown() override
    {
        Clock::setInstance(nullptr);
        LegacyDatabaseTest::TearDown();
    }

    AuditEvent event(const QString &id, std::optional<QString> entityId = QStringLiteral("sale-1"))
    {
        clock->advanceMs(1000);
        AuditEvent::Fields f;
        f.id = id;
        f.eventType = QStringLiteral("sale_created");
        f.entityType = QStringLiteral("sale");
        f.entityId = std::move(entityId);
        f.userName = QStringLiteral("Ayşe");
        f.timestamp = AuditTimestamp::nowUtc();
        f.notes = QStringLiteral("not ") + id;
        return AuditEvent(f);
    }

    // The legacy rows into the Core Next file, as the migration copies them.
    void migrate()
    {
        for (const Json &row : gateway.rawQuery(QStringLiteral("SELECT * FROM audit_events"))) {
            Json copy = row;
            if (copy["entity_id"].is_null())
                copy["entity_id"] = "";
            copy["timestamp"]
                    = AuditTimestamp::fromJson(row["timestamp"])->dateTime().toMSecsSinceEpoch();
            core->executor().insert(
                    QStringLiteral("audit_events"), copy, ConflictAlgorithm::ignore);
        }
    }

    void coreExec(const QString &sql) { core->executor().execute(sql); }

    static QStringList ids(const std::vector<AuditEvent> &events)
    {
        QStringList list;
        for (const AuditEvent &e : events)
            list << e.id();
        return list;
    }

    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 5), QTime(12, 30)));
    std::shared_ptr<DbGatewayImpl> shared = std::make_shared<DbGatewayImpl>(database);
    std::shared_ptr<SqliteAuditRepository> legacy = std::make_shared<SqliteAuditRepository>(shared);
    std::shared_ptr<CoreAppDatabase> core
            = CoreAppDatabase::open(m_dir.filePath(QStringLiteral("korvane_core_v2.db")));
    std::shared_ptr<CoreNextAuditRepository> coreNext
            = std::make_shared<CoreNextAuditRepository>(core);
    CombinedAuditTrail trail { legacy, coreNext };
};

TEST_F(CoreNextAuditTrailTest, TheCoreNextFileChainsItsOwnEntriesAndFindsThemAltered)
{
    const AuditEvent first = coreNext->logEvent(event(QStringLiteral("c1"), std::nullopt));
    const AuditEvent second = coreNext->logEvent(event(QStringLiteral("c2")));
    EXPECT_EQ(second.previousHash(), first.recordHash());
    const Rows rows = core->executor().rawQuery(
            QStringLiteral("SELECT entity_id, timestamp FROM audit_events ORDER BY rowid"), {});
    EXPECT_EQ(rows.at(0)["entity_id"], "") << "the column holds no null";
    EXPECT_EQ(rows.at(1)["timestamp"], first.timestamp().dateTime().toMSecsSinceEpoch() + 1000);
    EXPECT_EQ(ids(coreNext->getEvents()), (QStringList { "c2", "c1" }));
    EXPECT_EQ(ids(coreNext->getEvents(std::nullopt, second.timestamp())), QStringList { "c2" });
    EXPECT_EQ(ids(coreNext->search(QStringLiteral("not c1"))), QStringList { "c1" });
    EXPECT_TRUE(coreNext->verifyIntegrity());

    coreExec(QStringLiteral("UPDATE audit_events SET notes = 'başka' WHERE id = 'c1'"));
    EXPECT_FALSE(coreNext->verifyIntegrity());
}

// The audit centre reads both files as one trail: the history once, from the legacy file, and
// the Core Next file's own entries among it. A copy the Core Next file cannot check (a missing
// entity id, microseconds) is checked in the legacy file, and a change to either file's own rows
// is found.
TEST_F(CoreNextAuditTrailTest, TheTrailOfBothFilesReadsAndVerifiesAsOne)
{
    legacy->logEvent(event(QStringLiteral("l1"), std::nullopt));
    AuditEvent::Fields precise = event(QStringLiteral("l2")).fields();
    precise.timestamp = AuditTimestamp(precise.timestamp.dateTime(), 250);
    legacy->logEvent(AuditEvent(precise));
    migrate();
    EXPECT_FALSE(coreNext->verifyIntegrity()) << "the copies alone do not verify";

    coreNext->logEvent(event(QStringLiteral("c1")));
    legacy->logEvent(event(QStringLiteral("l3")));
    coreNext->logEvent(event(QStringLiteral("c2")));

    EXPECT_EQ(ids(trail.getEvents()), (QStringList { "c2", "l3", "c1", "l2", "l1" }));
    EXPECT_EQ(ids(trail.search(QStringLiteral("not c"))), (QStringList { "c2", "c1" }));
    EXPECT_EQ(ids(trail.search(QStringLiteral("not l1"))), QStringList { "l1" });
    EXPECT_TRUE(trail.verifyIntegrity());
    // The general writers stay on the legacy file.
    EXPECT_EQ(trail.logEvent(event(QStringLiteral("l4"))).previousHash(),
              legacy->getEvents().at(1).recordHash());
    EXPECT_TRUE(trail.verifyIntegrity());

    const struct
    {
        const char *name;
        bool coreNextFile;
        const char *sql;
    } tampering[] = {
        { "own entry edited", true, "UPDATE audit_events SET notes = 'başka' WHERE id = 'c2'" },
        { "first own entry removed", true, "DELETE FROM audit_events WHERE id = 'c1'" },
        { "own entry without its hash",
          true,
          "UPDATE audit_events SET record_hash = '' WHERE id = 'c1'" },
        { "legacy original edited",
          false,
          "UPDATE audit_events SET notes = 'başka' WHERE id = 'l2'" },
    };
    for (const auto &t : tampering) {
        SCOPED_TRACE(t.name);
        core->executor().execute(QStringLiteral("SAVEPOINT tamper"));
        gateway.execute(QStringLiteral("SAVEPOINT tamper"));
        if (t.coreNextFile)
            coreExec(QString::fromUtf8(t.sql));
        else
            gateway.execute(QString::fromUtf8(t.sql));
        EXPECT_FALSE(trail.verifyIntegrity());
        core->executor().execute(QStringLiteral("ROLLBACK TO tamper"));
        core->executor().execute(QStringLiteral("RELEASE tamper"));
        gateway.execute(QStringLiteral("ROLLBACK TO tamper"));
        gateway.execute(QStringLiteral("RELEASE tamper"));
        ASSERT_TRUE(trail.verifyIntegrity());
    }
}

} // namespace
} // namespace korvane::test
