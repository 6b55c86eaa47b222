/*
 * Checks the links a shop sends to its customers: signed statement links to the portal, and
 * click-to-chat links that carry a message. Tokens made by the generator are read back by a
 * separate verifier written here and are also compared with a fixed answer. Further tests cover
 * when a statement link may be made at all, how chat text is escaped, and how the host and portal
 * address are taken from the environment.
 */
#include "config/environment_config.h"
#include "domain/services/portal_link_generator.h"
#include "domain/utils/phone_numbers.h"
#include "domain/utils/whatsapp_link.h"
#include "support/test_support.h"

#include <QMessageAuthenticationCode>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The fixed token in KnownAnswerAndLink was computed with this key, so changing one means
// recomputing the other.
const QByteArray kKey = QByteArrayLiteral("Zq7#vR2!mK9@pL4$wT6^nB8&cX1*yH3(dF5)gJ0");

struct VerifiedToken
{
    QString company;
    QString customer;
};

// What the portal does with a token, written apart from the generator: restore the padding,
// decode base64url, recompute the MAC over "<company>:<customer>" and compare its 16 digits.
std::optional<VerifiedToken> verifyStatementToken(const QString &token, const QByteArray &key)
{
    // Base64 text comes in groups of four, and the generator leaves the padding off. For company
    // "c" and customer "1" the raw token is 20 bytes, which encode to 27 characters, so one '=' is
    // put back.
    QByteArray padded = token.toLatin1();
    while (padded.size() % 4 != 0)
        padded.append('=');
    // Without the abort option, Qt skips characters outside the alphabet, and an altered token
    // could still decode.
    const auto decoded = QByteArray::fromBase64Encoding(
            padded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray raw = *decoded;
    // The MAC is hex and holds no colon, so the last colon is where it starts, even if the
    // customer id has colons of its own.
    const qsizetype lastColon = raw.lastIndexOf(':');
    const QByteArray message = raw.left(lastColon);
    const QByteArray mac = raw.mid(lastColon + 1);
    // SHA-256 gives 64 hex digits; the token carries only the first 16, in lower case as toHex()
    // writes them.
    const QByteArray expected
            = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256)
                      .toHex()
                      .left(16);
    // A decoded text with no colon has no MAC part and is refused here, before anything is read
    // from it.
    if (lastColon < 0 || mac != expected)
        return std::nullopt;
    // The company ends at the first colon and the rest is the customer: "a:b:c" reads as company
    // "a" and customer "b:c". A company id with a colon would therefore be split in the wrong
    // place.
    const qsizetype firstColon = message.indexOf(':');
    return VerifiedToken { QString::fromUtf8(message.left(firstColon)),
                           QString::fromUtf8(message.mid(firstColon + 1)) };
}

