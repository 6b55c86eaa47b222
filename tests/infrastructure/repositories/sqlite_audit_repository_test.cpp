/*
 * Checks that audit events written through the repository form a hash chain, that altering stored
 * rows breaks it, and that the lists, the search and the audit service on top return what is
 * expected. The tests write through `repo`, then read or damage the `audit_events` table directly
 * through `gateway`, which works on the same database. Time comes from a manual clock that is
 * installed for the length of a test, so time stamps can be compared as exact texts. Those texts
 * assume a local zone three hours ahead of UTC: 12:30 on the clock is stored as 09:30Z.
 */
#include "infrastructure/database/database_fixture.h"

#include "domain/services/audit_chain.h"
#include "domain/services/audit_service.h"
#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"

namespace korvane {
namespace {

class SqliteAuditRepositoryTest : public test::LegacyDatabaseTest
{
protected:
    // The clock goes in after the base class has set up, and TearDown takes it out again first:
    // the instance is shared by the whole process and would otherwise carry over into the next
    // test.
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        Clock::setInstance(m_clock);
    }
    void TearDown() override
    {
        Clock::setInstance(nullptr);
        LegacyDatabaseTest::TearDown();
    }

    // Reads the clock at the moment of the call, so the clock must be moved before the event is
    // built, not just before it is stored. The hashes, the device id and the old and new values
    // stay unset. The entity id repeats `id`, so a term such as `sale-e3` finds a single row.
    AuditEvent event(const QString &id, const QString &notes = QStringLiteral("not"))
    {
        AuditEvent::Fields f;
        f.id = id;
        f.eventType = QStringLiteral("sale_created");
        f.entityType = QStringLiteral("sale");
        f.entityId = QStringLiteral("sale-") + id;
        f.userName = QStringLiteral("Ayşe");
        f.timestamp = AuditTimestamp::nowUtc();
        f.notes = notes;
        return AuditEvent(f);
    }

    // Stores `n` events a second apart; returns their ids in order.
    QStringList logChain(int n)
    {
        // Each event is stored before the clock moves: for n = 3 the events lie at 0, 1 and 2
        // seconds and the clock ends at 3. Ids start at e0 in every call, so the table has to be
        // emptied before a second call, or the duplicate id makes the insert throw.
        QStringList ids;
        for (int i = 0; i < n; ++i) {
            const QString id = QStringLiteral("e%1").arg(i);
            repo.logEvent(event(id));
            ids << id;
            m_clock->advanceMs(1000);
        }
        return ids;
    }

    // Goes past the repository, so a row changes while its stored hashes stay as they were.
    void exec(const QString &sql, const SqlArgs &args = {}) { gateway.rawUpdate(sql, args); }

    std::shared_ptr<ManualClock> m_clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 5), QTime(12, 30)));
    // Has to be declared before `repo`, whose initialiser reads it: members are built in the order
    // of their declaration.
    std::shared_ptr<DbGatewayImpl> shared
            = std::make_shared<DbGatewayImpl>(database);
    SqliteAuditRepository repo { shared };
};

TEST_F(SqliteAuditRepositoryTest, EventsChainAndVerify)
{
    EXPECT_TRUE(repo.verifyIntegrity()) << "an empty table is intact";
    // Hashes brought along by the caller are replaced: the first row gets no previous hash, and
    // its record hash is worked out from its contents.
    const AuditEvent first = repo.logEvent(
            event(QStringLiteral("a"))
                    .copyWithHashes(QStringLiteral("ignored"), QStringLiteral("ignored")));
    EXPECT_EQ(first.previousHash(), std::nullopt);
    EXPECT_EQ(first.recordHash(), AuditChain::recordHash(first));
    m_clock->advanceMs(1000);
    const AuditEvent second = repo.logEvent(event(QStringLiteral("b")));
    EXPECT_EQ(second.previousHash(), first.recordHash());

    const Rows rows
            = gateway.query(QStringLiteral("audit_events"), { .orderBy = QStringLiteral("rowid") });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]["previous_hash"].is_null());
    EXPECT_EQ(rows[0]["timestamp"], "2026-01-05T09:30:00.000Z");
    EXPECT_EQ(AuditEvent::fromMap(rows[1]), second);
    EXPECT_TRUE(repo.verifyIntegrity());
}

