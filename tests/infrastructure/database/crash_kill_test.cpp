// A process killed at any moment while it writes through the real repositories loses nothing that
// committed and leaves nothing half-written, and the opening that follows never takes the sound
// file it finds for a damaged one.
//
// The write driver (support/database_write_driver.cpp) writes products through
// SqliteProductRepository on one folder, one gateway transaction per write with its journal row,
// and names every write once it has committed. Each round starts it with the program's own folder
// layout and preference file under KORVANE_HOME, kills it with SIGKILL at a random moment (inside
// its opening, right after it, among the writes, or once the log nears SQLite's checkpoint),
// reopens the folder through the program's own opening with the preferences the killed process
// left, as the next start would, and checks the whole file against every write ever reported; the
// next round goes on over the same file.
//
// The kill moments come from one seed, printed at the start and in every failure; set
// KORVANE_CRASH_SEED to replay a run (KORVANE_CRASH_ROUNDS changes the number of rounds). A replay
// repeats the choices, not the machine's timing.
#include "support/database_write_journal.h"
#include "support/killed_process.h"
#include "support/test_support.h"

#include "domain/models/row_fields.h"
#include "infrastructure/database/file/database_files.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/json/json.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/prefs/json_file_preferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace korvane {
namespace {

namespace journal = test::write_journal;

constexpr int kDefaultRounds = 30;
// How long a driver may take to report its opening before the round fails.
constexpr int kOpeningTimeoutMs = 30'000;
// A log this long is close to SQLite's automatic checkpoint (1000 pages of 4 KiB).
constexpr qint64 kNearCheckpointBytes = 3'800'000;

struct JournalRow
{
    qint64 seq = 0;
    int round = 0;
    QString kind;
    QString productId;
    qint64 delta = 0;
    qint64 stockAfter = 0;

    bool operator==(const JournalRow &) const = default;

    QString describe() const
    {
        return QStringLiteral("#%1 %2 %3 delta %4 -> stock %5 (round %6)")
                .arg(seq)
                .arg(kind, productId)
                .arg(delta)
                .arg(stockAfter)
                .arg(round);
    }
};

// What one round's driver said.
struct Reported
{
    // When the lines "opening" and "opened" were read, in ms after the start.
    std::optional<qint64> openingAtMs;
    std::optional<qint64> openedAtMs;
    std::optional<qint64> openedNextSeq;
    std::vector<JournalRow> committed; // seq, kind, productId and stockAfter only
    QStringList other; // "recovered", "failed" and anything unexpected
};

// Where a round's kill lands: anywhere in the opening (creation, check, safety copy, repairs)
// or just past it, in the first moments after it, or among the writes. A long writer fills the
// log past SQLite's automatic checkpoint, so some kills land in or after one and the reopen meets
// a log that is partly folded into the file already.
enum class KillStyle { duringOpening, rightAfterOpening, whileWriting, whileWritingLong };

const char *styleName(KillStyle style)
{
    switch (style) {
    case KillStyle::duringOpening:
        return "during the opening, after \"opening\"";
    case KillStyle::rightAfterOpening:
        return "right after the opening, after \"opened\"";
    case KillStyle::whileWriting:
        return "while writing, after the first commit";
    case KillStyle::whileWritingLong:
        return "after long writing, after the first commit";
    }
    return "?";
}

// One run of the driver on the folder, from its start to the kill, with what it reported.
class DriverRun
{
public:
    DriverRun(const QString &home, const QString &folder, quint64 seed, int round)
        : m_process(QStringLiteral(KORVANE_DATABASE_WRITE_DRIVER_PATH),
                    { folder,
                      QString::number(seed),
                      QStringLiteral("--mode"),
                      QStringLiteral("products"),
                      QStringLiteral("--round"),
                      QString::number(round) },
                    environment(home),
                    [this](const QString &line, qint64 atMs) { parse(line, atMs); })
    { }

