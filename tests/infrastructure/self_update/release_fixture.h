/*
 * Gives release tests a ready ReleaseManagerService wired to a loopback cloud, with a shell and an
 * exit that only record what is asked of them. A test publishes a release to the cloud, makes a
 * service and awaits its check. The service shares the shell and exit objects with the fixture, so
 * a test can inspect them afterwards.
 */
#pragma once

#include "config/environment_config.h"
#include "infrastructure/update/release_manager_service.h"
#include "platform/lifecycle/app_exit.h"
#include "platform/shell/recording_system_shell.h"
#include "support/release_signing.h"
#include "support/update_stand_ins.h"

#include <gtest/gtest.h>

#include "support/await_task.h"

#include <QCryptographicHash>

#include <memory>

namespace korvane::test {

// A release service pointed at the loopback cloud, with stand-in folders, a recording shell and
// a recorded exit. The program trusts another key first and the publisher's key second.
class ReleaseFixture : public ::testing::Test
{
protected:
    ReleaseFixture()
    {
        // A constructor cannot use the ASSERT macros, so a cloud that did not start is recorded as
        // a failure with its reason while the test body still runs.
        EXPECT_TRUE(cloud.process.isRunning()) << cloud.process.errorString();
    }

    EnvironmentConfig config() const { return releaseTestConfig(cloud); }

    static const ReleaseSigningKey &signingKey() { return ReleaseSigningKey::second(); }

    std::unique_ptr<ReleaseManagerService> makeService(EnvironmentConfig configuration)
    {
        auto options = releaseServiceOptions(std::move(configuration), files, shell, exit);
        // Read at this moment, so a test that wants another limit must set the field before making
        // the service.
        options.checkTimeoutMs = checkTimeoutMs;
        return std::make_unique<ReleaseManagerService>(std::move(options));
    }
    std::unique_ptr<ReleaseManagerService> makeService() { return makeService(config()); }

    // A published release of `bytes`, signed by the publisher's key, as the check offers it.
    UpdateInfo publishSigned(const QString &version, const QByteArray &bytes, Json extra = {})
    {
        // Hash and signature are computed from the same bytes, so by default the release is
        // consistent.
        Json args { { "sha256_hash", sha256Hex(bytes) },
                    { "signature", signingKey().signInstaller(bytes) } };
        // The default argument is a null Json and is skipped. Entries in `extra` replace the ones
        // above, so a test can pass its own "signature" to publish a release that does not match.
        if (extra.is_object())
            for (auto it = extra.begin(); it != extra.end(); ++it)
                args[it.key()] = it.value();
        cloud.publish(version, bytes, args);
        auto service = makeService();
        // The check runs as version 1.0.0, so `version` must be newer, such as 1.4.0, for the
        // offer to come back.
        return awaitTask(service->checkForUpdates(std::nullopt,
                                                  QStringLiteral("1.0.0"),
                                                  QStringLiteral("act-1"),
                                                  std::nullopt));
    }

    static QString sha256Hex(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    ReleaseCloud cloud;
    UpdateStandIns files;
    // Held by shared pointer because the service made from it keeps using the same object the test
    // looks at.
    std::shared_ptr<RecordingSystemShell> shell = std::make_shared<RecordingSystemShell>();
    std::shared_ptr<RecordingAppExit> exit = std::make_shared<RecordingAppExit>();
    int checkTimeoutMs = 10000;
};

} // namespace korvane::test
