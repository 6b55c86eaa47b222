/*
 * Covers the checks between a downloaded installer and its start, and the ways the start can go.
 * verifyDownload needs an exact digest and a signature over that digest by a configured key;
 * installUpdate checks the digest again if it is given one, writes a runner script, starts it and
 * asks the program to end. If the script cannot be written or started, the installer is handed to
 * the desktop opener instead. The recording shell and exit object show which way was taken. The
 * script texts themselves are compared with stored copies.
 */
#include "infrastructure/update/release_manager_service.h"
#include "infrastructure/update/update_scripts.h"
#include "release_fixture.h"
#include "support/captured_log.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane::test {
namespace {

using UpdateVerification = ReleaseFixture;

TEST_F(UpdateVerification, trustsOnlyAnExactDigestSignedByAConfiguredKey)
{
    const QByteArray bytes = files.installer(0, 4096);
    const QString file = QDir(files.temporaryFolder()).filePath("korvane-update-2.0.0.exe");
    writeFile(file, bytes);
    const QString digest = sha256Hex(bytes);
    const QString good = signingKey().signInstaller(bytes);
    auto service = makeService();

    CapturedLog log;
    EXPECT_TRUE(service->verifyDownload(file, digest, good));
    EXPECT_EQ(CapturedLog::startingWith(
                      "[ReleaseManager] RSA signature verified by trusted key #1")
                      .size(),
              1);

    // The signature is over the digest text: signing the file's bytes proves nothing.
    const QString overFile = signingKey().signBase64(bytes);
    // Made over the same bytes plus one more, so it is a well-formed signature that belongs to a
    // different digest.
    const QString byStranger = ReleaseSigningKey::first().signInstaller(bytes + "x");
    struct Case
    {
        const char *name;
        QString hash;
        QString signature;
        const char *logLine;
    };
    // The cases fail at different stages: the digest comparison, the check for a missing
    // signature, the Base64 decoding and the match against the keys. A signature of two blanks
    // counts as missing. The 64 letters decode well, so that case gets as far as the keys.
    const Case cases[] = {
        { "upper-case hash", digest.toUpper(), good, "[ReleaseManager] SHA-256 verify:" },
        { "no signature", digest, "  ", "[ReleaseManager] Rejecting update: RSA key or "
                                        "signature is missing." },
        { "bad Base64", digest, "@@not base64@@",
          "[ReleaseManager] RSA signature verification failed: " },
        { "wrong length", digest, QString::fromLatin1(QByteArray(64, 'a').toBase64()),
          "[ReleaseManager] RSA signature did not match trusted keys." },
        { "over the file", digest, overFile,
          "[ReleaseManager] RSA signature did not match trusted keys." },
        { "other message", digest, byStranger,
          "[ReleaseManager] RSA signature did not match trusted keys." },
    };
    for (const Case &c : cases) {
        // Several cases expect the same log line, so without clearing, a line from an earlier case
        // could satisfy a later one.
        CapturedLog::lines().clear();
        EXPECT_FALSE(service->verifyDownload(file, c.hash, c.signature)) << c.name;
        EXPECT_FALSE(CapturedLog::startingWith(QString::fromUtf8(c.logLine)).isEmpty())
                << c.name << ": " << CapturedLog::lines().join('\n');
    }

    // Without a configured key nothing passes.
    EnvironmentConfig keyless = config();
    keyless.trustedReleaseKeys.clear();
    EXPECT_FALSE(makeService(keyless)->verifyDownload(file, digest, good));

    // A file that is not there is an error for the caller, not a failed verification, so it throws
    // instead of returning false.
    EXPECT_THROW(service->verifyDownload(file + ".gone", digest, good), AppError);
}

TEST_F(UpdateVerification, theLaunchRechecksTheDigestAndHandsOverToTheRunner)
{
    const QByteArray bytes = files.installer(0, 4096);
    const QString file = QDir(files.temporaryFolder()).filePath("korvane-update-2.0.0.exe");
    writeFile(file, bytes);
    auto service = makeService();

    // Tampered after the check: nothing starts.
    EXPECT_EQ(awaitTask(service->installUpdate(file, sha256Hex(bytes + "x"))),
              InstallResult::openFileFailed);
    EXPECT_TRUE(shell->started().isEmpty());
    EXPECT_FALSE(exit->requested());

    // The re-check forgives letter case and blanks that the exact check does not.
    EXPECT_EQ(awaitTask(service->installUpdate(file, " " + sha256Hex(bytes).toUpper() + " ")),
              InstallResult::success);
    ASSERT_EQ(shell->started().size(), 1);
    const QString runner = QDir(files.temporaryFolder()).filePath("korvane_update_runner.sh");
    EXPECT_EQ(shell->started()[0].first, "/bin/sh");
    // The script takes its arguments by position: the installer, the running executable to fall
    // back to, the error log and the installed executable.
    EXPECT_EQ(shell->started()[0].second,
              QStringList({ runner, file, files.runningExecutable(),
                            QDir(files.temporaryFolder()).filePath("korvane_update_error.log"),
                            files.installedExecutable() }));
    EXPECT_EQ(QString::fromUtf8(readFile(runner)), posixUpdateRunnerScript());
    // The count of one also shows that the refused attempt above asked for no exit.
    ASSERT_EQ(exit->requests().size(), 1u);
    EXPECT_EQ(exit->requests()[0].code, 0);
    // The exit comes 150 ms after the request, with code 0, since the runner works on after the
    // program has ended.
    EXPECT_EQ(exit->requests()[0].delayMs, 150);
}

TEST_F(UpdateVerification, aRunnerThatCannotBeWrittenOrStartedFallsBackToTheDesktopOpener)
{
    const QByteArray bytes = files.installer(0, 1024);
    const QString file = QDir(files.temporaryFolder()).filePath("korvane-update-2.0.0.exe");
    writeFile(file, bytes);
    // A folder where the script should go cannot be written over.
    QDir(files.temporaryFolder()).mkdir("korvane_update_runner.sh");
    auto service = makeService();

    EXPECT_EQ(awaitTask(service->installUpdate(file, std::nullopt)), InstallResult::success);
    EXPECT_TRUE(shell->started().isEmpty());
    // The opener gets the installer itself and not the script, and the delay before the exit is
    // 600 here instead of 150.
    EXPECT_EQ(shell->opened(), QStringList({ file }));
    ASSERT_EQ(exit->requests().size(), 1u);
    EXPECT_EQ(exit->requests()[0].delayMs, 600);

    shell->setOpenSucceeds(false);
    // When the opener fails too, nobody carries the update on, so the program must keep running:
    // the number of exit requests stays at one.
    EXPECT_EQ(awaitTask(service->installUpdate(file, std::nullopt)),
              InstallResult::openFileFailed);
    EXPECT_EQ(exit->requests().size(), 1u);

    // A runner that was written but did not start goes the same way.
    QDir(files.temporaryFolder()).rmdir("korvane_update_runner.sh");
    shell->setStartSucceeds(false);
    shell->setOpenSucceeds(true);
    EXPECT_EQ(awaitTask(service->installUpdate(file, std::nullopt)), InstallResult::success);
    // The recorder also counts a start that failed, so one entry means the script was written this
    // time and its start was tried.
    EXPECT_EQ(shell->started().size(), 1);
    // The three are the first fallback, the one that failed and this one.
    EXPECT_EQ(shell->opened().size(), 3);
}

// The texts the update leaves behind, compared with the files beside this test.
TEST(UpdateScripts, matchTheirGoldenTexts)
{
    const QString golden = QStringLiteral(KORVANE_TEST_SOURCE_DIR)
            + QStringLiteral("/infrastructure/self_update/golden/");
    struct Case
    {
        const char *file;
        QString text;
    };
    const Case cases[] = {
        { "korvane_update_runner.bat", windowsUpdateRunnerScript() },
        { "apply_rollback.bat", windowsRollbackScript() },
        { "korvane_update_runner.sh", posixUpdateRunnerScript() },
        { "apply_rollback.sh", posixRollbackScript() },
    };
    // Compares whole texts, so a change to a script has to be made in its stored copy as well.
    for (const Case &c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(readFile(golden + QLatin1String(c.file)))) << c.file;
    // Equal counts mean that every line feed has a carriage return before it, but 0 and 0 would be
    // equal too; this line rules that out. The rollback script is held to plain line feeds.
    EXPECT_TRUE(windowsUpdateRunnerScript().contains("\r\n"));
    EXPECT_EQ(windowsUpdateRunnerScript().count("\r\n"), windowsUpdateRunnerScript().count('\n'));
    EXPECT_FALSE(windowsRollbackScript().contains('\r'));
}

} // namespace
} // namespace korvane::test
