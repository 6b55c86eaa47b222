/*
 * Exercises mounting, refusing, replacing and unmounting versioned product datasets, and what each
 * outcome leaves in the preference store. The tests build small SQLite files in a temporary
 * folder, one subfolder per version, and hand that folder with one in-memory store to newly made
 * loaders. The store outlives the loaders, so a second loader plays the next program start and
 * knows only what was stored before it. A dataset has to be on disk before it is mounted, and the
 * stored choice takes effect at init, not at construction.
 */
#include "infrastructure/catalog/dataset_loader_service.h"

#include "platform/prefs/in_memory_preferences.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::TempDir;

class DatasetLoaderServiceTest : public ::testing::Test
{
protected:
    QString datasets() const { return m_dir.filePath(QStringLiteral("datasets")); }

    QString fileOf(const QString &version) const
    {
        return datasets() + u'/' + version + QStringLiteral("/products.sqlite");
    }

    // A dataset as the reader expects it, with `rows` products priced at Migros.
    QString makeDataset(const QString &version, int rows = 3, bool withPrices = true)
    {
        // SQLite creates a missing file but not its missing folders, so the version's folder has
        // to come first.
        QDir().mkpath(datasets() + u'/' + version);
        const QString path = fileOf(version);
        // Build each version once per test: a second call would reopen the same file, and CREATE
        // TABLE throws when the table is already there.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE products (barcode TEXT PRIMARY KEY, name TEXT, brand TEXT, "
                "category TEXT, vat_rate REAL)");
        if (withPrices)
            db.exec("CREATE TABLE prices (barcode TEXT, market_name TEXT, price REAL)");
        // One transaction covers all the rows; otherwise each insert would be committed on its
        // own, which is slow for the 2000-row datasets.
        SQLite::Transaction transaction(db);
        for (int i = 0; i < rows; ++i) {
            SQLite::Statement product(db, "INSERT INTO products VALUES (?, ?, NULL, 'Gıda', 8)");
            // The index keeps the primary key distinct: row 2 becomes "869" followed by
            // "1000000002", thus 8691000000002.
            product.bind(1, "869" + std::to_string(1000000000 + i));
            product.bind(2, "Ürün " + std::to_string(i));
            product.exec();
            if (withPrices) {
                SQLite::Statement price(db, "INSERT INTO prices VALUES (?, 'Migros', ?)");
                price.bind(1, "869" + std::to_string(1000000000 + i));
                price.bind(2, 10.0 + i);
                price.exec();
            }
        }
        // Without the commit the transaction's destructor rolls back and the tables stay empty.
        transaction.commit();
        return path;
    }

    std::unique_ptr<DatasetLoaderService> service()
    {
        // The loader gets the store by reference and still writes to it on later mounts and
        // unmounts, so the fixture's store has to outlive it.
        return std::make_unique<DatasetLoaderService>(*prefs, datasets());
    }

    TempDir m_dir;
    std::shared_ptr<InMemoryPreferences> prefs = std::make_shared<InMemoryPreferences>();
};

TEST_F(DatasetLoaderServiceTest, StartsWithNothingAndMountsTheStoredVersionAtInit)
{
    auto fresh = service();
    EXPECT_EQ(fresh->activeVersion(), QStringLiteral("None"));
    EXPECT_EQ(fresh->selectedMarket(), QStringLiteral("Migros"));
    fresh->init();
    EXPECT_EQ(fresh->database(), nullptr);

    makeDataset(QStringLiteral("2026-11"));
    prefs->setString(QStringLiteral("active_dataset_version"), QStringLiteral("2026-11"));
    prefs->setString(QStringLiteral("selected_intelligence_market"), QStringLiteral("A101"));
    auto started = service();
    started->init();
    ASSERT_NE(started->database(), nullptr);
    EXPECT_EQ(started->activeVersion(), QStringLiteral("2026-11"));
    EXPECT_EQ(started->selectedMarket(), QStringLiteral("A101"));
    EXPECT_EQ(started->database()->execAndGet("SELECT COUNT(*) FROM products").getInt(), 3);
    // Opened read-only: the dataset is never changed through the program.
    EXPECT_THROW(started->database()->exec("DELETE FROM products"), SQLite::Exception);

    // Unmounting writes "None" to the store, so the next loader mounts nothing although the
    // dataset is still on disk.
    started->unmountActiveVersion();
    EXPECT_EQ(started->database(), nullptr);
    EXPECT_EQ(started->activeVersion(), QStringLiteral("None"));
    EXPECT_EQ(prefs->getString(QStringLiteral("active_dataset_version")), QStringLiteral("None"));
    auto next = service();
    next->init();
    EXPECT_EQ(next->database(), nullptr);
}

