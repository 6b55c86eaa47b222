#include "support/update_stand_ins.h"

#include "support/await_task.h"
#include "support/release_signing.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane::test {

UpdateStandIns::UpdateStandIns()
{
    for (const char *folder : { "tmp", "support", "bin", "installed", "markers" })
        QDir(m_dir.path()).mkpath(QLatin1String(folder));
    writeStandIn(runningExecutable(), QStringLiteral("old-started"));
}

QString UpdateStandIns::markerPath(const QString &name) const
{
    return m_dir.filePath(QStringLiteral("markers/") + name);
}

QString UpdateStandIns::marker(const QString &name) const
{
    return QString::fromUtf8(readFile(markerPath(name)));
}

bool UpdateStandIns::hasMarker(const QString &name) const
{
    return QFileInfo::exists(markerPath(name));
}

void UpdateStandIns::writeStandIn(const QString &path, const QString &markerName) const
{
    const QByteArray text = "#!/bin/sh\nprintf 'started\\n' >> '" + markerPath(markerName).toUtf8()
            + "'\n";
    writeFile(path, text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ExeOwner);
}

QByteArray UpdateStandIns::installer(int exitCode, int size) const
{
    // The installer puts the new program in place, as the real one does, when it succeeds.
    QByteArray text = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + markerPath(QStringLiteral("installer")).toUtf8()
            + "'\n";
    if (exitCode == 0)
        text += "printf '#!/bin/sh\\nprintf started >> \"%s\"\\n' '"
                + markerPath(QStringLiteral("new-started")).toUtf8() + "' > '"
                + installedExecutable().toUtf8() + "'\nchmod +x '"
                + installedExecutable().toUtf8() + "'\n";
    text += "exit " + QByteArray::number(exitCode) + "\n";
    while (text.size() < size)
        text += "# padding of the stand-in installer, so a download has some length to it\n";
    return text;
}

ReleaseCloud::ReleaseCloud()
    : control(std::make_shared<ApiClient>(process.origin()))
{ }

Json ReleaseCloud::call(const char *name, Json args)
{
    return awaitTask(control->post(QStringLiteral("/__control/") + QString::fromLatin1(name),
                                   std::move(args)))
            .json();
}

Json ReleaseCloud::publish(const QString &version, const QByteArray &bytes, Json extra)
{
    Json args { { "version", version },
                { "content_base64", QString::fromLatin1(bytes.toBase64()) } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        args[it.key()] = it.value();
    return call("releases/publish", std::move(args));
}

void ReleaseCloud::cutNextDownload(qint64 afterBytes, const char *mode)
{
    call("releases/fault", Json { { "after_bytes", afterBytes }, { "mode", mode } });
}

Json ReleaseCloud::received(const QString &path)
{
    return call("received", Json { { "path", path } })["requests"];
}

QString ReleaseCloud::headerOf(const Json &request, const char *name)
{
    for (const Json &header : request["headers"]) {
        if (QString::fromStdString(header[0].get<std::string>())
                    .compare(QLatin1String(name), Qt::CaseInsensitive)
            == 0)
            return QString::fromStdString(header[1].get<std::string>());
    }
    return {};
}

EnvironmentConfig releaseTestConfig(const ReleaseCloud &cloud)
{
    EnvironmentConfig config;
    config.environment = AppEnvironment::dev;
    config.apiBaseUrl = cloud.process.baseUrl();
    config.trustedReleaseKeys = { ReleaseSigningKey::first().modulusDecimal(),
                                  ReleaseSigningKey::second().modulusDecimal() };
    return config;
}

ReleaseManagerService::Options releaseServiceOptions(EnvironmentConfig config,
                                                     const UpdateStandIns &files,
                                                     std::shared_ptr<SystemShell> shell,
                                                     std::shared_ptr<AppExit> exit)
{
    ReleaseManagerService::Options options;
    options.config = std::move(config);
    options.temporaryFolder = files.temporaryFolder();
    options.shell = std::move(shell);
    options.exit = std::move(exit);
    options.runningExecutable = files.runningExecutable();
    options.installedExecutable = files.installedExecutable();
    return options;
}

} // namespace korvane::test
