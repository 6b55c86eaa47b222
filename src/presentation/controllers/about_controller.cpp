#include "presentation/controllers/about_controller.h"

#include "infrastructure/update/version_checker.h"
#include "platform/crash/crash_reporter.h"
#include "presentation/pages/update/update_dialog.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/update_providers.h"
#include "providers/auth/auth_providers.h"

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
    auto reading = VersionChecker::getAppVersion();
    const QString version = co_await reading;
    const QString installation = installationIdentifier();
    const std::optional<QString> token = m_ref.read(authServiceProvider)->getJwtToken();
    auto asking = service->checkForUpdates(companyId, version, installation, token);
    UpdateInfo answer = co_await asking;
    co_return answer;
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
    auto showing = showUpdateDialog(host, std::move(inputs));
    const bool answer = co_await showing;
    co_return answer;
}

QCoro::Task<> AboutController::sendDiagnosticReport()
{
    CrashTags tags;
    tags.insert(QStringLiteral("report_type"), QStringLiteral("manual_user_feedback"));
    auto sending
            = CrashReporter::instance().sendMessage(kDiagnosticReportText, CrashLevel::Info, tags);
    co_await sending;
}

const Provider<AboutController> aboutControllerProvider {
    "aboutControllerProvider",
    [](Ref &ref) { return std::make_shared<AboutController>(ref); }
};

} // namespace korvane
