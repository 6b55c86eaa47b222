#pragma once

#include "platform/shell/file_sharer.h"
#include "platform/shell/link_opener.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace korvane {

// Sharing on a desktop: a file is saved where the user chooses (a save dialog offering the
// suggested name in the documents folder); a text goes to the mail program as a new message.
class DesktopFileSharer final : public FileSharer
{
public:
    explicit DesktopFileSharer(QWidget *parent = nullptr,
                               std::shared_ptr<LinkOpener> links = nullptr);

    QCoro::Task<ShareResult>
    shareFile(QString path, QString suggestedName, QString subject) override;
    QCoro::Task<ShareResult> shareText(QString text, QString subject) override;

private:
    QPointer<QWidget> m_parent;
    std::shared_ptr<LinkOpener> m_links;
};

} // namespace korvane
