/*
 * Drives the WhatsApp pairing dialog against a controllable test server and a clock the tests move
 * by hand. A test first tells the server how to answer, because the dialog asks for its code as
 * soon as it opens, then opens the dialog, waits for a state and advances the timers to trigger
 * polls or the self-closing. Server replies arrive in real time and have to be waited for, while
 * pauses and ticks pass when the clock is advanced. The dialog's result is true when it closes
 * with the account linked and false when it closes without a link or after the link was cut.
 */
#include "notification_screens_fixture.h"

#include "presentation/pages/notifications/evolution_qr_dialog.h"
#include "infrastructure/network/api_exception.h"
#include "platform/errors/app_error.h"
#include "presentation/widgets/confirm_dialog.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using State = EvolutionQRDialog::QRState;

constexpr const char *kQrPath = "/api/v1/whatsapp/evolution/qr";
constexpr const char *kStatusPath = "/api/v1/whatsapp/evolution/status";
constexpr const char *kDisconnectPath = "/api/v1/whatsapp/evolution/disconnect";

class EvolutionQRDialogTest : public test::NotificationScreensTest
{
protected:
    // Starts the dialog's task without waiting for its end and lets the event loop run so the
    // dialog can appear. The outcome of an earlier call is replaced, so a test that opens several
    // dialogs in a row reads result() before opening the next.
    EvolutionQRDialog *open()
    {
        outcome = test::start(EvolutionQRDialog::show(screen, box, timers));
        test::processEvents();
        return shown<EvolutionQRDialog>();
    }

    // Waits for a reply to take effect but does not move the clock; a state that depends on a tick
    // needs timers.advanceMs() first.
    void waitFor(EvolutionQRDialog *dialog, State state)
    {
        test::waitForState([&] { return dialog->qrState() == state; });
    }

    // The wait has to come first, since a dialog that is still open has no value to dereference.
    std::optional<bool> result()
    {
        test::waitForState([&] { return outcome->done; });
        return *outcome->value;
    }

    std::shared_ptr<test::TaskOutcome<std::optional<bool>>> outcome;
};

TEST_F(EvolutionQRDialogTest, ShowsTheCloudsPairingCodeAndClosesLinkedOnceTheStatusTurnsOpen)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (package zbar-tools)";
    // With open_after_polls at 2 the first status poll still finds the account unlinked and the
    // second finds it open, so both outcomes of a tick are seen.
    control("whatsapp/pairing",
            Json { { "open_after_polls", 2 }, { "phone", "905321112233" },
                   { "name", "Yıldız Market WA" } });
    EvolutionQRDialog *dialog = open();
    ASSERT_NE(dialog, nullptr);
    waitFor(dialog, State::waitingForScan);
    EXPECT_TRUE(dialog->isPolling());
    // These are the first four bytes of the PNG signature. The hex escape ends before P because P
    // is not a hex digit.
    EXPECT_TRUE(dialog->qrImageBytes().startsWith("\x89PNG"));

    for (const QSize size : { QSize(1366, 768), QSize(800, 600) }) {
        const QString name = QStringLiteral("evolution_qr_waiting_%1").arg(size.width());
        test::grabToPng(&host, size, name);
        // The code is read from the saved screenshot, so it must stay large and sharp enough to
        // scan even in the 800 × 600 window.
        EXPECT_EQ(scan(name), control("whatsapp/pairing")["pairing_text"].get<QString>()) << name;
    }

    // The first tick comes 4 s after the code is shown and finds the account not linked yet.
    timers.advanceMs(3999);
    EXPECT_EQ(received(kStatusPath).size(), 0u);
    timers.advanceMs(1);
    test::waitForState([&] { return control("whatsapp/pairing")["status_polls"] == 1; });
    // The server has counted the poll by now, but the dialog may not have handled the reply yet;
    // running the events first makes the state check below meaningful.
    test::processEvents();
    EXPECT_EQ(dialog->qrState(), State::waitingForScan);

    // This is the second tick, 8 s after the code was shown, and the one the server answers with
    // an open link.
    timers.advanceMs(4000);
    waitFor(dialog, State::connected);
    EXPECT_FALSE(dialog->isPolling());
    EXPECT_TRUE(showsLabel(dialog, QStringLiteral("Yıldız Market WA")));
    test::grabToPng(&host, QSize(1366, 768), QStringLiteral("evolution_qr_connected_1366"));
    test::grabToPng(&host, QSize(800, 600), QStringLiteral("evolution_qr_connected_800"));

    // It closes itself 2 s after the link was seen.
    timers.advanceMs(1999);
    test::processEvents();
    EXPECT_FALSE(outcome->done);
    timers.advanceMs(1);
    EXPECT_EQ(result(), true);
    // One request in all: the polls ask for the status and do not fetch the code again.
    EXPECT_EQ(received(kQrPath).size(), 1u);
}

