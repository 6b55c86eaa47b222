#include "presentation/controllers/about_controller.h"

#include "infrastructure/update/version_checker.h"
#include "platform/crash/crash_reporter.h"
#include "presentation/pages/update/update_dialog.h"
#include "providers/auth_providers.h"
#include "providers/core_service_providers.h"
#include "providers/network_providers.h"
#include "providers/update_providers.h"

#include <QWidget>

namespace korvane {

const QString AboutController::kDiagnosticReportText
        = QStringLiteral("Kullanıcı Manuel Sistem Teşhis Raporu Gönderdi");

AboutController::AboutController(Ref ref)
    : m_ref(std::move(ref))
{ }

QString AboutController::installationIdentifier() const
{
    const std::shared_ptr<DeviceManager> device = m_ref.read(deviceManagerProvider);
    const QString activation = device->getDeviceActivationId();
    return activation.isEmpty() ? device->getDeviceId() : activation;
}

QCoro::Task<UpdateInfo> AboutController::checkForUpdate()
{
    const std::shared_ptr<ReleaseManagerService> service = m_ref.read(releaseManagerServiceProvider);
    std::optional<QString> companyId;
    if (const std::optional<AuthUser> user = *m_ref.read(currentUserProvider);
        user && !user->companyId().isEmpty())
        companyId = user->companyId();
    const QString version = co_await VersionChecker::getAppVersion();
    const QString installation = installationIdentifier();
    const std::optional<QString> token = m_ref.read(authServiceProvider)->getJwtToken();
    co_return co_await service->checkForUpdates(companyId, version, installation, token);
}

QCoro::Task<bool> AboutController::presentReleaseUpdateDialog(QWidget *context, UpdateInfo info)
{
    std::optional<QString> token = m_ref.read(apiClientProvider)->jwtToken();
    if (!token || token->isEmpty())
        token = m_ref.read(authServiceProvider)->getJwtToken();
    UpdateDialog::Inputs inputs { std::move(info),
                                  m_ref.read(releaseManagerServiceProvider),
                                  m_ref.read(rollbackManagerProvider),
                                  token,
                                  installationIdentifier() };
    QWidget *host = context ? context->window() : nullptr;
    if (!host)
        co_return false;
    co_return co_await showUpdateDialog(host, std::move(inputs));
}

QCoro::Task<> AboutController::sendDiagnosticReport()
{
    CrashTags tags;
    tags.insert(QStringLiteral("report_type"), QStringLiteral("manual_user_feedback"));
    co_await CrashReporter::instance().sendMessage(kDiagnosticReportText, CrashLevel::Info, tags);
}

} // namespace korvane