TEST(StatementTokenTest, PortalVerifiesTokensAndRefusesAnyChange)
{
    const PortalLinkGenerator links(kKey, QStringLiteral("https://portal.example"));
    // The pairs cover non-ASCII text, which must survive as UTF-8, the shortest ids, whose token
    // needs padding again, and a long id in UUID form.
    for (const auto &[company, customer] : std::vector<std::pair<QString, QString>> {
                 { QStringLiteral("comp-42"), QStringLiteral("müşteri-7") },
                 { QStringLiteral("c"), QStringLiteral("1") },
                 { QStringLiteral("comp-9f2e"),
                   QStringLiteral("5d1c0e8a-3b7f-4a51-9c2d-"
                                  "77e1a0b4c6f3") } }) {
        const QString token = links.generateStatementToken(company, customer);
        SCOPED_TRACE(token.toStdString());
        // These characters have a meaning of their own in URLs, so the token has to be free of
        // them to stand in a path unescaped.
        EXPECT_FALSE(token.contains(QLatin1Char('=')) || token.contains(QLatin1Char('+'))
                     || token.contains(QLatin1Char('/')));
        // The token depends on nothing but key, company and customer, so a link made again for the
        // same customer stays the same.
        EXPECT_EQ(links.generateStatementToken(company, customer), token);
        const auto verified = verifyStatementToken(token, kKey);
        ASSERT_TRUE(verified);
        EXPECT_EQ(verified->company, company);
        EXPECT_EQ(verified->customer, customer);
        // Another key, or a token naming another customer, does not pass.
        EXPECT_FALSE(verifyStatementToken(token, kKey + 'x'));
        // Well-formed base64url with an empty MAC: the text ends in a colon, so the part after the
        // last colon is empty and cannot equal 16 digits.
        const QString otherCustomer = QString::fromLatin1(
                (company + QStringLiteral(":other:"))
                        .toUtf8()
                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        EXPECT_FALSE(verifyStatementToken(otherCustomer, kKey));
    }
}

TEST(StatementTokenTest, KnownAnswerAndLink)
{
    // Worked out with Python's hmac module for the same key and pair.
    const PortalLinkGenerator links(kKey, QStringLiteral("https://portal.example"));
    // A fixed answer catches a change that generator and verifier might share, such as another
    // separator or MAC length, which the round trip alone would let through.
    const QString token = QStringLiteral("Y29tcC00Mjptw7zFn3RlcmktNzo5NjM5NzI4YTk4NzI1ZmEx");
    EXPECT_EQ(links.generateStatementToken(QStringLiteral("comp-42"), QStringLiteral("müşteri-7")),
              token);
    EXPECT_EQ(links.buildStatementUrl(QStringLiteral("comp-42"), QStringLiteral("müşteri-7")),
              QStringLiteral("https://portal.example/hesap/") + token);
}

TEST(StatementTokenTest, NoGeneratorWithoutKeyOrPortal)
{
    // create() gives no generator when the key is empty or the portal address is empty or only
    // spaces, so callers must test the result before use.
    EXPECT_FALSE(
            PortalLinkGenerator::create(QByteArray(), QStringLiteral("https://portal.example")));
    EXPECT_FALSE(PortalLinkGenerator::create(kKey, QString()));
    EXPECT_FALSE(PortalLinkGenerator::create(kKey, QStringLiteral("  ")));
    // The slash at the end of the address is dropped, otherwise the link would read
    // "portal.example//hesap/".
    const auto links = PortalLinkGenerator::create(kKey, QStringLiteral("https://portal.example/"));
    ASSERT_TRUE(links);
    EXPECT_TRUE(links->buildStatementUrl(QStringLiteral("c"), QStringLiteral("1"))
                        .startsWith(QStringLiteral("https://portal.example/hesap/")));
}

// An empty companyId stands for a local user, one who is signed in without a company.
AuthUser userOfCompany(const QString &companyId)
{
    return AuthUser({ .id = QStringLiteral("u1"),
                      .companyId = companyId,
                      .name = QStringLiteral("Kasa"),
                      .email = QStringLiteral("kasa@example.com"),
                      .username = QStringLiteral("kasa"),
                      .role = UserRole::cashier,
                      .createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0)) });
}

