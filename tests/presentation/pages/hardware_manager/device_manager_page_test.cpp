/*
 * Drives the hardware page through its own controls and checks what the user sees together with
 * what is stored. A test stores its devices first, then opens the page in the fixture's host,
 * clicks on cards or toolbar buttons, and reads overlays, notices and the registry. Dialogs belong
 * to the host and not to the page, so they are searched for there. Closing an overlay and
 * reloading the list are awaited by polling, and the list and its cards are looked up anew after a
 * change.
 */
#include "presentation/pages/hardware_manager/device_screens_fixture.h"

#include "presentation/pages/hardware/device_editor.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QMenu>
#include <QSet>
#include <QToolButton>

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

using Type = HardwareDeviceType;
using Conn = HardwareConnectionType;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class DeviceManagerPageTest : public DeviceScreensTest
{
};

TEST_F(DeviceManagerPageTest, AnEmptyRegistryShowsTheEmptyStateAndItsTilesOpenTheEditor)
{
    HardwareTestPage *page = openPage();
    ASSERT_NE(page->list(), nullptr);
    EXPECT_EQ(page->list()->hero()->statusText(), QStringLiteral("Cihaz eklenmedi"));
    EXPECT_EQ(page->list()->filterBar(), nullptr);
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_empty_1366"));

    auto *empty = page->list()->findChild<EmptyDevices *>();
    ASSERT_NE(empty, nullptr);
    click(empty->tiles().at(2));
    auto *dialog = overlay<OverlayDialog>(QStringLiteral("hardware-editor-overlay"));
    ASSERT_NE(dialog, nullptr);
    // A tile does not choose the type.
    auto *editor = dialog->findChild<DeviceEditor *>();
    ASSERT_NE(editor, nullptr);
    // The editor opens on its defaults, a receipt printer at the first step, although the third
    // tile was clicked.
    EXPECT_EQ(editor->draft().type, Type::receiptPrinter);
    EXPECT_EQ(editor->step(), 0);
}

