#include "domain/services/customer_statement_document.h"
#include "domain/services/document_export_service.h"

#include "infrastructure/report_service/xlsx_sheet_reader.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/paths/app_paths.h"
#include "platform/shell/recording_file_sharer.h"
#include "support/await_task.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

FinancialTransactionEntity movement(const char *type, double amount, double paid, double debt,
                                    QDateTime at)
{
    FinancialTransactionEntity m;
    m.type = QString::fromUtf8(type);
    m.amount = amount;
    m.paidAmount = paid;
    m.debtAmount = debt;
    m.createdAt = std::move(at);
    return m;
}

QDateTime statementDay(int day, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

// The output of a poppler tool run over `pdf`.
QString popplerOutput(const QString &tool, QStringList arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pageText(const QString &pdf, int page)
{
    return popplerOutput(QStringLiteral("pdftotext"),
                         { QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                           QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-") });
}

class CustomerStatementTest : public ::testing::Test
{
protected:
    CustomerStatementTest()
        : clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 20), QTime(9, 30))))
        , scopedClock(clock)
    {
        customer.name = QStringLiteral("Ali Veli Kaya");
        customer.phone = QStringLiteral("05321234567");
        customer.balance = -70;
    }

    ScopedKorvaneHome home;
    std::shared_ptr<ManualClock> clock;
    ScopedClock scopedClock;
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    DocumentExportService service { sharer };
    CustomerEntity customer;
};

TEST_F(CustomerStatementTest, EachMovementTypeGivesItsLabelDebitCreditAndBalanceChange)
{
    struct Case
    {
        const char *type;
        double amount, paid, debt;
        const char *label;
        double debit, credit, change;
    };
    const Case cases[] = {
        { "sale", 100, 30, 70, "Vadeli Satis", 100, 30, -70 },
        { "sale", 50, 50, 0, "Pesin Satis", 50, 50, 0 },
        { "sale", 80, 20, 0, "Pesin Satis", 80, 20, -60 }, // no debt stored: the open part
        { "manual_debt", 25, 0, 0, "Elle Eklenen Borc", 25, 0, -25 },
        { "manual_debt", 25, 0, 15, "Elle Eklenen Borc", 25, 0, -15 },
        { "collection", 40, 0, 0, "Tahsilat", 0, 40, 40 },
        { "collection", 40, 35, 0, "Tahsilat", 0, 35, 35 },
        { "payment", 12, 0, 0, "Odeme", 0, 12, 12 },
        { "cancellation", 100, 30, 0, "Satis Iptali", 0, 70, 70 },
        { "refund", 20, 20, 0, "Iade (Nakit)", 20, 20, 0 },
        { "refund", 20, 0, 0, "Iade (Bakiyeye)", 0, 20, 20 },
        { "hediye çeki", 10, 0, 0, "hediye çeki", 10, 0, -10 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.label);
        const auto lines = customerStatementLines(customerStatementPayload(
                customer, { movement(c.type, c.amount, c.paid, c.debt, statementDay(1)) },
                QStringLiteral("₺")));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].label, QString::fromUtf8(c.label));
        EXPECT_DOUBLE_EQ(lines[0].debit, c.debit);
        EXPECT_DOUBLE_EQ(lines[0].credit, c.credit);
        EXPECT_DOUBLE_EQ(lines[0].balance, c.change);
        EXPECT_EQ(lines[0].date, QStringLiteral("01.03.2026 10:00"));
    }
}

TEST_F(CustomerStatementTest, LinesRunInTimeOrderAndAnUnreadableTimeFailsTheDocument)
{
    const auto lines = customerStatementLines(customerStatementPayload(
            customer,
            { movement("collection", 30, 0, 0, statementDay(5)),
              movement("sale", 100, 0, 100, statementDay(2)),
              movement("collection", 70, 0, 0, QDateTime(QDate(2026, 3, 6), QTime(8, 0), Qt::UTC)) },
            QStringLiteral("₺")));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].label, QStringLiteral("Vadeli Satis"));
    EXPECT_DOUBLE_EQ(lines[1].balance, -70);
    EXPECT_DOUBLE_EQ(lines[2].balance, 0);
    EXPECT_EQ(lines[2].date, QStringLiteral("06.03.2026 08:00")); // the stored UTC clock time

    auto bad = customerStatementPayload(customer, { movement("sale", 1, 0, 1, statementDay(1)) },
                                        QStringLiteral("₺"));
    bad["transactions"][0]["date"] = "dün";
    EXPECT_THROW(customerStatementLines(bad), AppError);
    EXPECT_THROW(awaitTask(service.exportCustomerStatementPdf(
                         customer, { movement("sale", 1, 0, 1, QDateTime()) }, QStringLiteral("₺"))),
                 AppError);
}

