/*
 * Sends the recovery requests to the account service and turns the JSON answers into texts, tokens
 * or outcomes. The two ways of proving identity build different bodies but share
 * requestResetToken, which turns a failure of any kind into an empty optional. The token it yields
 * is what the caller passes to resetPassword. Asking for the mail link and setting the password
 * let their failures out as exceptions, which failureText can put into words.
 */
#include "infrastructure/auth/password_recovery_service.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/logging/log_categories.h"

namespace korvane {

namespace {

// A text field of an answer as the server wrote it; a non-text value in its JSON form.
std::optional<QString> textOf(const Json &answer, const char *key)
{
    // Checked from left to right, so the key is looked up only in an object that has it. A JSON
    // null counts as a missing field.
    if (!answer.is_object() || !answer.contains(key) || answer[key].is_null())
        return std::nullopt;
    const Json &value = answer[key];
    // The text "abc" comes back without quotes, and the number 42 as the text "42".
    return value.is_string() ? QString::fromStdString(value.get<std::string>())
                             : QString::fromStdString(value.dump());
}

// The "reset_token" of an answer; fails when it is missing or empty.
QString resetTokenOf(const ApiResponse &response)
{
    const std::optional<QString> token = textOf(response.json(), "reset_token");
    if (!token || token->isEmpty())
        throw std::runtime_error("the answer has no reset_token");
    return *token;
}

} // namespace

PasswordRecoveryService::PasswordRecoveryService(std::shared_ptr<ApiClient> api)
    : m_api(std::move(api))
{ }

QString PasswordRecoveryService::failureText(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is the way to sort a stored exception by type. The pointer must not be null,
        // as rethrowing a null one is undefined. Handlers are tried in order, so an ApiException
        // gives its own text instead of what().
        std::rethrow_exception(failure);
    } catch (const ApiException &error) {
        return error.toString();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QCoro::Task<QString> PasswordRecoveryService::sendResetLink(QString email)
{
    Json body = Json::object();
    body["email"] = email.trimmed().toLower();
    auto sending = m_api->post(QStringLiteral("/auth/forgot-password"), std::move(body));
    const ApiResponse response = co_await sending;
    const Json answer = response.json();
    // A null answer is accepted and gets the default text below; an array, a number or a bare
    // string is an error.
    if (!answer.is_null() && !answer.is_object())
        throw std::runtime_error("the answer is not a JSON object");
    co_return textOf(answer, "message")
            .value_or(QStringLiteral("Eğer bu e-posta adresiyle eşleşen bir hesap varsa, şifre "
                                     "sıfırlama bağlantısı gönderilmiştir."));
}

// Both proofs end the same way: the server's reset token, or nothing. The page shows one
// refusal for every cause, so the cause goes to the log.
QCoro::Task<std::optional<QString>> PasswordRecoveryService::requestResetToken(QString path,
                                                                               Json body)
{
    // The error thrown by resetTokenOf for an answer without a token is caught here too, so it
    // ends like a failed request. The path is copied into the request, not moved, because the log
    // line reads it afterwards.
    std::exception_ptr failure;
    try {
        auto asking = m_api->post(path, std::move(body));
        const ApiResponse response = co_await asking;
        co_return resetTokenOf(response);
    } catch (...) {
        failure = std::current_exception();
    }
    qCInfo(lcAuth).noquote() << "Recovery step" << path
                             << "gave no reset token:" << failureText(failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
PasswordRecoveryService::authorizeWithRecoveryCode(RecoveryCodeProof proof)
{
    Json body = Json::object();
    body["identifier"] = proof.identifier.trimmed();
    body["company_name"] = proof.companyName.trimmed();
    body["tax_number"] = proof.taxNumber.trimmed();
    body["recovery_code"] = proof.recoveryCode.trimmed();
    auto asking
            = requestResetToken(QStringLiteral("/auth/recovery/authorize-code"), std::move(body));
    co_return co_await asking;
}

QCoro::Task<std::optional<QString>> PasswordRecoveryService::claimAdminRecovery(QString requestId,
                                                                                QString claimCode)
{
    Json body = Json::object();
    body["request_id"] = requestId.trimmed();
    body["claim_code"] = claimCode.trimmed();
    auto claiming = requestResetToken(QStringLiteral("/auth/recovery/claim"), std::move(body));
    co_return co_await claiming;
}

QCoro::Task<PasswordRecoveryService::ResetOutcome>
PasswordRecoveryService::resetPassword(QString token, QString newPassword)
{
    Json body = Json::object();
    // Both values go out untrimmed, unlike the fields of the other requests, so a blank at either
    // end of the password counts as part of it.
    body["token"] = token;
    body["newPassword"] = newPassword;
    auto resetting = m_api->post(QStringLiteral("/auth/reset-password"), std::move(body));
    const ApiResponse response = co_await resetting;
    const Json answer = response.json();
    // Stricter than sendResetLink: a null answer fails here too, since it cannot say whether the
    // password was changed.
    if (!answer.is_object())
        throw std::runtime_error("the answer is not a JSON object");
    ResetOutcome outcome;
    // Only the boolean true counts as done; 1 or the text "true" under "success" is a refusal. The
    // refusal text is filled in only in that case and stays empty after a change.
    outcome.done = answer.contains("success") && answer["success"].is_boolean()
            && answer["success"].get<bool>();
    if (!outcome.done)
        outcome.refusal
                = textOf(answer, "message")
                          .value_or(QStringLiteral("Şifre güncellenemedi. Token geçersiz."));
    co_return outcome;
}

} // namespace korvane
