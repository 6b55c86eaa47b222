#pragma once

#include "domain/services/portal_link_generator.h"
#include "infrastructure/security/secret_store.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

// The secret store's entry that holds the key the customer portal checks statement tokens with.
// It is never built in, never written to the settings row and never logged.
inline constexpr auto kStatementSigningKeyName = "statement_signing_key";

// A link generator over the stored key and `portalBaseUrl`; none when the address is empty, the
// store holds no key (or an empty one) or no store answers: the reminder then carries no link.
QCoro::Task<std::optional<PortalLinkGenerator>>
loadPortalLinkGenerator(std::shared_ptr<SecretStore> store, QString portalBaseUrl);

} // namespace korvane