// Each way of altering stored rows is found, except cutting off the newest rows: what is left is
// a sound chain.
TEST_F(SqliteAuditRepositoryTest, TamperTable)
{
    struct Case
    {
        const char *name;
        std::function<void()> tamper;
        bool intact;
    };
    // Gives back a closure that overwrites one column of one row once it is run. It copies its
    // arguments because it runs after `set` has returned. The column name is pasted into the SQL,
    // since a placeholder can stand only for a value.
    const auto set = [this](const char *column, Json value, const char *id) {
        return [=, this] {
            exec(QStringLiteral("UPDATE audit_events SET %1 = ? WHERE id = ?")
                         .arg(QLatin1String(column)),
                 { value, id });
        };
    };
    // `event` sets neither `new_value` nor `device_id`, so the cases that fill them show that the
    // hash covers unset fields too. 09:29:00 comes before all times in the chain, as the clock
    // starts at 09:30:00Z and only moves forward in this test.
    const Case cases[] = {
        { "untouched", [] {}, true },
        { "notes edited", set("notes", "başka not", "e2"), false },
        { "user name edited", set("user_name", "Mehmet", "e1"), false },
        { "amount edited", set("new_value", "₺1.00", "e3"), false },
        { "time stamp edited", set("timestamp", "2026-01-05T09:30:02.001Z", "e2"), false },
        { "device id added", set("device_id", "other", "e0"), false },
        { "record hash replaced", set("record_hash", QString(64, QLatin1Char('0')), "e4"), false },
        { "previous hash cleared", set("previous_hash", nullptr, "e3"), false },
        { "middle row removed",
          [this] { exec(QStringLiteral("DELETE FROM audit_events WHERE id = 'e2'")); },
          false },
        { "first row removed",
          [this] { exec(QStringLiteral("DELETE FROM audit_events WHERE id = 'e0'")); },
          false },
        { "two rows' ids swapped",
          [this] {
              // The swap goes through a third id because two rows cannot hold the same id even for
              // a moment.
              exec(QStringLiteral("UPDATE audit_events SET id = 'tmp' WHERE id = 'e1'"));
              exec(QStringLiteral("UPDATE audit_events SET id = 'e1' WHERE id = 'e3'"));
              exec(QStringLiteral("UPDATE audit_events SET id = 'e3' WHERE id = 'tmp'"));
          },
          false },
        { "rows reordered by time", set("timestamp", "2026-01-05T09:29:00.000Z", "e4"), false },
        { "row planted with a fresh hash",
          [this] {
              // The row's own hash is right for its contents, so only the missing link to e4, the
              // row before it, gives it away.
              AuditEvent planted = event(QStringLiteral("p"));
              planted = planted.copyWithHashes(std::nullopt, AuditChain::recordHash(planted));
              gateway.insert(QStringLiteral("audit_events"), planted.toMap());
          },
          false },
        { "newest row removed (not detectable)",
          [this] { exec(QStringLiteral("DELETE FROM audit_events WHERE id = 'e4'")); },
          true },
        { "row without a hash added after the chain began",
          [this] {
              // A row without a hash is accepted only ahead of the first hashed row; here it
              // follows five of them.
              Json row = event(QStringLiteral("loose")).toMap();
              row["record_hash"] = "";
              gateway.insert(QStringLiteral("audit_events"), row);
          },
          false },
        { "newest row's hash cleared", set("record_hash", "", "e4"), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last case left its damage behind, so the table is emptied and a new chain built.
        // Verifying before the change makes sure that a later `false` comes from the change
        // itself. The clock is not set back, so each case's chain starts five seconds after the
        // one before.
        exec(QStringLiteral("DELETE FROM audit_events"));
        logChain(5);
        ASSERT_TRUE(repo.verifyIntegrity());
        c.tamper();
        EXPECT_EQ(repo.verifyIntegrity(), c.intact);
    }
}

// The chain follows the order events were written in, whatever their time stamps say.
TEST_F(SqliteAuditRepositoryTest, EqualTimeStampsClockSetBackAndLocalTimesKeepTheChain)
{
    // In the order of writing, the five time stamps are 09:30, 09:30, 08:30, 09:00 and 08:30Z.
    // Sorted by time or by id the rows would come out in another order, and the links would no
    // longer match.
    repo.logEvent(event(QStringLiteral("z")));
    repo.logEvent(event(QStringLiteral("a"))); // same millisecond, smaller id
    m_clock->advanceMs(-3600 * 1000); // the clock is set back an hour
    repo.logEvent(event(QStringLiteral("m")));
    AuditEvent backup = event(QStringLiteral("backup"));
    AuditEvent::Fields f = backup.fields();
    // The 7 is in microseconds, which is why the stored text below has six digits after the point
    // where the others have three.
    f.timestamp = AuditTimestamp(QDateTime(QDate(2026, 1, 5), QTime(12, 0)), 7); // local time
    const AuditEvent stored = repo.logEvent(AuditEvent(f));
    repo.logEvent(event(QStringLiteral("after")));

    EXPECT_TRUE(repo.verifyIntegrity());
    EXPECT_TRUE(stored.timestamp().isUtc());
    EXPECT_EQ(stored.toMap()["timestamp"], "2026-01-05T09:00:00.000007Z");
    const Rows rows
            = gateway.query(QStringLiteral("audit_events"), { .orderBy = QStringLiteral("rowid") });
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]["previous_hash"], rows[i - 1]["record_hash"]) << i;
}

