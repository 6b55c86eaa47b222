/*
 * Shares a file by copying it to a place chosen in a save dialog, and a text by opening a mailto
 * link. Failures are thrown as runtime errors with a message in Turkish, while a closed save
 * dialog is an ordinary result, Dismissed. The source is checked before the dialog opens, so a
 * missing file is reported without asking for a target.
 */
#include "presentation/widgets/desktop_file_sharer.h"

#include "platform/paths/app_paths.h"
#include "platform/shell/desktop_link_opener.h"
#include "presentation/widgets/dialog_task.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrlQuery>

#include <stdexcept>

namespace korvane {
namespace {

// Thrown inside a coroutine, the error is kept in its task and reaches the caller at co_await.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Writes the copy through QSaveFile, so an existing file at the target (the source itself
// included) is replaced only by a complete copy.
void copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Dosya okunamadı: ") + source);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Dosya kaydedilemedi: ") + target);
    while (!in.atEnd()) {
        // Reads at most 1 MiB (1 << 20 bytes) at a time, so a large file is not held in memory
        // whole.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            fail(QStringLiteral("Dosya okunamadı: ") + source);
        if (out.write(chunk) != chunk.size())
            fail(QStringLiteral("Dosya kaydedilemedi: ") + target);
    }
    // Only the commit puts the copy in place. When an earlier step throws, the QSaveFile is
    // destroyed uncommitted and a file already at the target stays as it was.
    if (!out.commit())
        fail(QStringLiteral("Dosya kaydedilemedi: ") + target);
}

} // namespace

DesktopFileSharer::DesktopFileSharer(QWidget *parent, std::shared_ptr<LinkOpener> links)
    : m_parent(parent)
    , m_links(links ? std::move(links) : std::make_shared<DesktopLinkOpener>())
{ }

QCoro::Task<ShareResult>
DesktopFileSharer::shareFile(QString path, QString suggestedName, QString subject)
{
    const QFileInfo source(path);
    if (!source.isFile())
        fail(QStringLiteral("Dosya bulunamadı: ") + path);
    const QString name = suggestedName.isEmpty() ? source.fileName() : suggestedName;

    auto *dialog = new QFileDialog(dialogParent(m_parent),
                                   subject.isEmpty() ? QStringLiteral("Dosyayı Kaydet") : subject);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(AppPaths::documents());
    dialog->selectFile(name);
    // A name typed without an ending gets that of the source: "rapor" becomes "rapor.pdf" for a
    // PDF.
    if (!source.suffix().isEmpty())
        dialog->setDefaultSuffix(source.suffix());

    const std::optional<QString> target = co_await chooseFile(dialog);
    if (!target)
        co_return ShareResult::Dismissed;
    copyFile(source.absoluteFilePath(), QFileInfo(*target).absoluteFilePath());
    co_return ShareResult::Done;
}

// Done means that the link was opened, not that a message was sent; what happens in the mail
// program is not known here.
QCoro::Task<ShareResult> DesktopFileSharer::shareText(QString text, QString subject)
{
    QUrlQuery query;
    if (!subject.isEmpty())
        query.addQueryItem(QStringLiteral("subject"), subject);
    query.addQueryItem(QStringLiteral("body"), text);
    QUrl mail(QStringLiteral("mailto:"));
    mail.setQuery(query);
    if (!m_links->openUrl(mail))
        fail(QStringLiteral("Paylaşım açılamadı."));
    co_return ShareResult::Done;
}

} // namespace korvane
