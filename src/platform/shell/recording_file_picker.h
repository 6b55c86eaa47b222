#pragma once

#include "platform/shell/file_picker.h"

#include <QQueue>

namespace korvane {

// Answers picks from a queue of prepared answers (nothing once it is empty) and records them.
class RecordingFilePicker final : public FilePicker
{
public:
    struct Pick
    {
        bool image = false;
        QString title;
        QList<FileFilter> filters;
        ImagePickOptions options;
    };

    QCoro::Task<std::optional<QString>> pickFile(QString title, QList<FileFilter> filters) override
    {
        m_picks.append({ false, title, filters, {} });
        co_return next();
    }
    QCoro::Task<std::optional<QString>> pickImage(ImagePickOptions options) override
    {
        m_picks.append({ true, {}, {}, options });
        co_return next();
    }

    void answer(std::optional<QString> path) { m_answers.enqueue(std::move(path)); }
    const QList<Pick> &picks() const { return m_picks; }

private:
    std::optional<QString> next()
    {
        return m_answers.isEmpty() ? std::nullopt : m_answers.dequeue();
    }

    QQueue<std::optional<QString>> m_answers;
    QList<Pick> m_picks;
};

} // namespace korvane
