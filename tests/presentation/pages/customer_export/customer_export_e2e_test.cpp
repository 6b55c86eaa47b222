/*
 * Drives the customer details page through the export sheet and checks the files that reach a
 * recording sharer. The setup seeds a debt of 120 and a collection of 20 for c1, and both tests
 * open that customer's page and arrive at the sheet by clicking buttons. The first test exports
 * twice and finds its results by their position in the sharer's list, so the PDF has to be shared
 * before the workbook. The second test comes in through the reminder dialog and checks only whose
 * name the sheet carries.
 */
#include "infrastructure/report_service/xlsx_sheet_reader.h"
#include "platform/shell/recording_file_sharer.h"
#include "presentation/pages/customer_detail/customer_detail_fixture.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/export_bottom_sheet.h"
#include "providers/reports/report_providers.h"
#include "support/widget_screenshot.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

// From the customer's account screen to the shared statement files.
class CustomerExportTest : public CustomerDetailTest
{
protected:
    void SetUp() override
    {
        CustomerDetailTest::SetUp();
        // The override hands the app the same sharer object the test holds, so its list can be
        // read after an export.
        signIn(UserRole::owner, { fileSharerProvider.overrideWithValue(sharer) });
        addPerson("c1", "Şule Ağaoğlu", "05329876543");
        // 120 owed less 20 collected leaves the 100 that the summary line, the PDF and the last
        // workbook row must agree on.
        debt(QStringLiteral("l1"), QStringLiteral("c1"), 120, at(5));
        collection(QStringLiteral("l2"), QStringLiteral("c1"), 20, at(9));
    }

    // Gives null when the button does not show up within ten seconds or the click brings no sheet,
    // so callers assert the pointer before using it.
    ExportBottomSheet *openExport(CustomerDetailsPage *page)
    {
        if (!waitUntil([&] { return child<QPushButton>(page, QStringLiteral("Dışa Aktar")) != nullptr; }, 10000))
            return nullptr;
        child<QPushButton>(page, QStringLiteral("Dışa Aktar"))->click();
        processEvents();
        return window->findChild<ExportBottomSheet *>();
    }

    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
};

TEST_F(CustomerExportTest, ExportFromTheAccountScreenSharesThePdfAndTheWorkbook)
{
    CustomerDetailsPage *page = open(QStringLiteral("c1"));
    // The summary line is read right after the sheet opens, without a wait of its own, so the
    // movements have to be loaded by then.
    ASSERT_TRUE(waitUntil([&] { return box->read(customerTransactionsProvider(QStringLiteral("c1")))->hasValue(); },
                          10000));
    ExportBottomSheet *sheet = openExport(page);
    ASSERT_NE(sheet, nullptr);
    // The screen's two movements and its balance of 100 owed.
    EXPECT_EQ(sheet->summaryLine(), QStringLiteral("2 hareket — Bakiye: ₺100.00"));
    grabToPng(window.get(), { 1366, 768 }, QStringLiteral("customer_export_1366"));
    grabToPng(window.get(), { 800, 600 }, QStringLiteral("customer_export_800"));
    qobject_cast<QAbstractButton *>(sheet->option(QStringLiteral("pdf")))->click();
    ASSERT_TRUE(waitUntil([&] { return sharer->shares().size() == 1; }, 30000));
    const QString pdf = sharer->shares()[0].path;
    EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith(QStringLiteral("korvane_ekstre_Şule_Ağaoğlu_")))
            << pdf.toStdString();
    EXPECT_EQ(sharer->shares()[0].subject, QStringLiteral("Cari Hesap Ekstresi — Şule Ağaoğlu"));
    QProcess text;
    // The closing dash sends the text to standard output, where it is read below. The test needs
    // pdftotext on the machine; if it cannot start, the wait returns false and the test stops
    // here.
    text.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString body = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(body.contains(QStringLiteral("Mevcut Bakiye: 100.00 ₺ (Borclu)"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("100.00 ₺ (B)"))) << body.toStdString();
    // The first sheet must be gone before the next one is opened, or findChild could return the
    // old one.
    ASSERT_TRUE(waitUntil([&] { return window->findChild<ExportBottomSheet *>() == nullptr; }, 10000));

    sheet = openExport(page);
    ASSERT_NE(sheet, nullptr);
    qobject_cast<QAbstractButton *>(sheet->option(QStringLiteral("excel")))->click();
    ASSERT_TRUE(waitUntil([&] { return sharer->shares().size() == 2; }, 30000));
    const XlsxSheet workbook = readXlsxSheet(sharer->shares()[1].path);
    // The two movements are the last of nine rows, at index 7 and 8. Their fifth column is the
    // running balance: 120, then 120 - 20 = 100.
    ASSERT_EQ(workbook.rows.size(), 9);
    EXPECT_EQ(workbook.texts(7), (QStringList { "01.01.2026 10:05", "Elle Eklenen Borc", "120", "0",
                                                "120", "Borclu" }));
    EXPECT_EQ(workbook.texts(8), (QStringList { "01.01.2026 10:09", "Tahsilat", "0", "20", "100",
                                                "Borclu" }));
}

TEST_F(CustomerExportTest, TheReminderDialogsPdfButtonOpensTheSheetForTheSameCustomer)
{
    CustomerDetailsPage *page = open(QStringLiteral("c1"), QSize(800, 600));
    ASSERT_TRUE(waitUntil([&] { return child<QPushButton>(page, QStringLiteral("reminder")) != nullptr; }, 10000));
    child<QPushButton>(page, QStringLiteral("reminder"))->click();
    QPushButton *pdf = nullptr;
    // The lambda stores what it finds, so the pointer that ended the wait is the one clicked next.
    ASSERT_TRUE(waitUntil([&] { return (pdf = window->findChild<QPushButton *>(QStringLiteral("PDF Ekstre"))) != nullptr; }, 10000));
    pdf->click();
    ExportBottomSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = window->findChild<ExportBottomSheet *>()) != nullptr; }, 10000));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("customerName"))->text(), QStringLiteral("Şule Ağaoğlu"));
    grabToPng(window.get(), { 800, 600 }, QStringLiteral("customer_export_from_reminder"));
}

} // namespace
} // namespace korvane::test
