#include "presentation/pages/sale_e2e/sale_e2e_fixture.h"

#include "config/id_shortener.h"
#include "presentation/pages/orders/scan_to_open_dialog.h"
#include "presentation/pages/shell/pos_nav_bar.h"
#include "providers/hardware/scanner_providers.h"

#include "support/private_cupsd.h"

#include <QAbstractButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLineEdit>

namespace korvane::test {
namespace {

const QString kScannedMilk = QStringLiteral("8690000000035");

// The counter reached as a cashier reaches it: the program opens on the home tab and the
// scanner is used right after a tab is tapped.
class CounterScanPathTest : public SaleE2eTest
{
protected:
    void tapTab(const QString &label)
    {
        QAbstractButton *tab = nullptr;
        for (auto *b : program->findChildren<QAbstractButton *>(QStringLiteral("navItem:") + label))
            if (b->isVisible())
                tab = b;
        ASSERT_TRUE(tab) << label.toStdString();
        QTest::mouseClick(program->windowHandle(),
                          Qt::LeftButton,
                          {},
                          tab->mapTo(program.get(), tab->rect().center()));
    }

    SalesPage *shownCounter()
    {
        for (SalesPage *p : app->findChildren<SalesPage *>())
            if (p->isVisible())
                return p;
        return nullptr;
    }

    // A keyboard-wedge scan as the window hands it on: press and release of every key,
    // each stamped with the moment the scanner typed it, 8 ms apart. After `busyAfter` keys the
    // program is busy for `busyMs` (a list reloading, a screen being laid out) while the scanner
    // goes on typing: the keys wait in the window system's queue and are handled late.
    void platformScan(const QString &code, int busyAfter = -1, int busyMs = 0)
    {
        QWindow *window = program->windowHandle();
        const auto key = [&](int k, const QString &text) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
            press.setTimestamp(m_stamp);
            QCoreApplication::sendEvent(window, &press);
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
            release.setTimestamp(m_stamp + 3);
            QCoreApplication::sendEvent(window, &release);
            m_stamp += 8;
            clock->advanceMs(8);
        };
        for (int i = 0; i < code.size(); ++i) {
            if (i == busyAfter)
                clock->advanceMs(busyMs);
            key(code[i].toUpper().unicode(), QString(code[i]));
        }
        key(Qt::Key_Return, QStringLiteral("\r"));
    }

