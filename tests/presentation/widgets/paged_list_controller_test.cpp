#include "presentation/widgets/paged_list_controller.h"
#include "support/test_support.h"
#include "support/widget_events.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

namespace korvane {
namespace {

// A list view of `rows` rows on screen, 400 high, and a record of every next-page request with
// the scroll position it came at.
class PagedListControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.setStringList(rowsFrom(0, 100));
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.resize(320, 400);
        view.show();
        test::processEvents();
    }

    static QStringList rowsFrom(int first, int count)
    {
        QStringList rows;
        for (int i = first; i < first + count; ++i)
            rows << QStringLiteral("Ürün %1").arg(i);
        return rows;
    }

    QScrollBar *bar() { return view.verticalScrollBar(); }

    void wheelDown() { test::wheelDown(view.viewport()); }

    // Wheels down until a request comes or the end is reached; the positions seen before it.
    QList<int> wheelUntilRequest()
    {
        QList<int> seen;
        while (requests.isEmpty() && bar()->value() < bar()->maximum()) {
            seen << bar()->value();
            wheelDown();
            test::processEvents(1);
        }
        return seen;
    }

    QStringListModel model;
    QListView view;
    QList<int> requests;
    bool more = true;
};

TEST_F(PagedListControllerTest, requestsTheNextPageOnlyWithin400PixelsOfTheEnd)
{
    PagedListController paging(
            &view, [this] { return more; }, [this] { requests << bar()->value(); });
    ASSERT_GT(bar()->maximum(), 2 * PagedListController::kLoadAheadPixels)
            << "the list must be long enough to scroll before the trigger";
    EXPECT_TRUE(requests.isEmpty());

    const QList<int> seen = wheelUntilRequest();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_GE(requests.first(), bar()->maximum() - PagedListController::kLoadAheadPixels);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_LT(seen.last(), bar()->maximum() - PagedListController::kLoadAheadPixels);
    EXPECT_GT(seen.size(), 2) << "wheel steps should have scrolled through the list";
}

TEST_F(PagedListControllerTest, aPageThatArrivesMovesTheEndAwayUntilTheUserScrollsOnAgain)
{
    PagedListController paging(
            &view,
            [this] { return more; },
            [this] {
                // How far from the end the request came, before the page moves the end.
                requests << bar()->maximum() - bar()->value();
                const int first = model.rowCount();
                model.insertRows(first, 100);
                const QStringList page = rowsFrom(first, 100);
                for (int i = 0; i < page.size(); ++i)
                    model.setData(model.index(first + i), page[i]);
            });
    wheelUntilRequest();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_FALSE(paging.isNearEnd());

    requests.clear();
    const QList<int> seen = wheelUntilRequest();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_GT(seen.size(), 2);
    EXPECT_LE(requests.first(), PagedListController::kLoadAheadPixels);
}

TEST_F(PagedListControllerTest, asksNothingWhenNoFurtherPageExists)
{
    more = false;
    PagedListController paging(
            &view, [this] { return more; }, [this] { requests << bar()->value(); });
    QTest::keyClick(view.viewport(), Qt::Key_End);
    view.scrollToBottom();
    test::processEvents();
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(requests.isEmpty());

    // Once the state holder has another page, the next scroll asks for it.
    more = true;
    bar()->setValue(bar()->maximum() - 1);
    EXPECT_EQ(requests.size(), 1);
}

} // namespace
} // namespace korvane
