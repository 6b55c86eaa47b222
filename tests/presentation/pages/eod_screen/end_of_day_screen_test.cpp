/*
 * Drives the end-of-day screen the way a user would: loading and retrying a day, changing days,
 * printing, and sending the report by WhatsApp. A test first stores its sales, then calls open()
 * and waits in loaded(), because the page reads the day in the background and the later steps need
 * its report. Results are checked where they end up: in the page's labels and notices, in the
 * print_jobs table, at a printer sink process, or in the calls received by a loopback cloud.
 * EndOfDayPrint::of is tested by itself on a report filled in by hand.
 */
#include "presentation/pages/eod_screen/end_of_day_screen_fixture.h"

#include "presentation/pages/reports/end_of_day_whatsapp_dialog.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/printing/printing_providers.h"
#include "providers/reports/end_of_day_providers.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

TEST_F(EndOfDayScreenTest, LoadingThenTheDayAndAFailureWithItsRetry)
{
    addSale(QStringLiteral("s1"), 120, 120, QStringLiteral("cash"));
    EndOfDayPage *page = open();
    // The first read of the day shows the progress indicator and no action buttons.
    EXPECT_FALSE(page->whatsAppButton()->isVisibleTo(page));
    EXPECT_FALSE(page->printButton()->isVisibleTo(page));
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("endOfDayLoading")), nullptr);
    EXPECT_EQ(page->dateButton()->text(), QStringLiteral("13 May 2024"));

    ASSERT_TRUE(loaded(page));
    EXPECT_DOUBLE_EQ(page->shownReport()->cashFlow.cashSales, 120);
    EXPECT_TRUE(page->whatsAppButton()->isVisibleTo(page));
    EXPECT_TRUE(page->printButton()->isVisibleTo(page));
    // shows() looks at labels only, so the text on the date button cannot satisfy this; the body
    // writes the month out in full.
    EXPECT_TRUE(shows(page, QStringLiteral("13 Mayıs 2024")));

    // A day whose tables are gone fails as a whole, and the retry reads it again.
    gateway.execute(QStringLiteral("ALTER TABLE sales RENAME TO sales_away"));
    // Goes to a day that has not been read yet, because today would come from the cache and not
    // touch the missing table.
    page->selectDay(kDay.addDays(-1));
    auto *failure = page->findChild<QWidget *>(QStringLiteral("endOfDayFailure"));
    ASSERT_TRUE(waitUntil([&] { return failure->isVisibleTo(page); }, 10000));
    EXPECT_TRUE(shows(failure, QStringLiteral("Rapor yüklenemedi")));
    EXPECT_FALSE(page->printButton()->isVisibleTo(page));
    gateway.execute(QStringLiteral("ALTER TABLE sales_away RENAME TO sales"));
    // The table is back before the click, so the retry can succeed.
    page->findChild<QPushButton *>(QStringLiteral("endOfDayRetry"))->click();
    ASSERT_TRUE(loaded(page));
    // The retry reads the day that failed and does not fall back to today.
    EXPECT_EQ(page->shownReport()->date.date(), kDay.addDays(-1));
}

