#pragma once

#include "platform/shell/file_sharer.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace korvane {

// Writes an exported file to the temporary folder and offers it to the user through the
// program's share step.
class FileSaverImpl
{
public:
    explicit FileSaverImpl(std::shared_ptr<FileSharer> sharer);
    virtual ~FileSaverImpl() = default;

    // Replaces any file of that name. Shares only while `screen` still exists; fails (and
    // writes nothing) for empty bytes, so a stale file of the same name is never shared.
    virtual QCoro::Task<>
    saveAndShareFile(QByteArray bytes, QPointer<QObject> screen, QString fileName);
    // The same for a file already written whole at `writtenPath` (an export too large to hold):
    // it is moved to the temporary folder under `fileName`, replacing any file of that name.
    virtual QCoro::Task<>
    shareWrittenFile(QString writtenPath, QPointer<QObject> screen, QString fileName);

private:
    std::shared_ptr<FileSharer> m_sharer;
};

// The program-wide way exported bytes reach the user. Until the application installs its share
// step, a save writes the file and then fails at sharing with "Dosya paylaşımı kullanılamıyor.".
class FileSaverHelper
{
public:
    static QCoro::Task<>
    saveAndShareFile(QByteArray bytes, QPointer<QObject> screen, QString fileName);
    static QCoro::Task<>
    shareWrittenFile(QString writtenPath, QPointer<QObject> screen, QString fileName);
    static void setImpl(std::shared_ptr<FileSaverImpl> impl);
    static std::shared_ptr<FileSaverImpl> impl();
};

} // namespace korvane
