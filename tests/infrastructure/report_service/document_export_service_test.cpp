#include "domain/services/document_export_service.h"

#include "infrastructure/report_service/xlsx_sheet_reader.h"
#include "platform/clock/clock.h"
#include "platform/shell/recording_file_sharer.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace korvane::test {

void PrintTo(const XlsxCell &cell, std::ostream *out)
{
    *out << cell.type.toStdString() << ":" << cell.value.toStdString();
}

namespace {

class DocumentExportTest : public ::testing::Test
{
protected:
    DocumentExportTest()
        : clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 2), QTime(14, 5))))
        , scopedClock(clock)
    { }

    static XlsxCell text(const char *value) { return { QStringLiteral("inlineStr"), QString::fromUtf8(value) }; }
    static XlsxCell number(const char *value) { return { QStringLiteral("n"), QString::fromLatin1(value) }; }

    static SaleEntity sale(const QString &id, const QString &customer, double total, double paid,
                           const QDateTime &createdAt)
    {
        SaleEntity s;
        s.id = id;
        s.customerId = customer;
        s.totalAmount = total;
        s.paidAmount = paid;
        s.paymentMethod = QStringLiteral("karma");
        s.status = QStringLiteral("completed");
        s.createdAt = createdAt;
        return s;
    }

    ScopedKorvaneHome home;
    std::shared_ptr<ManualClock> clock;
    ScopedClock scopedClock;
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    DocumentExportService service { sharer };
};

TEST_F(DocumentExportTest, VatTotalsAddTheRoundedKurusOfEachRow)
{
    const QString path = awaitTask(service.exportVatReportExcel(
            QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)),
            { Json { { "vat_rate", 20.9 }, { "taxable_amount", 0.125 }, { "vat_amount", 0.375 } },
              Json { { "taxable_amount", 0.125 }, { "vat_amount", 0.625 } } }));

    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("korvane_kdv_raporu_20260302.xlsx"));
    const XlsxSheet sheet = readXlsxSheet(path);
    EXPECT_EQ(sheet.name, QStringLiteral("KDV Raporu"));
    EXPECT_EQ(sheet.sheetCount, 1);
    ASSERT_EQ(sheet.rows.size(), 9);
    EXPECT_EQ(sheet.texts(1), QStringList { "Dönem: 01.01.2026 - 31.03.2026" });
    EXPECT_EQ(sheet.texts(2), QStringList { "Oluşturma Tarihi: 02.03.2026 14:05" });
    EXPECT_TRUE(sheet.rows[3].isEmpty());
    EXPECT_EQ(sheet.rows[5], (QList<XlsxCell> { number("20"), number("0.125"), number("0.375"),
                                                 number("0.5") }));
    EXPECT_EQ(sheet.rows[6], (QList<XlsxCell> { number("0"), number("0.125"), number("0.625"),
                                                 number("0.75") }));
    EXPECT_TRUE(sheet.rows[7].isEmpty());
    EXPECT_EQ(sheet.rows[8], (QList<XlsxCell> { text("GENEL TOPLAM"), number("0.26"),
                                                 number("1.01"), number("1.25") }));
    EXPECT_FALSE(sheet.hasFormula);
}

// Lines whose rate as sold is unknown were taken at today's rate; the workbook says how many.
TEST_F(DocumentExportTest, VatAtTodaysRateIsNamedUnderTheTotals)
{
    const auto exported = [&](qint64 atTodaysRate) {
        return readXlsxSheet(awaitTask(service.exportVatReportExcel(
                QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59)),
                { Json { { "vat_rate", 20 },
                         { "taxable_amount", 100.0 },
                         { "vat_amount", 20.0 },
                         { "lines_at_current_rate", atTodaysRate } },
                  Json { { "vat_rate", 10 },
                         { "taxable_amount", 10.0 },
                         { "vat_amount", 1.0 },
                         { "lines_at_current_rate", atTodaysRate } } })));
    };
    const XlsxSheet named = exported(2);
    ASSERT_EQ(named.rows.size(), 11);
    EXPECT_EQ(named.texts(10),
              QStringList { "Not: 4 satış satırının satıştaki KDV oranı kayıtlı olmadığından "
                            "ürünün bugünkü KDV oranı kullanıldı." });
    EXPECT_EQ(exported(0).rows.size(), 9);
}

TEST_F(DocumentExportTest, StockCellsKeepIntegersApartFromRealsAndTextStaysText)
{
    ProductEntity whole;
    whole.id = QStringLiteral("869001");
    whole.name = QStringLiteral("=SUM(A1:A9)");
    whole.category = QStringLiteral("+Gıda");
    whole.vat = 10;
    whole.price = 12.5;
    whole.quantity = Number(qint64(3));
    ProductEntity weighed = whole;
    weighed.id = QStringLiteral("869002");
    weighed.name = QStringLiteral("PEYNİR");
    weighed.vat.reset();
    weighed.quantity = Number(2.5);

    const QString path = awaitTask(service.exportStockReportExcel({ whole, weighed }));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("korvane_stok_raporu_20260302.xlsx"));
    const XlsxSheet sheet = readXlsxSheet(path);
    EXPECT_EQ(sheet.name, QStringLiteral("Stok Envanteri"));
    ASSERT_EQ(sheet.rows.size(), 6);
    EXPECT_EQ(sheet.rows[4], (QList<XlsxCell> { text("869001"), text("=SUM(A1:A9)"), text("+Gıda"),
                                                 number("10"), number("12.5"), number("3") }));
    EXPECT_EQ(sheet.rows[5], (QList<XlsxCell> { text("869002"), text("PEYNİR"), text("+Gıda"),
                                                 number("0"), number("12.5"), number("2.5") }));
    EXPECT_FALSE(sheet.hasFormula);
}