TEST_F(EndOfDayScreenTest, DaysAreCachedAndAReloadKeepsTheFiguresUntilTheAnswer)
{
    // The -1 puts this sale on the day before, so the two days have different figures: 80 and 0.
    addSale(QStringLiteral("yesterday"), 80, 80, QStringLiteral("cash"), at(12, -1));
    EndOfDayPage *page = open();
    ASSERT_TRUE(loaded(page));
    page->selectDay(kDay.addDays(-1));
    EXPECT_FALSE(page->shownReport().has_value()); // not read before: loading first
    ASSERT_TRUE(loaded(page));
    EXPECT_DOUBLE_EQ(page->shownReport()->cashFlow.cashSales, 80);

    // Back to today: its cached figures at once; a sale made meanwhile only after "Yenile".
    addSale(QStringLiteral("late"), 45, 45, QStringLiteral("cash"));
    page->selectDay(kDay);
    ASSERT_TRUE(page->shownReport().has_value());
    EXPECT_DOUBLE_EQ(page->shownReport()->cashFlow.cashSales, 0);
    page->reload();
    EXPECT_TRUE(page->shownReport().has_value()); // the old figures stay during the read
    EXPECT_TRUE(page->printButton()->isVisibleTo(page));
    // Waits for the new figure, as loaded() would be true at once with the old report still shown.
    ASSERT_TRUE(waitUntil([&] { return page->shownReport()->cashFlow.cashSales == 45; }, 10000));

    // The picker offers 1 January 2024 to today; later days are refused.
    OverlayDialog *picker = page->pickDate();
    auto *calendar = picker->findChild<QCalendarWidget *>(QStringLiteral("endOfDayCalendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), QDate(2024, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), kDay);
    // Choosing a date in the calendar is not enough; the page takes it over when "Tamam" is
    // clicked.
    calendar->setSelectedDate(QDate(2024, 2, 29));
    picker->findChild<QPushButton *>(QStringLiteral("Tamam"))->click();
    EXPECT_EQ(page->selectedDay(), QDate(2024, 2, 29));
    // One day past the last allowed date and one day before the first: both are ignored, not moved
    // to the nearest allowed day, so the selection stays at 29 February.
    page->selectDay(kDay.addDays(1));
    page->selectDay(QDate(2023, 12, 31));
    EXPECT_EQ(page->selectedDay(), QDate(2024, 2, 29));
}

// A day with rows that could not be read says how many are missing from its figures.
TEST_F(EndOfDayScreenTest, RowsThatCouldNotBeReadAreToldOnTheScreen)
{
    // Lies on the day before, which gives the test a day with readable rows only to switch to.
    addSale(QStringLiteral("ok"), 100, 100, QStringLiteral("cash"), at(12, -1));
    addSale(QStringLiteral("bad1"), 10, 10, QStringLiteral("cash"));
    addSale(QStringLiteral("bad2"), 20, 20, QStringLiteral("cash"));
    // SQLite keeps a text in a numeric column, so these two rows exist but their totals cannot be
    // read as numbers. The pattern leaves "ok" alone, which makes the count 2.
    gateway.rawUpdate(QStringLiteral("UPDATE sales SET total_amount = 'x' WHERE id LIKE 'bad%'"));
    EndOfDayPage *page = open();
    ASSERT_TRUE(loaded(page));
    auto *line = page->findChild<QLabel *>(QStringLiteral("endOfDaySkippedRows"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisibleTo(page));
    EXPECT_EQ(line->text(),
              QStringLiteral("2 kayıt okunamadığı için rapora alınmadı; rakamlar eksik olabilir."));

    page->selectDay(kDay.addDays(-1));
    // Waits for the date itself, so that the report of the day just left cannot end the wait.
    ASSERT_TRUE(waitUntil(
            [&] {
                return page->shownReport() && page->shownReport()->date.date() == kDay.addDays(-1);
            },
            10000));
    // The line belongs to the day shown and goes away on a day with nothing skipped.
    EXPECT_FALSE(line->isVisibleTo(page));
}

TEST(EndOfDayPrintFigures, PaidIsTheDaysTakingsAndOnlyTodayIsToday)
{
    EndOfDayReport report;
    report.date = QDateTime(QDate(2024, 5, 12), QTime(0, 0));
    report.totalRevenue = 900;
    report.paymentLines = { { QStringLiteral("Nakit Satış"), 2, 140, {} },
                            { QStringLiteral("Kredi Kartı"), 2, 110, {} },
                            { QStringLiteral("Vadeli (Veresiye)"), 1, 250, {} } };
    report.cashFlow.openingCash = 200;
    report.cashFlow.cashSales = 140;
    report.cashFlow.collectionCash = 50;
    report.cashFlow.cardSales = 110;
    report.cashFlow.cashRefunds = 30;

    // The second argument is the day taken as today; the report is of the 12th, so with the 13th
    // it is a past day.
    EndOfDayPrint past = EndOfDayPrint::of(report, QDate(2024, 5, 13));
    // The sum is 300: the 200 of opening cash stays out, and the 30 of refunds is not taken off.
    EXPECT_DOUBLE_EQ(past.summary.totalCollected, 140 + 50 + 110); // no opening float
    EXPECT_DOUBLE_EQ(past.summary.totalDebt, 250);
    // The number of sales was not set in the report, and the counts in the payment lines (2, 2 and
    // 1) are not added up in its place.
    EXPECT_EQ(past.summary.totalSales, 0);
    EXPECT_DOUBLE_EQ(past.summary.averageBasket, 0); // no sales, no division
    EXPECT_NE(label(past.summary.range.preset), QStringLiteral("Bugün"));
    EXPECT_EQ(past.summary.range.start.date(), QDate(2024, 5, 12));
    ASSERT_EQ(past.lines.size(), 3); // no count: the payment mix only
    // The same report with its own date as today gets the "Bugün" label, so only the date passed
    // in decides it.
    EXPECT_EQ(label(EndOfDayPrint::of(report, QDate(2024, 5, 12)).summary.range.preset),
              QStringLiteral("Bugün"));

    // One counted amount with the name and figure expected in the last line. The name tells
    // surplus from shortage and the figure has no sign: 355 against 360 gives "Kasa Acigi (-)"
    // with 5. An exact match counts as a surplus of 0.
    struct Count
    {
        double counted;
        const char *name;
        double amount;
    };
    // Expected cash: 200 + 140 + 50 - 30 = 360.
    for (const Count &c : { Count { 360, "Kasa Fazlasi (+)", 0 }, { 370.5, "Kasa Fazlasi (+)", 10.5 },
                            { 355, "Kasa Acigi (-)", 5 } }) {
        report.cashFlow.countedCash = c.counted;
        const EndOfDayPrint print = EndOfDayPrint::of(report, QDate(2024, 5, 13));
        // A count adds three lines after the three payment lines, so they sit at indexes 3 to 5:
        // counted, expected, difference.
        ASSERT_EQ(print.lines.size(), 6);
        EXPECT_EQ(print.lines[3].name, u"Fiili Sayim");
        EXPECT_DOUBLE_EQ(print.lines[3].revenue, c.counted);
        EXPECT_EQ(print.lines[4].name, u"Beklenen Kasa");
        EXPECT_DOUBLE_EQ(print.lines[4].revenue, 360);
        EXPECT_EQ(print.lines[5].name, QString::fromLatin1(c.name)) << c.counted;
        EXPECT_DOUBLE_EQ(print.lines[5].revenue, c.amount) << c.counted;
    }
}

class EndOfDayPrintTest : public EndOfDayScreenTest
{
protected:
    // Clears both the printer name and its address, so that neither way of reaching a printer is
    // left.
    void noPrinterAnywhere()
    {
        gateway.rawUpdate(QStringLiteral("UPDATE settings SET printer_name = NULL, printer_ip = NULL"));
    }
};

TEST_F(EndOfDayPrintTest, NoPrinterQueuesNothingAndAFailedQueueSaysSo)
{
    noPrinterAnywhere();
    EndOfDayPage *page = open();
    ASSERT_TRUE(loaded(page));
    page->printButton()->click();
    EXPECT_TRUE(noticed(QStringLiteral("Yazıcı tanımlı değil. Ayarlar → Yazıcı bölümünü kontrol edin.")));
    // The missing printer is noticed before a job is written, so the queue stays empty.
    EXPECT_EQ(count(QStringLiteral("print_jobs")), 0);
    EXPECT_TRUE(page->printButton()->isEnabled());

    // Nothing has to listen on this port, as the trigger refuses the job's row before there is a
    // job to send.
    routeReceiptsTo(9);
    gateway.execute(QStringLiteral("CREATE TRIGGER refuse_jobs BEFORE INSERT ON print_jobs "
                                   "BEGIN SELECT RAISE(ABORT, 'kuyruk dolu'); END"));
    page->printButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        // Goes through the whole list, because the notice of the first click may still be in it.
        for (const QString &text : notices())
            if (text.startsWith(QStringLiteral("Yazdırma başlatılamadı: ")) && text.contains(u"kuyruk dolu"))
                return true;
        return false;
    }, 10000));
    // A print that could not be queued must not leave the button disabled.
    EXPECT_TRUE(page->printButton()->isEnabled());
}

