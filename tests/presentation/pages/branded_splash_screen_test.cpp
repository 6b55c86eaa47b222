/*
 * Puts a splash screen widget through its two forms: a checking form with a turning mark and an
 * optional percentage, and a failure form with a reference chip, technical details and a retry
 * button. A Config decides the form and the controls; it goes in through the constructor, or
 * through setConfig on a live screen. The helpers find controls by their visible text or
 * accessible name, so the Turkish wording is part of what is checked. The screen has to be shown
 * through the fixture before visibility or geometry is read.
 */
#include "config/theme/app_colors.h"
#include "presentation/app_fonts.h"
#include "presentation/pages/branded_splash_screen.h"
#include "support/widget_screenshot.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace korvane {
namespace {

using Config = BrandedSplashScreen::Config;

// Compares the whole label and also finds hidden buttons, since findChildren ignores visibility.
// Whether the button can be seen is left to shown().
QPushButton *splashButton(QWidget &screen, const QString &text)
{
    for (QPushButton *b : screen.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Matches on the prefix because the reference code itself follows it in the accessible name.
QWidget *referenceChip(QWidget &screen)
{
    for (QWidget *w : screen.findChildren<QWidget *>()) {
        if (w->accessibleName().startsWith(QStringLiteral("Hata Referansı: ")))
            return w;
    }
    return nullptr;
}

// A null pointer counts as not shown, so a control that was never built and one that is merely
// hidden give the same answer.
bool shown(QWidget *w)
{
    return w && w->isVisible();
}

// A failure with all its optional fields set; cases take away what they do not want. The title
// differs from the headline expected of the failure form, so a screen that merely showed the title
// would be noticed.
Config failure()
{
    Config c;
    c.title = QStringLiteral("Sistem kontrol ediliyor");
    c.errorMessage = QStringLiteral("Sistem bileşenleri başlatılırken bir aksaklık oluştu.\nDurum "
                                    "teknik ekibimize otomatik olarak iletildi.");
    c.errorReference = QStringLiteral("ERR-3FA21C");
    c.technicalDetails = QStringLiteral("DatabaseUpgradeException: no such table: settings");
    // The body does nothing, but the callback is still set, unlike the empty one assigned in the
    // "no retry" case.
    c.onRetry = [] {
    };
    return c;
}

class SplashTest : public ::testing::Test
{
protected:
    SplashTest() { registerEmbeddedFonts(); }

    // Gives the screen a fixed size before showing it and lets pending events run, so the layout
    // has settled when sizes and pixels are read.
    void show(BrandedSplashScreen &screen)
    {
        screen.resize(900, 700);
        screen.show();
        test::processEvents();
    }
};

TEST_F(SplashTest, FailureFormShowsOnlyTheControlsItsFieldsAllow)
{
    struct Case
    {
        const char *what;
        bool reference, details, retry;
    };
    // After the full case, each row leaves out one field, which ties a missing control to its own
    // field: without the reference, the details and retry buttons must still be there.
    for (const Case c : { Case { "all", true, true, true },
                          Case { "no retry", true, true, false },
                          Case { "no reference", false, true, true },
                          Case { "no details", true, false, true } }) {
        Config config = failure();
        if (!c.reference)
            config.errorReference.reset();
        if (!c.details)
            config.technicalDetails.reset();
        if (!c.retry)
            config.onRetry = {};
        BrandedSplashScreen screen(config);
        show(screen);
        EXPECT_EQ(screen.headline(), QStringLiteral("Sistem Başlatılamadı")) << c.what;
        EXPECT_FALSE(screen.isTurning()) << c.what;
        EXPECT_EQ(shown(referenceChip(screen)), c.reference) << c.what;
        // The button is looked up by its "show" wording, as the details start out folded.
        EXPECT_EQ(shown(splashButton(screen, QStringLiteral("Teknik Detayları Göster"))), c.details)
                << c.what;
        EXPECT_EQ(shown(splashButton(screen, QStringLiteral("Tekrar Dene"))), c.retry) << c.what;
        EXPECT_TRUE(screen.percentText().isEmpty()) << c.what;
    }
}

TEST_F(SplashTest, CheckingFormShowsTheTitleAndTheClampedPercentage)
{
    Config config;
    config.title = QStringLiteral("Sistem kontrol ediliyor");
    config.subtitle = QStringLiteral("Verileriniz ve yarım kalan işlemler güvenle hazırlanıyor.");
    BrandedSplashScreen screen(config);
    show(screen);
    EXPECT_TRUE(screen.isTurning());
    EXPECT_EQ(screen.headline(), config.title);
    EXPECT_TRUE(screen.percentText().isEmpty()) << "no progress: a moving bar, no percentage";
    EXPECT_FALSE(shown(splashButton(screen, QStringLiteral("Tekrar Dene"))));
    test::grabToPng(&screen, screen.size(), QStringLiteral("splash_checking"));

    // 1.4 and -0.2 lie outside 0 to 1 and are held at %100 and %0. 0.005 is half a percent and
    // must give %1, so cutting off the fraction instead of rounding would fail here.
    for (const auto &[progress, text] : { std::pair { 0.42, "%42" },
                                          std::pair { 1.4, "%100" },
                                          std::pair { -0.2, "%0" },
                                          std::pair { 0.005, "%1" } }) {
        config.progress = progress;
        screen.setConfig(config);
        EXPECT_EQ(screen.percentText(), QString::fromUtf8(text)) << progress;
    }
    config.progress = 0.42;
    config.title = QStringLiteral("Core Next verileri aktarılıyor");
    config.subtitle = QStringLiteral("Müşteriler (1200/2860)");
    screen.setConfig(config);
    test::grabToPng(&screen, screen.size(), QStringLiteral("splash_progress"));
}

TEST_F(SplashTest, TheRetryButtonIsDrawnAsTheKitsButtons)
{
    BrandedSplashScreen screen(failure());
    show(screen);
    QPushButton *retry = splashButton(screen, QStringLiteral("Tekrar Dene"));
    ASSERT_TRUE(shown(retry));
    QPushButton kit(QStringLiteral("Tekrar Dene"));
    kit.setIcon(retry->icon());
    // This button is never shown, so its style has to be applied by hand before its size hint
    // means anything.
    kit.ensurePolished();
    EXPECT_EQ(retry->height(), kit.sizeHint().height());
    EXPECT_GE(retry->height(), 40);
    EXPECT_EQ(retry->width(), BrandedSplashScreen::kMaxColumnWidth) << "the column's full width";
    const QImage image = screen.grab().toImage();
    // Maps the button into the screen's coordinates, because the grabbed image covers the whole
    // screen. The pixel lookups below count on one image pixel per widget unit.
    const QRect box(retry->mapTo(&screen, QPoint()), retry->size());
    // Eight pixels in from the left edge at half height, the point is away from the corners and
    // shows the plain fill.
    const QColor fill = image.pixelColor(box.left() + 8, box.center().y());
    EXPECT_EQ(fill, AppColors::primary);
    // bottomRight() of a QRect is the last pixel inside it, so both points belong to the button's
    // box and differ from the fill only if the corners are cut away.
    for (const QPoint corner : { box.topLeft(), box.bottomRight() })
        EXPECT_NE(image.pixelColor(corner), fill) << "rounded corners";
    test::grabToPng(&screen, screen.size(), QStringLiteral("splash_retry"));
}

TEST_F(SplashTest, CopyingTheReferenceShowsCopiedForAWhile)
{
    BrandedSplashScreen screen(failure());
    show(screen);
    QWidget *chip = referenceChip(screen);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Kodu kopyalamak için tıklayın"));
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ERR-3FA21C"));
    EXPECT_TRUE(screen.isCopiedShown());
    // The copied state must end by itself; the extra second is slack for a slow machine.
    EXPECT_TRUE(test::waitUntil([&] { return !screen.isCopiedShown(); },
                                BrandedSplashScreen::kCopiedMs + 1000));
}

TEST_F(SplashTest, DetailsToggleAndRetry)
{
    int retries = 0;
    Config config = failure();
    config.onRetry = [&] {
        ++retries;
    };
    BrandedSplashScreen screen(config);
    show(screen);
    // The details field is already a child while folded away, so it can be looked up before the
    // toggle is pressed.
    auto *details = screen.findChild<QPlainTextEdit *>();
    ASSERT_TRUE(details);
    EXPECT_FALSE(details->isVisible());
    QTest::mouseClick(splashButton(screen, QStringLiteral("Teknik Detayları Göster")),
                      Qt::LeftButton);
    EXPECT_TRUE(details->isVisible());
    EXPECT_EQ(details->toPlainText(), *config.technicalDetails);
    EXPECT_LE(details->height(), 140);
    ASSERT_TRUE(splashButton(screen, QStringLiteral("Teknik Detayları Gizle")));
    test::grabToPng(&screen, screen.size(), QStringLiteral("splash_failure"));

    QTest::mouseClick(splashButton(screen, QStringLiteral("Tekrar Dene")), Qt::LeftButton);
    // Waits for the count instead of reading it right after the click, so the callback may also
    // arrive through the event loop.
    EXPECT_TRUE(test::waitUntil([&] { return retries == 1; }));

    // This Config has no error fields, so the same screen must go back to the checking form and
    // fold away the details left open above. The details pointer is used again afterwards, so
    // setConfig has to keep that widget alive.
    Config checking;
    checking.title = QStringLiteral("Sistem kontrol ediliyor");
    screen.setConfig(checking);
    EXPECT_TRUE(screen.isTurning()) << "the mark turns again after a retry";
    EXPECT_FALSE(details->isVisible());
}

} // namespace
} // namespace korvane
