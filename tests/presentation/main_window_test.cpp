/*
 * Tests the main window's title and first placement, and the fonts built into the program.
 * Placement is checked twice: as a static calculation over made-up screen areas, and on a real
 * window shown on the screen of the test run. The font test registers the fonts itself and then
 * looks for the needed letters in each of them.
 */
#include "presentation/app_fonts.h"
#include "presentation/main_window.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <QScreen>

namespace korvane {
namespace {

TEST(MainWindow, CarriesTheProgramTitle)
{
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Korvane OS"));
}

TEST(MainWindow, OpensWithinTheScreensAvailableArea)
{
    using Placement = MainWindow::Placement;
    struct Case
    {
        const char *screen;
        QRect available;
        Placement expected;
    };
    // The window is maximised, and takes the whole area, when either side of the area is no larger
    // than that of 1366x768. Otherwise it is centred: on 1920x1040, x is (1920 - 1366) / 2 = 277
    // and y is (1040 - 768) / 2 = 136. An area 800 high limits the height to 760, and the screen's
    // own offset is added, as in 1920 + 597 = 2517.
    const Case cases[] = {
        // The design size itself, less a task bar: the bottom bar must stay on the screen.
        { "1366x768 with a task bar", QRect(0, 0, 1366, 728), { QRect(0, 0, 1366, 728), true } },
        { "1366x768 bare", QRect(0, 0, 1366, 768), { QRect(0, 0, 1366, 768), true } },
        { "1280x1024", QRect(0, 0, 1280, 984), { QRect(0, 0, 1280, 984), true } },
        { "1920x1080 short", QRect(0, 0, 1920, 768), { QRect(0, 0, 1920, 768), true } },
        { "1024x600", QRect(0, 32, 1024, 568), { QRect(0, 32, 1024, 568), true } },
        { "1920x1080", QRect(0, 0, 1920, 1040), { QRect(277, 136, 1366, 768), false } },
        { "1400x800, frame barely fits",
          QRect(0, 0, 1400, 800),
          { QRect(17, 20, 1366, 760), false } },
        { "second screen at 1920,0",
          QRect(1920, 0, 2560, 1400),
          { QRect(2517, 316, 1366, 768), false } },
    };
    for (const Case &c : cases) {
        const Placement placement = MainWindow::placementOn(c.available);
        EXPECT_EQ(placement.maximised, c.expected.maximised) << c.screen;
        EXPECT_EQ(placement.geometry, c.expected.geometry) << c.screen;
        EXPECT_TRUE(c.available.contains(placement.geometry)) << c.screen;
    }
}

TEST(MainWindow, ShowsMaximisedOnAScreenNoLargerThanTheDesignSize)
{
    MainWindow window;
    window.showPlaced();
    ASSERT_TRUE(window.screen());
    ASSERT_LE(window.screen()->availableGeometry().width(), MainWindow::kDesignSize.width())
            << "the offscreen screen is small";
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

TEST(EmbeddedFonts, AllThreeFamiliesLoadAndCoverTurkishLetters)
{
    const QStringList families = registerEmbeddedFonts();
    for (const char *family : {"Inter", "Outfit", "Liberation Sans"}) {
        ASSERT_TRUE(families.contains(QString::fromLatin1(family))) << family;
        // A raw font answers for its own glyphs, whereas a QFont can hide a missing letter behind
        // a fallback font.
        const QRawFont raw = QRawFont::fromFont(QFont(QString::fromLatin1(family)));
        ASSERT_TRUE(raw.isValid()) << family;
        for (const QChar letter : QStringLiteral("ğĞşŞıİçÇöÖüÜ₺")) {
            // Amounts are drawn in the text font; printed labels write "TL".
            if (letter == QChar(0x20BA) && QString::fromLatin1(family) != QStringLiteral("Inter"))
                continue;
            EXPECT_TRUE(raw.supportsCharacter(letter)) << family << " U+" << std::hex << int(letter.unicode());
        }
    }
}

} // namespace
} // namespace korvane