TEST_F(SqliteAuditRepositoryTest, RowsWrittenBeforeTheChainOrByOlderVersionsStillVerify)
{
    // An older version's row: local time stamp in the stored text with microseconds, hashed
    // over its UTC instant.
    Json unchained = event(QStringLiteral("pre")).toMap();
    unchained["record_hash"] = "";
    gateway.insert(QStringLiteral("audit_events"), unchained);
    AuditEvent::Fields f = event(QStringLiteral("old")).fields();
    // This text has no zone and is read as local time, so it means 09:30:00.123456Z. The event
    // logged next is stamped 09:30:00.000Z, earlier both as text and as an instant, yet it must
    // link to this row because it is written after it.
    f.timestamp = *AuditTimestamp::parse(QStringLiteral("2026-01-05T12:30:00.123456"));
    AuditEvent old(f);
    old = old.copyWithHashes(std::nullopt, AuditChain::recordHash(old));
    gateway.insert(QStringLiteral("audit_events"), old.toMap());

    const AuditEvent next = repo.logEvent(event(QStringLiteral("new")));
    EXPECT_EQ(next.previousHash(), old.recordHash());
    EXPECT_TRUE(repo.verifyIntegrity());
}

TEST_F(SqliteAuditRepositoryTest, ListsFiltersAndSearch)
{
    // The events lie at 09:30, 09:31 and 09:32Z, and the lists return them newest first.
    repo.logEvent(event(QStringLiteral("e1"), QStringLiteral("Ürün Fiyatı Değiştirildi: Süt")));
    m_clock->advanceMs(60 * 1000);
    AuditEvent::Fields f = event(QStringLiteral("e2"), QStringLiteral("100% indirim")).fields();
    f.eventType = QStringLiteral("payment_recorded");
    f.entityType = QStringLiteral("payment");
    repo.logEvent(AuditEvent(f));
    m_clock->advanceMs(60 * 1000);
    repo.logEvent(event(QStringLiteral("e3")));

    const auto ids = [](const std::vector<AuditEvent> &events) {
        QStringList list;
        for (const AuditEvent &e : events)
            list << e.id();
        return list;
    };
    EXPECT_EQ(ids(repo.getEvents()), QStringList({ "e3", "e2", "e1" }));
    EXPECT_EQ(ids(repo.getEvents(QString())), QStringList({ "e3", "e2", "e1" }));
    EXPECT_EQ(ids(repo.getEvents(QStringLiteral("payment_recorded"))), QStringList { "e2" });
    // Bounds given in local time select the same instants as the rows' UTC text.
    const AuditTimestamp from(QDateTime(QDate(2026, 1, 5), QTime(12, 31)));
    const AuditTimestamp to(QDateTime(QDate(2026, 1, 5), QTime(12, 31, 30)));
    EXPECT_EQ(ids(repo.getEvents(std::nullopt, from)), QStringList({ "e3", "e2" }));
    EXPECT_EQ(ids(repo.getEvents(std::nullopt, from, to)), QStringList { "e2" });

    EXPECT_EQ(ids(repo.search(QString())), QStringList({ "e3", "e2", "e1" }));
    // Upper case still finds the lower-case type of e2; the terms below match in the notes and in
    // the entity id.
    EXPECT_EQ(ids(repo.search(QStringLiteral("PAYMENT"))), QStringList { "e2" });
    EXPECT_EQ(ids(repo.search(QStringLiteral("Süt"))), QStringList { "e1" });
    EXPECT_EQ(ids(repo.search(QStringLiteral("sale-e3"))), QStringList { "e3" });
    EXPECT_EQ(ids(repo.search(QStringLiteral("0%"))).size(), 1) << "the query's % is a wildcard";
}