TEST_F(EndOfDayPrintTest, ThePrintReachesThePrinterWithTheCountLines)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    // The port is known only once the sink runs, and the route has to be in place before the print
    // button is pressed.
    routeReceiptsTo(sink.port());
    addSale(QStringLiteral("s1"), 300, 300, QStringLiteral("cash"));
    // Brings in no cash, so the expected cash stays at 300, but it makes the second sale and the
    // 250.00 of debt in the notes line.
    addSale(QStringLiteral("s2"), 250, 0, QStringLiteral("debt"));
    // 290 counted against 300 expected is 10 short, which is why the print must name "Kasa Acigi
    // (-)".
    repository.saveCashCount(QStringLiteral("2024-05-13"), 290, 300, 0);

    EndOfDayPage *page = open();
    ASSERT_TRUE(loaded(page));
    page->printButton()->click();
    // This notice only says that the job is queued; the bytes reach the sink later, hence the long
    // wait that follows.
    ASSERT_TRUE(noticed(QStringLiteral("Yazdırma kuyruğuna eklendi.")));
    const QByteArray bytes = sink.nextJob(20000);
    ASSERT_FALSE(bytes.isEmpty());
    const QString text = decoded(bytes, QStringLiteral("eod_print"));
    // Accepts the title with or without its Turkish letters.
    EXPECT_TRUE(text.contains(QStringLiteral("GÜN SONU RAPORU"))
                || text.contains(QStringLiteral("GUN SONU RAPORU")))
            << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Fiili Sayim"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kasa Acigi (-)"))) << text.toStdString();
    // The notes line; the receipt's code page may turn the separator dot into spaces.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("2 sat[ıi][şs]\\W+Bor[çc] 250\\.00"))))
            << text.toStdString();
}