    bool started() const { return m_process.started(); }
    qint64 elapsedMs() const { return m_process.elapsedMs(); }
    void readUntil(qint64 untilMs, const std::function<bool()> &done = {})
    {
        m_process.readUntil(untilMs, done);
    }

    // SIGKILL, then everything it had printed before it died. False when it had already ended.
    bool kill()
    {
        const bool wasRunning = m_process.kill();
        if (!m_process.halfLine().isEmpty())
            m_reported.other.push_back(QStringLiteral("half a line: ") + m_process.halfLine());
        return wasRunning;
    }

    const Reported &reported() const { return m_reported; }
    qint64 killedAtMs() const { return m_process.killedAtMs(); }
    QString exitText() const { return m_process.exitText(); }
    QString stderrTail() const { return m_process.stderrTail(); }

private:
    static QProcessEnvironment environment(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVANE_HOME"), home);
        return env;
    }

    void parse(const QString &line, qint64 atMs)
    {
        const QStringList words = line.split(u' ');
        if (line == u"opening") {
            m_reported.openingAtMs = atMs;
        } else if (words.size() == 2 && words[0] == u"opened") {
            m_reported.openedAtMs = atMs;
            m_reported.openedNextSeq = words[1].toLongLong();
        } else if (words.size() == 5 && words[0] == u"committed") {
            JournalRow row;
            row.seq = words[1].toLongLong();
            row.kind = words[2];
            row.productId = words[3];
            row.stockAfter = words[4].toLongLong();
            m_reported.committed.push_back(row);
        } else {
            m_reported.other.push_back(line);
        }
    }

    Reported m_reported;
    test::KilledProcess m_process;
};

bool tableExists(DbGateway &gateway, const char *table)
{
    return !gateway.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                            "AND name = ?"),
                             { QString::fromLatin1(table) })
                    .empty();
}

std::vector<JournalRow> readJournal(DbGateway &gateway)
{
    std::vector<JournalRow> rows;
    if (!tableExists(gateway, journal::kTable))
        return rows;
    for (const Json &row : gateway.rawQuery(
                 QStringLiteral("SELECT seq, round, kind, product_id, delta, stock_after FROM ")
                 + QLatin1String(journal::kTable) + QStringLiteral(" ORDER BY seq"))) {
        rows.push_back({ row::integer(row, "seq"),
                         static_cast<int>(row::integer(row, "round")),
                         row::text(row, "kind"),
                         row::text(row, "product_id"),
                         row::integer(row, "delta"),
                         row::integer(row, "stock_after") });
    }
    return rows;
}

QString numberText(const Json &value)
{
    return value.is_null() ? QStringLiteral("null") : QString::fromStdString(value.dump());
}

bool equalsStock(const Json &value, qint64 expected)
{
    return value.is_number() && value.get<double>() == static_cast<double>(expected);
}

// What the file must hold, from the journal (itself checked against what the drivers
// reported): each product's stock, and the stock its outbox payload carries.
struct ProductExpectation
{
    qint64 deltaSum = 0;
    qint64 lastStock = 0;
    qint64 payloadStock = 0; // the stock of its last write
    bool created = false;
};

