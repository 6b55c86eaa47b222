/*
 * Saves pictures of the update dialog and of the forced update page at a desktop and a phone size,
 * and checks the release that the page hands over. The dialog is held in its short-lived states so
 * that they can be grabbed: checks that do not answer keep it verifying, a stalled transfer keeps
 * it downloading, and a runner that is only recorded keeps it done. The error comes last in each
 * pass, from a memory answer that is too low.
 */
#include "presentation/pages/update/force_update_page.h"
#include "support/widget_screenshot.h"
#include "update_dialog_fixture.h"

#include <QDir>
#include <QImage>

namespace korvane::test {
namespace {

using UpdateScreenshots = UpdateDialogFixture;

// Every state of the dialog, forced and not, at the desktop size and a phone's width.
TEST_F(UpdateScreenshots, theDialogInEachState)
{
    shell->onStartDetached = nullptr; // the runner is only recorded: the dialog stays at "done"
    const QByteArray bytes = files.installer(0, 600 * 1024);
    for (const bool forced : { false, true }) {
        const QString kind = forced ? QStringLiteral("forced") : QStringLiteral("optional");
        cloud.call("reset");
        // Each pass downloads from the start.
        QDir(files.temporaryFolder()).removeRecursively();
        // The line above removes the folder itself as well, so it has to be made again.
        QDir().mkpath(files.temporaryFolder());
        Json extra { { "force", forced },
                     { "notes", "• Hızlı satış ekranı yenilendi\n• Terazi bağlantısı düzeltildi\n"
                                "• Fiş yazdırma hızlandı" } };
        const UpdateInfo info = publish(QStringLiteral("2.4.0"), bytes, extra);
        ASSERT_TRUE(info.hasUpdate);
        // Grabs the host with the dialog inside it, not the dialog alone. A file name reads, for
        // example, update_dialog_forced_offer_390.
        const auto grabBoth = [&](const QString &state) {
            for (const QSize size : { QSize(1366, 768), QSize(390, 844) }) {
                const QImage image = grabToPng(&host, size,
                                               QStringLiteral("update_dialog_%1_%2_%3")
                                                       .arg(kind, state)
                                                       .arg(size.width()));
                // The image is measured in device pixels: at a ratio of 2, 390 x 844 gives 780 x
                // 1688.
                EXPECT_EQ(image.size(), size * image.devicePixelRatio());
            }
        };

        auto held = std::make_shared<HeldChecksShell>();
        open(info, held);
        grabBoth(QStringLiteral("offer"));
        click("updateButton");
        grabBoth(QStringLiteral("verifying"));

        // Set before the checks are released, because the download follows them. The stall at 62
        // percent lies just above the 0.6 awaited below.
        cloud.cutNextDownload(bytes.size() * 62 / 100, "stall");
        held->release();
        waitForState([&] { return dialog->progress() >= 0.6; });
        grabBoth(QStringLiteral("downloading"));
        click("cancelButton");
        closeDialog();

        // Opened without the held shell, so the checks are answered at once and the dialog can run
        // through to done.
        open(info);
        click("updateButton");
        waitForDialogState(UpdateDialog::State::done);
        grabBoth(QStringLiteral("done"));
        closeDialog();

        // 1 GiB of memory, which the system check refuses.
        shell->answer(SystemShellQuery::totalMemoryBytes, { 0, QStringLiteral("1073741824"), {} });
        open(info);
        click("updateButton");
        waitForDialogState(UpdateDialog::State::error);
        grabBoth(QStringLiteral("error"));
        closeDialog();
        // Back to 8 GiB; otherwise the forced pass would fail its checks where it should reach
        // done.
        shell->answer(SystemShellQuery::totalMemoryBytes, { 0, QStringLiteral("8589934592"), {} });
    }
}

// The page only builds an UpdateInfo and passes it to the callback. It marks the release as an
// available, forced update by itself, since its inputs hold neither flag.
TEST(ForceUpdatePageTest, handsTheReleaseToTheDialogAndNeedsAnAddress)
{
    ForceUpdatePage::Inputs inputs { QStringLiteral("3.0.0"),
                                     QStringLiteral("• Yeni e-Arşiv kuralları\n• Güvenlik "
                                                    "düzeltmeleri"),
                                     QStringLiteral("/file/3"), QStringLiteral("ab"),
                                     QStringLiteral("c2ln"), 5242880 };
    std::optional<UpdateInfo> presented;
    ForceUpdatePage page(inputs, [&](const UpdateInfo &info) { presented = info; });
    grabToPng(&page, QSize(1366, 768), QStringLiteral("force_update_page_1366"));
    grabToPng(&page, QSize(390, 844), QStringLiteral("force_update_page_390"));
    // A click on a disabled button does nothing, so the callback below would not run.
    ASSERT_TRUE(page.updateButton()->isEnabled());
    page.updateButton()->click();
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->hasUpdate);
    EXPECT_TRUE(presented->isForceUpdate);
    EXPECT_EQ(presented->latestVersion, "3.0.0");
    EXPECT_EQ(presented->downloadUrl, QStringLiteral("/file/3"));
    EXPECT_EQ(presented->sha256Hash, QStringLiteral("ab"));
    EXPECT_EQ(presented->signature, QStringLiteral("c2ln"));
    EXPECT_EQ(presented->fileSizeBytes, 5242880);

    // An empty address is what disables the button. The notes are emptied too, so the picture
    // shows the page without them.
    inputs.downloadUrl.clear();
    inputs.releaseNotes.clear();
    // The callback fails the test if the page hands over a release that has no address.
    ForceUpdatePage withoutAddress(inputs, [&](const UpdateInfo &) { FAIL(); });
    grabToPng(&withoutAddress, QSize(390, 844), QStringLiteral("force_update_page_no_url_390"));
    EXPECT_FALSE(withoutAddress.updateButton()->isEnabled());
}

} // namespace
} // namespace korvane::test