TEST_F(DatasetLoaderServiceTest, AnUnusableVersionChangesNothing)
{
    makeDataset(QStringLiteral("good"));
    makeDataset(QStringLiteral("no-prices"), 3, false);

    const QString garbage = makeDataset(QStringLiteral("garbage"));
    // The file stays where the loader looks for it, but no longer starts with a SQLite header.
    ASSERT_TRUE(test::writeFile(garbage, QByteArray(4096, 'x')));

    // Copies cut short: the header promises pages the files do not have.
    for (const char *version : { "cut", "cut-last-page" }) {
        // 2000 rows spread the data over many pages, so that cutting 4096 bytes, SQLite's default
        // page size, removes just the end of an otherwise intact file.
        const QString cut = makeDataset(QLatin1String(version), 2000);
        QFile file(cut);
        const qint64 size = file.size();
        ASSERT_TRUE(file.resize(qstrcmp(version, "cut") == 0 ? size / 2 : size - 4096));
    }
    QDir().mkpath(datasets() + QStringLiteral("/empty-folder"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("outside")));
    // This is a complete dataset next to the datasets folder, so its refusal has to come from the
    // version's name and not from a missing or broken file.
    makeDataset(QStringLiteral("../outside"));

    // "good/../good" leads back to a dataset that does mount under its plain name, so a check of
    // the resolved folder alone would let it through.
    const QString refused[] = {
        QStringLiteral("missing"),       QStringLiteral("empty-folder"),
        QStringLiteral("garbage"),       QStringLiteral("cut"),
        QStringLiteral("cut-last-page"), QStringLiteral("no-prices"),
        QStringLiteral("../outside"),    QStringLiteral("good/../good"),
        QStringLiteral("None"),          QString(),
    };
    auto loader = service();
    ASSERT_TRUE(loader->mountVersion(QStringLiteral("good")));
    SQLite::Database *mounted = loader->database();
    for (const QString &version : refused) {
        SCOPED_TRACE(version.toStdString());
        EXPECT_FALSE(loader->mountVersion(version));
        // The dataset that was mounted keeps serving, and stays the stored choice.
        EXPECT_EQ(loader->database(), mounted);
        EXPECT_EQ(loader->activeVersion(), QStringLiteral("good"));
        EXPECT_EQ(prefs->getString(QStringLiteral("active_dataset_version")),
                  QStringLiteral("good"));
    }

    // At start-up a stored version that cannot be mounted leaves no dataset; the choice stays.
    prefs->setString(QStringLiteral("active_dataset_version"), QStringLiteral("cut"));
    // Unlike an unmount, a failed mount at init does not overwrite the stored version with "None".
    auto started = service();
    started->init();
    EXPECT_EQ(started->database(), nullptr);
    EXPECT_EQ(prefs->getString(QStringLiteral("active_dataset_version")), QStringLiteral("cut"));
}

TEST_F(DatasetLoaderServiceTest, MountingAnotherVersionReplacesTheOpenOne)
{
    // The row counts differ, 2 against 5, so the count below tells which file is open. No unmount
    // is needed between the two mounts.
    makeDataset(QStringLiteral("v1"), 2);
    makeDataset(QStringLiteral("v2"), 5);
    auto loader = service();
    ASSERT_TRUE(loader->mountVersion(QStringLiteral("v1")));
    ASSERT_TRUE(loader->mountVersion(QStringLiteral("v2")));
    EXPECT_EQ(loader->activeVersion(), QStringLiteral("v2"));
    EXPECT_EQ(loader->database()->execAndGet("SELECT COUNT(*) FROM products").getInt(), 5);
    EXPECT_EQ(prefs->getString(QStringLiteral("active_dataset_version")), QStringLiteral("v2"));
}

} // namespace
} // namespace korvane