    ulong m_stamp = 5'000'000;
};

TEST_F(CounterScanPathTest, EveryScanLandsOnceWhereverTheFocusIsFromTheMomentTheTabShows)
{
    seedCounter();
    openProgram(QSize(1366, 768), std::nullopt, false);
    flow = box->read(salesFlowProvider);
    QStringList streamed;
    box->read(scannerServiceProvider)->listen(app, [&](const ScanEvent &e) { streamed << e.code; });

    // The scanner types as soon as the counter shows, before the program has had a turn.
    tapTab(QStringLiteral("Satış"));
    ASSERT_TRUE(shownCounter());
    page = shownCounter();
    platformScan(kScannedMilk);
    processEvents();
    EXPECT_EQ(cart(), QStringList { kScannedMilk + "=1" }) << "the first scan after the tap";

    // The search field typed into and cleared by hand, then two quick scans while the catalogue
    // reloads after the clearing, the focus still in the field.
    QLineEdit *search = page->catalogPanel()->searchField();
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_TRUE(search->hasFocus());
    QTest::keyClicks(search, QStringLiteral("sut"));
    search->clear();
    platformScan(kScannedMilk);
    platformScan(kScannedMilk, 5, 200);
    processEvents();
    EXPECT_EQ(cart(), QStringList { kScannedMilk + "=3" });
    EXPECT_TRUE(search->text().isEmpty()) << search->text().toStdString();

    // With the focus on the checkout's cash button the scan still lands, and the Enter that ends
    // it does not press the button.
    page->checkout()->cashButton()->setFocus();
    platformScan(kScannedMilk);
    processEvents();
    EXPECT_EQ(cart(), QStringList { kScannedMilk + "=4" });
    EXPECT_FALSE(overlay<CashPaymentDialog>(200));

    // The products tab takes its scans as well, and both reach the scanner's stream.
    tapTab(QStringLiteral("Ürünler"));
    processEvents();
    platformScan(QStringLiteral("ABC-123"));
    processEvents();
    EXPECT_EQ(cart(), QStringList { kScannedMilk + "=4" }) << "a scan on the products tab is not a sale";
    ASSERT_TRUE(waitUntil([&] { return streamed.size() >= 5; }, 2000)) << streamed.join(u',').toStdString();
    EXPECT_EQ(streamed, (QStringList { kScannedMilk, kScannedMilk, kScannedMilk, kScannedMilk, QStringLiteral("ABC-123") }));
}


TEST_F(CounterScanPathTest, NoticesTimeOutInTurnAndLieOverTheScreenWithoutMovingIt)
{
    seedCounter();
    openProgram();
    // Only the counter's own notices: no receipt is printed.
    box->read(settingsRepositoryProvider)->getSettings();
    gateway.rawUpdate(QStringLiteral("UPDATE settings SET print_receipt = 0"));
    box->invalidate(settingsNotifierProvider);
    const QPoint placed = page->mapTo(program.get(), QPoint(0, 0));
    const QRect search = page->catalogPanel()->searchField()->geometry();
    scanKeys(kScannedMilk);
    ASSERT_TRUE(host()->shown());
    ASSERT_TRUE(waitUntil([&] { return host()->stripHeight() >= 56; }));
    EXPECT_EQ(page->mapTo(program.get(), QPoint(0, 0)), placed) << "a notice never pushes the screen";
    EXPECT_EQ(page->catalogPanel()->searchField()->geometry(), search);
    takeShown();

    payCash(QStringLiteral("100"));
    ASSERT_TRUE(host()->shown());
    EXPECT_TRUE(host()->shown()->text.startsWith(QStringLiteral("Satış kaydedildi (₺32.50)")));
    EXPECT_GT(host()->shown()->duration.count(), 0) << "the sale's notice times out as any other";
    EXPECT_EQ(page->mapTo(program.get(), QPoint(0, 0)), placed);

    // A product tapped while the sale's notice is up lands in the cart, and its scan notice shows
    // once the sale's notice has had its time.
    tapProduct(kScannedMilk);
    EXPECT_EQ(cart(), QStringList { kScannedMilk + "=1" });
    scanKeys(kScannedMilk);
    scanKeys(QStringLiteral("C-100"));
    EXPECT_TRUE(waitUntil(
            [&] {
                return host()->shown()
                        && host()->shown()->text == QStringLiteral("Ayşe Yılmaz cari müşteri olarak seçildi.");
            },
            9000))
            << (host()->shown() ? host()->shown()->text.toStdString() : std::string("none"));
    EXPECT_TRUE(waitUntil([&] { return !host()->shown(); }, 4000)) << "and goes after its own time";
}

TEST_F(CounterScanPathTest, TheReceiptCarriesTheNumberTheScreensShowAndIsFoundByIt)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    seedCounter();
    openProgram();
    printReceiptsOn(sink.port());
    scanKeys(kScannedMilk);
    payCash(QStringLiteral("100"));
    const Rows stored = sales();
    ASSERT_EQ(stored.size(), 1u);
    const QString id = json::text(stored[0], "id");
    const QString number = IdShortener::toShortId(id);
    ASSERT_TRUE(number.startsWith(QStringLiteral("S-"))) << number.toStdString();
    EXPECT_EQ(json::text(stored[0], "receipt_no"), number);

    const QByteArray bytes = sink.nextJob();
    ASSERT_FALSE(bytes.isEmpty());
    const QString transcript = printE2ePicture(bytes, QStringLiteral("counter_receipt_number"), 58);
    EXPECT_TRUE(transcript.contains(QStringLiteral("S.No: #") + number)) << transcript.toStdString();
    EXPECT_TRUE(printE2eScan(QStringLiteral("counter_receipt_number")).split(u'\n').contains(number))
            << printE2eScan(QStringLiteral("counter_receipt_number")).toStdString();

