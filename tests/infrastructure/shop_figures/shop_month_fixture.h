#pragma once

#include "shop_year.h"

#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "platform/clock/clock.h"
#include "support/test_support.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

// A generated shop-month (the benchmarks' shop generator at a month's size), written once for
// the suite, each test reading and writing a copy of its own on a clock at the busy last day's
// evening. Beside the program's own database object, a bare connection of the test reads the raw
// rows with statements written here, independently of the program's queries.
class ShopMonthTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>();
        // The walk-in customer is written with the file, so it joins on the shop's first day.
        const ScopedClock opening(
                std::make_shared<ManualClock>(QDateTime(bench::kShopMonth.firstDay, QTime(7, 0))));
        bench::writeShopYear(s_dir->filePath(QStringLiteral("shop.db")), bench::kShopMonth);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static QString copied(const TempDir &into)
    {
        const QString path = into.filePath(QStringLiteral("korvane_pos.db"));
        if (!QFile::copy(s_dir->filePath(QStringLiteral("shop.db")), path))
            throw std::runtime_error("the shop-month could not be copied");
        return path;
    }

    // The first integer column of the only row of `sql` on the bare connection (0 for NULL).
    qint64 raw(const QString &sql, const std::vector<QString> &args = {})
    {
        SQLite::Statement query(bare, sql.toStdString());
        int index = 1;
        for (const QString &arg : args)
            query.bind(index++, arg.toStdString());
        if (!query.executeStep())
            throw std::runtime_error("no row: " + sql.toStdString());
        return query.getColumn(0).isNull() ? 0 : query.getColumn(0).getInt64();
    }

    static inline std::unique_ptr<TempDir> s_dir;

    TempDir m_dir;
    QString m_path = copied(m_dir);
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(bench::shopYearNow(bench::kShopMonth));
    ScopedClock scopedClock { clock };
    LegacyDatabase database { m_path };
    std::shared_ptr<DbGatewayImpl> gateway = std::make_shared<DbGatewayImpl>(database);
    // Opened once the program has opened (and checked, perhaps rewritten) the file.
    SQLite::Database bare { openedFirst(), SQLite::OPEN_READWRITE };

private:
    std::string openedFirst()
    {
        gateway->rawQuery(QStringLiteral("SELECT 1"));
        return m_path.toStdString();
    }
};

} // namespace korvane::test
