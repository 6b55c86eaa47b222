// A fresh file's whole schema, pinned: every table, index, view and trigger by name, and each
// table's columns. A change to the schema must change the golden listing beside this test in
// the same commit, so no object appears or vanishes unnoticed.

#include "database_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFile>

namespace korvane {
namespace {

// Writes two blocks: first a line per schema object, such as "table sales on sales", then the
// columns of the tables gathered on the way. Both queries must give a stable order, because the
// text is compared as a whole.
QString listing(SQLite::Database &db)
{
    QStringList lines;
    // Names beginning with sqlite_ belong to SQLite itself, such as its automatic indexes, and are
    // left out. Sorting by type and name keeps the listing independent of the order in which
    // objects were created.
    SQLite::Statement objects(db,
                              "SELECT type, name, tbl_name FROM sqlite_master "
                              "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
    QStringList tables;
    while (objects.executeStep()) {
        const QString type = QString::fromStdString(objects.getColumn(0).getString());
        const QString name = QString::fromStdString(objects.getColumn(1).getString());
        lines << type + QLatin1Char(' ') + name + QStringLiteral(" on ")
                        + QString::fromStdString(objects.getColumn(2).getString());
        if (type == QLatin1String("table")
            && !name.startsWith(QLatin1String("products_search_fts")))
            tables << name;
    }
    for (const QString &table : tables) {
        SQLite::Statement columns(db,
                                  "SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                  "pragma_table_info(?)");
        columns.bind(1, table.toStdString());
        while (columns.executeStep()) {
            // A column c of table t declared TEXT NOT NULL DEFAULT 'n' gives "column t.c TEXT NOT
            // NULL DEFAULT 'n'". The pk value is a position within the key, so each column of a
            // composite key is marked PK, without its position.
            lines << QStringLiteral("column %1.%2 %3%4%5%6")
                             .arg(table,
                                  QString::fromStdString(columns.getColumn(0).getString()),
                                  QString::fromStdString(columns.getColumn(1).getString()),
                                  columns.getColumn(2).getInt() ? QStringLiteral(" NOT NULL")
                                                                : QString(),
                                  columns.getColumn(3).isNull()
                                          ? QString()
                                          : QStringLiteral(" DEFAULT ")
                                                  + QString::fromStdString(
                                                          columns.getColumn(3).getString()),
                                  columns.getColumn(4).getInt() ? QStringLiteral(" PK")
                                                                : QString());
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

using SchemaListingTest = test::LegacyDatabaseTest;

TEST_F(SchemaListingTest, FreshFileMatchesTheGoldenListing)
{
    const QString actual = listing(database.getDatabase());
    const QString goldenPath = QStringLiteral(KORVANE_TEST_SOURCE_DIR)
            + QStringLiteral("/infrastructure/database/golden/legacy_v63_schema.txt");
    QFile golden(goldenPath);
    // Setting the variable, whatever its value, rewrites the golden file and returns before the
    // comparison, so such a run proves nothing about the schema.
    if (qEnvironmentVariableIsSet("KORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        golden.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath;
    EXPECT_EQ(actual, QString::fromUtf8(golden.readAll()))
            << "rerun with KORVANE_UPDATE_GOLDEN=1 after an intended schema change";
}

} // namespace
} // namespace korvane