TEST_F(EvolutionQRDialogTest, AnAccountAlreadyLinkedStaysInTheConnectedViewUntilItIsClosed)
{
    struct Case
    {
        Json account;
        QString line; // empty: no account line
    };
    // The account line prefers the name, falls back to the phone number and is hidden when the
    // server gives neither.
    const Case cases[] = {
        { Json { { "phone", "905321112233" }, { "name", "Dükkan" } }, QStringLiteral("Dükkan") },
        { Json { { "phone", "905321112233" } }, QStringLiteral("905321112233") },
        { Json::object(), QString() },
    };
    for (const Case &c : cases) {
        // Without the reset, the name and phone of the previous case would still be on the server
        // and the third case could show them.
        control("reset");
        Json args = c.account;
        args["connect"] = true;
        control("whatsapp/pairing", args);
        EvolutionQRDialog *dialog = open();
        ASSERT_NE(dialog, nullptr);
        waitFor(dialog, State::connected);
        EXPECT_TRUE(dialog->qrImageBytes().isEmpty());
        auto *line = dialog->findChild<QLabel *>(QStringLiteral("evolutionAccount"));
        // isVisibleTo() tells whether the line itself is hidden within the dialog, whatever the
        // visibility of the windows around it.
        EXPECT_EQ(line->isVisibleTo(dialog), !c.line.isEmpty()) << c.line;
        if (!c.line.isEmpty()) {
            EXPECT_EQ(line->text(), c.line);
        }
        // No code to scan and nothing to wait for: it stays until the owner closes it.
        timers.advanceMs(10000);
        // Ten seconds is five times the delay after which a link made during the poll closes the
        // dialog, so a countdown started by mistake would show here.
        test::processEvents();
        EXPECT_FALSE(outcome->done) << c.line;
        EXPECT_EQ(dialog->qrState(), State::connected);
        dialog->closeButton()->click();
        // Closing by hand still reports true, because the account is linked.
        EXPECT_EQ(result(), true) << c.line;
    }
}

