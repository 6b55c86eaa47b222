#pragma once

#include "domain/printing/printing_engine.h"
#include "presentation/widgets/app_notification.h"

#include <functional>
#include <optional>

class QWidget;

namespace korvane {

class ConfirmDialog;
class Container;

// The notification a print queue event deserves: a failed job with an action that opens the
// print queue, and a job that may already be on paper with an action that asks the user about
// that job (`checkPaper` with its id); nothing for the other events.
std::optional<AppNotification> printQueueNotice(const PrintCoordinatorEvent &event,
                                                std::function<void()> openPrintQueue,
                                                std::function<void(const QString &jobId)> checkPaper);

// Asks over `host` whether the receipt came out. "Yazdırıldı" runs `printed`, "Yazdırılmadı"
// runs `notPrinted`; closing the question any other way runs neither, so the job keeps waiting.
ConfirmDialog *askWhetherPrinted(QWidget *host,
                                 std::function<void()> printed,
                                 std::function<void()> notPrinted);

// The "Doğrula" of the program's print queue: asks over `host`, then confirms the job, or puts it
// back in the queue and has the runtime print it again.
std::function<void(const QString &jobId)> printCheckAction(QWidget *host, Container &container);

} // namespace korvane