// Every way the reopened file can differ from the writes that committed.
QStringList checkFile(DbGateway &gateway, const std::vector<JournalRow> &rows)
{
    QStringList problems;
    std::map<QString, ProductExpectation> expected;
    for (const JournalRow &row : rows) {
        ProductExpectation &product = expected[row.productId];
        if (row.kind == QLatin1String(journal::kCreate)) {
            if (product.created)
                problems << QStringLiteral("journal creates %1 twice").arg(row.productId);
            product.created = true;
        } else if (!product.created) {
            problems << QStringLiteral("journal %1 names a product never created")
                                .arg(row.describe());
        }
        product.deltaSum += row.delta;
        product.lastStock = row.stockAfter;
        // A stock move queues its product too, so the payload is the last write's, whatever it was.
        product.payloadStock = row.stockAfter;
        if (product.deltaSum != row.stockAfter)
            problems << QStringLiteral("journal %1: the deltas sum to %2")
                                .arg(row.describe())
                                .arg(product.deltaSum);
    }

    std::set<QString> productRows;
    for (const Json &row :
         gateway.rawQuery(QStringLiteral("SELECT id, quantity, is_active FROM products"))) {
        const QString id = row::text(row, "id");
        productRows.insert(id);
        const auto it = expected.find(id);
        if (it == expected.end()) {
            problems << QStringLiteral("product %1 (stock %2) is in the file without its journal "
                                       "row: half a write committed")
                                .arg(id, numberText(row["quantity"]));
            continue;
        }
        if (!equalsStock(row["quantity"], it->second.deltaSum)) {
            problems << QStringLiteral("product %1 holds stock %2, the journal's moves sum to %3")
                                .arg(id, numberText(row["quantity"]))
                                .arg(it->second.deltaSum);
        }
        if (row::integer(row, "is_active") != 1)
            problems << QStringLiteral("product %1 is switched off").arg(id);
    }
    for (const auto &[id, product] : expected) {
        if (!productRows.contains(id))
            problems << QStringLiteral("product %1 of the journal is missing from the file "
                                       "(stock %2 committed)")
                                .arg(id)
                                .arg(product.lastStock);
    }

    if (!tableExists(gateway, "sync_outbox_v4")) {
        if (!expected.empty())
            problems << QStringLiteral("the file has products but no sync_outbox_v4 table");
        return problems;
    }
    std::map<QString, int> outboxRows;
    for (const Json &row : gateway.rawQuery(
                 QStringLiteral("SELECT entity_id, operation, state, payload FROM sync_outbox_v4 "
                                "WHERE entity_type = 'product' ORDER BY id"))) {
        const QString id = row::text(row, "entity_id");
        ++outboxRows[id];
        const auto it = expected.find(id);
        if (it == expected.end()) {
            problems << QStringLiteral("outbox row for %1, which the journal never wrote: half a "
                                       "write committed")
                                .arg(id);
            continue;
        }
        if (row::text(row, "operation") != u"UPSERT" || row::text(row, "state") != u"PENDING") {
            problems << QStringLiteral("outbox row of %1 is %2 %3, not a pending UPSERT")
                                .arg(id, row::text(row, "operation"), row::text(row, "state"));
        }
        const std::optional<Json> payload = json::parse(row::text(row, "payload").toUtf8());
        if (!payload || !payload->is_object()) {
            problems << QStringLiteral("outbox payload of %1 is not a JSON object").arg(id);
            continue;
        }
        if (payload->value("id", Json()) != Json(id))
            problems << QStringLiteral("outbox payload of %1 names %2")
                                .arg(id, numberText(payload->value("id", Json())));
        if (!equalsStock(payload->value("quantity", Json()), it->second.payloadStock)) {
            problems << QStringLiteral("outbox payload of %1 carries stock %2, its last write "
                                       "committed %3")
                                .arg(id, numberText(payload->value("quantity", Json())))
                                .arg(it->second.payloadStock);
        }
    }
    for (const auto &[id, product] : expected) {
        const int count = outboxRows.contains(id) ? outboxRows.at(id) : 0;
        if (count != 1)
            problems << QStringLiteral("product %1 has %2 outbox rows, not one").arg(id).arg(count);
    }
    return problems;
}

