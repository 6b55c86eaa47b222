#include "presentation/widgets/dialog_task.h"

#include "platform/async/completer.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>

namespace korvane {

QWidget *dialogParent(QWidget *preferred)
{
    if (preferred)
        return preferred;
    // A dialog that was just closed may still be the active window while it waits to be
    // deleted; a new dialog must not become its child.
    QWidget *active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

QCoro::Task<int> openDialog(QDialog *dialog)
{
    Completer<int> done;
    // Queued, so the awaiting code resumes after the dialog's own code has returned and may
    // delete the dialog at once.
    QObject::connect(
            dialog,
            &QDialog::finished,
            dialog,
            [done](int result) mutable { done.complete(result); },
            Qt::QueuedConnection);
    QObject::connect(dialog, &QObject::destroyed, dialog, [done]() mutable {
        done.complete(QDialog::Rejected);
    });
    dialog->open();
    co_return co_await done.future();
}

QCoro::Task<std::optional<QString>> chooseFile(QFileDialog *dialog)
{
    QPointer<QFileDialog> guard = dialog;
    const int result = co_await openDialog(dialog);
    if (!guard)
        co_return std::nullopt;
    const QStringList chosen = guard->selectedFiles();
    delete guard.data();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

} // namespace korvane
