#pragma once

#include "platform/shell/file_sharer.h"

#include <QList>

#include <stdexcept>

namespace korvane {

// Records every share and answers a set result, or fails with a set message.
class RecordingFileSharer final : public FileSharer
{
public:
    struct Share
    {
        QString path; // empty for a text alone
        QString suggestedName;
        QString text;
        QString subject;
    };

    QCoro::Task<ShareResult>
    shareFile(QString path, QString suggestedName, QString subject) override
    {
        m_shares.append({ path, suggestedName, {}, subject });
        if (!m_failure.isEmpty())
            throw std::runtime_error(m_failure.toStdString());
        co_return m_result;
    }
    QCoro::Task<ShareResult> shareFileWithText(QString path, QString suggestedName,
                                               QString subject, QString text) override
    {
        m_shares.append({ path, suggestedName, text, subject });
        if (!m_failure.isEmpty())
            throw std::runtime_error(m_failure.toStdString());
        co_return m_result;
    }
    QCoro::Task<ShareResult> shareText(QString text, QString subject) override
    {
        m_shares.append({ {}, {}, text, subject });
        if (!m_failure.isEmpty())
            throw std::runtime_error(m_failure.toStdString());
        co_return m_result;
    }

    void setResult(ShareResult result) { m_result = result; }
    void failWith(const QString &message) { m_failure = message; }
    const QList<Share> &shares() const { return m_shares; }

private:
    ShareResult m_result = ShareResult::Done;
    QString m_failure;
    QList<Share> m_shares;
};

} // namespace korvane
