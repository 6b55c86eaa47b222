/*
 * Publishes an installer, updates through the dialog and judges the result by what is left behind:
 * marker files, the temporary folder, the requests the cloud received and the starts and exits
 * that were recorded. A download that is cut or cancelled leaves a .tmp file, and the next attempt
 * asks for the bytes after it with a Range header. The installer runs after its hash and signature
 * have been checked; when it fails, the old program is started again.
 */
#include "support/captured_log.h"
#include "update_dialog_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane::test {
namespace {

// The whole update as a user takes it in the dialog, against the loopback cloud: the stand-in
// installer records its switches and the stand-in executables leave markers.
using UpdateEndToEnd = UpdateDialogFixture;

TEST_F(UpdateEndToEnd, aDownloadCutAt40PercentResumesAndTheVerifiedInstallerRuns)
{
    // The first argument is the code the installer exits with, the second its size. For 307200
    // bytes the cut below falls at 122880, and the resumed request must ask for bytes=122880-.
    const QByteArray bytes = files.installer(0, 300 * 1024);
    const UpdateInfo info = publish(QStringLiteral("2.0.0"), bytes, Json { { "force", true } });
    ASSERT_TRUE(info.hasUpdate);
    const qint64 cutAt = bytes.size() * 40 / 100;
    // Must be set before the click, since it applies to the next download.
    cloud.cutNextDownload(cutAt);

    CapturedLog log;
    open(info);
    click("updateButton");
    waitForDialogState(UpdateDialog::State::error);
    // Only the fixed beginning is compared; the rest depends on how the transfer failed.
    EXPECT_TRUE(labelText("errorText").startsWith("Güncelleme hatası: ")) << labelText("errorText");
    const QString partial = QDir(files.temporaryFolder()).filePath("korvane-update-2.0.0.exe.tmp");
    // The length of the partial file is the offset of the next request, so it must match the bytes
    // received exactly.
    EXPECT_EQ(QFileInfo(partial).size(), cutAt);
    // The databases stay as they are; the executable's rollback is recorded only.
    EXPECT_EQ(shell->started().size(), 1);

    click("retryButton");
    click("updateButton");
    // The marker comes from a separate process that starts after the installer, so it has to be
    // waited for.
    waitForState([&] { return files.hasMarker("new-started"); });
    EXPECT_EQ(dialog->state(), UpdateDialog::State::done);
    // Qt may send the cut request once more by itself after giving up on it.
    const Json downloads = cloud.received("/api/v1/releases/file/1");
    ASSERT_GE(downloads.size(), 2u);
    ASSERT_LE(downloads.size(), 3u);
    // The first request asks for the whole file and the last one for the remainder. A repeated
    // request between them is not checked.
    EXPECT_TRUE(ReleaseCloud::headerOf(downloads.front(), "Range").isEmpty());
    EXPECT_EQ(ReleaseCloud::headerOf(downloads.back(), "Range"),
              QStringLiteral("bytes=%1-").arg(cutAt));
    // One line for two attempts: the cut download never reached the signature check.
    EXPECT_EQ(CapturedLog::startingWith("[ReleaseManager] RSA signature verified by trusted key #1")
                      .size(),
              1);
    EXPECT_EQ(files.marker("installer"), "/SILENT\n/SP-\n/NOCANCEL\n");
    EXPECT_FALSE(files.hasMarker("old-started"));
    // The last request is the one that belongs to the finished update; the failed first attempt
    // may have left an earlier one.
    ASSERT_FALSE(exit->requests().empty());
    EXPECT_EQ(exit->requests().back().delayMs, 150);
}

// The installer exits with 3, and that code must appear in the error log.
TEST_F(UpdateEndToEnd, aFailingInstallerLeavesItsErrorLineAndTheOldProgramRestarts)
{
    const UpdateInfo info = publish(QStringLiteral("2.0.0"), files.installer(3, 4096));
    open(info);
    click("updateButton");
    // The marker and the log are written outside the test's own process, so each is waited for
    // before it is checked.
    waitForState([&] { return files.hasMarker("old-started"); });
    const QString errorLog = QDir(files.temporaryFolder()).filePath("korvane_update_error.log");
    waitForState([&] { return QFileInfo::exists(errorLog); });
    EXPECT_EQ(QString::fromUtf8(readFile(errorLog)), "[ERROR] Installer exited with error 3\n");
    EXPECT_FALSE(files.hasMarker("new-started"));
}

// A rejected installer must leave the program as it was: no process started, no exit requested and
// no installer file under its final name.
TEST_F(UpdateEndToEnd, anInstallerThatFailsItsProofIsDeletedAndNothingIsRolledBack)
{
    struct Case
    {
        const char *name;
        bool flipByte;
        bool withSignature;
        const char *error;
    };
    const Case cases[] = {
        { "one flipped byte", true, true,
          "Dosya bütünlüğü veya dijital imza doğrulanamadı. Güvenlik nedeniyle kurulum iptal "
          "edildi." },
        { "no signature", false, false,
          "Güncelleme paketinin SHA-256 özeti veya dijital imzası eksik. Güvenlik nedeniyle "
          "kurulum reddedildi." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases publish version 2.0.0, so the second starts from a reset cloud.
        cloud.call("reset");
        const QByteArray bytes = files.installer(0, 8192);
        // A copy, so that the hash and signature below still describe the unchanged bytes while
        // the cloud serves the changed ones.
        QByteArray served = bytes;
        // Flipping the lowest bit of the middle byte keeps the size, so only the content checks
        // can notice it.
        if (c.flipByte)
            served[served.size() / 2] = char(served[served.size() / 2] ^ 0x01);
        Json extra { { "sha256_hash", sha256Hex(bytes) } };
        extra["signature"] = c.withSignature ? Json(signingKey().signInstaller(bytes)) : Json(nullptr);
        cloud.publish(QStringLiteral("2.0.0"), served, extra);
        const UpdateInfo info = awaitTask(service()->checkForUpdates(
                std::nullopt, QStringLiteral("1.0.0"), QStringLiteral("act-1"), std::nullopt));

        open(info);
        click("updateButton");
        waitForDialogState(UpdateDialog::State::error);
        EXPECT_EQ(labelText("errorText"), QString::fromUtf8(c.error));
        EXPECT_FALSE(QFileInfo::exists(
                QDir(files.temporaryFolder()).filePath("korvane-update-2.0.0.exe")));
        EXPECT_TRUE(shell->started().isEmpty());
        EXPECT_FALSE(exit->requested());
        EXPECT_FALSE(files.hasMarker("installer"));
        // The next case opens its own dialog.
        closeDialog();
    }
}

TEST_F(UpdateEndToEnd, aCancelDuringTheBodyKeepsThePartialFileAndTheNextAttemptResumes)
{
    const QByteArray bytes = files.installer(0, 400 * 1024);
    const UpdateInfo info = publish(QStringLiteral("2.0.0"), bytes);
    // With "stall" the transfer stops after 100 KiB without failing, so the dialog stays in
    // downloading until it is cancelled.
    cloud.cutNextDownload(100 * 1024, "stall");
    open(info);
    click("updateButton");
    // 100 of 400 KiB is 0.25; the limit lies just below it.
    waitForState([&] { return dialog && dialog->progress() >= 0.24; });
    EXPECT_EQ(dialog->state(), UpdateDialog::State::downloading);
    EXPECT_EQ(labelText("percentText"), UpdateDialog::percentText(dialog->progress()));
    // 409600 bytes are about 0.39 MB, shown as 0.4.
    EXPECT_TRUE(labelText("statusText").endsWith(" MB / 0.4 MB")) << labelText("statusText");
    click("cancelButton");
    EXPECT_EQ(closedWith, false);
    closeDialog();
    const QString partial = QDir(files.temporaryFolder()).filePath("korvane-update-2.0.0.exe.tmp");
    // Lets the cancelled transfer finish its pending work before the file is measured.
    processEvents();
    EXPECT_EQ(QFileInfo(partial).size(), 100 * 1024);
    EXPECT_TRUE(shell->started().isEmpty());

    open(info);
    click("updateButton");
    waitForState([&] { return files.hasMarker("new-started"); });
    const Json downloads = cloud.received("/api/v1/releases/file/1");
    ASSERT_EQ(downloads.size(), 2u);
    // 102400 is 100 * 1024, the length of the partial file kept by the cancel.
    EXPECT_EQ(ReleaseCloud::headerOf(downloads[1], "Range"), "bytes=102400-");
}

} // namespace
} // namespace korvane::test
