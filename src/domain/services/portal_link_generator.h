#pragma once

#include "domain/models/auth_user.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvane {

// The shop a statement link names. The text is the signed-in user's company id, else the
// business name, else "comp_default"; only the first names a real company. The fallbacks are
// shared by every shop without a signed-in company, so a link built on them could open another
// shop's statement: such a key is never put into a link.
struct StatementCompanyKey
{
    QString text;
    bool namesCompany = false;

    static StatementCompanyKey of(const std::optional<AuthUser> &user, const QString &businessName);
};

// Signed links to a customer's account statement on the customer portal. The portal checks the
// token: base64url (without "=") of "<company>:<customer>:<mac>", mac being the first 16
// lower-case hex digits of HMAC-SHA256 over "<company>:<customer>" with the signing key. The
// token is the same for the same pair every time; expiry and revocation are the portal's to add.
class PortalLinkGenerator
{
public:
    // `signingKey` must not be empty (an empty key makes tokens anyone can compute); use
    // create(), which refuses it together with a missing portal address.
    PortalLinkGenerator(QByteArray signingKey, QString portalBaseUrl);

    // A generator when both the key and the portal address are there, otherwise none: the
    // reminder then goes out without a link.
    static std::optional<PortalLinkGenerator> create(QByteArray signingKey, QString portalBaseUrl);

    QString generateStatementToken(const QString &companyKey, const QString &customerId) const;
    // portal + "/hesap/" + token.
    QString buildStatementUrl(const QString &companyKey, const QString &customerId) const;
    // The link for a real company only.
    std::optional<QString> statementUrlFor(const StatementCompanyKey &company,
                                           const QString &customerId) const;

private:
    QByteArray m_signingKey;
    QString m_portalBaseUrl;
};

} // namespace korvane