TEST_F(CustomerStatementTest, SpreadsheetHoldsTheHeadingAndOneRowPerMovement)
{
    customer.balance = -0.004;
    const QString path = awaitTask(service.exportCustomerStatementExcel(
            customer,
            { movement("sale", 100, 30, 70, statementDay(1)),
              movement("collection", 69.996, 0, 0, statementDay(2)) },
            QStringLiteral("TL")));

    EXPECT_EQ(path, QDir(AppPaths::temporary()).filePath("korvane_ekstre_Ali_Veli_Kaya_20260320.xlsx"));
    const XlsxSheet sheet = readXlsxSheet(path);
    EXPECT_EQ(sheet.name, QStringLiteral("Cari Ekstre"));
    EXPECT_EQ(sheet.sheetCount, 1);
    ASSERT_EQ(sheet.rows.size(), 9);
    EXPECT_EQ(sheet.texts(0), QStringList { "CARI HESAP EKSTRESI" });
    EXPECT_EQ(sheet.texts(1), QStringList { "Musteri: Ali Veli Kaya" });
    EXPECT_EQ(sheet.texts(2), QStringList { "Telefon: 05321234567" });
    EXPECT_EQ(sheet.texts(3), QStringList { "Tarih: 20.03.2026 09:30" });
    EXPECT_EQ(sheet.texts(4), QStringList { "Mevcut Bakiye: 0.00 TL (Bakiye Yok)" });
    EXPECT_TRUE(sheet.rows[5].isEmpty());
    EXPECT_EQ(sheet.texts(6), (QStringList { "Tarih", "Islem Tipi", "Borc (TL)",
                                             "Alacak / Tahsilat (TL)", "Bakiye (TL)", "Durum" }));
    EXPECT_EQ(sheet.texts(7), (QStringList { "01.03.2026 10:00", "Vadeli Satis", "100", "30", "70",
                                             "Borclu" }));
    EXPECT_FALSE(sheet.rows[7][2].isText());
    ASSERT_EQ(sheet.rows[8].size(), 6);
    EXPECT_EQ(sheet.rows[8][5].value, QStringLiteral("Dengede"));
    EXPECT_NEAR(sheet.rows[8][4].value.toDouble(), 0.004, 1e-9);

    customer.balance = -0.01;
    customer.phone.clear();
    const XlsxSheet owing = readXlsxSheet(
            awaitTask(service.exportCustomerStatementExcel(customer, {}, QStringLiteral("TL"))));
    ASSERT_EQ(owing.rows.size(), 7);
    EXPECT_EQ(owing.texts(2), QStringList { "Telefon: " });
    EXPECT_EQ(owing.texts(4), QStringList { "Mevcut Bakiye: 0.01 TL (Borclu)" });
}

