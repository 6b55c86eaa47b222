/*
 * Prints labels from a seeded shop database to a printer sink process and reads the barcodes back
 * from the pictures. The fixture writes the printer into the settings row, and jobs are then
 * queued, either by clicks on the products page or through the printing service. Each test waits
 * until the print_jobs rows say delivered, takes the raw documents from the sink one by one, has
 * them decoded to PNG and runs zbarimg on the result. The settings have to be written before
 * anything is queued.
 */
#include "presentation/pages/products/products_page_fixture.h"

#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "providers/printing/printing_providers.h"
#include "support/printer_sink_process.h"
#include "support/private_cupsd.h"
#include "support/widget_screenshot.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// The labels a TSPL document prints, drawn by the sink's decoder into the screenshot folder as
// <name>-1.png, <name>-2.png, …
QStringList labelPictures(const QByteArray &tspl, const QString &name)
{
    // The prefix names both the decoder's input and its output: label_e2e_shelf_1.bin becomes
    // label_e2e_shelf_1-1.png and so on.
    const QString prefix = QDir(screenshotDir()).filePath(name);
    QFile input(prefix + u".bin"_s);
    // A short write counts as a failure too; the empty list then fails the caller's check for one
    // picture per job.
    if (!input.open(QIODevice::WriteOnly) || input.write(tspl) != tspl.size())
        return {};
    // Closing flushes QFile's buffer, without which the decoder could read a truncated document.
    input.close();
    QProcess decoder;
    decoder.start(PrinterSinkProcess::programPath(),
                  { u"decode-tspl"_s, input.fileName(), prefix, u"--dpi"_s, u"203"_s });
    // waitForFinished() is also false when the program could not be started. On this path the .bin
    // file stays in the folder, next to the reported error output.
    if (!decoder.waitForFinished(60000) || decoder.exitCode() != 0) {
        ADD_FAILURE() << decoder.readAllStandardError().toStdString();
        return {};
    }
    QFile::remove(input.fileName());
    QStringList pictures;
    // Counting stops at the first missing number, so each document needs a name of its own or
    // pictures of another one would be counted with it.
    for (int i = 1; QFile::exists(u"%1-%2.png"_s.arg(prefix).arg(i)); ++i)
        pictures << u"%1-%2.png"_s.arg(prefix).arg(i);
    return pictures;
}

