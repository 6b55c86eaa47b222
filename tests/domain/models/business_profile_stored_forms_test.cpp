// The business profile row as it is stored: what toMap writes for a filled and a default record,
// and what fromMap makes of every column of a filled row when it is missing, null or holds a value
// of each other kind, pinned by a golden file.

#include "domain/models/business_profile.h"

#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"
#include "support/golden_lines.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

QString businessProfileGoldenPath()
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR)
            + QStringLiteral("/domain/models/golden/business_profile_rows.txt");
}

BusinessProfile filledBusinessProfile()
{
    BusinessProfile p;
    p.id = 3;
    p.name = QStringLiteral("Çınar \"Market\"");
    p.ownerName = QStringLiteral("Ayşe Yılmaz");
    p.type = QStringLiteral("market");
    p.phone = QStringLiteral("+90 532 000 00 00");
    p.email = QStringLiteral("ayse@example.com");
    p.taxNumber = QStringLiteral("1234567890");
    p.city = QStringLiteral("İstanbul");
    p.district = QStringLiteral("Kadıköy\\Moda");
    p.currency = QStringLiteral("TL");
    p.taxIncluded = true;
    p.logoPath = QStringLiteral("/logos/çınar.png");
    p.createdAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89));
    p.updatedAt = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    return p;
}

QString businessProfileReadBack(const Json &row)
{
    try {
        const BusinessProfile p = BusinessProfile::fromMap(row);
        const QString id = p.id ? QString::number(*p.id) : QStringLiteral("none");
        return QString::fromStdString(p.toMap().dump()) + QStringLiteral(" id ") + id;
    } catch (const TypeError &e) {
        return QStringLiteral("TypeError: ") + e.message();
    } catch (const FormatError &e) {
        return QStringLiteral("FormatError: ")
                + QString::fromUtf8(e.what()).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    }
}

const char *const kBusinessProfileColumnValues[] = {
    "null",
    "0",
    "1",
    "2",
    "1.0",
    "\"x\"",
    "\"2026-01-02T03:04:05Z\"",
    "true",
    "18446744073709551615",
};

class BusinessProfileStoredFormsTest : public ::testing::Test
{
protected:
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    ScopedClock scope { clock };
};

TEST_F(BusinessProfileStoredFormsTest, RowsWrittenAndReadMatchTheGoldenFile)
{
    QStringList lines;
    Json filled = filledBusinessProfile().toMap();
    lines << QStringLiteral("filled\t") + QString::fromStdString(filled.dump());
    lines << QStringLiteral("default\t") + QString::fromStdString(BusinessProfile().toMap().dump());
    lines << QStringLiteral("missing\t") + businessProfileReadBack(Json::object());
    lines << QStringLiteral("not_a_map\t") + businessProfileReadBack(Json::array());
    filled["id"] = 3; // the row a query returns holds the id the record never writes
    test::addColumnSweepLines(lines,
                              QStringLiteral("profile"),
                              filled,
                              kBusinessProfileColumnValues,
                              &businessProfileReadBack);
    test::expectGoldenLines(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'),
                            businessProfileGoldenPath());
}

} // namespace
} // namespace korvane
