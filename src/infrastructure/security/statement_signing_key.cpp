#include "infrastructure/security/statement_signing_key.h"

#include "platform/logging/log_categories.h"

namespace korvane {

QCoro::Task<std::optional<PortalLinkGenerator>>
loadPortalLinkGenerator(std::shared_ptr<SecretStore> store, QString portalBaseUrl)
{
    if (portalBaseUrl.trimmed().isEmpty() || !store)
        co_return std::nullopt;
    std::optional<QByteArray> key;
    try {
        key = co_await store->read(QLatin1String(kStatementSigningKeyName).toString());
    } catch (const SecretStoreUnavailable &error) {
        qCWarning(lcSecurity).noquote()
                << "statement signing key unreadable, reminders go without a link:"
                << error.message();
        co_return std::nullopt;
    }
    if (!key || key->isEmpty())
        co_return std::nullopt;
    co_return PortalLinkGenerator::create(std::move(*key), std::move(portalBaseUrl));
}

} // namespace korvane
