// A table's mark must move on every change that is not a new row past all of its rowids, made on
// the gateway's connection or committed by another one, and stand while rows are only appended.

#include "database_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane::test {
namespace {

struct RewriteCase
{
    const char *name;
    const char *sql;
    bool moves;
    // Runs `sql` on a second connection to the same file instead of through the gateway.
    bool onOtherConnection = false;
};

// GoogleTest finds this overload by its name and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const RewriteCase &c, std::ostream *out)
{
    *out << c.name;
}

class RowRewriteWatchTest
    : public LegacyDatabaseTest
    , public ::testing::WithParamInterface<RewriteCase>
{
};

TEST_P(RowRewriteWatchTest, MarkMovesOnEveryChangeButAnAppend)
{
    gateway.execute(QStringLiteral("CREATE TABLE watched (k TEXT UNIQUE, x INTEGER)"));
    gateway.execute(QStringLiteral("CREATE TABLE beside (x INTEGER)"));
    // The three rows get rowids 1, 2 and 3, so a plain insert lands on 4 and counts as an append.
    gateway.execute(
            QStringLiteral("INSERT INTO watched (k, x) VALUES ('a', 1), ('b', 2), ('c', 3)"));
    const RewriteMark before = gateway.rewriteMark(QStringLiteral("watched"));
    ASSERT_NE(before.connection, 0u);

    if (GetParam().onOtherConnection) {
        // This connection commits as each statement ends and is closed at the end of the block,
        // before the mark is read again.
        SQLite::Database other(database.path().toStdString(), SQLite::OPEN_READWRITE);
        other.exec(GetParam().sql);
    } else {
        gateway.execute(QString::fromUtf8(GetParam().sql));
    }

    EXPECT_EQ(gateway.rewriteMark(QStringLiteral("watched")) != before, GetParam().moves);
}

// Replacing key 'a' puts the new row at rowid 4, past the others, yet the mark has to move because
// row 1 is gone. Rowid -1 is a new row too, but it lies below the existing ones. The last case
// repeats the SQL of the first: the same append has to move the mark when another connection makes
// it. Names become test suffixes, so they must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
        Changes,
        RowRewriteWatchTest,
        ::testing::Values(
                RewriteCase { "Appended", "INSERT INTO watched (k, x) VALUES ('d', 4)", false },
                RewriteCase { "AnotherTableWritten",
                              "INSERT INTO beside VALUES (1); UPDATE beside SET x = 2;"
                              " DELETE FROM beside",
                              false },
                RewriteCase { "Updated", "UPDATE watched SET x = 9 WHERE k = 'a'", true },
                RewriteCase { "Deleted", "DELETE FROM watched WHERE k = 'b'", true },
                RewriteCase { "Emptied", "DELETE FROM watched", true },
                RewriteCase { "ReplacedByItsKey",
                              "INSERT OR REPLACE INTO watched (k, x) VALUES ('a', 5)",
                              true },
                RewriteCase { "ReplacedByItsRowid",
                              "INSERT OR REPLACE INTO watched (rowid, k, x) VALUES (2, 'z', 5)",
                              true },
                RewriteCase { "PutBelowItsRows",
                              "INSERT INTO watched (rowid, k, x) VALUES (-1, 'low', 0)",
                              true },
                RewriteCase { "AppendedByAnotherConnection",
                              "INSERT INTO watched (k, x) VALUES ('d', 4)",
                              true,
                              true }),
        [](const ::testing::TestParamInfo<RewriteCase> &info) { return info.param.name; });

class RowRewriteWatchReopenTest : public LegacyDatabaseTest
{
};

TEST_F(RowRewriteWatchReopenTest, MarkMovesWhenTheConnectionIsOpenedAnew)
{
    const RewriteMark before = gateway.rewriteMark(QStringLiteral("financial_transactions"));
    // Nothing is written between the two readings, so the reopening alone has to make the marks
    // differ.
    database.reset();
    EXPECT_NE(gateway.rewriteMark(QStringLiteral("financial_transactions")), before);
}

} // namespace
} // namespace korvane::test
