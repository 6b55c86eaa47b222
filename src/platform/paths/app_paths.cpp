#include "platform/paths/app_paths.h"
#include "platform/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace korvane {
namespace {

// `sub` under KORVANE_HOME when set, otherwise the standard location; created on the way out. A
// folder that cannot be created is still answered: the first file written there reports the
// failure with its own path.
QString resolve(const char *sub, QStandardPaths::StandardLocation location)
{
    const QString home = AppPaths::homeOverride();
    const QString path = home.isEmpty() ? QStandardPaths::writableLocation(location)
                                        : QDir(home).filePath(QString::fromLatin1(sub));
    const QString absolute = QDir(path).absolutePath();
    if (!QDir().mkpath(absolute))
        qCWarning(lcPlatform).noquote() << "Cannot create folder" << absolute;
    return absolute;
}

} // namespace

QString AppPaths::applicationSupport()
{
    return resolve("support", QStandardPaths::AppDataLocation);
}

QString AppPaths::documents()
{
    return resolve("documents", QStandardPaths::DocumentsLocation);
}

QString AppPaths::temporary()
{
    return resolve("tmp", QStandardPaths::TempLocation);
}

QString AppPaths::homeOverride()
{
    const QString home = qEnvironmentVariable("KORVANE_HOME");
    return home.isEmpty() ? QString() : QDir(home).absolutePath();
}

} // namespace korvane
