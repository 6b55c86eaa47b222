#include "presentation/app_fonts.h"
#include "presentation/main_window.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QRawFont>

namespace korvane {
namespace {

TEST(MainWindow, CarriesTheProgramTitle)
{
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Korvane OS"));
}

TEST(EmbeddedFonts, AllThreeFamiliesLoadAndCoverTurkishLetters)
{
    const QStringList families = registerEmbeddedFonts();
    for (const char *family : {"Inter", "Outfit", "Liberation Sans"}) {
        ASSERT_TRUE(families.contains(QString::fromLatin1(family))) << family;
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