TEST_F(SqliteAuditRepositoryTest, FailuresReachTheCaller)
{
    repo.logEvent(event(QStringLiteral("dup")));
    EXPECT_THROW(repo.logEvent(event(QStringLiteral("dup"))), SqliteException);
    EXPECT_EQ(count(QStringLiteral("audit_events")), 1);

    database.close();
    EXPECT_THROW(repo.verifyIntegrity(), DatabaseClosedException)
            << "a closed database must not pass for an intact chain";
    // Listing gives an empty result on a closed database where verifying and logging throw, so an
    // empty list does not prove that there are no events.
    EXPECT_TRUE(repo.getEvents().empty());
    EXPECT_THROW(repo.logEvent(event(QStringLiteral("late"))), DatabaseClosedException);
}

// The acting user is asked for at every event, not once when the service is built.
TEST_F(SqliteAuditRepositoryTest, AuditServiceStampsEachEvent)
{
    std::optional<AuditActor> actor = AuditActor { QStringLiteral("u1"), QStringLiteral("Ayşe") };
    std::vector<QString> metrics;
    // The service writes through a repository of its own over the same gateway, so its events join
    // the chain that `repo` verifies at the end. The last callback reads the record hash without a
    // check, which works because it is handed the event as stored.
    AuditService service(
            std::make_shared<SqliteAuditRepository>(shared),
            [&] { return actor; },
            QStringLiteral("device-1"),
            [&](const AuditEvent &e) { metrics.push_back(*e.recordHash()); });

    const AuditEvent price
            = service.logPriceChange(QStringLiteral("869"), QStringLiteral("Süt"), 10, 12.5);
    EXPECT_EQ(price.entityType(), QStringLiteral("product"));
    EXPECT_EQ(price.eventType(), QStringLiteral("price_changed"));
    EXPECT_EQ(price.oldValue(), QStringLiteral("₺10.00"));
    EXPECT_EQ(price.newValue(), QStringLiteral("₺12.50"));
    EXPECT_EQ(price.notes(), QStringLiteral("Ürün Fiyatı Değiştirildi: Süt"));
    EXPECT_EQ(price.userId(), QStringLiteral("u1"));
    EXPECT_EQ(price.deviceId(), QStringLiteral("device-1"));
    EXPECT_EQ(price.timestamp().toIso8601(), QStringLiteral("2026-01-05T09:30:00.000Z"));

    actor = AuditActor { QStringLiteral("u2"), QStringLiteral("Mehmet") };
    // An id is passed but no name, so the id given here wins over u2 while the name is taken from
    // the current actor.
    const AuditEvent deleted = service.logDelete(QStringLiteral("customer"),
                                                 QStringLiteral("c1"),
                                                 QStringLiteral("Ali"),
                                                 QStringLiteral("admin-1"));
    EXPECT_EQ(deleted.userId(), QStringLiteral("admin-1"));
    EXPECT_EQ(deleted.userName(), QStringLiteral("Mehmet")) << "each falls back on its own";
    EXPECT_EQ(deleted.notes(), QStringLiteral("Varlık Silindi (customer): Ali"));

    actor.reset();
    const AuditEvent system
            = service.logSystemAction(QStringLiteral("yedek"), QStringLiteral("tamam"));
    EXPECT_EQ(system.userId(), std::nullopt);
    EXPECT_EQ(system.userName(), std::nullopt);
    EXPECT_EQ(system.entityId(), std::nullopt);
    EXPECT_EQ(system.notes(), QStringLiteral("Sistem İşlemi (yedek): tamam"));

    const AuditEvent payment = service.logPayment(
            QStringLiteral("c1"), QStringLiteral("Ali"), QStringLiteral("Nakit"), 150);
    EXPECT_EQ(payment.notes(), QStringLiteral("Tahsilat/Ödeme Yapıldı: Ali (Nakit)"));
    EXPECT_EQ(payment.newValue(), QStringLiteral("₺150.00"));
    const AuditEvent customer = service.logCustomerUpdate(
            QStringLiteral("c1"), QStringLiteral("Ali"), QStringLiteral("telefon"));
    EXPECT_EQ(customer.notes(), QStringLiteral("Müşteri Güncellendi: Ali (telefon)"));

    // One call for each of the five events logged above.
    EXPECT_EQ(metrics.size(), 5u);
    EXPECT_TRUE(repo.verifyIntegrity());
}

} // namespace
} // namespace korvane