TEST_F(DocumentExportTest, SalesRowsShowEachTimeInItsOwnZoneAndTheRemainingDebt)
{
    const QDateTime utc(QDate(2026, 3, 1), QTime(22, 30), Qt::UTC);
    const QString path = awaitTask(service.exportSalesReportExcel(
            { sale(QStringLiteral("s1"), QString(), 100.0, 120.0, utc),
              sale(QStringLiteral("s2"), QStringLiteral("c1"), 50.0, 20.0,
                   QDateTime(QDate(2026, 3, 2), QTime(9, 15))),
              // An offset is shown as UTC, as its ISO text reads back; no time, no text.
              sale(QStringLiteral("s3"), QString(), 1.0, 1.0,
                   QDateTime(QDate(2026, 3, 2), QTime(1, 5), Qt::OffsetFromUTC, 3 * 3600)),
              sale(QStringLiteral("s4"), QString(), 1.0, 1.0, QDateTime()) },
            QStringLiteral("Özel Aralık")));

    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("korvane_satis_raporu_20260302.xlsx"));
    const XlsxSheet sheet = readXlsxSheet(path);
    EXPECT_EQ(sheet.name, QStringLiteral("Satis Raporu"));
    ASSERT_EQ(sheet.rows.size(), 9);
    EXPECT_EQ(sheet.texts(1), QStringList { "Donem: Özel Aralık" });
    EXPECT_EQ(sheet.texts(4), (QStringList { "Satis ID", "Tarih", "Musteri ID", "Odeme Tipi",
                                              "Toplam Tutar (TL)", "Odenen (TL)",
                                              "Kalan Borc (TL)", "Durum" }));
    // An empty text leaves its cell out.
    EXPECT_EQ(sheet.texts(5), (QStringList { "s1", "01.03.2026 22:30", "", "karma", "100", "120",
                                              "-20", "completed" }));
    EXPECT_EQ(sheet.rows[5][1], text("01.03.2026 22:30"));
    EXPECT_EQ(sheet.rows[5][6], number("-20"));
    EXPECT_EQ(sheet.texts(6), (QStringList { "s2", "02.03.2026 09:15", "c1", "karma", "50", "20",
                                              "30", "completed" }));
    EXPECT_EQ(sheet.rows[7][1], text("01.03.2026 22:05"));
    EXPECT_EQ(sheet.texts(8), (QStringList { "s4", "", "", "karma", "1", "1", "0", "completed" }));
}

TEST_F(DocumentExportTest, EndOfDayNamesTheFileAfterTheReportDay)
{
    const QDateTime day(QDate(2026, 2, 28), QTime(18, 0));
    const QString path = awaitTask(service.exportEndOfDayReportExcel(
            day, { sale(QStringLiteral("s1"), QString(), 40.0, 40.0, day) }, 1, 40.0, 0.0, 40.0));

    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("korvane_gun_sonu_20260228.xlsx"));
    const XlsxSheet sheet = readXlsxSheet(path);
    EXPECT_EQ(sheet.name, QStringLiteral("Gun Sonu Raporu"));
    ASSERT_EQ(sheet.rows.size(), 13);
    EXPECT_EQ(sheet.texts(1), QStringList { "Tarih: 28.02.2026" });
    EXPECT_EQ(sheet.rows[8], (QList<XlsxCell> { text("Toplam Satış Adedi:"), number("1") }));
    EXPECT_EQ(sheet.texts(12), (QStringList { "s1", "18:00", "karma", "40", "40", "completed" }));
}

TEST_F(DocumentExportTest, AnExportReplacesTheDaysFileWholeAndLeavesNoScratchBehind)
{
    const QString first = awaitTask(service.exportStockReportExcel({}));
    QFile::resize(first, 10);
    const QString second = awaitTask(service.exportStockReportExcel({}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(readXlsxSheet(second).rows.size(), 4);
    EXPECT_EQ(QDir(QFileInfo(first).absolutePath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList { QFileInfo(first).fileName() });
}

TEST_F(DocumentExportTest, SharingNeedsTheFile)
{
    const QString path = awaitTask(service.exportStockReportExcel({}));
    awaitTask(service.shareFile(path, QStringLiteral("Stok Raporu")));
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_EQ(sharer->shares()[0].path, path);
    EXPECT_EQ(sharer->shares()[0].subject, QStringLiteral("Stok Raporu"));

    try {
        awaitTask(service.shareFile(path + QStringLiteral(".missing"), QStringLiteral("x")));
        FAIL() << "shared a missing file";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "Paylasilacak dosya bulunamadı.");
    }
    EXPECT_EQ(sharer->shares().size(), 1);
}

} // namespace
} // namespace korvane::test
