/*
 * Checks the province and district list and the step progress widget. The list tests load the
 * bundled file or small JSON texts written to a temporary folder, and pin down sorting, repeated
 * names and when loading gives an empty result instead of an exception. The widget tests set the
 * current index, then compare the reported states and colours as well as single pixels of a
 * rendered image.
 */
#include "config/city_list.h"
#include "platform/errors/app_error.h"
#include "presentation/widgets/step_indicator.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <QTemporaryDir>

namespace korvane {
namespace {

TEST(CityList, BundledFileHoldsEightyOneProvincesEachWithUniqueDistricts)
{
    const std::optional<CityList> list = loadCityList();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->names.size(), 81);
    // A set drops duplicates, so an equal count proves that no two provinces share a name.
    // Districts are checked the same way below, but only within their own province.
    EXPECT_EQ(QSet<QString>(list->names.begin(), list->names.end()).size(), 81);
    for (const QString &city : list->names) {
        const QStringList districts = list->districtsOf(city);
        EXPECT_FALSE(districts.isEmpty()) << city;
        EXPECT_EQ(QSet<QString>(districts.begin(), districts.end()).size(), districts.size())
            << city;
    }
    EXPECT_TRUE(list->districtsOf(QStringLiteral("İstanbul")).contains(QStringLiteral("Kadıköy")));
}

TEST(CityList, NamesSortByCharacterCodeSoTurkishInitialsFollowZ)
{
    const std::optional<CityList> list = loadCityList();
    ASSERT_TRUE(list.has_value());
    const qsizetype z = list->names.indexOf(QStringLiteral("Zonguldak"));
    // Uşak is the counterexample: its U is 85, below Z at 90, so it must come before Zonguldak,
    // while Ç at 199 and İ at 304 must come after.
    for (const char *late : { "Çanakkale", "İstanbul", "İzmir", "Şanlıurfa", "Ömer", "Uşak" }) {
        const qsizetype at = list->names.indexOf(QString::fromUtf8(late));
        // indexOf gives -1 for a name that is not in the list, which is no position to compare.
        if (at < 0)
            continue;
        const QChar first = QString::fromUtf8(late).front();
        EXPECT_EQ(first.unicode() > 'Z', at > z) << late;
    }
    EXPECT_GT(list->names.indexOf(QStringLiteral("Şırnak")), z);
    EXPECT_EQ(list->names.front(), QStringLiteral("Adana"));
}

TEST(CityList, ReadsTheTurkishEntryAndRefusesBrokenFiles)
{
    QTemporaryDir dir;
    const auto file = [&](const char *name, const char *text) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        test::writeFile(path, QByteArray(text));
        return path;
    };
    // A later province of the same name replaces the earlier one; other countries are skipped.
    const std::optional<CityList> list = loadCityList(
        file("ok.json",
             R"({"countries":[{"code":"DE","cities":[{"name":"Berlin","districts":["Mitte"]}]},)"
             R"({"code":"TR","extra":1,"cities":[{"name":"Van","districts":["İpekyolu"]},)"
             R"({"name":"Ağrı","districts":[]},{"name":"Van","districts":["Tuşba","Erciş"]}]}]})"));
    ASSERT_TRUE(list.has_value());
    // Van comes first in the JSON but second here, because names are sorted. The later Van
    // replaces the whole district list, so İpekyolu is gone, not merged in.
    EXPECT_EQ(list->names, QStringList({ QStringLiteral("Ağrı"), QStringLiteral("Van") }));
    EXPECT_EQ(list->districtsOf(QStringLiteral("Van")),
              QStringList({ QStringLiteral("Tuşba"), QStringLiteral("Erciş") }));
    EXPECT_TRUE(list->districtsOf(QStringLiteral("Ağrı")).isEmpty());
    // A province without districts and an unknown province give the same empty list; only names
    // tells them apart.
    EXPECT_TRUE(list->districtsOf(QStringLiteral("Muş")).isEmpty());

    // Well-formed JSON without a TR entry yields an empty optional, not an exception.
    EXPECT_FALSE(loadCityList(file("none.json", R"({"countries":[{"code":"CY","cities":[]}]})")));
    // In turn: cut-off JSON, countries as an object, no countries key, a number as name, and a
    // province without its districts key.
    for (const char *broken : { "{", R"({"countries":{}})", R"({"nations":[]})",
                                R"({"countries":[{"code":"TR","cities":[{"name":3,"districts":[]}]}]})",
                                R"({"countries":[{"code":"TR","cities":[{"name":"Van"}]}]})" })
        EXPECT_THROW(loadCityList(file("broken.json", broken)), AppError) << broken;
    EXPECT_THROW(loadCityList(dir.filePath(QStringLiteral("missing.json"))), AppError);
}

using State = StepIndicator::StepState;

TEST(StepIndicator, DotsMarkDoneCurrentAndComingStepsAndColourTheLinesBehind)
{
    StepIndicator dots(3, StepIndicator::Look::Dots);
    dots.setCurrentIndex(1);
    EXPECT_EQ(dots.stepState(0), State::Done);
    EXPECT_EQ(dots.stepState(1), State::Current);
    EXPECT_EQ(dots.stepState(2), State::Coming);
    // Segment i joins step i to step i + 1, so segment 1 leads away from the current step and is
    // still grey.
    EXPECT_EQ(dots.segmentColor(0), StepIndicator::green());
    EXPECT_EQ(dots.segmentColor(1), StepIndicator::grey());

    const QImage image = test::grabToPng(&dots, QSize(300, 40), QStringLiteral("step_indicator_dots"));
    const QRectF done = dots.stepRect(0), current = dots.stepRect(1), coming = dots.stepRect(2);
    EXPECT_EQ(current.width(), StepIndicator::kCurrentDotSize);
    EXPECT_EQ(done.width(), StepIndicator::kDotSize);
    // The line between the done and the current dot is green, the next one grey.
    const int y = 20;
    EXPECT_EQ(image.pixelColor(int((done.right() + current.left()) / 2), y).rgb(),
              StepIndicator::green().rgb());
    EXPECT_EQ(image.pixelColor(int((current.right() + coming.left()) / 2), y).rgb(),
              StepIndicator::grey().rgb());
    // Coming dots are white inside, done and current ones green.
    EXPECT_EQ(image.pixelColor(int(coming.center().x()) + 6, y + 6).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixelColor(int(current.left()) + 6, y).rgb(), StepIndicator::green().rgb());
}

TEST(StepIndicator, BarsAreGreenUpToTheCurrentStep)
{
    StepIndicator bars(2, StepIndicator::Look::Bars);
    bars.setBarHeight(4);
    struct Case { int current; QColor first, second; };
    // The current bar counts as green too: index 0 gives green and grey, index 1 gives green
    // twice.
    for (const Case &c : { Case { 0, StepIndicator::green(), StepIndicator::grey() },
                           Case { 1, StepIndicator::green(), StepIndicator::green() } }) {
        bars.setCurrentIndex(c.current);
        const QImage image = test::grabToPng(&bars, QSize(200, 4),
                                             QStringLiteral("step_indicator_bars_%1").arg(c.current));
        const QRectF first = bars.stepRect(0), second = bars.stepRect(1);
        EXPECT_EQ(second.left() - first.right(), StepIndicator::kBarGap);
        EXPECT_EQ(image.pixelColor(int(first.center().x()), 2).rgb(), c.first.rgb()) << c.current;
        EXPECT_EQ(image.pixelColor(int(second.center().x()), 2).rgb(), c.second.rgb()) << c.current;
    }
}

} // namespace
} // namespace korvane
