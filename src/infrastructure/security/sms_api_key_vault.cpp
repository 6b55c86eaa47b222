#include "infrastructure/security/sms_api_key_vault.h"

#include "platform/clock/clock.h"

#include <QLoggingCategory>

namespace korvane {
namespace {

Q_LOGGING_CATEGORY(lcSmsKey, "korvane.security.smskey")

} // namespace

const QString SmsApiKeyVault::kReference = QStringLiteral("credential-store:sms_api_key");
const QString SmsApiKeyVault::kSecretName = QStringLiteral("sms_api_key");

SmsApiKeyVault::SmsApiKeyVault(std::shared_ptr<DbGateway> gateway,
                               std::shared_ptr<SecretStore> secrets)
    : m_gateway(std::move(gateway))
    , m_secrets(std::move(secrets))
{ }

std::optional<QString> SmsApiKeyVault::column()
{
    const Rows rows = m_gateway->rawQuery(
            QStringLiteral("SELECT sms_api_key FROM settings ORDER BY id LIMIT 1"));
    if (rows.empty() || !rows.front()["sms_api_key"].is_string())
        return std::nullopt;
    const QString value = rows.front()["sms_api_key"].get<QString>();
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

QCoro::Task<std::optional<QString>> SmsApiKeyVault::read()
{
    const std::optional<QString> stored = column();
    if (!stored)
        co_return std::nullopt;
    if (*stored == kReference) {
        if (!m_secrets)
            co_return std::nullopt;
        try {
            QCoro::Task<std::optional<QByteArray>> reading = m_secrets->read(kSecretName);
            const std::optional<QByteArray> secret = co_await reading;
            if (!secret || secret->isEmpty())
                co_return std::nullopt;
            co_return QString::fromUtf8(*secret);
        } catch (const SecretStoreUnavailable &e) {
            qCInfo(lcSmsKey).noquote() << "SMS API key unavailable:" << e.message();
            co_return std::nullopt;
        }
    }
    // In the clear, as an older version left it: moved once the credential store takes it.
    const QString key = *stored;
    QCoro::Task<> moving = moveIntoStore(key);
    co_await moving;
    co_return key;
}

QCoro::Task<> SmsApiKeyVault::moveKeyInTheClear()
{
    const std::optional<QString> stored = column();
    if (!stored || *stored == kReference)
        co_return;
    QCoro::Task<> moving = moveIntoStore(*stored);
    co_await moving;
}

QCoro::Task<> SmsApiKeyVault::moveIntoStore(QString key)
{
    if (!m_secrets)
        co_return;
    try {
        QCoro::Task<void> writing = m_secrets->write(kSecretName, key.toUtf8());
        co_await writing;
        // Only over the value read: a row changed meanwhile is left as it is.
        m_gateway->rawUpdate(QStringLiteral("UPDATE settings SET sms_api_key = ?, updated_at = ? "
                                            "WHERE sms_api_key = ?"),
                             SqlArgs { Json(kReference),
                                       Json(json::toIso8601(Clock::instance().nowUtc())),
                                       Json(key) });
    } catch (const SecretStoreUnavailable &e) {
        qCInfo(lcSmsKey).noquote() << "SMS API key left in place until a credential store "
                                      "answers:"
                                   << e.message();
    }
}

} // namespace korvane
