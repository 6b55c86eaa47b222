#include "platform/shell/desktop_link_opener.h"
#include "platform/logging/log_categories.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>

namespace korvane {

bool DesktopLinkOpener::canOpen(const QUrl &url) const
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")
            || scheme == QLatin1String("sms");
}

bool DesktopLinkOpener::openUrl(const QUrl &url)
{
    if (!canOpen(url)) {
        qCWarning(lcPlatform).noquote() << "Refused a link of scheme" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool DesktopLinkOpener::openFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

} // namespace korvane