    // The number typed into the sales history's search finds the sale the receipt is of.
    box->read(routerProvider)->push(AppRoutes::salesHistory());
    QLineEdit *search = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *f : program->findChildren<QLineEdit *>(QStringLiteral("historySearch")))
            if (f->isVisible())
                search = f;
        return search != nullptr;
    }));
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClicks(search, number.toLower());
    const auto listed = [&] {
        QStringList numbers;
        for (auto *l : program->findChildren<QLabel *>(QStringLiteral("saleNumber")))
            if (l->isVisible())
                numbers << l->text();
        return numbers;
    };
    EXPECT_TRUE(waitUntil([&] { return listed() == QStringList { u'#' + number }; }))
            << listed().join(u',').toStdString();

    // Scanned back from the receipt's barcode on the orders tab's reader, it opens that sale.
    const OrderScanResolution found = OrderScanLookup(*box).resolve(number);
    EXPECT_EQ(found.kind, OrderScanResolution::Kind::sale);
    EXPECT_EQ(found.id, id);
}

TEST_F(CounterScanPathTest, WithoutAnyPrinterTheReceiptWaitsAndPrintsOnceOneIsSetUp)
{
    if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")))
        GTEST_SKIP() << "cupsd is not installed (package cups)";
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    // A machine whose spooler has no printer at all.
    QTemporaryDir nowhere;
    const QByteArray previousServer = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", nowhere.filePath(QStringLiteral("no-cupsd.sock")).toUtf8());
    const auto restore = qScopeGuard([&] {
        if (previousServer.isEmpty())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", previousServer);
    });
    seedCounter();
    openProgram();
    box->read(settingsRepositoryProvider)->getSettings();
    gateway.rawUpdate(QStringLiteral("UPDATE settings SET print_receipt = 1, printer_ip = NULL, "
                                     "printer_name = NULL"));
    box->invalidate(settingsNotifierProvider);

    const QString told = QStringLiteral("Fiş yazıcısı kurulu değil");
    const auto jobs = [&] {
        return gateway.rawQuery(QStringLiteral("SELECT state, attempt_count, error_code FROM "
                                               "print_jobs ORDER BY created_at"));
    };
    QStringList seen;
    for (int sale = 0; sale < 2; ++sale) {
        SCOPED_TRACE(sale);
        scanKeys(kScannedMilk);
        payCash(QStringLiteral("100"));
        // Each try of the queue finds no printer; the clock runs on so that it tries again.
        ASSERT_TRUE(waitUntil(
                [&] {
                    seen << takeShown();
                    clock->advanceMs(40'000);
                    const Rows rows = jobs();
                    return int(rows.size()) == sale + 1
                            && json::text(rows.back(), "error_code") == QStringLiteral("printer_not_set_up");
                },
                20000))
                << seen.join(u'|').toStdString();
    }
    // Ten more tries of the queue, each waited for until it has recorded its attempt and put
    // every job back to wait.
    const auto attempts = [&] {
        qint64 sum = 0;
        for (const Json &row : jobs()) {
            if (json::text(row, "state") != QStringLiteral("retryWait"))
                return qint64(-1);
            sum += row["attempt_count"].get<qint64>();
        }
        return sum;
    };
    for (int i = 0; i < 10; ++i) {
        qint64 before = -1;
        ASSERT_TRUE(waitUntil([&] { return (before = attempts()) >= 0; }, 20000));
        ASSERT_TRUE(waitUntil(
                [&] {
                    seen << takeShown();
                    clock->advanceMs(40'000);
                    return attempts() > before;
                },
                20000))
                << "the queue did not try again";
        seen << takeShown();
    }
    EXPECT_EQ(seen.filter(told).size(), 1) << seen.join(u'|').toStdString();
    for (const Json &row : jobs()) {
        EXPECT_EQ(json::text(row, "state"), QStringLiteral("retryWait")) << "kept, not failed";
        EXPECT_GE(row["attempt_count"].get<qint64>(), 2) << "looked at again";
    }

    // A printer set up as the spooler's default: both receipts come out.
    PrivateCupsd cupsd(sink.port());
    if (!cupsd.isReady())
        GTEST_SKIP() << "a private cupsd could not be started: " << cupsd.errorString().toStdString();
    EXPECT_TRUE(waitUntil(
            [&] {
                clock->advanceMs(40'000);
                const Rows rows = jobs();
                return std::all_of(rows.begin(), rows.end(), [](const Json &r) {
                    return json::text(r, "state") == QStringLiteral("delivered");
                });
            },
            60000));
    EXPECT_FALSE(sink.nextJob(30000).isEmpty());
    EXPECT_FALSE(sink.nextJob(30000).isEmpty());
}

} // namespace
} // namespace korvane::test