class EndOfDayWhatsappTest : public EndOfDayScreenTest
{
protected:
    void SetUp() override
    {
        EndOfDayScreenTest::SetUp();
        // Done before a test opens the page, so the page finds the outbox that talks to the
        // loopback cloud.
        ASSERT_TRUE(cloud.connect(box)) << cloud.cloud.errorString().toStdString();
    }

    Json received() { return cloud.received(); }

    EndOfDayWhatsappDialog *openDialog(EndOfDayPage *page)
    {
        // Needs a loaded page, since the report is dereferenced here.
        OverlayDialog *overlay = page->showWhatsAppReportDialog(*page->shownReport());
        // Null if the overlay holds some other kind of content, which the first test step checks.
        return qobject_cast<EndOfDayWhatsappDialog *>(overlay->content());
    }

    EndOfDayCloud cloud;
};

TEST_F(EndOfDayWhatsappTest, SentThenRefusedWithTheShareStepAndBadInput)
{
    addSale(QStringLiteral("s1"), 300, 300, QStringLiteral("cash"));
    EndOfDayPage *page = open();
    ASSERT_TRUE(loaded(page));

    EndOfDayWhatsappDialog *dialog = openDialog(page);
    ASSERT_NE(dialog, nullptr);
    // Blanks alone count as no number: the user gets a notice and no call goes out.
    dialog->recipientInput()->setText(QStringLiteral("   "));
    dialog->sendButton()->click();
    EXPECT_TRUE(noticed(QStringLiteral("Lütfen geçerli bir telefon numarası giriniz.")));
    EXPECT_TRUE(received().empty());

    // The blanks around the number are trimmed; the event received below holds the bare digits.
    dialog->recipientInput()->setText(QStringLiteral(" 5321234567 "));
    // Taken before the click, to compare with the text that the cloud receives.
    const QString text = dialog->summary().text;
    dialog->sendButton()->click();
    // The click only starts the sending, so the dialog is still busy when it returns.
    EXPECT_TRUE(dialog->isSending());
    ASSERT_TRUE(noticed(QStringLiteral(" Gün sonu kasa raporu WhatsApp üzerinden başarıyla iletildi.")));
    const Json calls = received();
    ASSERT_EQ(calls.size(), 1u);
    // The body arrives as a string inside the record of the call, so it needs a parse of its own.
    const Json event = *json::parse(calls[0]["body"].get<std::string>());
    EXPECT_EQ(event["recipient"], "5321234567");
    EXPECT_EQ(event["fallback_body"].get<QString>(), text);
    // The header repeats the event's own id after a fixed prefix, which ties the key to this one
    // event.
    EXPECT_EQ(EndOfDayCloud::keyOf(calls[0]), QStringLiteral("wa-event-") + event["client_event_id"].get<QString>());
    // The share step is only a fallback and must not run after a successful send.
    EXPECT_TRUE(sharer->shares().isEmpty());

    // The call itself succeeds with status 200; it is the false "queued" in the answer that leads
    // to the share step.
    cloud.answer(Json { { "queued", false } });
    dialog = openDialog(page);
    dialog->recipientInput()->setText(QStringLiteral("5321234567"));
    // The dialog closes itself once the share step ran, so its text is taken before.
    const QString sharedText = dialog->summary().text;
    dialog->sendButton()->click();
    // Cleared because the dialog closes itself after the share step and must not be used from here
    // on.
    dialog = nullptr;
    ASSERT_TRUE(noticed(QStringLiteral("WhatsApp botu çevrimdışı olduğundan paylaşım ekranı açıldı.")));
    ASSERT_EQ(sharer->shares().size(), 1);
    EXPECT_EQ(sharer->shares()[0].text, sharedText);
    EXPECT_TRUE(sharer->shares()[0].subject.startsWith(QStringLiteral("Gün Sonu Kasa Raporu — ")));

    // A share step that throws keeps the dialog open with the error.
    cloud.answer(Json { { "queued", false } });
    sharer->failWith(QStringLiteral("paylaşım yok"));
    // A QPointer turns null when its object is deleted, so the check below can tell whether the
    // dialog survived the error.
    QPointer<EndOfDayWhatsappDialog> kept = openDialog(page);
    kept->recipientInput()->setText(QStringLiteral("5321234567"));
    kept->sendButton()->click();
    ASSERT_TRUE(noticed(QStringLiteral("Gönderim hatası: paylaşım yok")));
    ASSERT_FALSE(kept.isNull());
    // The dialog is no longer busy, so the user can send again.
    EXPECT_FALSE(kept->isSending());
}

