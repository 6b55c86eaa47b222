#pragma once

#include "domain/models/app_state.h"
#include "domain/models/auth_user.h"
#include "infrastructure/auth/auth_service.h"
#include "platform/container/state_notifier.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace korvane {

// What the screens sign in and out through and learn who is signed in from. A user counts as
// signed in only in the success state; loading and error both mean nobody is. Forced sign-outs
// and account changes inside the service reach this holder through the hooks it installs.
class AppAuthNotifier : public StateNotifier<AppState<AuthUser>>
{
public:
    // Starts as loading and restores the stored user on the next turn of the event loop.
    explicit AppAuthNotifier(std::shared_ptr<AuthService> service);

    // Never fails: a refusal ends in the error state with the service's message.
    QCoro::Task<void> login(QString userText, QString password, bool rememberMe = true);
    QCoro::Task<void> logout(QString reason = AuthService::kDefaultLogoutReason);
    // Failures reach the caller; the state does not change.
    QCoro::Task<void> changePassword(QString currentPassword, QString newPassword, QString userId);
    QCoro::Task<void> updateProfileName(QString name);

    std::optional<QString> getLastLogoutReason() const { return m_service->getLastLogoutReason(); }
    std::optional<QString> getLastLogoutCode() const { return m_service->getLastLogoutCode(); }
    std::optional<QDateTime> getLastLogoutTime() const { return m_service->getLastLogoutTime(); }
    std::optional<QString> getLastLogoutDetails() const
    {
        return m_service->getLastLogoutDetails();
    }
    std::vector<Json> getLogoutHistory() const { return m_service->getLogoutHistory(); }
    std::optional<QString> getRememberedUsername() const
    {
        return m_service->getRememberedUsername();
    }
    std::optional<QString> getRememberedPassword() { return m_service->getRememberedPassword(); }
    bool isRememberMeEnabled() const { return m_service->isRememberMeEnabled(); }

private:
    void initializeUser();
    void signedOut(const QString &message);

    std::shared_ptr<AuthService> m_service;
};

} // namespace korvane
