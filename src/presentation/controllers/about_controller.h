#pragma once

#include "infrastructure/update/update_info.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace korvane {

// What the about page and the root view ask of the update service and the crash-report service.
// Holds nothing of its own: it reads its collaborators from the container when called.
class AboutController
{
public:
    static const QString kDiagnosticReportText;

    explicit AboutController(Ref ref);

    // The release service's answer for this installation; the service itself never fails.
    QCoro::Task<UpdateInfo> checkForUpdate();
    // The update dialog over `context`'s window; true when it was closed with a yes.
    QCoro::Task<bool> presentReleaseUpdateDialog(QWidget *context, UpdateInfo info);
    // One info message with the scope tag report_type = "manual_user_feedback"; finishes once
    // the crash-report service has taken it, and throws when it could not (reporting off
    // included).
    QCoro::Task<> sendDiagnosticReport();

    // The identifier the server issued to this installation, else the device id.
    QString installationIdentifier() const;

private:
    Ref m_ref;
};

extern const Provider<AboutController> aboutControllerProvider;

} // namespace korvane
