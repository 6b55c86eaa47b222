#pragma once

#include "platform/shell/link_opener.h"

#include <QList>
#include <QStringList>

namespace korvane {

// Records what would have been opened and answers a set result.
class RecordingLinkOpener final : public LinkOpener
{
public:
    bool canOpen(const QUrl &url) const override { return m_result && url.isValid(); }
    bool openUrl(const QUrl &url) override
    {
        m_urls.append(url);
        return m_result;
    }
    bool openFile(const QString &path) override
    {
        m_files.append(path);
        return m_result;
    }

    void setResult(bool result) { m_result = result; }
    const QList<QUrl> &urls() const { return m_urls; }
    const QStringList &files() const { return m_files; }

private:
    bool m_result = true;
    QList<QUrl> m_urls;
    QStringList m_files;
};

} // namespace korvane
