/*
 * Drives the phone prefix widget and the country sheet it opens, covering the search and what
 * counts as a choice. The fixture mounts a prefix whose callback records each reported code; the
 * tests click it to open the sheet, type into the search field and read back the rows shown. A
 * choice has to show both in the recorded codes and in the prefix's own country.
 */
#include "presentation/widgets/country_code_picker.h"

#include "presentation/pages/customers_form/customer_form_fixture.h"
#include "support/widget_screenshot.h"

#include <QToolButton>

namespace korvane::test {
namespace {

class CountryCodePickerTest : public CustomerScreenTest
{
protected:
    // A phone prefix in a window, with the countries it reported.
    CountryCodePrefixWidget *openPrefix(const CountryCode &country)
    {
        auto *screen = new QWidget;
        auto *prefix = new CountryCodePrefixWidget(
                country, [this](const CountryCode &c) { reported << c.code; }, screen);
        // The screen has no layout, so the prefix must be given its place and size by hand.
        prefix->setGeometry(QRect(QPoint(20, 20), prefix->sizeHint()));
        mount(screen, QSize(480, 800));
        return prefix;
    }

    // Null when no sheet opened or when its content is something other than the country picker, so
    // callers assert on it before use.
    CountryPickerSheet *openSheet(CountryCodePrefixWidget *prefix)
    {
        click(prefix);
        BottomSheet *sheet = openOverlay<BottomSheet>();
        return sheet ? qobject_cast<CountryPickerSheet *>(sheet->content()) : nullptr;
    }

    // Keeps the order of the rows, so comparing with a list checks the sorting as well as the
    // matches.
    static QStringList codes(CountryPickerSheet *sheet)
    {
        QStringList shown;
        for (CountryPickerRow *row : sheet->shownRows())
            shown << row->country().code;
        return shown;
    }

    // Collects over all openings within a test and is not cleared between them, so a single entry
    // at the end proves that the earlier closings reported nothing.
    QStringList reported;
};

TEST_F(CountryCodePickerTest, TheSheetSearchesByNameDialCodeAndCode)
{
    CountryCodePrefixWidget *prefix = openPrefix(countryCodes().at(1));
    CountryPickerSheet *sheet = openSheet(prefix);
    ASSERT_TRUE(sheet);
    BottomSheet *overlay = openOverlay<BottomSheet>();
    // The panel may take up three quarters of the overlay's height; the extra 1 allows for a pixel
    // of rounding.
    EXPECT_LE(overlay->panel()->height(), overlay->height() * 3 / 4 + 1);
    EXPECT_EQ(overlay->scrimOpacity(), 0.0);
    EXPECT_EQ(sheet->shownRows().size(), 29);
    EXPECT_TRUE(sheet->clearButton()->isHidden());
    for (CountryPickerRow *row : sheet->shownRows())
        EXPECT_EQ(row->isCurrent(), row->country().code == u"DE") << row->country().code;
    test::grabToPng(window.get(), QSize(480, 800), QStringLiteral("country_picker_sheet"));

    const struct
    {
        const char *query;
        QStringList codes;
    } cases[] = {
        { "+49", { "DE" } },
        { "49", { "DE" } },
        { "ca", { "AZ", "CA" } },
        { "  +90 ", { "TR" } },
    };
    for (const auto &c : cases) {
        type(sheet->searchField(), QString::fromUtf8(c.query));
        EXPECT_EQ(codes(sheet), c.codes) << c.query;
        EXPECT_TRUE(sheet->emptyLabel()->isHidden());
        EXPECT_TRUE(sheet->clearButton()->isVisible());
    }
    type(sheet->searchField(), QStringLiteral("xyzq"));
    EXPECT_TRUE(codes(sheet).isEmpty());
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_EQ(sheet->emptyLabel()->text(), "Eşleşen ülke bulunamadı.");
    test::grabToPng(window.get(), QSize(480, 800), QStringLiteral("country_picker_no_match"));
    // Clearing has to undo the failed search completely: empty field, all 29 rows back, and both
    // the message and the clear button hidden again.
    click(sheet->clearButton());
    EXPECT_EQ(sheet->searchField()->text(), "");
    EXPECT_EQ(codes(sheet).size(), 29);
    EXPECT_TRUE(sheet->emptyLabel()->isHidden());
    EXPECT_TRUE(sheet->clearButton()->isHidden());
}

TEST_F(CountryCodePickerTest, ATappedRowIsChosenAndClosingChoosesNothing)
{
    CountryCodePrefixWidget *prefix = openPrefix(defaultCountryCode());
    CountryPickerSheet *sheet = openSheet(prefix);
    ASSERT_TRUE(sheet);
    click(sheet->closeButton());
    processEvents();
    EXPECT_TRUE(waitUntil([&] { return !openOverlay<BottomSheet>(); }));
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(prefix->country().code, "TR");

    // Escape dismisses the sheet the same way.
    sheet = openSheet(prefix);
    ASSERT_TRUE(sheet);
    // The key is sent to the search field, so the sheet has to close even though one of its
    // children receives the Escape.
    QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
    processEvents();
    EXPECT_TRUE(reported.isEmpty());

    sheet = openSheet(prefix);
    ASSERT_TRUE(sheet);
    // The Turkish name narrows the list to one row, so the front row clicked below can only be the
    // match.
    type(sheet->searchField(), QStringLiteral("kanada"));
    ASSERT_EQ(sheet->shownRows().size(), 1);
    click(sheet->shownRows().front());
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(reported, QStringList { "CA" }) << "Canada, although it shares +1";
    EXPECT_EQ(prefix->country().code, "CA");
}

} // namespace
} // namespace korvane::test
