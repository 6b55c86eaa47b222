#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QDialog;
class QFileDialog;
class QWidget;

namespace korvane {

// The window a new dialog opens over: `preferred` when given, else the active window while it
// is shown.
QWidget *dialogParent(QWidget *preferred);

// Opens `dialog` (QDialog::open, so the event loop keeps running) and finishes with its result
// code once it is done; a dialog deleted before it finished (its parent window closed) counts as
// rejected, so the awaiting code never hangs. The caller keeps ownership and may delete the
// dialog as soon as the task has finished.
QCoro::Task<int> openDialog(QDialog *dialog);

// Opens a file dialog and takes it over: the first chosen file when the user confirms, nothing
// otherwise. The dialog is deleted once it is done.
QCoro::Task<std::optional<QString>> chooseFile(QFileDialog *dialog);

} // namespace korvane
