#include "infrastructure/update/release_manager_service.h"
#include "release_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace korvane::test {
namespace {

// The runner script for real, after the program "ended": the stand-in installer records its
// switches and exits with a chosen code, the stand-in executables leave markers.
class UpdateRunner : public ReleaseFixture
{
protected:
    // The recording shell alone would start nothing; this hook passes the call on to a real
    // detached process.
    UpdateRunner()
    {
        shell->onStartDetached = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }

    // Installs without a digest, so the launch has none to compare. It uses EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    QString launch(int installerExit)
    {
        const QString file = QDir(files.temporaryFolder()).filePath("korvane-update-2.0.0.exe");
        writeFile(file, files.installer(installerExit, 2048));
        auto service = makeService();
        EXPECT_EQ(awaitTask(service->installUpdate(file, std::nullopt)), InstallResult::success);
        return service->runnerScriptPath(file);
    }

    QString errorLog() const
    {
        return QDir(files.temporaryFolder()).filePath("korvane_update_error.log");
    }
};

TEST_F(UpdateRunner, aSuccessfulInstallerStartsTheInstalledProgramAndTheRunnerGoes)
{
    const QString runner = launch(0);
    // Waits for the script's removal as well, so the checks for absent files below run after it is
    // done.
    waitForState([&] { return files.hasMarker("new-started") && !QFileInfo::exists(runner); });
    EXPECT_EQ(files.marker("installer"), "/SILENT\n/SP-\n/NOCANCEL\n");
    EXPECT_FALSE(files.hasMarker("old-started"));
    EXPECT_FALSE(QFileInfo::exists(errorLog()));
}

TEST_F(UpdateRunner, aFailingInstallerIsLoggedAndTheOldProgramComesBack)
{
    const QString runner = launch(3);
    waitForState([&] { return files.hasMarker("old-started"); });
    waitForState([&] { return QFileInfo::exists(errorLog()); });
    EXPECT_EQ(QString::fromUtf8(readFile(errorLog())), "[ERROR] Installer exited with error 3\n");
    EXPECT_EQ(files.marker("installer"), "/SILENT\n/SP-\n/NOCANCEL\n");
    EXPECT_FALSE(files.hasMarker("new-started"));
    // It stays for a look at what happened.
    EXPECT_TRUE(QFileInfo::exists(runner));
}

} // namespace
} // namespace korvane::test
