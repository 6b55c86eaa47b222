/*
 * Drives AppEntry through a failing start and checks what the user sees and what is reported. The
 * fixture supplies the three steps AppEntry runs: setting up crash reporting, a bootstrap that can
 * fail on its first attempt, and building the root widget from the container. Counters and a
 * recording reporter, shared by the steps and the tests, show which steps ran and what was sent.
 */
#include "domain/services/error_boundary.h"
#include "platform/container/container.h"
#include "platform/crash/recording_crash_reporter.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/app_entry.h"
#include "presentation/app_fonts.h"
#include "presentation/main_window.h"
#include "presentation/pages/branded_splash_screen.h"
#include "providers/app/preferences_providers.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace korvane {
namespace {

// Runs the given failure on the first attempt alone, so a retry succeeds. As this is a coroutine,
// what the failure throws is kept in the task and comes out where the task is awaited.
QCoro::Task<BootstrapResult> bootstrapOnce(int attempt, std::function<void()> failure)
{
    if (attempt == 1 && failure)
        failure();
    BootstrapResult result;
    result.overrides.push_back(
            sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()));
    co_return result;
}

class AppEntryTest : public ::testing::Test
{
protected:
    AppEntryTest()
    {
        registerEmbeddedFonts();
        CrashReporter::setInstance(m_reporter);
    }
    // The reporter is set for the whole process, so it is taken out again before the next test.
    ~AppEntryTest() override { CrashReporter::setInstance(nullptr); }

    // The steps capture the fixture, so an AppEntry that uses them must not outlive the test.
    AppEntry::Steps steps(std::function<void()> firstFailure)
    {
        return { [this] { ++m_crashInits; },
                 [this, firstFailure] { return bootstrapOnce(++m_bootstraps, firstFailure); },
                 [this](Container &container) -> QWidget * {
                     m_preferences = container.read(sharedPreferencesProvider).get();
                     return new QLabel(QStringLiteral("root"));
                 } };
    }

    // Gives null both when the window shows something else and when the splash screen is not in
    // its failure state, so one check covers both.
    BrandedSplashScreen *failureScreen(MainWindow &window)
    {
        auto *screen = qobject_cast<BrandedSplashScreen *>(window.centralWidget());
        return screen && screen->config().isFailure() ? screen : nullptr;
    }

    std::shared_ptr<RecordingCrashReporter> m_reporter = std::make_shared<RecordingCrashReporter>();
    int m_crashInits = 0;
    int m_bootstraps = 0;
    // A borrowed pointer that stays null until the root step has run.
    Preferences *m_preferences = nullptr;
};

TEST_F(AppEntryTest, ABootstrapFailureShowsTheFailureScreenAndRetryRunsTheWholeEntry)
{
    MainWindow window;
    window.resize(900, 700);
    AppEntry entry(window, steps([] { throw std::runtime_error("Tercih dosyası açılamadı"); }));
    window.show();
    entry.start();
    // No events are processed before this, so start() must have put the failure screen up by the
    // time it returns.
    BrandedSplashScreen *screen = failureScreen(window);
    ASSERT_TRUE(screen);
    // The type name and the message form one text, which serves both as the technical details and
    // as the source of the error reference. The report carries the same reference, so what a user
    // reads out can be matched with it.
    const QString text = QStringLiteral("std::runtime_error: Tercih dosyası açılamadı");
    EXPECT_EQ(screen->headline(), QStringLiteral("Sistem Başlatılamadı"));
    EXPECT_EQ(screen->config().errorMessage,
              QStringLiteral("Sistem bileşenleri başlatılırken bir aksaklık oluştu.\nDurum "
                             "teknik ekibimize otomatik olarak iletildi."));
    EXPECT_EQ(screen->config().errorReference, ErrorBoundary::generateErrorReference(text));
    EXPECT_EQ(screen->config().technicalDetails, text);
    ASSERT_EQ(m_reporter->events().size(), 1);
    EXPECT_EQ(m_reporter->events().front().tags.value(QStringLiteral("error_source")),
              QStringLiteral("pre_app_bootstrap"));
    EXPECT_EQ(m_reporter->events().front().tags.value(QStringLiteral("error_reference")),
              *screen->config().errorReference);
    // A failed bootstrap must leave no container behind; the wait after the retry relies on this
    // to see a new one.
    EXPECT_EQ(entry.container(), nullptr);
    test::processEvents();
    test::grabToPng(&window, window.size(), QStringLiteral("pre_app_failure"));

    QPushButton *retry = nullptr;
    for (QPushButton *b : screen->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("Tekrar Dene"))
            retry = b;
    }
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    // The retry may finish after the click returns, so the test lets events run until the
    // container exists.
    ASSERT_TRUE(test::waitUntil([&] { return entry.container() != nullptr; }));
    // Two runs of the first step prove that the retry starts from the beginning and not from the
    // bootstrap.
    EXPECT_EQ(m_crashInits, 2) << "crash reporting is set up again";
    EXPECT_EQ(m_bootstraps, 2);
    ASSERT_TRUE(qobject_cast<QLabel *>(window.centralWidget()));
    ASSERT_TRUE(m_preferences);
    EXPECT_TRUE(dynamic_cast<InMemoryPreferences *>(m_preferences))
            << "the container has the bootstrap's overrides";
}

TEST_F(AppEntryTest, AnotherRunningInstanceIsToldWithoutACrashReport)
{
    MainWindow window;
    AppEntry entry(window,
                   steps([] { throw AnotherInstanceRunningError(QStringLiteral("PID 7")); }));
    entry.start();
    BrandedSplashScreen *screen = failureScreen(window);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->config().errorMessage->startsWith(
            QStringLiteral("Korvane OS bu bilgisayarda zaten açık.")));
    // The user can close the other instance and try again, so this screen offers the retry as
    // well.
    EXPECT_TRUE(bool(screen->config().onRetry));
    EXPECT_TRUE(m_reporter->events().isEmpty());
}

} // namespace
} // namespace korvane