// Checks the journal against the journal of the rounds before and what this round's driver
// reported; answers how many writes committed without being reported (a kill between the commit
// and the line), or adds problems.
int checkJournal(const std::vector<JournalRow> &rows,
                 const std::vector<JournalRow> &before,
                 const Reported &reported,
                 QStringList &problems)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].seq != qint64(i) + 1) {
            problems << QStringLiteral("journal seq %1 where %2 belongs: a committed write is "
                                       "missing")
                                .arg(rows[i].seq)
                                .arg(i + 1);
            return 0;
        }
    }
    if (rows.size() < before.size()) {
        problems << QStringLiteral("the journal has %1 rows, %2 had committed before this round")
                            .arg(rows.size())
                            .arg(before.size());
        return 0;
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (!(rows[i] == before[i]))
            problems << QStringLiteral("journal row changed: %1 is now %2")
                                .arg(before[i].describe(), rows[i].describe());
    }
    if (reported.openedNextSeq && *reported.openedNextSeq != qint64(before.size()) + 1) {
        problems << QStringLiteral("the driver opened at seq %1, the file held %2 writes")
                            .arg(*reported.openedNextSeq)
                            .arg(before.size());
    }
    qint64 nextReported = qint64(before.size()) + 1;
    for (const JournalRow &line : reported.committed) {
        if (line.seq != nextReported) {
            problems << QStringLiteral("the driver reported seq %1 where %2 was next")
                                .arg(line.seq)
                                .arg(nextReported);
        }
        nextReported = line.seq + 1;
        if (line.seq < 1 || line.seq > qint64(rows.size())) {
            problems << QStringLiteral("reported commit #%1 %2 %3 -> %4 is missing from the file")
                                .arg(line.seq)
                                .arg(line.kind, line.productId)
                                .arg(line.stockAfter);
            continue;
        }
        const JournalRow &row = rows[size_t(line.seq - 1)];
        if (row.kind != line.kind || row.productId != line.productId
            || row.stockAfter != line.stockAfter) {
            problems << QStringLiteral("reported commit #%1 %2 %3 -> %4, the file holds %5")
                                .arg(line.seq)
                                .arg(line.kind, line.productId)
                                .arg(line.stockAfter)
                                .arg(row.describe());
        }
    }
    // The one write that may have committed unseen is the one after the last line.
    const qint64 unreported = qint64(rows.size()) - (nextReported - 1);
    if (unreported < 0 || unreported > 1) {
        problems << QStringLiteral("the file holds %1 writes, the driver reported up to #%2")
                            .arg(rows.size())
                            .arg(nextReported - 1);
    }
    return static_cast<int>(std::max<qint64>(unreported, 0));
}

