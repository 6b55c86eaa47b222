/*
 * Takes the update dialog through offer, checks, backup and download by clicking its buttons, then
 * checks the state, texts and buttons that each step leaves. The release is built by hand and
 * passed to open, so no update check comes first. The fixture's shell answers the system queries
 * and records what is started, while the cloud records the requests it receives. An attempt that
 * ends in error goes back to the offer through the retry button, so trying again takes a retry
 * click and then an update click.
 */
#include "presentation/pages/update/update_progress_bar.h"
#include "support/widget_screenshot.h"
#include "update_dialog_fixture.h"

#include <QFileInfo>

namespace korvane::test {
namespace {

using UpdateDialogTest = UpdateDialogFixture;

// Nothing is published under /file/99 in these tests, so a download that gets that far ends with
// 404. Without details, the notes and the size keep the defaults of UpdateInfo.
UpdateInfo offeredRelease(bool forced, bool withDetails)
{
    UpdateInfo info;
    info.hasUpdate = true;
    info.isForceUpdate = forced;
    info.latestVersion = QStringLiteral("2.4.0");
    info.downloadUrl = QStringLiteral("/file/99");
    info.sha256Hash = QStringLiteral("00");
    info.signature = QStringLiteral("AA==");
    if (withDetails) {
        info.releaseNotes = QStringLiteral("• Hızlı satış ekranı yenilendi\n• Terazi bağlantısı "
                                           "düzeltildi\n• Fiş yazdırma hızlandı");
        // 5 * 1024 * 1024 bytes, which the dialog shows as 5.0 MB.
        info.fileSizeBytes = 5242880;
    }
    return info;
}

// A forced offer has no way to put the update off: the later button is missing from the offer and
// the close button from the error.
TEST_F(UpdateDialogTest, theOfferAndTheErrorShowTheirButtonsForcedAndNot)
{
    for (const bool forced : { false, true }) {
        SCOPED_TRACE(forced ? "forced" : "optional");
        open(offeredRelease(forced, true));
        EXPECT_EQ(dialog->state(), UpdateDialog::State::offer);
        EXPECT_EQ(buttons(),
                  (forced ? QStringList { "updateButton" }
                          : QStringList { "laterButton", "updateButton" }));
        EXPECT_EQ(labelText("updateHeading"), forced ? "Zorunlu Güncelleme" : "Güncelleme Mevcut");
        EXPECT_EQ(labelText("fileSize"), "Dosya boyutu: 5.0 MB");
        // The warning widget is absent from an optional offer, not just hidden, so the lookup
        // itself gives null.
        EXPECT_EQ(dialog->findChild<QWidget *>("forcedWarning") != nullptr, forced);

        // Not enough room: the checks end the attempt.
        shell->answer(SystemShellQuery::freeDiskBytes, { 0, QStringLiteral("1000"), {} });
        click("updateButton");
        waitForDialogState(UpdateDialog::State::error);
        EXPECT_EQ(labelText("errorText"),
                  "Sistem gereksinimleri karşılanamadı:\nYetersiz disk alanı. En az 300MB boş "
                  "alan gereklidir.");
        EXPECT_EQ(buttons(),
                  (forced ? QStringList { "retryButton" }
                          : QStringList { "closeButton", "retryButton" }));
        // Retry does not start a new attempt; it returns to the offer and clears the error text.
        click("retryButton");
        EXPECT_EQ(dialog->state(), UpdateDialog::State::offer);
        EXPECT_FALSE(dialog->errorText());
        if (!forced) {
            click("laterButton");
            EXPECT_EQ(closedWith, false);
            closeDialog();
        }
        // 10 * 1024 * 1024 * 1024 bytes, far above the 300MB the check asks for.
        shell->answer(SystemShellQuery::freeDiskBytes, { 0, QStringLiteral("10737418240"), {} });
        closeDialog();
    }
}

TEST_F(UpdateDialogTest, anOfferWithoutNotesOrSizeHoldsOnlyTheForcedWarning)
{
    open(offeredRelease(true, false));
    EXPECT_TRUE(labelText("fileSize").isEmpty());
    EXPECT_FALSE(dialog->findChild<QLabel *>("releaseNotes"));
    EXPECT_TRUE(dialog->findChild<QWidget *>("forcedWarning"));
}

TEST_F(UpdateDialogTest, progressTextsAndColours)
{
    // The percentage is cut, not rounded: 99.9 stays at 99%, so 100% does not appear before the
    // download is complete.
    EXPECT_EQ(UpdateDialog::percentText(0.999), "99%");
    EXPECT_EQ(UpdateDialog::percentText(1.0), "100%");
    EXPECT_EQ(UpdateDialog::megabytes(5242880), "5.0");
    UpdateProgressBar bar;
    // The values sit around the colour changes: 0.49 still has the first colour, 0.5 already has
    // the second and 0.9 the third.
    const struct
    {
        double progress;
        QColor colour;
    } colours[] = { { 0.49, QColor(0x3B, 0x82, 0xF6) },
                    { 0.5, QColor(0x06, 0xB6, 0xD4) },
                    { 0.9, QColor(0x16, 0xA3, 0x4A) } };
    for (const auto &c : colours) {
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.fillColor(), c.colour) << c.progress;
    }
}

TEST_F(UpdateDialogTest, aCancelWhileTheChecksRunClosesAtOnceAndNothingFollows)
{
    // This shell keeps its answers back until release, which holds the dialog in verifying long
    // enough to cancel there.
    auto held = std::make_shared<HeldChecksShell>();
    open(offeredRelease(false, true), held);
    click("updateButton");
    EXPECT_EQ(dialog->state(), UpdateDialog::State::verifying);
    EXPECT_EQ(dialog->statusText(), "Sistem gereksinimleri kontrol ediliyor...");
    EXPECT_EQ(buttons(), QStringList { "cancelButton" });
    click("cancelButton");
    EXPECT_EQ(closedWith, false);
    closeDialog();

    held->release();
    // The two answers arrive after the dialog was closed. Waiting for them, and then for the
    // queued events, gives a wrongly continued update the chance to show itself before the checks
    // below.
    waitForState([&] { return held->answered == 2; });
    processEvents();
    EXPECT_FALSE(QFileInfo::exists(files.backupFolder()));
    EXPECT_TRUE(cloud.received("/api/v1/releases/file/99").empty());
}

TEST_F(UpdateDialogTest, aFailedBackupOrDownloadEndsInItsErrorText)
{
    // The backup folder cannot be made where a file stands.
    writeFile(files.backupFolder(), "not a folder");
    open(offeredRelease(false, true));
    click("updateButton");
    waitForDialogState(UpdateDialog::State::error);
    EXPECT_EQ(labelText("errorText"),
              "Mevcut sürüm yedeklenemedi. Güncelleme güvenliğiniz için iptal edildi.");
    // The attempt ended at the backup, so there is no rollback to start.
    EXPECT_TRUE(shell->started().isEmpty());

    // A download that fails after the backup rolls the executable back and says so.
    QFile::remove(files.backupFolder());
    // The first click only brings the offer back; the second starts the attempt that now gets past
    // the backup.
    click("retryButton");
    click("updateButton");
    waitForDialogState(UpdateDialog::State::error);
    EXPECT_EQ(labelText("errorText"),
              "Güncelleme hatası: [ReleaseManager] Download failed: 404. Sistem geri döndürüldü "
              "(Rollback).");
    // An assertion, because the next line reads the first entry. The single start is the rollback
    // script.
    ASSERT_EQ(shell->started().size(), 1);
    EXPECT_TRUE(shell->started()[0].second[0].endsWith("apply_rollback.sh"));
    EXPECT_TRUE(exit->requested());
}

} // namespace
} // namespace korvane::test
