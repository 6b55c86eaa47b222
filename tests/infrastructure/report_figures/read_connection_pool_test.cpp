// The read jobs' kept connections over a real legacy file: a kept connection reads what was
// committed after it opened, what a job leaves behind is not handed to the next, jobs at the same
// time hold connections of their own, the file's closing closes them all, and the workers yield
// to the GUI thread.

#include "infrastructure/database/gateway/report_read_connection.h"
#include "report_figures_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace korvane::test {
namespace {

struct Seen
{
    int connection = 0;
    qint64 sales = 0;
};

class ReadConnectionPoolTest : public ReportFiguresTest
{
protected:
    // Each new connection is numbered by a temp view its preparation leaves on it, as the Core
    // Next preparation leaves views of its own.
    std::shared_ptr<ReportReadConnection> numberedReader()
    {
        return std::make_shared<ReportReadConnection>(database, [this](SQLite::Database &db) {
            db.exec("CREATE TEMP VIEW connection_number AS SELECT "
                    + std::to_string(++m_opened) + " AS n");
        });
    }

    static Seen seenBy(ReportReader &reader)
    {
        return { reader.rawQuery(QStringLiteral("SELECT n FROM connection_number"))
                         .at(0)["n"]
                         .get<int>(),
                 reader.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM sales"))
                         .at(0)["n"]
                         .get<qint64>() };
    }

    Seen look(ReportReadConnection &reader)
    {
        return await(reader.run([](ReportReader &r) { return seenBy(r); }));
    }

    // The descriptors this process holds on the database file or its companions.
    int openDescriptors() const
    {
        const QString file = QFileInfo(database.path()).canonicalFilePath();
        int held = 0;
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo &fd : descriptors.entryInfoList(QDir::System))
            held += fd.symLinkTarget().startsWith(file) ? 1 : 0;
        return held;
    }

    std::atomic<int> m_opened { 0 };
};

TEST_F(ReadConnectionPoolTest, AKeptConnectionReadsWritesCommittedAfterItOpened)
{
    const auto reader = numberedReader();
    addSale("a1", 10.0, 10.0, "2026-03-01T10:00:00.000");
    Seen seen = look(*reader);
    EXPECT_EQ(seen.connection, 1);
    EXPECT_EQ(seen.sales, 1);
    EXPECT_EQ(reader->connections().keptCount(), 1u);

    addSale("a2", 10.0, 10.0, "2026-03-01T11:00:00.000");
    seen = look(*reader);
    EXPECT_EQ(seen.connection, 1);
    EXPECT_EQ(seen.sales, 2);
    EXPECT_EQ(m_opened, 1);
}

TEST_F(ReadConnectionPoolTest, AConnectionAJobFailedOnOrLeftInATransactionIsNotKept)
{
    const struct
    {
        const char *name;
        std::function<void(ReportReader &)> job;
    } cases[] = {
        { "failed", [](ReportReader &) { throw std::runtime_error("not a statement"); } },
        // The snapshot the open transaction took would hide every later write from the next job.
        { "left a transaction open",
          [](ReportReader &r) {
              r.rawQuery(QStringLiteral("BEGIN"));
              seenBy(r);
          } },
    };
    int sales = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto reader = numberedReader();
        const int before = m_opened;
        try {
            await(reader->run(c.job));
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(reader->connections().keptCount(), 0u);
        addSale(QStringLiteral("s%1").arg(++sales), 10.0, 10.0, "2026-03-01T10:00:00.000");
        const Seen seen = look(*reader);
        EXPECT_EQ(seen.connection, before + 2);
        EXPECT_EQ(seen.sales, sales);
    }
}