TEST(StatementCompanyKeyTest, OnlyASignedInCompanyIsPutIntoALink)
{
    // The key text falls back from the user's company id to the business name and then to
    // "comp_default". namesCompany is true only for the first of these.
    struct Case
    {
        const char *name;
        std::optional<AuthUser> user;
        QString businessName;
        QString key;
        bool namesCompany;
    };
    const std::vector<Case> cases {
        { "company user",
          userOfCompany(QStringLiteral("comp-42")),
          QStringLiteral("Bakkal"),
          QStringLiteral("comp-42"),
          true },
        { "local user, business name",
          userOfCompany(QString()),
          QStringLiteral("Bakkal"),
          QStringLiteral("Bakkal"),
          false },
        { "nobody, business name",
          std::nullopt,
          QStringLiteral("Bakkal"),
          QStringLiteral("Bakkal"),
          false },
        { "nobody, no name", std::nullopt, QString(), QStringLiteral("comp_default"), false },
        { "local user, no name",
          userOfCompany(QString()),
          QString(),
          QStringLiteral("comp_default"),
          false },
    };
    const PortalLinkGenerator links(kKey, QStringLiteral("https://portal.example"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StatementCompanyKey key = StatementCompanyKey::of(c.user, c.businessName);
        EXPECT_EQ(key.text, c.key);
        EXPECT_EQ(key.namesCompany, c.namesCompany);
        // The fallback texts still give a key, but no link: with "Bakkal" as the key text,
        // statementUrlFor() returns nullopt.
        EXPECT_EQ(links.statementUrlFor(key, QStringLiteral("cust-1")).has_value(), c.namesCompany);
    }
}

TEST(WhatsappLinkTest, ClickToChatUrlEncodesTheMessageAsAUriComponent)
{
    // Mixes emoji, variation selectors, line breaks and Turkish letters with characters that would
    // break a query. A space must become %20 and "a+b=c" must become "a%2Bb%3Dc", since a bare
    // plus is often read as a space; the asterisks and underscores stay as they are.
    const QString message = QStringLiteral(
            "📅 *Taksit Ödeme Hatırlatması*\n\nSayın *Ayşe Işık*,\n▫\uFE0F *Taksit No:* 2. "
            "Taksit\nℹ\uFE0F _Rehber (kayıt)!_ ~ 50% & a+b=c");
    EXPECT_EQ(whatsappChatUrl(QStringLiteral("wa.me"), QStringLiteral("905321234567"), message),
              QStringLiteral(
                      "https://wa.me/905321234567?text=%F0%9F%93%85%20*Taksit%20%C3%96deme%20Hat%"
                      "C4%B1rlatmas%C4%B1*%0A%0ASay%C4%B1n%20*Ay%C5%9Fe%20I%C5%9F%C4%B1k*%2C%0A%"
                      "E2%96%AB%EF%B8%8F%20*Taksit%20No%3A*%202.%20Taksit%0A%E2%84%B9%EF%B8%8F%"
                      "20_Rehber%20(kay%C4%B1t)!_%20~%2050%25%20%26%20a%2Bb%3Dc"));
    // The number as a stored phone gives it, and one that tries to add a path or a parameter.
    EXPECT_EQ(whatsappChatUrl(QStringLiteral("wa.me"),
                              normalizeForWhatsApp(QStringLiteral("+90 532 123 45 67")),
                              QStringLiteral("Merhaba")),
              QStringLiteral("https://wa.me/905321234567?text=Merhaba"));
    // The number is escaped too, so a slash or question mark in it stays inside the path segment.
    // An empty message still leaves "?text=" in place.
    EXPECT_EQ(whatsappChatUrl(QStringLiteral("wa.me"), QStringLiteral("90/x?y=1"), QString()),
              QStringLiteral("https://wa.me/90%2Fx%3Fy%3D1?text="));
    // The characters before the slash are the ones JavaScript's encodeURIComponent leaves alone;
    // those from the slash on are escaped.
    EXPECT_EQ(encodeUriComponent(QStringLiteral("AZaz09-_.!~*'()/?#[]@$")),
              QStringLiteral("AZaz09-_.!~*'()%2F%3F%23%5B%5D%40%24"));
}

TEST(WhatsappLinkTest, HostAndPortalComeFromConfiguration)
{
    // With nothing configured there is a chat host but no portal address, and an empty address
    // yields no link generator.
    const EnvironmentConfig builtIn;
    EXPECT_EQ(builtIn.whatsAppClickToChatHost, QStringLiteral("wa.me"));
    EXPECT_TRUE(builtIn.customerPortalBaseUrl.isEmpty());

    QProcessEnvironment env;
    env.insert(QStringLiteral("KORVANE_WHATSAPP_HOST"), QStringLiteral("chat.example"));
    env.insert(QStringLiteral("KORVANE_PORTAL_BASE"), QStringLiteral("https://portal.example/"));
    const EnvironmentConfig config = EnvironmentConfig::fromEnvironment(env);
    EXPECT_EQ(config.customerPortalBaseUrl, QStringLiteral("https://portal.example"));
    // The overload without a host argument reads it from the active configuration, so this object
    // has to be alive when the call below runs.
    ScopedEnvironmentConfig scoped(config);
    EXPECT_EQ(whatsappChatUrl(QStringLiteral("49301234"), QStringLiteral("a b")),
              QStringLiteral("https://chat.example/49301234?text=a%20b"));
}

} // namespace
} // namespace korvane