// What zbarimg reads from a picture, one symbol's data a line.
QStringList scanned(const QString &picture)
{
    QProcess zbar;
    zbar.start(u"zbarimg"_s, { u"--raw"_s, u"--quiet"_s, picture });
    // A picture in which nothing can be read gives an empty list, which the callers notice as a
    // code missing from their comparison.
    zbar.waitForFinished(30000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The products screen of a shop whose label printer is a TSPL printer on the sink: nothing but
// the settings names it, as on a workstation where labels were never printed before.
class LabelE2eTest : public ProductsPageTest
{
protected:
    void SetUp() override
    {
        // The skip returns before the base fixture is set up, and GoogleTest then leaves out the
        // test body as well.
        if (QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty())
            GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
        ProductsPageTest::SetUp();
        ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
        for (const char *const *p : { products[0], products[1], products[2] })
            addProduct({ .id = p[0], .name = p[1], .price = 24.75, .brand = "Pınar" });
        // printThreeLabels() does not tick this fourth product. If it were printed all the same
        // there would be four jobs, and waiting for exactly three would fail.
        addProduct({ .id = "86900099", .name = "Zeytin 500 g" });
    }

    void labelPrinterOnSink()
    {
        gateway.rawUpdate(u"UPDATE settings SET label_printer_enabled = 1, label_printer_ip = "
                          u"'127.0.0.1', label_printer_port = ?, label_width_mm = 50, "
                          u"label_height_mm = 30, label_gap_mm = 2, label_dpi = 203"_s,
                          { int(sink.port()) });
    }

    // Ticks the three products in label mode and presses print, as the shop owner does.
    void printThreeLabels()
    {
        makePage();
        showAt({ 1366, 768 });
        page->setLabelMode(true);
        for (const char *const *p : { products[0], products[1], products[2] })
            page->toggleLabelSelection(*newRepository()->findById(QString::fromLatin1(p[0])));
        processEvents();
        grabToPng(window.get(), { 1366, 768 }, u"label_e2e_products_ticked"_s);
        QTest::mouseClick(page->headerPrimaryButton(), Qt::LeftButton);
        // The notice confirms queueing, not printing, so callers still have to wait with
        // allDelivered(). A failed assertion here leaves this helper but not the test that called
        // it.
        ASSERT_TRUE(waitUntil(
                [&] { return notices().contains(u"3 etiket yazdırma kuyruğuna alındı."_s); },
                20000))
                << notices().join(u'|').toStdString();
    }

    QList<PrintJobRecord> jobsOf(PrintDocumentKind kind)
    {
        QList<PrintJobRecord> jobs;
        // The rowid settles the order of jobs that share the same created_at.
        for (const Json &row : gateway.rawQuery(
                     u"SELECT * FROM print_jobs WHERE kind = ? ORDER BY created_at, rowid"_s,
                     { Json(toName(kind)) }))
            jobs << PrintJobRecord::fromMap(row);
        return jobs;
    }

    bool allDelivered(PrintDocumentKind kind, int count, int timeoutMs = 60000)
    {
        return waitUntil(
                [&] {
                    const QList<PrintJobRecord> jobs = jobsOf(kind);
                    // The count has to be compared first: all_of is true for an empty list, so the
                    // wait would otherwise end before a single job was queued.
                    return jobs.size() == count
                            && std::all_of(jobs.begin(), jobs.end(), [](const PrintJobRecord &j) {
                                   return j.state == PrintJobState::delivered;
                               });
                },
                timeoutMs);
    }

    // Serves as the failure text of allDelivered(): each job's state and its error message, if it
    // has one, joined by bars.
    QString jobStates(PrintDocumentKind kind)
    {
        QStringList states;
        for (const PrintJobRecord &job : jobsOf(kind))
            states << toName(job.state) + u' ' + job.errorMessage.value_or(QString());
        return states.join(u'|');
    }

    // One label picture per job as the sink received it, each barcode scanned back.
    QStringList scannedLabels(const QString &name, int jobs, int timeoutMs = 10000)
    {
        QStringList codes;
        for (int i = 1; i <= jobs; ++i) {
            // Each pass takes the next document off the sink, so the codes come back in order of
            // arrival, which need not be the order of ticking.
            const QStringList pictures
                    = labelPictures(sink.nextJob(timeoutMs), u"%1_%2"_s.arg(name).arg(i));
            EXPECT_EQ(pictures.size(), 1);
            for (const QString &picture : pictures) {
                // 50 / 25.4 × 203 is 399.6 and 30 / 25.4 × 203 is 239.8, hence 400 × 240 dots.
                EXPECT_EQ(QImage(picture).size(), QSize(400, 240)) << "50 × 30 mm at 203 dpi";
                codes << scanned(picture);
            }
        }
        return codes;
    }

    // Eight-digit codes: on a 50 mm label the barcode is 148 dots wide, too narrow for a
    // thirteen-digit code to scan.
    static constexpr const char *products[3][2] = {
        { "86900011", "Tam Yağlı Süt 1L" },
        { "86900028", "Ayran 250 ml" },
        { "86900035", "Beyaz Peynir 500 g" },
    };
    // GoogleTest builds a new fixture object for every test, so each test has its own sink with no
    // documents left from another.
    PrinterSinkProcess sink;
};

TEST_F(LabelE2eTest, ThreeTickedProductsPrintThreeShelfLabelsThatScanAsTheirProducts)
{
    labelPrinterOnSink();
    printThreeLabels();

    ASSERT_TRUE(allDelivered(PrintDocumentKind::productLabel, 3))
            << jobStates(PrintDocumentKind::productLabel).toStdString();
    for (const PrintJobRecord &job : jobsOf(PrintDocumentKind::productLabel))
        EXPECT_EQ(job.rendererVersion, u"tspl-product-v1"_s);
    QStringList codes = scannedLabels(u"label_e2e_shelf"_s, 3);
    // Sorted because the check is about which products were printed, not about which label came
    // out first.
    codes.sort();
    EXPECT_EQ(codes, (QStringList { u"86900011"_s, u"86900028"_s, u"86900035"_s }));
    EXPECT_FALSE(page->isLabelMode());
}

TEST_F(LabelE2eTest, ShelfLabelsPrintThroughTheSpoolerQueueOfTheirName)
{
    if (!QFile::exists(u"/usr/sbin/cupsd"_s))
        GTEST_SKIP() << "cupsd is not installed (package cups)";
    // The daemon gets the sink's port, so what is printed to its queue ends in the same sink. As a
    // local it is destroyed before the fixture's sink.
    PrivateCupsd cupsd(sink.port());
    if (!cupsd.isReady())
        GTEST_SKIP() << "a private cupsd could not be started: "
                     << cupsd.errorString().toStdString();
    // With the address set to NULL, the queue name is what is left to identify the printer.
    gateway.rawUpdate(u"UPDATE settings SET label_printer_enabled = 1, label_printer_name = ?, "
                      u"label_printer_ip = NULL, label_width_mm = 50, label_height_mm = 30"_s,
                      { Json(PrivateCupsd::queue()) });
    printThreeLabels();

    ASSERT_TRUE(allDelivered(PrintDocumentKind::productLabel, 3))
            << jobStates(PrintDocumentKind::productLabel).toStdString();
    const auto device
            = SqlitePrintingRepository(std::make_shared<DbGatewayImpl>(database))
                      .getDevice(jobsOf(PrintDocumentKind::productLabel).first().deviceId);
    ASSERT_TRUE(device.has_value());
    // The enumerator says windowsSpooler, but it also stands for a CUPS queue, as here.
    EXPECT_EQ(device->transport, PrinterTransportKind::windowsSpooler);
    // Each document may take 60 s instead of the default 10 s, as it travels by way of cupsd.
    QStringList codes = scannedLabels(u"label_e2e_shelf_spooler"_s, 3, 60000);
    codes.sort();
    EXPECT_EQ(codes, (QStringList { u"86900011"_s, u"86900028"_s, u"86900035"_s }));
}

TEST_F(LabelE2eTest, ThreeSacksPrintThreeLabelsCarryingTheReceiptNumber)
{
    labelPrinterOnSink();
    CustomerHazelnutEscrowEntity lot;
    lot.id = u"e1a2b3c4d5e6"_s;
    lot.customerId = u"c1"_s;
    lot.receiptNo = u"EM-2026-0042"_s;
    lot.sackCount = 3;
    lot.grossKg = 151.5;
    lot.tareKg = 1.5;
    lot.netKg = 150;
    lot.rendiment = 52;
    lot.createdAt = QDateTime(QDate(2026, 9, 1), QTime(8, 30));
    // The sacks are queued by the program's own service, which the shell's providers hold.
    const auto service = std::dynamic_pointer_cast<SqlitePrintingApplicationService>(
            box->read(printingApplicationServiceProvider));
    // The cast gives null if the provider holds another implementation, and the call below needs
    // the concrete class.
    ASSERT_TRUE(service);
    const QList<PrintJobRecord> queued = awaitTask(
            service->queueHazelnutSackLabels(std::nullopt,
                                             CustomerEntity { .id = "c1", .name = "Hasan Çelik" },
                                             lot,
                                             Settings(u"Korvane Market"_s, {}, {})));
    ASSERT_EQ(queued.size(), 3);

    // Sack labels are stored under orderLabel; waiting for productLabel would find no jobs.
    ASSERT_TRUE(allDelivered(PrintDocumentKind::orderLabel, 3))
            << jobStates(PrintDocumentKind::orderLabel).toStdString();
    // All three sacks carry the same receipt number, so no sorting is needed before comparing.
    EXPECT_EQ(scannedLabels(u"label_e2e_sack"_s, 3), QStringList(3, u"EM-2026-0042"_s));
}

} // namespace
} // namespace korvane::test