TEST_F(ReadConnectionPoolTest, JobsAtTheSameTimeHoldConnectionsOfTheirOwn)
{
    const int jobs = std::min(3, QThread::idealThreadCount());
    if (jobs < 2)
        GTEST_SKIP() << "one worker thread runs the jobs one after another";
    const auto reader = numberedReader();
    struct Started
    {
        std::mutex mutex;
        std::condition_variable all;
        int count = 0;
    };
    auto started = std::make_shared<Started>();
    std::vector<QCoro::Task<Seen>> running;
    for (int i = 0; i < jobs; ++i) {
        running.push_back(reader->run([started, jobs](ReportReader &r) {
            const Seen seen = seenBy(r);
            // Each holds its connection until all have theirs; the limit only ends a pool that
            // ran them one after another, which the count of connections then shows.
            std::unique_lock lock(started->mutex);
            ++started->count;
            started->all.notify_all();
            started->all.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return started->count >= jobs; });
            return seen;
        }));
    }
    std::set<int> connections;
    for (auto &task : running)
        connections.insert(await(std::move(task)).connection);
    EXPECT_EQ(connections.size(), static_cast<std::size_t>(jobs));
    EXPECT_EQ(reader->connections().keptCount(), static_cast<std::size_t>(jobs));
}

TEST_F(ReadConnectionPoolTest, ClosingTheFileClosesItsKeptConnectionsSoItCanBeReplaced)
{
    const struct
    {
        const char *name;
        void (LocalDatabase::*let)();
    } cases[] = { { "closed", &LocalDatabase::close }, { "forgotten", &LocalDatabase::reset } };
    const auto reader = numberedReader();
    const QString path = database.path();
    const QString replacement = m_dir.filePath(QStringLiteral("replacement.db"));
    int sales = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The file that will replace this one holds one sale fewer.
        QFile::remove(replacement);
        gateway.execute(QStringLiteral("VACUUM INTO '%1'").arg(replacement));
        addSale(QStringLiteral("c%1").arg(++sales), 10.0, 10.0, "2026-03-01T10:00:00.000");
        const int opened = m_opened;
        EXPECT_EQ(look(*reader).sales, sales);
        EXPECT_GT(reader->connections().keptCount(), 0u);

        (database.*c.let)();
        EXPECT_EQ(reader->connections().keptCount(), 0u);
        EXPECT_EQ(openDescriptors(), 0);

        for (const char *companion : { "", "-wal", "-shm" })
            QFile::remove(path + QLatin1String(companion));
        ASSERT_TRUE(QFile::rename(replacement, path));
        --sales;
        database.getDatabase();
        const Seen seen = look(*reader);
        EXPECT_EQ(seen.sales, sales);
        EXPECT_GT(seen.connection, opened);
    }
}

TEST_F(ReadConnectionPoolTest, AKeptConnectionFollowsATableItsPreparationViewed)
{
    // As the Core Next preparation does, a view over the columns the table has when it opens.
    const auto reader = std::make_shared<ReportReadConnection>(database, [](SQLite::Database &db) {
        std::string columns;
        SQLite::Statement listed(db, "SELECT name FROM pragma_table_info('sales')");
        while (listed.executeStep())
            columns += (columns.empty() ? "" : ", ") + listed.getColumn(0).getString();
        db.exec("CREATE TEMP VIEW sales_seen AS SELECT " + columns + " FROM sales");
    });
    const auto note = [](ReportReader &r) {
        return r.rawQuery(QStringLiteral("SELECT COUNT(note_added) AS n FROM sales_seen")).size();
    };
    EXPECT_THROW(await(reader->run(note)), std::exception);
    await(reader->run([](ReportReader &r) { return r.rawQuery(QStringLiteral("SELECT 1")); }));
    ASSERT_EQ(reader->connections().keptCount(), 1u);

    gateway.execute(QStringLiteral("ALTER TABLE sales ADD COLUMN note_added TEXT"));
    EXPECT_EQ(await(reader->run(note)), 1u);
}

TEST_F(ReadConnectionPoolTest, WorkersRunBelowTheGuiThreadsPriority)
{
    const auto reader = numberedReader();
    const auto niceness = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    EXPECT_EQ(niceness(), 0);
    // The ordinary class at its weakest share, never the idle class, which a saturated machine
    // need not run at all while it holds a lock the counter wants.
    EXPECT_EQ(await(reader->run([&](ReportReader &) { return niceness(); })), 19);
    EXPECT_EQ(await(reader->run([](ReportReader &) { return sched_getscheduler(0); })),
              SCHED_OTHER);
}

} // namespace
} // namespace korvane::test
