/*
 * Runs the outbox and quarantine code against SQLite databases and checks the rows it leaves
 * behind. A change is queued as a PENDING row holding its JSON text and the pull cursor of that
 * moment; pendingBatch hands out such rows, markSending moves them to SENDING, and the server's
 * answer deletes them or moves them to a conflict, rejected or dead-letter state. The fixture
 * supplies the gateway, a settable clock and helpers that force a row's state or the cursor. Tests
 * that rebuild the schema open databases of their own, because the schema check is remembered per
 * database connection.
 */
#include "infrastructure/sync_v4/sync_outbox_v4.h"

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/sync_v4/sync_quarantine_v4.h"
#include "platform/errors/app_error.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>

namespace korvane {
namespace {

const QString kCustomer = QStringLiteral("customer");

// Googletest builds a new fixture object for each test, so the clock starts at the same instant
// every time and a test that advances it does not affect the next.
class SyncOutboxTest : public test::LegacyDatabaseTest
{
protected:
    // The id inside the payload is "c1" whichever record is queued; tests tell rows apart by the
    // entity_id column, not by the payload.
    Json payload(const QString &name)
    {
        Json p = Json::object();
        p["id"] = "c1";
        p["name"] = name;
        return p;
    }

    // The type comes last here, unlike in SyncOutboxV4::enqueue, so that most tests can leave it
    // at customer.
    void enqueue(const QString &id,
                 const QString &name = QStringLiteral("AYŞE"),
                 SyncOperation operation = SyncOperation::upsert,
                 const QString &type = kCustomer)
    {
        SyncOutboxV4::enqueue(gateway, id, type, operation, payload(name));
    }

    // Sorted by id, so at(0) is the oldest row and back() the one queued last; many tests index
    // the result on that basis.
    Rows outbox()
    {
        return gateway.rawQuery(QStringLiteral("SELECT * FROM sync_outbox_v4 ORDER BY id"));
    }

    // Writes the columns directly, past the outbox's own state changes, so a test can start from a
    // state and attempt count without playing through the pushes that lead there.
    void setRow(qint64 id, const QString &state, int attempts)
    {
        gateway.rawUpdate(
                QStringLiteral("UPDATE sync_outbox_v4 SET state = ?, attempts = ? WHERE id = ?"),
                { state, attempts, id });
    }

    // Takes a Json value rather than an integer so that a test can also store a fractional or text
    // cursor.
    void setCursor(const Json &value)
    {
        gateway.rawInsert(QStringLiteral("INSERT OR REPLACE INTO sync_cursor_v4 (key, cursor) "
                                         "VALUES ('global', ?)"),
                          { value });
    }

    // Must be declared before m_scopedClock: members are initialised in declaration order, and the
    // scoped clock is built from this pointer. The local time 08:26:48.040 appears in the rows as
    // 05:26:48.040Z, so the expected stamps need a local time three hours ahead of UTC.
    std::shared_ptr<ManualClock> m_clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(8, 26, 48, 40)));
    ScopedClock m_scopedClock { m_clock };
};

