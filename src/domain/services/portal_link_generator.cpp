#include "domain/services/portal_link_generator.h"

#include "platform/crypto/digest.h"

namespace korvane {

StatementCompanyKey StatementCompanyKey::of(const std::optional<AuthUser> &user,
                                            const QString &businessName)
{
    // Users read from the local table carry an empty company id: they name no company either.
    if (user && !user->companyId().isEmpty())
        return { user->companyId(), true };
    if (!businessName.isEmpty())
        return { businessName, false };
    return { QStringLiteral("comp_default"), false };
}

PortalLinkGenerator::PortalLinkGenerator(QByteArray signingKey, QString portalBaseUrl)
    : m_signingKey(std::move(signingKey))
    , m_portalBaseUrl(std::move(portalBaseUrl))
{ }

std::optional<PortalLinkGenerator> PortalLinkGenerator::create(QByteArray signingKey,
                                                               QString portalBaseUrl)
{
    while (portalBaseUrl.endsWith(QLatin1Char('/')))
        portalBaseUrl.chop(1);
    if (signingKey.isEmpty() || portalBaseUrl.trimmed().isEmpty())
        return std::nullopt;
    return PortalLinkGenerator(std::move(signingKey), std::move(portalBaseUrl));
}

QString PortalLinkGenerator::generateStatementToken(const QString &companyKey,
                                                    const QString &customerId) const
{
    const QByteArray message = (companyKey + QLatin1Char(':') + customerId).toUtf8();
    const QByteArray mac
            = crypto::toHex(crypto::hmacSha256(m_signingKey, message)).left(16).toLatin1();
    const QByteArray signedMessage = message + ':' + mac;
    return QString::fromLatin1(
            signedMessage.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString PortalLinkGenerator::buildStatementUrl(const QString &companyKey,
                                               const QString &customerId) const
{
    return m_portalBaseUrl + QStringLiteral("/hesap/")
            + generateStatementToken(companyKey, customerId);
}

std::optional<QString> PortalLinkGenerator::statementUrlFor(const StatementCompanyKey &company,
                                                            const QString &customerId) const
{
    if (!company.namesCompany)
        return std::nullopt;
    return buildStatementUrl(company.text, customerId);
}

} // namespace korvane
