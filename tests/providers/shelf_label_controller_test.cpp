/*
 * Exercises the selection and queueing of shelf labels against a seeded catalogue, with a
 * recording queue in place of the real one. Each test ticks products on the controller, starts a
 * walk or a select-all, and then checks the controller's state, the returned notice and the
 * recorded ids. Settings and the search text are changed through the same container the controller
 * reads, which is how a test holds a walk back or narrows its filter. Time moves only when a test
 * advances the manual timers.
 */
#include "providers/printing/shelf_label_controller.h"

#include "infrastructure/repositories/catalog/catalog_fixture.h"
#include "platform/async/timer_source.h"
#include "providers/catalog/product_filter_providers.h"
#include "providers/printing/shelf_label_providers.h"
#include "providers/settings/settings_providers.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using test::awaitTask;

// Keeps the ids it is handed in call order and reports them all as queued, so a notice's count can
// be compared with what arrived.
class RecordingQueue final : public IShelfLabelQueue
{
public:
    QCoro::Task<int> queueProductLabels(QList<ProductEntity> products, Settings) override
    {
        for (const ProductEntity &p : products)
            queued << p.id;
        co_return int(products.size());
    }
    QStringList queued;
};

// The label holder on a real catalogue, without any screen. Its timers never fire by
// themselves, so a walk that finishes did not wait the settings out.
class ShelfLabelControllerTest : public test::CatalogTest
{
protected:
    // The catalogue is seeded before the container opens on it, and the controller comes last
    // because it refers to both the container and the timers.
    void SetUp() override
    {
        test::CatalogTest::SetUp();
        seedCatalogue();
        box = std::make_unique<Container>(
                std::vector { ownDatabase(), shelfLabelQueueProvider.overrideWithValue(queue) });
        labels = std::make_unique<ShelfLabelController>(*box, &timers);
    }
    // Takes things down in the reverse order: the controller uses the container, and the container
    // uses the database of the base fixture.
    void TearDown() override
    {
        labels.reset();
        box.reset();
        test::CatalogTest::TearDown();
    }

    std::shared_ptr<RecordingQueue> queue = std::make_shared<RecordingQueue>();
    ManualTimerSource timers;
    std::unique_ptr<Container> box;
    std::unique_ptr<ShelfLabelController> labels;
};

TEST_F(ShelfLabelControllerTest, TicksKeepTheirOrderAndLeavingLabelModeForgetsThem)
{
    labels->setLabelMode(true);
    // The second "12345" unticks the first, leaving the other two ids in the order they were
    // ticked, not sorted.
    for (const char *id : { "8690000000042", "12345", "8690000000035", "12345" })
        labels->toggle(QString::fromLatin1(id));
    EXPECT_EQ(labels->state().order,
              (QStringList { QStringLiteral("8690000000042"), QStringLiteral("8690000000035") }));
    EXPECT_TRUE(labels->state().contains(QStringLiteral("8690000000035")));
    labels->setLabelMode(false);
    // Comparing with a default selection covers every compared field at once, not just the ticks.
    EXPECT_EQ(labels->state(), ShelfLabelSelection());
}

TEST_F(ShelfLabelControllerTest, QueueingWaitsForTheSettingsToLoadThenWalksTheFilter)
{
    // The settings holder is loading again when the walk starts; its change lets the walk go on.
    const auto settings = box->read(settingsNotifierProvider);
    // The loaded value is kept so that the same settings can be put back later, which is what
    // releases the walk.
    const AsyncValue<Settings> loaded = settings->state();
    ASSERT_TRUE(loaded.hasValue());
    settings->setState(AsyncValue<Settings>::loading());
    labels->setLabelMode(true);
    labels->toggle(QStringLiteral("8690000000035"));
    labels->toggle(QStringLiteral("012345678905"));
    // The task runs until its first wait, so queueing is already true here although nothing has
    // been awaited or handed to the queue.
    auto walking = labels->queueLabels();
    EXPECT_TRUE(labels->state().queueing);
    EXPECT_TRUE(queue->queued.isEmpty());
    settings->setState(loaded);
    const ShelfLabelController::Notice notice = awaitTask(std::move(walking));
    EXPECT_EQ(notice.text, QStringLiteral("2 etiket yazdırma kuyruğuna alındı."));
    EXPECT_FALSE(notice.isError);
    EXPECT_EQ(queue->queued.size(), 2);
    EXPECT_FALSE(labels->state().labelMode) << "a walk that queued something ends label mode";

    // Ticked products the search no longer matches are not queued, and the ticks stay.
    labels->setLabelMode(true);
    // Only this product is ticked now: the walk that ended label mode also dropped the two earlier
    // ticks.
    labels->toggle(QStringLiteral("8690000000035"));
    box->read(productSearchQueryProvider)->setState(QStringLiteral("zzzz-yok"));
    EXPECT_EQ(awaitTask(labels->queueLabels()).text,
              QStringLiteral("Seçilen ürünler mevcut arama ve filtrelerle eşleşmiyor."));
    EXPECT_EQ(labels->state().order, QStringList { QStringLiteral("8690000000035") });
    EXPECT_FALSE(labels->state().queueing);
}

TEST_F(ShelfLabelControllerTest, SettingsThatNeverArriveEndTheWaitWithANotice)
{
    box->read(settingsNotifierProvider)->setState(AsyncValue<Settings>::loading());
    labels->toggle(QStringLiteral("8690000000035"));
    auto walking = labels->queueLabels();
    // One millisecond short of the limit the walk must still be waiting; the next one ends it.
    // Together the two steps pin the exact boundary.
    timers.advanceMs(ShelfLabelController::kSettingsWaitMs - 1);
    EXPECT_TRUE(labels->state().queueing);
    timers.advanceMs(1);
    EXPECT_EQ(awaitTask(std::move(walking)).text,
              QStringLiteral("Yazıcı ayarları henüz hazır değil."));
    EXPECT_TRUE(queue->queued.isEmpty());
    // Giving up keeps the tick, so the user can try again without selecting anew.
    EXPECT_EQ(labels->state().order, QStringList { QStringLiteral("8690000000035") });
}

TEST_F(ShelfLabelControllerTest, SelectAllTicksTheWholeFilterAfterEarlierTicksAndUnticksIt)
{
    labels->setLabelMode(true);
    // This id matches no product, so it shows that select-all neither drops nor unticks a
    // selection outside the filter.
    labels->toggle(QStringLiteral("outside"));
    EXPECT_EQ(awaitTask(labels->toggleAllMatching()), std::nullopt);
    const QStringList all = labels->state().order;
    // More than two entries means "outside" plus at least two products; with fewer, the sorted
    // check below would prove nothing.
    ASSERT_GT(all.size(), 2);
    EXPECT_EQ(all.front(), QStringLiteral("outside"));
    EXPECT_TRUE(std::is_sorted(all.begin() + 1, all.end()));
    // Every match is ticked by now, so the same call takes the opposite path and unticks exactly
    // those.
    awaitTask(labels->toggleAllMatching());
    EXPECT_EQ(labels->state().order, QStringList { QStringLiteral("outside") });
    EXPECT_FALSE(labels->state().selectingAll);
}

} // namespace
} // namespace korvane