TEST_F(SyncOutboxTest, TheRowCommitsAndRollsBackWithTheRecordChange)
{
    const struct
    {
        const char *name;
        bool outerFails;
        bool nestedFails;
        std::vector<const char *> kept; // customers (and their outbox rows) left
    } cases[] = {
        { "committed", false, false, { "outer", "nested" } },
        { "outer body fails", true, false, {} },
        { "nested body fails and is caught", false, true, { "outer" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied so that rows committed by one case do not count in the next.
        gateway.execute(QStringLiteral("DELETE FROM customers; DELETE FROM sync_outbox_v4"));
        const auto write = [this](const QString &id) {
            // The record and its outbox row are written inside the same transaction, so either
            // both survive or neither does; a lone outbox row would push a change that was never
            // saved.
            gateway.insert(QStringLiteral("customers"), customer(id));
            enqueue(id);
        };
        try {
            gateway.transaction([&] {
                write(QStringLiteral("outer"));
                // Catching the error inside the outer body lets that body end normally. Only the
                // nested writes may then be undone, which leaves "outer" in both tables.
                try {
                    gateway.transaction([&] {
                        write(QStringLiteral("nested"));
                        if (c.nestedFails)
                            throw StateError(QStringLiteral("nested"));
                    });
                } catch (const StateError &) { }
                // Thrown after the nested transaction has finished, so its writes must be rolled
                // back too even though its own body succeeded.
                if (c.outerFails)
                    throw StateError(QStringLiteral("outer"));
            });
        } catch (const StateError &) { }
        QStringList expected;
        for (const char *id : c.kept)
            expected << QString::fromLatin1(id);
        QStringList customers, rows;
        // Customers with an empty id are left out of the comparison, and rowid order gives the
        // order of insertion to match the expected list.
        for (const Json &row : gateway.rawQuery(QStringLiteral("SELECT id FROM customers "
                                                               "WHERE id != '' ORDER BY rowid")))
            customers << json::text(row, "id");
        for (const Json &row : outbox())
            rows << json::text(row, "entity_id");
        EXPECT_EQ(customers, expected);
        EXPECT_EQ(rows, expected);
    }
}

// The stored payload is the JSON text of the record, whichever way it is queued; bytes of the
// record that are not UTF-8 are stored replaced, as a QString of the text would hold them.
TEST_F(SyncOutboxTest, ThePayloadIsStoredAsItsJsonText)
{
    const struct
    {
        const char *name;
        // In the second case neither 0xff nor 0xc3 followed by B is valid UTF-8. The literal is
        // split before the B because a hex escape takes in all hex digits that follow it, and B is
        // one.
        std::string text;
    } cases[] = {
        { "plain", "AYŞE \"ÖZ\" \\ 12" },
        { "not UTF-8",
          "A\xff\xc3"
          "B" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gateway.execute(QStringLiteral("DELETE FROM sync_outbox_v4"));
        Json record = Json::object();
        record["id"] = "c1";
        record["name"] = c.text;
        SyncOutboxV4::enqueue(
                gateway, QStringLiteral("c1"), kCustomer, SyncOperation::upsert, record);
        // The second way of queueing takes no operation; its row must hold the same payload text
        // as the first. The ids c1 and c2 differ, so the two calls do not share a row.
        SyncOutboxV4::enqueueInserted(gateway, QStringLiteral("c2"), kCustomer, record);
        // Passing through QString replaces invalid bytes and leaves valid text unchanged, so one
        // expectation serves both cases.
        const std::string expected = QString::fromStdString(json::dump(record)).toStdString();
        for (const Json &row : outbox())
            EXPECT_EQ(row["payload"].get<std::string>(), expected) << json::text(row, "entity_id");
    }
}

TEST_F(SyncOutboxTest, ChangesOfAWaitingRecordCoalesceIntoItsRow)
{
    setCursor(7);
    enqueue(QStringLiteral("c1"), QStringLiteral("FIRST"));
    enqueue(QStringLiteral("c2"));
    // A copy taken before the second change, to compare the merged row with.
    const Json first = outbox().at(0);
    EXPECT_EQ(first["base_revision"], 7);
    EXPECT_EQ(first["state"], "PENDING");
    EXPECT_EQ(first["created_at"], "2026-12-15T05:26:48.040Z");
    EXPECT_EQ(first["mutation_id"].get<std::string>().size(), 36u);
    EXPECT_EQ(*json::parse(first["payload"].get<std::string>()), payload(QStringLiteral("FIRST")));

    // The row stays PENDING but gets 3 attempts, so that the 0 expected after merging shows a real
    // reset.
    setRow(first["id"].get<qint64>(), QStringLiteral("PENDING"), 3);
    // The cursor moves from 7 to 99 before the second change. The merged row must keep 7: with 99
    // it would claim to build on revisions the first change had never seen.
    setCursor(99);
    m_clock->advanceMs(60000);
    enqueue(QStringLiteral("c1"), QStringLiteral("SECOND"), SyncOperation::remove);

    const Rows rows = outbox();
    ASSERT_EQ(rows.size(), 2u) << "one row per record, in its first place";
    const Json &merged = rows.at(0);
    EXPECT_EQ(merged["id"], first["id"]);
    EXPECT_EQ(merged["mutation_id"], first["mutation_id"]);
    EXPECT_EQ(merged["base_revision"], 7) << "the revision the first change was made against";
    EXPECT_EQ(merged["operation"], "DELETE");
    EXPECT_EQ(*json::parse(merged["payload"].get<std::string>()),
              payload(QStringLiteral("SECOND")));
    EXPECT_EQ(merged["attempts"], 0);
    // One minute later than the first stamp: merging renews created_at along with the operation,
    // payload and attempts, while id, mutation_id and base_revision stay.
    EXPECT_EQ(merged["created_at"], "2026-12-15T05:27:48.040Z");
    EXPECT_EQ(rows.at(1)["entity_id"], "c2");
}

TEST_F(SyncOutboxTest, ARowPastPendingIsNeverRewritten)
{
    for (const char *state : { "SENDING", "CONFLICT", "REJECTED", "DEAD_LETTER" }) {
        SCOPED_TRACE(state);
        gateway.execute(QStringLiteral("DELETE FROM sync_outbox_v4"));
        enqueue(QStringLiteral("c1"), QStringLiteral("OLD"));
        setRow(outbox().at(0)["id"].get<qint64>(), QString::fromLatin1(state), 2);
        // Only a PENDING row takes in a later change. Here the first row has moved on, so the new
        // change gets a row and a mutation id of its own, and the old payload stays as it was.
        enqueue(QStringLiteral("c1"), QStringLiteral("NEW"));

        const Rows rows = outbox();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]["state"], state);
        EXPECT_EQ(*json::parse(rows[0]["payload"].get<std::string>()),
                  payload(QStringLiteral("OLD")));
        EXPECT_EQ(rows[1]["state"], "PENDING");
        EXPECT_NE(rows[1]["mutation_id"], rows[0]["mutation_id"]);
    }
    // The same id of another kind of record is another record.
    enqueue(QStringLiteral("c1"),
            QStringLiteral("NEW"),
            SyncOperation::upsert,
            QStringLiteral("product"));
    // The last pass of the loop left two customer rows; the product with the same id adds a third
    // instead of merging into the PENDING one.
    EXPECT_EQ(outbox().size(), 3u);
}

TEST_F(SyncOutboxTest, ANewRowCarriesThePullCursorItWasMadeAgainst)
{
    const struct
    {
        const char *name;
        std::optional<Json> cursor; // none: no cursor row
        // A fractional cursor is cut to its whole part, so 42.9 gives a base revision of 42.
        std::optional<qint64> baseRevision; // none: enqueue fails
    } cases[] = {
        { "nothing pulled yet", std::nullopt, 0 },
        { "integer cursor", Json(1234), 1234 },
        { "real cursor", Json(42.9), 42 },
        { "text cursor", Json("abc"), std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gateway.execute(QStringLiteral("DELETE FROM sync_outbox_v4; DELETE FROM sync_cursor_v4"));
        if (c.cursor)
            setCursor(*c.cursor);
        if (!c.baseRevision) {
            // An unreadable cursor stops the change from being queued at all. Falling back to 0
            // would give the row a false base revision, so nothing may be left in the table.
            EXPECT_THROW(enqueue(QStringLiteral("c1")), StateError);
            EXPECT_EQ(count(QStringLiteral("sync_outbox_v4")), 0);
            continue;
        }
        enqueue(QStringLiteral("c1"));
        EXPECT_EQ(outbox().at(0)["base_revision"], *c.baseRevision);
        // With no cursor row the read returns nullopt, which a new outbox row records as base
        // revision 0; value_or(0) makes the two comparable.
        EXPECT_EQ(SyncOutboxV4::readGlobalCursor(gateway).value_or(0), *c.baseRevision);
    }
    // The last case left the text "abc" as the cursor, so the first store also has to overwrite an
    // unreadable value, and the second must replace 5012 rather than sit beside it.
    SyncOutboxV4::storeGlobalCursor(gateway, 5012);
    SyncOutboxV4::storeGlobalCursor(gateway, 5013);
    EXPECT_EQ(SyncOutboxV4::readGlobalCursor(gateway), 5013);
}

TEST_F(SyncOutboxTest, TheFirstCallBringsAnOlderOrMissingSchemaUpToDate)
{
    // The gateway, or the connection itself as the sync cycle holds it; each on a database of
    // its own, since the check runs once per database.
    for (const bool onConnection : { false, true }) {
        SCOPED_TRACE(onConnection);
        const QString folder = m_dir.filePath(QStringLiteral("db%1").arg(onConnection));
        ASSERT_TRUE(QDir().mkpath(folder));
        LegacyDatabase database(folder + QStringLiteral("/korvane_pos.db"));
        // Hides the fixture's gateway of the same name, so the calls below reach the database of
        // this pass.
        DbGatewayImpl gateway(database);
        // An outbox from before base revisions, no cursor and no quarantine table.
        gateway.execute(QStringLiteral(
                "DROP TABLE sync_outbox_v4; DROP TABLE sync_cursor_v4; "
                "DROP TABLE sync_quarantine_v4; CREATE TABLE sync_outbox_v4 (id INTEGER "
                "PRIMARY KEY AUTOINCREMENT, mutation_id TEXT NOT NULL UNIQUE, entity_type TEXT "
                "NOT NULL, entity_id TEXT NOT NULL, operation TEXT NOT NULL, payload TEXT NOT "
                "NULL, state TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, created_at TEXT "
                "NOT NULL)"));
        // A generic lambda, so that one body runs with either the gateway or the bare connection
        // as executor.
        const auto call = [&](auto &executor) {
            SyncOutboxV4::enqueue(executor,
                                  QStringLiteral("p1"),
                                  QStringLiteral("product"),
                                  SyncOperation::upsert,
                                  payload(QStringLiteral("X")));
            // The quarantine table has its own check; the COUNT query further down would fail if
            // this call had not created the table.
            SyncQuarantineV4::ensureTable(executor);
        };
        if (onConnection)
            call(database.getDatabase());
        else
            call(gateway);
        // The table created above has no base_revision column, so this query works only once
        // enqueue has added it. The value is 0 because no cursor has been stored.
        EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT base_revision FROM sync_outbox_v4"))
                          .at(0)["base_revision"],
                  0);
        // The cursor table was dropped, so reading it as empty instead of failing shows that it
        // exists again.
        EXPECT_EQ(SyncOutboxV4::readGlobalCursor(gateway), std::nullopt);
        EXPECT_EQ(gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sync_quarantine_v4"))
                          .at(0)["n"],
                  0);
    }
}

// The schema is checked once per connection, not once for the run: an outbox rebuilt in its
// older form is brought up to date again on a reopened connection at once, and on the same
// connection after the first row that fails on it.
TEST_F(SyncOutboxTest, AnOutboxRebuiltOlderIsCheckedAgain)
{
    const QString older = QStringLiteral(
            "DROP TABLE sync_outbox_v4; CREATE TABLE sync_outbox_v4 (id INTEGER PRIMARY KEY "
            "AUTOINCREMENT, mutation_id TEXT NOT NULL UNIQUE, entity_type TEXT NOT NULL, "
            "entity_id TEXT NOT NULL, operation TEXT NOT NULL, payload TEXT NOT NULL, state TEXT "
            "NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)");
    for (const bool reopened : { true, false }) {
        SCOPED_TRACE(reopened);
        const QString folder = m_dir.filePath(QStringLiteral("rebuilt%1").arg(reopened));
        ASSERT_TRUE(QDir().mkpath(folder));
        LegacyDatabase database(folder + QStringLiteral("/korvane_pos.db"));
        DbGatewayImpl gateway(database);
        SyncOutboxV4::enqueue(gateway,
                              QStringLiteral("c1"),
                              kCustomer,
                              SyncOperation::upsert,
                              payload(QStringLiteral("A")));
        if (reopened) {
            // Drops the connection before the file is changed behind its back; the next enqueue
            // has to open a new one and check the schema afresh.
            database.reset();
            // A separate connection that lives only in this block, so it is closed again before
            // the outbox is next used.
            SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
            other.exec(older.toStdString());
        } else {
            gateway.execute(older);
            // On the same connection the earlier check still counts as done, so this insert meets
            // a table without the newer columns and fails. That failure is what makes the next
            // call check again; the change to c2 itself is not queued.
            EXPECT_ANY_THROW(SyncOutboxV4::enqueue(gateway,
                                                   QStringLiteral("c2"),
                                                   kCustomer,
                                                   SyncOperation::upsert,
                                                   payload(QStringLiteral("B"))));
        }
        SyncOutboxV4::enqueue(gateway,
                              QStringLiteral("c3"),
                              kCustomer,
                              SyncOperation::upsert,
                              payload(QStringLiteral("C")));
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT entity_id, base_revision, sent FROM sync_outbox_v4"));
        // Only c3 remains: c1 went with the dropped table, and c2 either failed or was never
        // queued. The older table has neither base_revision nor sent, so both columns must have
        // been added, with 0 as their value here.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["entity_id"], "c3");
        EXPECT_EQ(rows[0]["base_revision"], 0);
        EXPECT_EQ(rows[0]["sent"], 0);
    }
}

TEST_F(SyncOutboxTest, ThePendingCountHoldsWhatIsStillToBePushed)
{
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 0);
    const char *states[]
            = { "PENDING", "PENDING", "SENDING", "CONFLICT", "REJECTED", "DEAD_LETTER" };
    for (int i = 0; i < 6; ++i) {
        enqueue(QStringLiteral("c%1").arg(i));
        // Each pass queues a different id, so nothing merges and back() is the row just added.
        setRow(outbox().back()["id"].get<qint64>(), QString::fromLatin1(states[i]), 0);
    }
    // Two PENDING rows and one SENDING row make 3. A row being sent still counts because the
    // server has not yet answered for it; conflicts, rejections and dead letters do not.
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 3);
    EXPECT_EQ(SyncOutboxV4::countInState(gateway, SyncOutboxState::deadLetter), 1);
}

