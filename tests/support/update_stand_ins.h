#pragma once

#include "config/environment_config.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/update/release_manager_service.h"
#include "platform/json/json.h"
#include "support/cloud_double_process.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace korvane::test {

// The files an update touches, in one temporary folder: the temporary and application-support
// folders, the running and the installed executable as stand-in scripts that leave a marker when
// they start, and installers as small scripts that record their arguments and exit with a chosen
// code.
class UpdateStandIns
{
public:
    UpdateStandIns();

    QString root() const { return m_dir.path(); }
    QString temporaryFolder() const { return m_dir.filePath(QStringLiteral("tmp")); }
    QString supportFolder() const { return m_dir.filePath(QStringLiteral("support")); }
    QString backupFolder() const { return m_dir.filePath(QStringLiteral("support/update_backups")); }
    QString runningExecutable() const { return m_dir.filePath(QStringLiteral("bin/korvane")); }
    QString installedExecutable() const
    {
        return m_dir.filePath(QStringLiteral("installed/korvaneos"));
    }
    QString markerPath(const QString &name) const;
    QString marker(const QString &name) const;
    bool hasMarker(const QString &name) const;

    // An installer of about `size` bytes that writes its arguments, one a line, to the marker
    // "installer" and exits with `exitCode`.
    QByteArray installer(int exitCode, int size = 64 * 1024) const;

private:
    void writeStandIn(const QString &path, const QString &markerName) const;

    QTemporaryDir m_dir;
};

// The loopback cloud with its release control.
class ReleaseCloud
{
public:
    ReleaseCloud();

    CloudDoubleProcess process;
    std::shared_ptr<ApiClient> control;

    Json call(const char *name, Json args = Json::object());
    // Publishes `bytes` as `version`, hash and signature as given in `extra` (merged over the
    // defaults); returns the double's answer ({id, size, sha256}).
    Json publish(const QString &version, const QByteArray &bytes, Json extra = Json::object());
    // The next download of any installer is cut (or stalled) after `afterBytes`.
    void cutNextDownload(qint64 afterBytes, const char *mode = "cut");
    // What the cloud received on `path`.
    Json received(const QString &path);
    // The value of header `name` in a received request (empty when absent).
    static QString headerOf(const Json &request, const char *name);
};

// A development configuration over the loopback cloud that trusts the first test key and then
// the second, the publisher's.
EnvironmentConfig releaseTestConfig(const ReleaseCloud &cloud);

// A release service's options over the stand-in folders and executables.
ReleaseManagerService::Options releaseServiceOptions(EnvironmentConfig config,
                                                     const UpdateStandIns &files,
                                                     std::shared_ptr<SystemShell> shell,
                                                     std::shared_ptr<AppExit> exit);

} // namespace korvane::test
