#pragma once

#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace korvane {

class ApiClient;

// Password recovery through the cloud account service: a mailed reset link, or a reset token won
// with a recovery code or an administrator's one-time claim code, and then the new password set
// with that token. It keeps nothing between calls; the reset token stays with the caller.
class PasswordRecoveryService
{
public:
    struct RecoveryCodeProof
    {
        QString identifier;
        QString companyName;
        QString taxNumber;
        QString recoveryCode;
    };

    // Whether the password was changed; when not, the service's reason.
    struct ResetOutcome
    {
        bool done = false;
        QString refusal;
    };

    explicit PasswordRecoveryService(std::shared_ptr<ApiClient> api);

    // Asks for a reset link to `email` (trimmed, lower case). The answer is the text to show; it
    // never tells whether an account has that address. Fails when the request does.
    QCoro::Task<QString> sendResetLink(QString email);

    // The reset token the proof wins; nothing when the service refuses it or cannot be reached.
    QCoro::Task<std::optional<QString>> authorizeWithRecoveryCode(RecoveryCodeProof proof);
    QCoro::Task<std::optional<QString>> claimAdminRecovery(QString requestId, QString claimCode);

    // Fails when the request does; a spent token or a refused password is a refusal.
    QCoro::Task<ResetOutcome> resetPassword(QString token, QString newPassword);

    // The text form of a failure of one of these calls.
    static QString failureText(const std::exception_ptr &failure);

private:
    QCoro::Task<std::optional<QString>> requestResetToken(QString path, Json body);

    std::shared_ptr<ApiClient> m_api;
};

} // namespace korvane
