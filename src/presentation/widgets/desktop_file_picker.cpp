/*
 * Lets the user choose a file or a picture in a Qt file dialog and yields its path, or nothing
 * when the dialog is dismissed. Both public methods go through pick, which sets the dialog up and
 * leaves its running and deletion to chooseFile. A chosen picture takes one more step: it is
 * prepared with the caller's options, using the temporary folder.
 */
#include "presentation/widgets/desktop_file_picker.h"

#include "platform/paths/app_paths.h"
#include "platform/shell/picked_image.h"
#include "presentation/widgets/dialog_task.h"

#include <QFileDialog>

namespace korvane {
namespace {

// Outside the coroutines: g++ 12 cannot put the literal arrays behind QStringLiteral into a
// coroutine frame.
QString imageTitle()
{
    return QStringLiteral("Görsel Seç");
}

QStringList imageFilters()
{
    return nameFilters({ FileFilter { QStringLiteral("Görseller"),
                                      QStringList { QStringLiteral("jpg"),
                                                    QStringLiteral("jpeg"),
                                                    QStringLiteral("png"),
                                                    QStringLiteral("webp"),
                                                    QStringLiteral("bmp"),
                                                    QStringLiteral("gif") } } });
}

} // namespace

DesktopFilePicker::DesktopFilePicker(QWidget *parent)
    : m_parent(parent)
{ }

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickFile(QString title,
                                                                QList<FileFilter> filters)
{
    return pick(std::move(title), nameFilters(filters));
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickImage(ImagePickOptions options)
{
    const auto picked = co_await pick(imageTitle(), imageFilters());
    if (!picked)
        co_return std::nullopt;
    co_return preparePickedImage(*picked, options, AppPaths::temporary());
}

// A plain function rather than a coroutine: it passes on the task of chooseFile, which also takes
// over the dialog, so the dialog must not be deleted or kept here.
QCoro::Task<std::optional<QString>> DesktopFilePicker::pick(QString title, QStringList filters)
{
    auto *dialog = new QFileDialog(dialogParent(m_parent), title, AppPaths::documents());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // With no filters the dialog keeps its default and does not narrow the files by name.
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);

    return chooseFile(dialog);
}

} // namespace korvane
