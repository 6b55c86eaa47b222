#pragma once

#include "platform/shell/file_picker.h"

#include <QPointer>
#include <QWidget>

namespace korvane {

// The file and picture pickers as Qt file dialogs, opened over the given window (the active
// window when none is given), starting in the documents folder.
class DesktopFilePicker final : public FilePicker
{
public:
    explicit DesktopFilePicker(QWidget *parent = nullptr);

    QCoro::Task<std::optional<QString>> pickFile(QString title, QList<FileFilter> filters) override;
    QCoro::Task<std::optional<QString>> pickImage(ImagePickOptions options) override;

private:
    QCoro::Task<std::optional<QString>> pick(QString title, QStringList filters);

    QPointer<QWidget> m_parent;
};

} // namespace korvane