TEST_F(EvolutionQRDialogTest, FailedQrAnswersEndInTheFriendlyErrorAfterTheirAttempts)
{
    struct Case
    {
        const char *name;
        int status;
        Json body;
        int count;
        const char *message;
        size_t requests;
    };
    // The count says how often the server gives the scripted answer, and requests how many calls
    // the dialog makes before it shows the error. Just the 202 is retried: it uses up four answers
    // in four calls, while the other cases give up after one.
    const Case cases[] = {
        { "server down", 503, Json::object(), 1,
          "WhatsApp sunucusuna bağlanılamadı. Sunucu durumunu kontrol edin.", 1 },
        { "not base64", 200, Json { { "qrcode", "data:image/png;base64,@@ bu base64 değil @@" } },
          1, "QR kodu yüklenemedi. Lütfen tekrar deneyin.", 1 },
        { "no image in it", 200, Json { { "qrcode", "aGVsbG8gd29ybGQ=" } }, 1,
          "QR kodu yüklenemedi. Lütfen tekrar deneyin.", 1 },
        { "not an object", 200, Json::array({ 1, 2 }), 1,
          "QR kodu yüklenemedi. Lütfen tekrar deneyin.", 1 },
        // A 202 without a code, four times: three pauses, then the plain message.
        { "still preparing", 202, Json { { "status", "pending" } }, 4,
          "QR kodu yüklenemedi. Lütfen tekrar deneyin.", 4 },
    };
    for (const Case &c : cases) {
        control("reset");
        // Once the scripted answers are used up the server goes back to its normal reply, which is
        // why the retry further down gets a code.
        script(kQrPath, c.status, c.body, c.count);
        EvolutionQRDialog *dialog = open();
        ASSERT_NE(dialog, nullptr);
        driveUntil([&] { return dialog->qrState() == State::error; }, 2000);
        // The text is checked twice, as the dialog's own value and as a label on screen, so a
        // message that is set but not displayed fails too.
        EXPECT_EQ(dialog->qrErrorText(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_TRUE(showsLabel(dialog, QString::fromUtf8(c.message))) << c.name;
        EXPECT_EQ(received(kQrPath).size(), c.requests) << c.name;
        EXPECT_FALSE(dialog->isPolling()) << c.name;
        if (QByteArrayView(c.name) == "server down") {
            test::grabToPng(&host, QSize(1366, 768), QStringLiteral("evolution_qr_error_1366"));
            test::grabToPng(&host, QSize(800, 600), QStringLiteral("evolution_qr_error_800"));
        }
        // "Tekrar Dene" asks again, and the cloud now has a code.
        dialog->retryButton()->click();
        // The retry has to lead out of the error state into a normal wait for the scan.
        waitFor(dialog, State::waitingForScan);
        dialog->closeButton()->click();
        // The code was shown but not scanned, so closing reports false.
        EXPECT_EQ(result(), false) << c.name;
    }
}

// Calls the static friendlyError() directly, so neither a dialog nor a server is needed.
TEST(EvolutionQRDialogMessages, AFailureReadsByItsStatusThenByItsWords)
{
    struct Case
    {
        std::exception_ptr failure;
        const char *message;
    };
    // An exception_ptr keeps the concrete type of the exception, so one table can hold failures
    // with a status and failures that have just a text.
    const auto api = [](const char *text, std::optional<int> status) {
        return std::make_exception_ptr(ApiException(QString::fromUtf8(text), status));
    };
    const auto plain = [](const char *text) {
        return std::make_exception_ptr(AppError(QString::fromUtf8(text)));
    };
    // Most messages are reached twice, once by status and once by words. The words are matched
    // regardless of case, as TIMEOUT in capitals shows. A status of 500 does not count as an
    // unreachable server the way 503 does: with 5031 in its text it still gets the general
    // message.
    const Case cases[] = {
        { std::make_exception_ptr(ApiException::timeout()),
          "Sunucu yanıt vermedi. İnternet bağlantınızı kontrol edin." },
        { plain("Bağlantı TIMEOUT oldu"), "Sunucu yanıt vermedi. İnternet bağlantınızı kontrol edin." },
        { api("Kabul edildi", 202), "QR kodu hazırlanıyor, lütfen birkaç saniye bekleyin…" },
        { plain("QR kodu hazırlanıyor"), "QR kodu hazırlanıyor, lütfen birkaç saniye bekleyin…" },
        { api("Hizmet yok", 503), "WhatsApp sunucusuna bağlanılamadı. Sunucu durumunu kontrol edin." },
        { plain("Bağlantı hatası"), "WhatsApp sunucusuna bağlanılamadı. Sunucu durumunu kontrol edin." },
        { api("Yetki yok", 401), "Oturum süresi doldu. Lütfen tekrar giriş yapın." },
        { plain("Unauthorized"), "Oturum süresi doldu. Lütfen tekrar giriş yapın." },
        // Numbers in a text are no status: a date or an amount reads as any other failure.
        { api("Oturum 2025-12-02 tarihinde kapandı, kod 5031", 500),
          "QR kodu yüklenemedi. Lütfen tekrar deneyin." },
        { plain("pending"), "QR kodu yüklenemedi. Lütfen tekrar deneyin." },
        { plain("Sunucudan QR verisi gelmedi"), "QR kodu yüklenemedi. Lütfen tekrar deneyin." },
    };
    for (const Case &c : cases)
        EXPECT_EQ(EvolutionQRDialog::friendlyError(c.failure), QString::fromUtf8(c.message));
}

TEST_F(EvolutionQRDialogTest, ARequestThatTimesOutSaysTheServerDidNotAnswer)
{
    // The answer is held back for 4 s of real time, which has to stay longer than the client's
    // time limit in these tests; otherwise the code would arrive and the error state would not be
    // reached.
    control("script", Json { { "path", kQrPath }, { "delay_ms", 4000 } });
    EvolutionQRDialog *dialog = open();
    test::waitForState([&] { return dialog->qrState() == State::error; });
    EXPECT_EQ(dialog->qrErrorText(),
              QStringLiteral("Sunucu yanıt vermedi. İnternet bağlantınızı kontrol edin."));
}

TEST_F(EvolutionQRDialogTest, ClosingStopsThePollAndFailedPollsKeepTheCodeOnScreen)
{
    // The first two polls fail with 503 and the third gets the normal answer, which is not linked
    // yet. The code must stay on screen through all three.
    script(kStatusPath, 503, Json::object(), 2);
    EvolutionQRDialog *dialog = open();
    waitFor(dialog, State::waitingForScan);
    for (int tick = 1; tick <= 3; ++tick) {
        timers.advanceMs(4000);
        // Exactly one request per tick: after 4, 8 and 12 s the server has seen 1, 2 and 3 polls.
        test::waitForState([&] { return received(kStatusPath).size() == size_t(tick); });
        test::processEvents();
        EXPECT_EQ(dialog->qrState(), State::waitingForScan) << tick;
        EXPECT_TRUE(dialog->isPolling());
    }
    // "QR'ı Yenile" fetches a new code while the poll goes on.
    const QString first = control("whatsapp/pairing")["pairing_text"].get<QString>();
    dialog->refreshButton()->click();
    // The dialog is already waiting for a scan, so waitFor() alone could return before the refresh
    // has happened. A changed pairing text proves that the server has issued a new code.
    test::waitForState([&] {
        return control("whatsapp/pairing")["pairing_text"].get<QString>() != first;
    });
    waitFor(dialog, State::waitingForScan);

    dialog->closeButton()->click();
    EXPECT_EQ(result(), false);
    // No timer may outlive the dialog. The 20 s that follow would be time for five more polls, yet
    // the count has to stay at 3.
    EXPECT_EQ(timers.pendingCount(), 0);
    timers.advanceMs(20000);
    test::processEvents();
    EXPECT_EQ(received(kStatusPath).size(), 3u);
}

TEST_F(EvolutionQRDialogTest, TheLinkIsCutOnlyAfterConfirmationAndAFailureKeepsItShown)
{
    control("whatsapp/pairing", Json { { "connect", true }, { "phone", "905321112233" } });
    EvolutionQRDialog *dialog = open();
    waitFor(dialog, State::connected);

    // The owner takes a while to answer; the clock runs meanwhile.
    const auto confirm = [&](bool yes) {
        dialog->disconnectButton()->click();
        test::waitForState([&] { return shown<ConfirmDialog>() != nullptr; });
        ConfirmDialog *question = shown<ConfirmDialog>();
        EXPECT_TRUE(showsLabel(question, QStringLiteral("WhatsApp Bağlantısını Kes")));
        timers.advanceMs(5000);
        test::processEvents();
        EXPECT_FALSE(outcome->done);
        (yes ? question->confirmButton() : question->cancelButton())->click();
    };

    // Declining must leave the server untouched and the button in place for another try.
    confirm(false);
    test::processEvents();
    EXPECT_EQ(received(kDisconnectPath).size(), 0u);
    EXPECT_TRUE(dialog->disconnectButton()->isVisibleTo(dialog));

    // One failure is scripted, so the first confirmed attempt gets 503 and the next one goes
    // through. The method is named because the request is a POST.
    script(kDisconnectPath, 503, Json::object(), 1, "POST");
    confirm(true);
    // The notice is the sign that the failed reply was handled; checking the state before it could
    // pass while the request was still under way.
    test::waitForState([&] {
        return notices().contains(QStringLiteral("Hata: WhatsApp sunucusuna bağlanılamadı. "
                                                 "Sunucu durumunu kontrol edin."));
    });
    EXPECT_EQ(dialog->qrState(), State::connected);
    EXPECT_FALSE(dialog->isDisconnecting());
    EXPECT_TRUE(dialog->disconnectButton()->isVisibleTo(dialog));

    confirm(true);
    EXPECT_EQ(result(), false);
    const Json calls = received(kDisconnectPath);
    // Two calls, one failed and one successful; the declined question adds none. This is an ASSERT
    // because the next check indexes the second call.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["body"], "{}");
    EXPECT_EQ(control("whatsapp/pairing")["connected"], false);
}

TEST_F(EvolutionQRDialogTest, CuttingALinkJustMadeKeepsTheDialogForTheConfirmation)
{
    // The link opens on the first poll, so it is made while the dialog is on screen. That starts
    // the 2 s countdown, which an account linked from the beginning does not have.
    control("whatsapp/pairing", Json { { "open_after_polls", 1 }, { "phone", "905321112233" } });
    EvolutionQRDialog *dialog = open();
    waitFor(dialog, State::waitingForScan);
    timers.advanceMs(4000);
    waitFor(dialog, State::connected);

    // Within the 2 s after the link the owner presses "Bağlantıyı Kes" and answers later.
    timers.advanceMs(1000);
    dialog->disconnectButton()->click();
    test::waitForState([&] { return shown<ConfirmDialog>() != nullptr; });
    // Together with the second before the click, 6 s have now passed since the link, well beyond
    // the 2 s. The open question must hold the dialog back, or it would close as linked before the
    // owner has answered.
    timers.advanceMs(5000);
    test::processEvents();
    EXPECT_FALSE(outcome->done);
    EXPECT_FALSE(dialog->isClosing());
    shown<ConfirmDialog>()->confirmButton()->click();
    // The result is false although the link was made in this same dialog, because it was cut
    // before closing.
    EXPECT_EQ(result(), false);
    EXPECT_EQ(received(kDisconnectPath).size(), 1u);
    EXPECT_EQ(control("whatsapp/pairing")["connected"], false);
}

} // namespace
} // namespace korvane
