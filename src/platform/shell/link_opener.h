#pragma once

#include <QString>
#include <QUrl>

namespace korvane {

// Opens a link or a file with whatever the system uses for it (browser, mail, dialer, viewer).
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;

    // Whether openUrl() would hand this link on.
    virtual bool canOpen(const QUrl &url) const = 0;
    // False when the link is refused or the system could not open it.
    virtual bool openUrl(const QUrl &url) = 0;
    // Opens an existing local file with its associated program; false when it does not exist or
    // the system could not open it.
    virtual bool openFile(const QString &path) = 0;
};

} // namespace korvane
