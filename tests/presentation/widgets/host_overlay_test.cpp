#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/overlay_dialog.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvane {
namespace {

// Two windows, each with a host the overlays cover; what the counter asks before it takes a scan
// must name only the window an overlay is shown in, follow its host's visibility and forget an
// overlay that is gone.
TEST(HostOverlayTest, CoversOnlyTheWindowAnOverlayIsShownIn)
{
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    auto *host = new QWidget(first.get());
    auto *other = new QWidget(second.get());
    for (QWidget *window : { first.get(), second.get() }) {
        window->resize(600, 500);
        window->show();
    }
    host->resize(600, 500);
    other->resize(600, 500);
    test::processEvents();
    EXPECT_FALSE(HostOverlay::coversWindowOf(host));

    QPointer<OverlayDialog> dialog = new OverlayDialog(host, new QLabel(QStringLiteral("Tutar")));
    EXPECT_FALSE(HostOverlay::coversWindowOf(host)) << "made but not opened";
    dialog->open();
    EXPECT_TRUE(HostOverlay::coversWindowOf(host));
    EXPECT_TRUE(HostOverlay::coversWindowOf(first.get()));
    EXPECT_FALSE(HostOverlay::coversWindowOf(other));

    host->hide();
    EXPECT_FALSE(HostOverlay::coversWindowOf(first.get())) << "its host hidden";
    host->show();
    EXPECT_TRUE(HostOverlay::coversWindowOf(first.get())) << "its host shown again";

    // A window of its own inside the first one's object tree still counts for the first.
    auto *tool = new QWidget(first.get(), Qt::Window);
    auto *toolHost = new QWidget(tool);
    tool->resize(300, 300);
    toolHost->resize(300, 300);
    tool->show();
    delete dialog.data();
    EXPECT_FALSE(HostOverlay::coversWindowOf(first.get())) << "deleted while shown";
    auto *inTool = new OverlayDialog(toolHost, new QLabel(QStringLiteral("Not")));
    inTool->open();
    EXPECT_TRUE(HostOverlay::coversWindowOf(host));
    EXPECT_FALSE(HostOverlay::coversWindowOf(other));
    inTool->hide();
    EXPECT_FALSE(HostOverlay::coversWindowOf(host));
}

} // namespace
} // namespace korvane