TEST(DatabaseCrashKillTest, AKilledWriterLosesNothingCommittedAndTheReopenMovesNothingAside)
{
    const quint64 seed = test::crashSeedFromEnvironment();
    const int rounds = test::crashRoundsFromEnvironment(kDefaultRounds);
    std::printf("[crash-kill] seed %llu, %d rounds (replay: KORVANE_CRASH_SEED=%llu)\n",
                static_cast<unsigned long long>(seed),
                rounds,
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    std::mt19937_64 random(seed);

    // The program's own layout under KORVANE_HOME: the preference file in the support folder, the
    // database in its "databases" folder.
    test::TempDir home;
    const QString support = home.filePath(QStringLiteral("support"));
    const QString databases = support + QStringLiteral("/databases");
    ASSERT_TRUE(QDir().mkpath(databases));
    const QString dbPath = databases + QStringLiteral("/korvane_pos.db");
    const QString prefsPath = support + QStringLiteral("/shared_preferences.json");
    // What the opening and the preference store set aside instead of using.
    const auto setAside = [&] {
        QStringList found;
        for (const QString &folder : { support, databases }) {
            for (const QString &name : QDir(folder).entryList({ QStringLiteral("*.corrupt*"),
                                                                QStringLiteral("*.foreign_*"),
                                                                QStringLiteral("*.replaced_*") },
                                                              QDir::Files | QDir::Hidden))
                found << QDir(folder).filePath(name);
        }
        return found;
    };
    std::vector<JournalRow> committed;
    int reportedCommits = 0;
    int unreportedCommits = 0;
    int killsBeforeOpened = 0;
    // How long the driver's last complete opening took: a kill during the opening is placed
    // anywhere in that span (or a little past it), however fast the machine is.
    qint64 openingMs = 400;
    qint64 largestLog = 0;
    QElapsedTimer total;
    total.start();

    for (int round = 0; round < rounds; ++round) {
        const auto style
                = round % 10 == 9 ? KillStyle::whileWritingLong : static_cast<KillStyle>(round % 3);
        const quint64 driverSeed = random();
        const qint64 delayMs = [&]() -> qint64 {
            switch (style) {
            case KillStyle::duringOpening:
                return std::uniform_int_distribution<qint64>(0, openingMs * 11 / 10)(random);
            case KillStyle::rightAfterOpening:
                return std::uniform_int_distribution<qint64>(0, 10)(random);
            case KillStyle::whileWriting:
                return std::uniform_int_distribution<qint64>(0, 300)(random);
            case KillStyle::whileWritingLong:
                return std::uniform_int_distribution<qint64>(0, 1000)(random);
            }
            return 0;
        }();
        const QString where = QStringLiteral("round %1 of seed %2: kill %3 + %4 ms")
                                      .arg(round)
                                      .arg(seed)
                                      .arg(QLatin1String(styleName(style)))
                                      .arg(delayMs);
        SCOPED_TRACE(where.toStdString());

        DriverRun driver(home.path(), databases, driverSeed, round);
        ASSERT_TRUE(driver.started())
                << "the driver " KORVANE_DATABASE_WRITE_DRIVER_PATH " did not start";
        const auto waitFor = [&](const char *what, const std::function<bool()> &seen) {
            driver.readUntil(kOpeningTimeoutMs, seen);
            return seen() ? ::testing::AssertionSuccess()
                          : ::testing::AssertionFailure()
                            << "the driver never printed " << what
                            << "; it said: " << driver.reported().other.join(u'\n') << "\n"
                            << driver.stderrTail();
        };
        ASSERT_TRUE(
                waitFor("\"opening\"", [&] { return driver.reported().openingAtMs.has_value(); }));
        if (style != KillStyle::duringOpening) {
            ASSERT_TRUE(waitFor("\"opened\"",
                                [&] { return driver.reported().openedNextSeq.has_value(); }));
        }
        if (style == KillStyle::whileWriting || style == KillStyle::whileWritingLong) {
            ASSERT_TRUE(waitFor("a commit", [&] { return !driver.reported().committed.empty(); }));
        }
        if (style == KillStyle::whileWritingLong) {
            // Not a failure when it is not reached in time: the kill then lands among the writes.
            driver.readUntil(kOpeningTimeoutMs, [&] {
                return QFileInfo(DatabaseFiles::walPath(dbPath)).size() >= kNearCheckpointBytes;
            });
        }
        driver.readUntil(driver.elapsedMs() + delayMs);
        const bool killed = driver.kill();
        const Reported &reported = driver.reported();
        const QString said = QStringLiteral("the driver (%1, killed at %2 ms, %3 commits reported) "
                                            "said:\n%4\nits standard error ends:\n%5")
                                     .arg(driver.exitText())
                                     .arg(driver.killedAtMs())
                                     .arg(reported.committed.size())
                                     .arg(reported.other.join(u'\n'), driver.stderrTail());
        ASSERT_TRUE(killed) << "the driver ended before it was killed; " << said;
        ASSERT_TRUE(reported.other.isEmpty()) << "unexpected lines; " << said;
        if (!reported.openedNextSeq)
            ++killsBeforeOpened;
        else if (reported.openingAtMs)
            openingMs = std::max<qint64>(*reported.openedAtMs - *reported.openingAtMs, 20);

        largestLog = std::max(largestLog, QFileInfo(DatabaseFiles::walPath(dbPath)).size());
        QStringList problems;
        const QStringList aside = setAside();
        if (!aside.isEmpty())
            problems << QStringLiteral("moved aside before the reopen: ") + aside.join(u' ');

        std::vector<JournalRow> rows;
        {
            // The program's own opening, as at the next start: with the preferences the killed
            // process left.
            ScopedPreferences prefs(std::make_shared<JsonFilePreferences>(prefsPath));
            LegacyDatabase database(dbPath);
            DbGatewayImpl gateway(database);
            try {
                database.getDatabase();
            } catch (const std::exception &error) {
                FAIL() << "the reopen failed: " << error.what() << "\n" << said;
            }
            if (const std::optional<DatabaseRecovery> recovery = database.takeLastRecovery()) {
                problems << QStringLiteral("the reopen recovered the file: %1 (moved to %2, "
                                           "restored from %3)")
                                    .arg(recovery->reason,
                                         recovery->damagedFile,
                                         recovery->restoredFrom);
            }
            if (!database.takeOpeningIntegrityPassed())
                problems << QStringLiteral("the reopen did not pass its own integrity check");
            const Rows integrity = gateway.rawQuery(QStringLiteral("PRAGMA integrity_check"));
            if (integrity.size() != 1 || row::text(integrity.front(), "integrity_check") != u"ok") {
                QStringList answer;
                for (const Json &row : integrity)
                    answer << row::text(row, "integrity_check");
                problems << QStringLiteral("PRAGMA integrity_check: ") + answer.join(u"; ");
            }
            rows = readJournal(gateway);
            unreportedCommits += checkJournal(rows, committed, reported, problems);
            problems << checkFile(gateway, rows);
        }
        const QStringList asideAfter = setAside();
        if (!asideAfter.isEmpty() && aside.isEmpty())
            problems << QStringLiteral("moved aside by the reopen: ") + asideAfter.join(u' ');

        ASSERT_TRUE(problems.isEmpty())
                << problems.size() << " problem(s) after the kill:\n"
                << problems.join(u'\n') << "\n"
                << said << "\nthe folder holds: "
                << QDir(databases).entryList(QDir::Files | QDir::Hidden).join(u' ');
        reportedCommits += int(reported.committed.size());
        committed = std::move(rows);
    }

    std::printf("[crash-kill] %d rounds in %lld ms: %zu writes in the file, %d reported, %d "
                "committed unreported (killed between commit and line), %d kills inside the "
                "opening (the last whole opening took %lld ms), largest log met by a reopen %lld "
                "KiB\n",
                rounds,
                static_cast<long long>(total.elapsed()),
                committed.size(),
                reportedCommits,
                unreportedCommits,
                killsBeforeOpened,
                static_cast<long long>(openingMs),
                static_cast<long long>(largestLog / 1024));
    EXPECT_GE(reportedCommits, rounds / 3) << "every round killed while writing saw a commit";
}

// A kill in the first moments of the very first start leaves the file SQLite has just created
// and not yet written a page to (its first write goes through a rollback journal and waits for a
// disk flush, so the moment is not short). SQLite takes a zero-length file for an empty database;
// so must the opening: nothing was damaged, nothing is to be set aside and no loss reported.
TEST(DatabaseCrashKillTest, AFileLeftEmptyByAKillDuringItsCreationOpensAsANewDatabase)
{
    test::TempDir folder;
    const QString dbPath = folder.filePath(QStringLiteral("korvane_pos.db"));
    ASSERT_TRUE(test::writeFile(dbPath, QByteArray()));
    ScopedPreferences prefs(std::make_shared<InMemoryPreferences>());

    LegacyDatabase database(dbPath);
    DbGatewayImpl gateway(database);
    ASSERT_NO_THROW(database.getDatabase());
    const std::optional<DatabaseRecovery> recovery = database.takeLastRecovery();
    EXPECT_FALSE(recovery.has_value())
            << "an empty file was taken for a damaged one: " << recovery->message();
    EXPECT_EQ(QDir(folder.path()).entryList({ QStringLiteral("*.corrupted_*") }, QDir::Files),
              QStringList());
    EXPECT_EQ(row::integer(
                      gateway.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM settings")).at(0),
                      "n"),
              1)
            << "a new database with its default rows";
}

} // namespace
} // namespace korvane
