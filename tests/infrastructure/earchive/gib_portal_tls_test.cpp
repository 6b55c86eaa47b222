#include "infrastructure/earchive/portal_fixture.h"
#include "support/await_task.h"

#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvane {
namespace {

// A certificate authority made for this run only, and server certificates it issues.
class ThrowawayAuthority
{
public:
    ThrowawayAuthority()
    {
        m_ready = run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                        "/CN=Korvane Throwaway CA", "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign" });
        if (m_ready)
            certificate = QSslCertificate::fromPath(m_dir.filePath("ca.crt")).value(0);
    }

    bool ready() const { return m_ready && !certificate.isNull(); }

    // A server's TLS setup with a certificate for `names` (a subjectAltName list), issued by
    // this authority.
    std::optional<QSslConfiguration> serverFor(const QString &stem, const QString &names)
    {
        QFile extensions(m_dir.filePath(stem + ".ext"));
        if (!extensions.open(QIODevice::WriteOnly))
            return std::nullopt;
        extensions.write(QString("subjectAltName=" + names
                                 + "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                   "extendedKeyUsage=serverAuth\n")
                                 .toUtf8());
        extensions.close();
        if (!run({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", stem + ".key", "-out", stem + ".csr", "-subj", "/CN=" + stem })
            || !run({ "x509", "-req", "-in", stem + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                      "-CAcreateserial", "-days", "2", "-out", stem + ".crt", "-extfile",
                      stem + ".ext" }))
            return std::nullopt;
        QFile key(m_dir.filePath(stem + ".key"));
        if (!key.open(QIODevice::ReadOnly))
            return std::nullopt;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate::fromPath(m_dir.filePath(stem + ".crt")).value(0));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return tls;
    }

    QSslCertificate certificate;

private:
    bool run(const QStringList &arguments)
    {
        QProcess openssl;
        openssl.setWorkingDirectory(m_dir.path());
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << ": "
                          << openssl.readAll().toStdString();
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    bool m_ready = false;
};

// The portal over HTTPS: the client trusts exactly the authorities it is given (the system's
// when none), never ignores a certificate error, and says in Turkish why it refused; nothing of
// the form, the password included, reaches a peer it refused.
TEST(GibPortalTls, TheClientSignsInOnlyOverACertificateItTrustsForThatHost)
{
    ThrowawayAuthority authority;
    ASSERT_TRUE(authority.ready());
    const struct
    {
        const char *name;
        const char *certificateNames;
        bool trustAuthority;
        const char *failure; // empty: the sign-in goes through
    } cases[] = {
        { "trusted", "DNS:localhost", true, "" },
        { "system", "DNS:localhost", false,
          "GİB Giriş Hatası: GİB portalına bağlanılamadı: GİB portalının sertifikası güvenilir bir "
          "kuruluşça verilmemiş; güvenli bağlantı kurulamadığı için hiçbir bilgi gönderilmedi." },
        { "wronghost", "DNS:portal.example", true,
          "GİB Giriş Hatası: GİB portalına bağlanılamadı: GİB portalının sertifikası bu adrese ait "
          "değil; güvenli bağlantı kurulamadığı için hiçbir bilgi gönderilmedi." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tls = authority.serverFor(QString::fromLatin1(c.name),
                                             QString::fromLatin1(c.certificateNames));
        ASSERT_TRUE(tls);
        test::PortalDouble portal(tls);
        GibPortalSettings settings = portal.settings(15000);
        if (c.trustAuthority)
            settings.trustedAuthorities = { authority.certificate };
        GibEArsivClient client(portal.network, settings, false);
        QString failure;
        QString token;
        try {
            token = test::awaitTask(client.login("kasa01", "Gizli+1"), 20000);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        EXPECT_EQ(failure, QString::fromUtf8(c.failure));
        if (*c.failure) {
            EXPECT_TRUE(portal.service.requests().isEmpty());
        } else {
            EXPECT_FALSE(token.isEmpty());
            ASSERT_EQ(portal.service.requests().size(), 1);
            EXPECT_EQ(portal.violations(), QStringList());
        }
    }
}

} // namespace
} // namespace korvane