TEST_F(SyncOutboxTest, ThePushTakesTheOldestPendingRowsInBatchesOf100)
{
    // One transaction around all 250 rows avoids a separate commit for each.
    gateway.transaction([&] {
        for (int i = 0; i < 250; ++i)
            enqueue(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')));
    });
    std::vector<size_t> sizes;
    // Kept across batches, so the order check also covers the step from the last row of one batch
    // to the first of the next.
    qint64 lastId = 0;
    for (Rows batch = SyncOutboxV4::pendingBatch(gateway); !batch.empty();
         batch = SyncOutboxV4::pendingBatch(gateway)) {
        sizes.push_back(batch.size());
        std::vector<qint64> ids;
        for (const Json &row : batch) {
            EXPECT_GT(row["id"].get<qint64>(), lastId) << "oldest first, never one twice";
            lastId = row["id"].get<qint64>();
            ids.push_back(lastId);
        }
        // Takes the batch out of PENDING. Without it pendingBatch would return the same 100 rows
        // again and the loop would not end.
        SyncOutboxV4::markSending(gateway, ids);
    }
    EXPECT_EQ(sizes, (std::vector<size_t> { 100, 100, 50 }));
    EXPECT_EQ(SyncOutboxV4::countInState(gateway, SyncOutboxState::sending), 250);
    // The count is unchanged because rows being sent still count as pending.
    EXPECT_EQ(SyncOutboxV4::getPendingCount(gateway), 250);
}

TEST_F(SyncOutboxTest, TheServersAnswerMovesEachRowOfTheBatch)
{
    // attempts before the push, what the answer says, and where the row ends.
    const struct
    {
        int attempts;
        const char *answer;
        const char *state; // nullptr: deleted
        int attemptsAfter;
    } rows[] = {
        { 0, "ack", nullptr, 0 },         { 2, "ack", nullptr, 0 },
        { 0, "conflict", "CONFLICT", 0 }, { 0, "reject", "REJECTED", 1 },
        { 3, "reject", "REJECTED", 4 },   { 4, "reject", "DEAD_LETTER", 5 },
        { 1, "silent", "SENDING", 1 },
    };
    QStringList acknowledged, conflicted, rejected;
    std::vector<qint64> ids;
    for (size_t i = 0; i < std::size(rows); ++i) {
        enqueue(QStringLiteral("c%1").arg(i));
        const Json row = outbox().back();
        ids.push_back(row["id"].get<qint64>());
        setRow(ids.back(), QStringLiteral("PENDING"), rows[i].attempts);
        const QString answer = QString::fromLatin1(rows[i].answer);
        // A "silent" row goes into none of the lists, so the answer does not mention it.
        QStringList *into = answer == QLatin1String("ack") ? &acknowledged
                : answer == QLatin1String("conflict")      ? &conflicted
                : answer == QLatin1String("reject")        ? &rejected
                                                           : nullptr;
        if (into)
            *into << json::text(row, "mutation_id");
    }
    // A long answer naming ids that are not ours changes nothing else.
    for (int i = 0; i < 1200; ++i)
        acknowledged << QStringLiteral("unknown-%1").arg(i);

    // Moves all seven rows to SENDING, as a real push would, before the answer is applied.
    SyncOutboxV4::markSending(gateway, ids);
    // The list holds 1202 ids, but the return value counts the rows actually changed, which are
    // the two that exist.
    EXPECT_EQ(SyncOutboxV4::markAcknowledged(gateway, acknowledged), 2);
    EXPECT_EQ(SyncOutboxV4::markConflict(gateway, conflicted), 1);
    // A rejection adds an attempt, and the fifth makes the row a dead letter: 3 becomes 4 and
    // stays REJECTED, while 4 becomes 5 and ends as DEAD_LETTER. A conflict leaves the attempts
    // alone.
    EXPECT_EQ(SyncOutboxV4::markRejected(gateway, rejected), 3);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Rows found = gateway.rawQuery(
                QStringLiteral("SELECT state, attempts FROM sync_outbox_v4 WHERE id = ?"),
                { ids[i] });
        if (!rows[i].state) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]["state"], rows[i].state);
        EXPECT_EQ(found[0]["attempts"], rows[i].attemptsAfter);
    }

    // The unanswered row goes out again with the next cycle, keeping its attempts; a push that
    // fails as a whole gives the batch one more attempt.
    EXPECT_EQ(SyncOutboxV4::requeueSending(gateway), 1);
    const Rows again = SyncOutboxV4::pendingBatch(gateway);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["attempts"], 1);
    SyncOutboxV4::markSending(gateway, { again[0]["id"].get<qint64>() });
    // Works on whatever is SENDING without needing ids: the row returns to PENDING and its
    // attempts go from 1 to 2.
    EXPECT_EQ(SyncOutboxV4::markPushFailed(gateway), 1);
    EXPECT_EQ(SyncOutboxV4::pendingBatch(gateway).at(0)["attempts"], 2);
}