// Two independent breakpoints are checked on both sides. From 600 up the toolbar shows its icons,
// below that a menu button; from 720 up the editor is a dialog, below that a bottom sheet. At 719
// the icons are therefore combined with the sheet.
TEST_F(DeviceManagerPageTest, TheToolbarAndTheEditorFollowTheWindowWidth)
{
    const struct
    {
        int width;
        bool icons;
        bool dialog;
    } cases[] = { { 1366, true, true }, { 720, true, true }, { 719, true, false }, { 600, true, false }, { 599, false, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        HardwareTestPage *page = openPage(c.width, 760);
        // isVisibleTo asks whether the button would show if the page were shown, so the result
        // does not depend on the host being on screen.
        EXPECT_EQ(page->refreshButton()->isVisibleTo(page), c.icons);
        EXPECT_EQ(page->sharedButton()->isVisibleTo(page), c.icons);
        EXPECT_EQ(page->menuButton()->isVisibleTo(page), !c.icons);
        HostOverlay *opened = page->openEditor();
        auto *editor = opened->findChild<DeviceEditor *>();
        ASSERT_NE(editor, nullptr);
        // The editor's own flag and the type of the overlay around it are checked separately,
        // because they have to agree.
        EXPECT_EQ(editor->asDialog(), c.dialog);
        EXPECT_EQ(qobject_cast<OverlayDialog *>(opened) != nullptr, c.dialog);
        EXPECT_EQ(qobject_cast<BottomSheet *>(opened) != nullptr, !c.dialog);
        if (c.width != 1366)
            grabToPng(&host, QSize(c.width, 760), QStringLiteral("hardware_editor_over_page_%1").arg(c.width));
        opened->reject();
        // The overlay must be gone before the next width opens its own, or a search in the host
        // could find the old one.
        waitUntil([&] { return host.findChildren<HostOverlay *>().isEmpty(); }, 5000);
    }
    HardwareTestPage *narrow = openPage(599, 760);
    QStringList entries;
    for (QAction *action : narrow->menuButton()->menu()->actions())
        entries << action->text();
    // The menu has to offer what the two hidden icons offer, or a narrow window would lose those
    // actions.
    EXPECT_EQ(entries, (QStringList { "Bağlantıları yenile", "Ortak yazıcılar" }));
    EXPECT_EQ(narrow->menuButton()->toolTip(), QStringLiteral("Yönetici işlemleri"));
    grabToPng(&host, QSize(599, 760), QStringLiteral("hardware_page_599"));
}

// Cancelling and confirming run on the same device, so the first half also shows that a cancelled
// removal leaves the card usable.
TEST_F(DeviceManagerPageTest, RemovingAsksFirstAndOnlyKaldirRemoves)
{
    store(scale("tarti", "127.0.0.1"));
    HardwareTestPage *page = openPage();
    ASSERT_NE(page->list()->card(QStringLiteral("tarti")), nullptr);

    click(page->list()->card(QStringLiteral("tarti"))->actionButton(QStringLiteral("Kaldır")));
    auto *ask = overlay<ConfirmDialog>(QStringLiteral("remove-device"));
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(showsLabel(ask, QStringLiteral("Cihaz kaldırılsın mı?")));
    EXPECT_TRUE(showsLabel(ask, QStringLiteral("tarti kayıtlı cihazlardan kaldırılacak. Bu işlem fiziksel cihazı etkilemez.")));
    click(ask->cancelButton());
    // The second dialog has the same object name, so the first must be gone before the next
    // lookup.
    waitUntil([&] { return host.findChildren<ConfirmDialog *>().isEmpty(); }, 5000);
    EXPECT_EQ(listedIds(), QStringList { "tarti" });

    click(page->list()->card(QStringLiteral("tarti"))->actionButton(QStringLiteral("Kaldır")));
    ask = overlay<ConfirmDialog>(QStringLiteral("remove-device"));
    ASSERT_NE(ask, nullptr);
    click(ask->confirmButton());
    EXPECT_TRUE(noticed(QStringLiteral("tarti kaldırıldı.")));
    EXPECT_TRUE(listedIds().isEmpty());
    // The page may be without a list while it reloads, so each poll fetches it again and tests it
    // for null.
    EXPECT_TRUE(waitUntil([&] { return page->list() && page->list()->cards().isEmpty(); }, 5000));
}

TEST_F(DeviceManagerPageTest, ActivatingAndRefreshingReportTheirOutcome)
{
    // One printer takes the receipts; the other waits to be made active.
    store(receiptPrinter("kasa"));
    store(receiptPrinter("mutfak"));
    HardwareTestPage *page = openPage();
    QString idle;
    // The idle printer is recognised by its "Aktif Yap" button, so the test does not depend on
    // which of the two became active when they were stored.
    for (DeviceCard *card : page->list()->cards())
        if (card->actionButton(QStringLiteral("Aktif Yap")))
            idle = card->device().id;
    // Stops here if both printers are active, since the card lookup below needs an id.
    ASSERT_FALSE(idle.isEmpty());
    click(page->list()->card(idle)->actionButton(QStringLiteral("Aktif Yap")));
    EXPECT_TRUE(noticed(idle + QStringLiteral(" aktif cihaz oldu.")));
    // The card is looked up again on each poll, as activation may replace it. The missing "Aktif
    // Yap" button shows that the page has caught up.
    EXPECT_TRUE(waitUntil([&] {
        DeviceCard *now = page->list() ? page->list()->card(idle) : nullptr;
        return now && !now->actionButton(QStringLiteral("Aktif Yap"));
    }, 5000));
    // Checks the stored routing as well as the card: receipts must now go to the printer just
    // activated.
    EXPECT_EQ(routedTo(PrintDocumentKind::receipt), idle);
    click(page->refreshButton());
    EXPECT_TRUE(noticed(QStringLiteral("Cihaz bağlantıları yenilendi.")));
}

TEST_F(DeviceManagerPageTest, WithoutASignedInSessionTheSharedListOffersNoPrinter)
{
    HardwareTestPage *page = openPage(1366, 768);
    click(page->sharedButton());
    auto *dialog = overlay<OverlayDialog>(QStringLiteral("shared-printers-dialog"));
    ASSERT_NE(dialog, nullptr);
    // The empty text need not be there when the dialog opens, so it is awaited.
    EXPECT_TRUE(waitUntil([&] { return dialog->findChild<QLabel *>(QStringLiteral("shared-empty")) != nullptr; }, 10000));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("shared-empty"))->text(),
              QStringLiteral("Başka bir açık cihaz tarafından paylaşılan yazıcı bulunamadı."));
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_shared_printers_empty"));
    click(named(dialog, QStringLiteral("Kapat")));
    EXPECT_TRUE(waitUntil([&] { return host.findChildren<OverlayDialog *>().isEmpty(); }, 5000));
    // A missing session counts as an empty result here and must not raise a notice.
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(DeviceManagerPageTest, ADeviceWithAProblemShowsItsErrorOnTheCard)
{
    store(withStatus(scale("tarti", "127.0.0.1"), HardwareDeviceStatus::error,
                     QStringLiteral("Terazi bağlantısı kurulamadı: Connection refused")));
    store(receiptPrinter("kasa"));
    HardwareTestPage *page = openPage();
    DeviceCard *card = page->list()->card(QStringLiteral("tarti"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->hasErrorBox());
    EXPECT_EQ(card->stripeColor(), DeviceColors::red);
    // Only the start is compared. With this scale and one printer the hero gets 2 devices and 1
    // problem, and the total follows after the problem count.
    EXPECT_TRUE(page->list()->hero()->statusText().startsWith(QStringLiteral("1 cihazda sorun")));
    grabToPng(&host, QSize(1366, 768), QStringLiteral("hardware_problem_1366"));
    grabToPng(&host, QSize(420, 800), QStringLiteral("hardware_problem_420"));
}

// Guards the card layout against clipping: no card may pass the page's right edge and no button
// may leave its card. Where a row of four does not fit, it has to wrap.
TEST_F(DeviceManagerPageTest, EveryCardHoldsItsWholeActionRowAtEveryWidth)
{
    // An idle printer carries all four actions; the scale's error box sits above its row.
    store(receiptPrinter("kasa"));
    store(receiptPrinter("mutfak"));
    store(withStatus(scale("tarti", "127.0.0.1"), HardwareDeviceStatus::error,
                     QStringLiteral("Terazi bağlantısı kurulamadı: Connection refused")));
    const struct
    {
        int width;
        bool oneLine;
    } cases[] = { { 1366, true }, { 800, true }, { 390, false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        HardwareTestPage *page = openPage(c.width, 900);
        grabToPng(&host, QSize(c.width, 900), QStringLiteral("hardware_cards_%1").arg(c.width));
        // Without the exact count, an empty list would skip the loop below and pass.
        ASSERT_EQ(page->list()->cards().size(), 3);
        for (DeviceCard *card : page->list()->cards()) {
            SCOPED_TRACE(card->device().id.toStdString());
            // The card's top right corner in page coordinates, which catches a card that is wider
            // than the window or pushed to the right.
            EXPECT_LE(card->mapTo(page, QPoint(card->width(), 0)).x(), c.width);
            QSet<int> lines;
            for (const QString &label : card->actionLabels()) {
                DeviceActionButton *button = card->actionButton(label);
                // Buttons may sit inside nested widgets, so the position is mapped to the card
                // before it is compared with the card's rectangle.
                const QRect inCard(button->mapTo(card, QPoint()), button->size());
                EXPECT_EQ(button->height(), 32) << label.toStdString();
                // Inside the card with some of its margin left below and to the right.
                EXPECT_TRUE(card->rect().adjusted(0, 0, -8, -8).contains(inCard)) << label.toStdString();
                // Collects the distinct top edges. All buttons are 32 high, so buttons on one line
                // share a top and the set's size is the number of lines.
                lines.insert(inCard.top());
            }
            if (card->actionLabels().size() == 4) {
                // Checked in both directions: at 800 the four buttons must share one line, and at
                // 390 they must take more than one. Cards with three actions may do either.
                EXPECT_EQ(lines.size() == 1, c.oneLine);
            }
        }
    }
}

} // namespace
} // namespace korvane::test