TEST_F(CustomerStatementTest, FileNamesKeepOnlySafeCharactersOfTheName)
{
    const QDateTime day = statementDay(20);
    const struct
    {
        const char *name;
        const char *file;
    } cases[] = {
        { "Ali Veli Kaya", "korvane_ekstre_Ali_Veli_Kaya_20260320.pdf" },
        { "Şükrü Öğüt", "korvane_ekstre_Şükrü_Öğüt_20260320.pdf" },
        { "../../.config/x", "korvane_ekstre_configx_20260320.pdf" },
        { "a\\b/c:d*e?f\"g<h>|i-j_k", "korvane_ekstre_abcdefghi-j_k_20260320.pdf" },
        { "", "korvane_ekstre__20260320.pdf" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(customerStatementFileName(QString::fromUtf8(c.name), day, QStringLiteral(".pdf")),
                  QString::fromUtf8(c.file));

    customer.name = QStringLiteral("../../kaçak");
    const QString path = awaitTask(service.exportCustomerStatementPdf(customer, {}, QStringLiteral("₺")));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(AppPaths::temporary()).absoluteFilePath());
}

TEST_F(CustomerStatementTest, PdfRepeatsTheTableHeaderOnEveryPageInTheEmbeddedFont)
{
    customer.name = QStringLiteral("Ayşe Işık Güneş");
    customer.email = QStringLiteral("ayşe@örnek.com.tr");
    customer.phone.clear();
    customer.balance = 250.5;
    QList<FinancialTransactionEntity> movements;
    // Sixty lines run onto a second page.
    for (int i = 0; i < 30; ++i) {
        movements.append(movement("sale", 100, 30, 70, statementDay(1 + i % 28, 9, i)));
        movements.append(movement("collection", 70, 0, 0, statementDay(1 + i % 28, 18, i)));
    }
    movements.append(movement("refund", 20, 0, 0, statementDay(28, 23, 59)));
    const QString path = awaitTask(
            service.exportCustomerStatementPdf(customer, movements, QStringLiteral("₺")), 60000);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("korvane_ekstre_Ayşe_Işık_Güneş_20260320.pdf"));

    const QString info = popplerOutput(QStringLiteral("pdfinfo"), { path });
    ASSERT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+[23]\\n")))) << info.toStdString();
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))))
            << info.toStdString();

    const QString first = pageText(path, 1);
    for (const char *expected : { "CARI HESAP EKSTRESI", "20.03.2026 09:30", "Musteri Bilgileri:",
                                  "Ad Soyad: Ayşe Işık Güneş", "Telefon: -",
                                  "E-posta: ayşe@örnek.com.tr",
                                  "Mevcut Bakiye: 250.50 ₺ (Alacakli)", "Islem Gecmisi:",
                                  "01.03.2026 09:00", "Vadeli Satis", "100.00 ₺", "30.00 ₺",
                                  "70.00 ₺ (B)" })
        EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << "\n" << first.toStdString();
    for (int page = 1; page <= pages; ++page) {
        const QString text = pageText(path, page);
        SCOPED_TRACE(page);
        EXPECT_TRUE(text.contains(QRegularExpression(
                QStringLiteral("Tarih\\s+Islem Tipi\\s+Borc\\s+Alacak / Tahsilat\\s+Bakiye"))))
                << text.toStdString();
    }
    const QString last = pageText(path, pages);
    EXPECT_FALSE(last.contains(QStringLiteral("Musteri Bilgileri")));
    // The last line, a refund to the balance that leaves the account 20 in credit.
    EXPECT_TRUE(last.contains(QRegularExpression(
            QStringLiteral("28\\.03\\.2026 23:59\\s+Iade \\(Bakiyeye\\)\\s+-\\s+20\\.00 ₺\\s+20\\.00 ₺ \\(A\\)"))))
            << last.toStdString();
    // Every row is on a page once: 61 data rows in all.
    int rows = 0;
    for (int page = 1; page <= pages; ++page)
        rows += pageText(path, page).count(QRegularExpression(QStringLiteral("\\d\\d\\.03\\.2026 \\d\\d:\\d\\d ")));
    EXPECT_EQ(rows, 61); // the heading's creation time ends its line, so it is not counted

    const QString fonts = popplerOutput(QStringLiteral("pdffonts"), { path });
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("Inter-Regular\\s+.*\\byes\\b"))))
            << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("Inter-Bold\\s+.*\\byes\\b"))))
            << fonts.toStdString();

    // Pictures of the pages, to look at.
    popplerOutput(QStringLiteral("pdftoppm"), { QStringLiteral("-png"), QStringLiteral("-r"),
                                                QStringLiteral("60"), path,
                                                screenshotDir() + QStringLiteral("/statement_page") });
}

TEST_F(CustomerStatementTest, EmptyStatementHasItsHeadingAndTheHeaderRowOnly)
{
    customer.balance = -0.004;
    const QString path = awaitTask(service.exportCustomerStatementPdf(customer, {}, QStringLiteral("TL")));
    const QString text = pageText(path, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Mevcut Bakiye: 0.00 TL (Bakiye Yok)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Alacak / Tahsilat")));
    EXPECT_TRUE(popplerOutput(QStringLiteral("pdfinfo"), { path }).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
}

} // namespace
} // namespace korvane::test