TEST_F(SyncOutboxTest, TheFifthRefusalMakesADeadLetter)
{
    enqueue(QStringLiteral("c1"));
    const QString mutationId = json::text(outbox().at(0), "mutation_id");
    for (int refusal = 1; refusal <= 5; ++refusal) {
        // The row is not sent again between refusals, so from the second pass on it is already
        // REJECTED; the refusal must still count.
        SyncOutboxV4::markRejected(gateway, { mutationId });
        const Json row = outbox().at(0);
        EXPECT_EQ(row["attempts"], refusal);
        EXPECT_EQ(row["state"], refusal < 5 ? "REJECTED" : "DEAD_LETTER");
    }
}

TEST_F(SyncOutboxTest, AQuarantinedChangeIsRecordedAsText)
{
    const struct
    {
        const char *name;
        const char *change;
        const char *source;
        // A Json value, so that a case can expect null. A missing mutation id and an empty one are
        // both stored as null, not as empty text.
        Json mutationId;
        const char *entityId;
        const char *operation;
        // Both a missing and a null payload are stored as empty text, never as the word null.
        const char *payload;
    } cases[] = {
        { "complete",
          R"({"mutation_id":"m1","entity_type":"sale","entity_id":"s1",)"
          R"("operation":"DELETE","payload":{"a":1.5}})",
          "pull",
          "m1",
          "s1",
          "DELETE",
          R"({"a":1.5})" },
        { "no mutation id, no payload",
          R"({"entity_type":"sale","entity_id":"s1"})",
          "bootstrap",
          Json(),
          "s1",
          "",
          "" },
        { "empty mutation id, null payload, numeric id",
          R"({"mutation_id":"","entity_type":"sale","entity_id":42,"payload":null})",
          "pull",
          Json(),
          "42",
          "",
          "" },
        { "unknown kind without operation",
          R"({"mutation_id":"m2","entity_type":"x"})",
          "materializer",
          "m2",
          "",
          "UPSERT",
          "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The table is not emptied between cases, so the returned id is what finds the row this
        // case wrote.
        const qint64 id = SyncQuarantineV4::record(gateway,
                                                   QString::fromLatin1(c.source),
                                                   *json::parse(c.change),
                                                   QStringLiteral("boom"));
        const Json row
                = gateway.rawQuery(QStringLiteral("SELECT * FROM sync_quarantine_v4 WHERE id = ?"),
                                   { id })
                          .at(0);
        EXPECT_EQ(row["source"], c.source);
        EXPECT_EQ(row["mutation_id"], c.mutationId);
        // The numeric id 42 is stored as the text "42", and a change without an id as empty text.
        EXPECT_EQ(row["entity_id"], c.entityId);
        EXPECT_EQ(row["operation"], c.operation);
        EXPECT_EQ(row["payload"], c.payload);
        EXPECT_EQ(row["error_message"], "boom");
        EXPECT_EQ(row["quarantined_at"], "2026-12-15T05:26:48.040Z");
    }
}

} // namespace
} // namespace korvane
