/*
 * Tests the dialog that picks a category, a sort key and a stock filter, first alone and then over
 * a host window with stored settings. Choices stay inside the dialog until the apply button hands
 * them out, so the tests click chips and cards, read selection(), and then look at what was
 * applied or stored. FilterDialogProbe gathers applied choices in a list, while the settings
 * fixture opens the dialog through a coroutine whose task finishes when the dialog closes. Chip
 * indexes matter throughout: chip 0 is "Tümü" in both groups, and the given categories follow from
 * index 1.
 */
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/product_filter_sort_dialog.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace korvane {
namespace {

// With "Tümü" at index 0, "İçecek" is category chip 1 and "Fırın" is chip 2 in the tests below.
const QStringList kFilterTestCategories { QStringLiteral("İçecek"), QStringLiteral("Fırın") };

// Holds a dialog together with the choices it has applied. The callback captures this, so the
// probe has to stay where it was built for as long as the dialog can apply something.
struct FilterDialogProbe
{
    explicit FilterDialogProbe(ProductFilterChoice initial = {},
                               QStringList categories = kFilterTestCategories)
        : dialog(categories, initial, [this](const ProductFilterChoice &choice) {
            applied.append(choice);
        })
    { }

    // Returns the checked texts in the order of the given list. Two checked buttons give two
    // entries, which the test with a category named "Tümü" depends on.
    QStringList checkedTexts(const QList<QAbstractButton *> &buttons) const
    {
        QStringList texts;
        for (QAbstractButton *button : buttons) {
            if (button->isChecked())
                texts.append(button->text());
        }
        return texts;
    }

    // Declared before dialog so that the list exists before the dialog is built and outlives it,
    // since the callback appends to it.
    QList<ProductFilterChoice> applied;
    ProductFilterSortDialog dialog;
};

TEST(ProductFilterSortDialog, WithoutASortKeyTheNameCardStandsForItAndNoneIsApplied)
{
    FilterDialogProbe probe;
    EXPECT_EQ(probe.checkedTexts(probe.dialog.sortCards()),
              QStringList { QStringLiteral("Ürün Adı (A → Z)") });
    EXPECT_FALSE(probe.dialog.resetButton()->isVisibleTo(&probe.dialog));
    probe.dialog.applyButton()->click();
    // An ASSERT, because reading applied[0] from an empty list would be invalid.
    ASSERT_EQ(probe.applied.size(), 1);
    EXPECT_EQ(probe.applied[0], ProductFilterChoice {});
}

TEST(ProductFilterSortDialog, ResetShowsWhileAnythingIsSetAndClearsAllThree)
{
    FilterDialogProbe probe;
    // A sort key alone is enough to bring up the reset button; category and stock are still unset
    // here.
    probe.dialog.sortCard(QStringLiteral("price_desc"))->click();
    EXPECT_TRUE(probe.dialog.resetButton()->isVisibleTo(&probe.dialog));
    probe.dialog.categoryChips()[2]->click();
    probe.dialog.stockChips()[1]->click();
    // The parentheses around the expected value are needed: braces do not protect commas from the
    // preprocessor, which would otherwise split the initializer into extra macro arguments.
    EXPECT_EQ(probe.dialog.selection(),
              (ProductFilterChoice { QStringLiteral("Fırın"),
                                     QStringLiteral("price_desc"),
                                     QStringLiteral("in_stock") }));

    probe.dialog.resetButton()->click();
    EXPECT_EQ(probe.dialog.selection(), ProductFilterChoice {});
    EXPECT_FALSE(probe.dialog.resetButton()->isVisibleTo(&probe.dialog));
    EXPECT_EQ(probe.checkedTexts(probe.dialog.categoryChips()), QStringList { "Tümü" });
    EXPECT_EQ(probe.checkedTexts(probe.dialog.stockChips()), QStringList { "Tümü" });
    EXPECT_EQ(probe.checkedTexts(probe.dialog.sortCards()),
              QStringList { QStringLiteral("Ürün Adı (A → Z)") });
    // Resetting applies nothing and keeps the dialog open for another choice.
    EXPECT_TRUE(probe.applied.isEmpty());
}

TEST(ProductFilterSortDialog, SecondTapClearsACategoryButKeepsAStockFilter)
{
    // The fields are category, sort key and stock filter, in that order; the sort key is left
    // unset.
    FilterDialogProbe probe({ QStringLiteral("İçecek"), std::nullopt, QStringLiteral("critical") });
    EXPECT_EQ(probe.checkedTexts(probe.dialog.categoryChips()), QStringList { "İçecek" });
    EXPECT_EQ(probe.checkedTexts(probe.dialog.stockChips()), QStringList { "Kritik Stok" });

    // Chip 1 is "İçecek", which the probe started with, so this click is the second tap and falls
    // back to "Tümü".
    probe.dialog.categoryChips()[1]->click();
    EXPECT_EQ(probe.dialog.selection().category, std::nullopt);
    EXPECT_EQ(probe.checkedTexts(probe.dialog.categoryChips()), QStringList { "Tümü" });

    // Chip 2 is the critical stock filter that is already active. Tapping it again changes
    // nothing; only chip 0 clears it.
    probe.dialog.stockChips()[2]->click();
    EXPECT_EQ(probe.dialog.selection().stockFilter, QStringLiteral("critical"));
    probe.dialog.stockChips()[0]->click();
    EXPECT_EQ(probe.dialog.selection().stockFilter, std::nullopt);
}

TEST(ProductFilterSortDialog, CategoryGroupFollowsTheGivenNames)
{
    FilterDialogProbe empty({}, {});
    ASSERT_EQ(empty.dialog.categoryChips().size(), 1);
    EXPECT_EQ(empty.dialog.categoryChips()[0]->text(), QStringLiteral("Tümü"));

    // A category that is literally called "Tümü" lights the all-categories chip too.
    FilterDialogProbe literal({}, { QStringLiteral("Tümü"), QStringLiteral("Süt") });
    // Chip 1 is the real category here. The selection must hold its text and not nullopt, although
    // both chips look checked.
    literal.dialog.categoryChips()[1]->click();
    EXPECT_EQ(literal.dialog.selection().category, QStringLiteral("Tümü"));
    EXPECT_EQ(literal.checkedTexts(literal.dialog.categoryChips()),
              (QStringList { "Tümü", "Tümü" }));
}

TEST(ProductFilterSortDialog, SortCardsShareARowAboveThreeHundredEightyPixels)
{
    // The limit is exact: 380 pixels still give one column, 381 give two.
    EXPECT_EQ(ProductFilterSortDialog::sortColumnsForWidth(380), 1);
    EXPECT_EQ(ProductFilterSortDialog::sortColumnsForWidth(381), 2);
    FilterDialogProbe probe;
    probe.dialog.resize(520, 680);
    // Shown before the section is resized, because Qt holds back resize events for hidden widgets
    // and the cards would not be laid out again in time.
    probe.dialog.show();
    const QList<QAbstractButton *> cards = probe.dialog.sortCards();
    probe.dialog.sortSection()->resize(380, 600);
    EXPECT_EQ(cards[0]->width(), 380);
    EXPECT_GT(cards[1]->y(), cards[0]->y());
    probe.dialog.sortSection()->resize(381, 600);
    // Two columns share what is left after a gap of 10: (381 - 10) / 2 is 185 in integer division.
    // The third card then starts a second row, again 10 below the first.
    EXPECT_EQ(cards[0]->width(), (381 - 10) / 2);
    EXPECT_EQ(cards[1]->y(), cards[0]->y());
    EXPECT_EQ(cards[2]->y(), cards[0]->y() + cards[0]->height() + 10);
}

// The dialog over a window, writing the counter's own three settings.
class ProductFilterSortDialogOverSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(1366, 768);
        host.show();
        // Starts with a category and a sort key set but no stock filter, so the tests can see a
        // value being cleared, replaced or newly written.
        container.read(salesProductCategoryFilterProvider)->setState(QStringLiteral("İçecek"));
        container.read(salesProductStockFilterProvider)->setState(std::nullopt);
        container.read(salesProductSortProvider)->setState(QStringLiteral("price_asc"));
    }

    // Starts the dialog's coroutine and waits until the dialog turns up beneath host. Returns null
    // if it does not appear, so callers assert on the result first. The new task replaces the one
    // from an earlier call.
    ProductFilterSortDialog *open()
    {
        task.emplace(ProductFilterSortDialog::showForSettings(&host,
                                                              container,
                                                              kFilterTestCategories,
                                                              { salesProductCategoryFilterProvider,
                                                                salesProductSortProvider,
                                                                salesProductStockFilterProvider }));
        ProductFilterSortDialog *dialog = nullptr;
        // The single equals sign is intended: it stores the pointer found and yields it as the
        // condition to wait for.
        test::waitUntil([&] { return dialog = host.findChild<ProductFilterSortDialog *>(); });
        return dialog;
    }

    // Reads the settings afresh on each call, in the field order of ProductFilterChoice, so they
    // compare directly with selection().
    ProductFilterChoice stored()
    {
        return { container.read(salesProductCategoryFilterProvider)->state(),
                 container.read(salesProductSortProvider)->state(),
                 container.read(salesProductStockFilterProvider)->state() };
    }

    // False before the first open() and while the dialog is up. It looks only at the current task,
    // so an earlier dialog that has finished does not count.
    bool closed() { return task && task->isReady(); }

    QWidget host;
    Container container;
    // Declared last and therefore destroyed first, before the container and host that the
    // coroutine was started with.
    std::optional<QCoro::Task<>> task;
};

