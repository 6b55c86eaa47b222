#pragma once

#include "config/environment_config.h"
#include "infrastructure/update/release_manager_service.h"
#include "infrastructure/update/rollback_manager.h"
#include "platform/async/completer.h"
#include "platform/lifecycle/app_exit.h"
#include "platform/shell/recording_system_shell.h"
#include "presentation/pages/update/update_dialog.h"
#include "presentation/widgets/overlay_dialog.h"
#include "support/await_task.h"
#include "support/release_signing.h"
#include "support/test_support.h"
#include "support/update_stand_ins.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

namespace korvane::test {

// A shell whose system checks wait until the test lets them answer (enough disk and memory).
class HeldChecksShell final : public SystemShell
{
public:
    QCoro::Task<SystemShellResult> run(SystemShellQuery query, int) override
    {
        auto waiting = m_release.future();
        co_await std::move(waiting);
        ++answered;
        co_return SystemShellResult { 0,
                                      query == SystemShellQuery::freeDiskBytes
                                              ? QStringLiteral("10737418240")
                                              : QStringLiteral("8589934592"),
                                      {} };
    }
    bool startDetached(const QString &, const QStringList &) override { return true; }
    bool openFile(const QString &) override { return true; }
    void release() { m_release.complete(); }
    int answered = 0;

private:
    Completer<> m_release;
};

// The update dialog over a host window, with the release service pointed at the loopback cloud,
// stand-in folders and executables, a recording shell (that really runs the update runner) and a
// recorded exit. The program trusts another key first and the publisher's key second.
class UpdateDialogFixture : public ::testing::Test
{
protected:
    UpdateDialogFixture()
    {
        EXPECT_TRUE(cloud.process.isRunning()) << cloud.process.errorString();
        host.resize(1366, 768);
        // Enough room and memory unless a test says otherwise.
        shell->answer(SystemShellQuery::freeDiskBytes, { 0, QStringLiteral("10737418240"), {} });
        shell->answer(SystemShellQuery::totalMemoryBytes, { 0, QStringLiteral("8589934592"), {} });
        shell->onStartDetached = [this](const QString &program, const QStringList &arguments) {
            // The update runner runs for real; the rollback only leaves its record.
            if (!arguments.isEmpty() && arguments[0].endsWith(QLatin1String("korvane_update_runner.sh")))
                return QProcess::startDetached(program, arguments);
            return startSucceeds;
        };
    }

    // The dialog's task ends with its overlay, before the host goes.
    ~UpdateDialogFixture() override { closeDialog(); }

    // Closes the dialog unless it closed itself, and waits until it is gone.
    void closeDialog()
    {
        if (dialog)
            if (HostOverlay *overlay = HostOverlay::containing(dialog);
                overlay && !overlay->isFinishing())
                overlay->reject();
        if (shown)
            waitForState([&] { return shown->isReady(); });
        // Overlays delete themselves on a later turn, which a loop outside exec() never takes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static const ReleaseSigningKey &signingKey() { return ReleaseSigningKey::second(); }

    std::shared_ptr<ReleaseManagerService> service()
    {
        return std::make_shared<ReleaseManagerService>(
                releaseServiceOptions(releaseTestConfig(cloud), files, shell, exit));
    }

    std::shared_ptr<RollbackManager> rollback(std::shared_ptr<SystemShell> checks = nullptr)
    {
        RollbackManager::Options options;
        options.backupFolder = files.backupFolder();
        options.runningExecutable = files.runningExecutable();
        options.shell = checks ? checks : shell;
        options.exit = exit;
        return std::make_shared<RollbackManager>(std::move(options));
    }

    static QString sha256Hex(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // Publishes `bytes` signed by the publisher's key; `extra` overrides the fields.
    UpdateInfo publish(const QString &version, const QByteArray &bytes, Json extra = Json::object())
    {
        Json args { { "sha256_hash", sha256Hex(bytes) },
                    { "signature", signingKey().signInstaller(bytes) } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            args[it.key()] = it.value();
        cloud.publish(version, bytes, args);
        return awaitTask(service()->checkForUpdates(std::nullopt, QStringLiteral("1.0.0"),
                                                    QStringLiteral("act-1"), std::nullopt));
    }

    // Opens the dialog over the host as the program shows it.
    UpdateDialog *open(const UpdateInfo &info, std::shared_ptr<SystemShell> checks = nullptr)
    {
        UpdateDialog::Inputs inputs { info, service(), rollback(checks), QStringLiteral("tok-1"),
                                      QStringLiteral("act-1") };
        closeDialog();
        host.show();
        closedWith.reset();
        shown = showUpdateDialog(&host, std::move(inputs));
        waitForState([&] { return host.findChild<UpdateDialog *>() != nullptr; });
        dialog = host.findChild<UpdateDialog *>();
        QObject::connect(dialog, &UpdateDialog::closeRequested, &host,
                         [this](bool value) { closedWith = value; });
        return dialog;
    }

    QPushButton *button(const char *name) const
    {
        return dialog ? dialog->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    }
    QStringList buttons() const
    {
        QStringList names;
        for (const char *name : { "laterButton", "updateButton", "cancelButton", "closeButton",
                                  "retryButton" })
            if (button(name))
                names << QLatin1String(name);
        return names;
    }
    QString labelText(const char *name) const
    {
        auto *label = dialog ? dialog->findChild<QLabel *>(QLatin1String(name)) : nullptr;
        return label ? label->text() : QString();
    }
    void click(const char *name)
    {
        QPushButton *pressed = button(name);
        ASSERT_TRUE(pressed) << name;
        pressed->click();
    }
    void waitForDialogState(UpdateDialog::State state)
    {
        waitForState([&] { return !dialog || dialog->state() == state; });
        ASSERT_TRUE(dialog);
    }

    ReleaseCloud cloud;
    UpdateStandIns files;
    std::shared_ptr<RecordingSystemShell> shell = std::make_shared<RecordingSystemShell>();
    std::shared_ptr<RecordingAppExit> exit = std::make_shared<RecordingAppExit>();
    bool startSucceeds = true;
    QWidget host;
    QPointer<UpdateDialog> dialog;
    std::optional<bool> closedWith;
    std::optional<QCoro::Task<bool>> shown;
};

} // namespace korvane::test
