#include "infrastructure/support/file_saver_helper.h"

#include "domain/services/document_export_service.h"
#include "platform/errors/app_error.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace korvane {

namespace {

std::shared_ptr<FileSaverImpl> &fileSaverHelperImpl()
{
    static std::shared_ptr<FileSaverImpl> impl = std::make_shared<FileSaverImpl>(nullptr);
    return impl;
}

} // namespace

FileSaverImpl::FileSaverImpl(std::shared_ptr<FileSharer> sharer)
    : m_sharer(std::move(sharer))
{ }

QCoro::Task<>
FileSaverImpl::saveAndShareFile(QByteArray bytes, QPointer<QObject> screen, QString fileName)
{
    if (bytes.isEmpty())
        throw AppError(QStringLiteral("Dışa aktarılacak dosya boş."));
    const QString path = DocumentExportService::tempFilePath(fileName);
    writeWholeFile(path, bytes);
    auto shared = FileSaverImpl::shareWrittenFile(path, std::move(screen), std::move(fileName));
    co_await std::move(shared);
}

QCoro::Task<>
FileSaverImpl::shareWrittenFile(QString writtenPath, QPointer<QObject> screen, QString fileName)
{
    const QString path = DocumentExportService::tempFilePath(fileName);
    if (writtenPath != path) {
        // A rename in one folder replaces the file of that name whole.
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(writtenPath).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
        if (error) {
            QFile::remove(writtenPath);
            throw AppError(QStringLiteral("Dosya yazılamadı: ")
                           + QString::fromLocal8Bit(error.message().c_str()));
        }
    }
    // A screen closed while the file was written gets no share step.
    if (!screen)
        co_return;
    if (!m_sharer)
        throw AppError(QStringLiteral("Dosya paylaşımı kullanılamıyor."));
    auto shared = m_sharer->shareFile(
            path, fileName, QStringLiteral("Korvane OS Ürün Kataloğu Dışa Aktar"));
    co_await std::move(shared);
}

QCoro::Task<>
FileSaverHelper::shareWrittenFile(QString writtenPath, QPointer<QObject> screen, QString fileName)
{
    const std::shared_ptr<FileSaverImpl> saver = impl();
    auto task = saver->shareWrittenFile(std::move(writtenPath), std::move(screen),
                                        std::move(fileName));
    co_await std::move(task);
}

QCoro::Task<>
FileSaverHelper::saveAndShareFile(QByteArray bytes, QPointer<QObject> screen, QString fileName)
{
    const std::shared_ptr<FileSaverImpl> saver = impl();
    auto task = saver->saveAndShareFile(std::move(bytes), std::move(screen), std::move(fileName));
    co_await std::move(task);
}

void FileSaverHelper::setImpl(std::shared_ptr<FileSaverImpl> impl)
{
    fileSaverHelperImpl() = impl ? std::move(impl) : std::make_shared<FileSaverImpl>(nullptr);
}

std::shared_ptr<FileSaverImpl> FileSaverHelper::impl()
{
    return fileSaverHelperImpl();
}

} // namespace korvane
