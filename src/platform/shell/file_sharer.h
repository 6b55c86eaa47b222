#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace korvane {

enum class ShareResult {
    Done, // sent, saved or handed to another program
    Dismissed, // the user closed the share or save step without choosing
};

// Hands a finished file (an export, a report, a statement) or a text to the user to send or
// keep. Failures (a missing file, a copy that cannot be written, no way to share) are thrown.
class FileSharer
{
public:
    virtual ~FileSharer() = default;

    // `suggestedName` is offered as the name of the copy; `subject` accompanies it where the
    // system's share step has a subject.
    virtual QCoro::Task<ShareResult> shareFile(QString path, QString suggestedName, QString subject)
            = 0;
    virtual QCoro::Task<ShareResult> shareText(QString text, QString subject) = 0;
    // A file with a message for the receiver; a share step that carries no message shares the
    // file alone.
    virtual QCoro::Task<ShareResult> shareFileWithText(QString path, QString suggestedName,
                                                       QString subject, QString text)
    {
        Q_UNUSED(text);
        return shareFile(std::move(path), std::move(suggestedName), std::move(subject));
    }
};

} // namespace korvane