TEST_F(EndOfDayScreenTest, ScreenshotsWideAndNarrow)
{
    addSale(QStringLiteral("s1"), 300, 300, QStringLiteral("cash"));
    // A sale on debt next to the cash sale, so that the pictures show both kinds of payment.
    addSale(QStringLiteral("s2"), 250, 0, QStringLiteral("debt"));
    EndOfDayPage *page = open();
    ASSERT_TRUE(loaded(page));
    grabToPng(&host, QSize(1366, 768), QStringLiteral("eod_screen_1366"));
    // A narrow window takes the whole screen without being widened by it.
    EXPECT_EQ(grabToPng(&host, QSize(600, 900), QStringLiteral("eod_screen_600")).width(), 600);
    // The grabbed picture would come out wider than asked if the page insisted on a larger minimum
    // width.
    EXPECT_EQ(grabToPng(&host, QSize(599, 900), QStringLiteral("eod_screen_599")).width(), 599);
    auto *content = page->findChild<QWidget *>(QStringLiteral("endOfDayContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_LE(content->width(), 900);
    page->showWhatsAppReportDialog(*page->shownReport());
    // Grabs host and not the page, so that the dialog lying over the page is in the picture.
    grabToPng(&host, QSize(1366, 768), QStringLiteral("eod_screen_whatsapp"));
}

} // namespace
} // namespace korvane::test
