/*
 * Turns restoring the stored user, signing in and signing out into one published state: loading,
 * success with the user, or an error with a message. The tasks that publish after a wait first
 * take a copy of the service pointer and a guarded pointer to the notifier, so the service lasts
 * until the call ends and the state is touched only while the notifier exists. Changes that begin
 * inside the service arrive through two hooks and end in the same state.
 */
#include "providers/auth/app_auth_notifier.h"

#include <QPointer>
#include <QTimer>

namespace korvane {

AppAuthNotifier::AppAuthNotifier(std::shared_ptr<AuthService> service)
    : StateNotifier<AppState<AuthUser>>(AppState<AuthUser>::loading())
    , m_service(std::move(service))
{
    // The service can outlive this notifier and keeps calling the hooks. The guarded pointer turns
    // null when the notifier is destroyed, so a late call does nothing; capturing plain `this`
    // would leave it dangling.
    const QPointer<AppAuthNotifier> self(this);
    m_service->setSessionExpiredHook([self](const QString &message) {
        if (self)
            self->signedOut(message);
    });
    m_service->setUserUpdatedHook([self](const AuthUser &user) {
        if (self)
            self->setState(AppState<AuthUser>::success(user));
    });
    // Passing `this` as the context makes Qt drop the call if the notifier is destroyed before the
    // event loop gets to it.
    QTimer::singleShot(0, this, [this] { initializeUser(); });
}

// Being signed out is itself an error state, so a chosen logout, a forced one and a missing stored
// user differ only in the message.
void AppAuthNotifier::signedOut(const QString &message)
{
    setState(AppState<AuthUser>::error(std::make_shared<AuthException>(message)));
}

void AppAuthNotifier::initializeUser()
{
    setState(AppState<AuthUser>::loading());
    try {
        if (const std::optional<AuthUser> user = m_service->getCurrentUser())
            setState(AppState<AuthUser>::success(*user));
        else
            signedOut(QStringLiteral("No stored user found"));
    } catch (...) {
        setState(AppState<AuthUser>::error(AppException::from(std::current_exception())));
    }
}

QCoro::Task<void> AppAuthNotifier::login(QString userText, QString password, bool rememberMe)
{
    const QPointer<AppAuthNotifier> alive(this);
    const std::shared_ptr<AuthService> service = m_service;
    setState(AppState<AuthUser>::loading());
    std::exception_ptr failure;
    try {
        QCoro::Task<AuthUser> signingIn = service->login(userText, password);
        const AuthUser user = co_await signingIn;
        // Runs before success is published, so whoever reacts to the new state already finds the
        // credentials handled and the old logout reason gone. Neither step depends on the notifier
        // still being there.
        service->saveRememberedCredentials(userText, password, rememberMe);
        service->clearLastLogoutReason();
        if (alive)
            setState(AppState<AuthUser>::success(user));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && alive)
        setState(AppState<AuthUser>::error(AppException::from(failure)));
}

QCoro::Task<void> AppAuthNotifier::logout(QString reason)
{
    const QPointer<AppAuthNotifier> alive(this);
    const std::shared_ptr<AuthService> service = m_service;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> signingOut = service->logout(AuthService::kManualLogout, reason);
        co_await signingOut;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure)
        setState(AppState<AuthUser>::error(AppException::from(failure)));
    else
        signedOut(reason);
}

QCoro::Task<void>
AppAuthNotifier::changePassword(QString currentPassword, QString newPassword, QString userId)
{
    // No guarded pointer is needed because the state is not touched after the wait; the copy alone
    // keeps the service in existence until the change ends.
    const std::shared_ptr<AuthService> service = m_service;
    QCoro::Task<void> changing = service->changePassword(
            std::move(currentPassword), std::move(newPassword), std::move(userId));
    co_await changing;
}

QCoro::Task<void> AppAuthNotifier::updateProfileName(QString name)
{
    const QPointer<AppAuthNotifier> alive(this);
    const std::shared_ptr<AuthService> service = m_service;
    QCoro::Task<void> renaming = service->updateProfileName(std::move(name));
    co_await renaming;
    if (!alive)
        co_return;
    // The user is read back from the service instead of patching the name into the current state.
    // If nobody is signed in by then, the state stays as it is.
    if (const std::optional<AuthUser> user = service->getCurrentUser())
        setState(AppState<AuthUser>::success(*user));
}

} // namespace korvane