TEST_F(ProductFilterSortDialogOverSettings, ApplyWritesTheChoiceAndCloses)
{
    ProductFilterSortDialog *dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->selection(), stored());
    dialog->sortCard(QStringLiteral("best_selling"))->click();
    // "İçecek" is already the stored category, so this click clears it; that is why nullopt is
    // expected after applying.
    dialog->categoryChips()[1]->click();
    dialog->stockChips()[2]->click();
    test::grabToPng(&host, QSize(1366, 768), QStringLiteral("product_filter_sort_dialog_1366"));
    host.resize(390, 760);
    test::grabToPng(&host, QSize(390, 760), QStringLiteral("product_filter_sort_dialog_390"));
    // Nothing leaves the dialog before "Uygula".
    EXPECT_EQ(stored().sortBy, QStringLiteral("price_asc"));

    dialog->applyButton()->click();
    EXPECT_EQ(stored(),
              (ProductFilterChoice {
                      std::nullopt, QStringLiteral("best_selling"), QStringLiteral("critical") }));
    EXPECT_TRUE(test::waitUntil([&] { return closed(); }));
}

TEST_F(ProductFilterSortDialogOverSettings, EveryOtherWayOutLeavesTheSettingsAsTheyWere)
{
    const std::function<void(ProductFilterSortDialog *)> ways[] = {
        [](ProductFilterSortDialog *d) { d->cancelButton()->click(); },
        [](ProductFilterSortDialog *d) { d->closeButton()->click(); },
        [](ProductFilterSortDialog *d) {
            // The key goes to the overlay around the dialog and not to the dialog itself.
            QTest::keyClick(HostOverlay::containing(d), Qt::Key_Escape);
        },
        // A tap on the backdrop beside the card.
        [](ProductFilterSortDialog *d) {
            QTest::mouseClick(HostOverlay::containing(d), Qt::LeftButton, {}, QPoint(5, 5));
        },
    };
    const ProductFilterChoice before = stored();
    for (const auto &leave : ways) {
        ProductFilterSortDialog *dialog = open();
        ASSERT_TRUE(dialog);
        // Changes all three settings away from the stored ones, so a value leaking out on the way
        // would show up in the comparison.
        dialog->sortCard(QStringLiteral("name_desc"))->click();
        dialog->categoryChips()[2]->click();
        dialog->stockChips()[1]->click();
        leave(dialog);
        ASSERT_TRUE(test::waitUntil([&] { return closed(); }));
        EXPECT_EQ(stored(), before);
        // The closed overlay goes with its next deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(host.findChild<ProductFilterSortDialog *>());
    }
}

} // namespace
} // namespace korvane
