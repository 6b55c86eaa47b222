/*
 * Checks that adding a root certificate to the process-wide TLS defaults makes ApiClient accept a
 * server it refused before, without losing the system roots. The fixture makes a self-signed
 * certificate with the openssl tool, gives it to a local HTTPS server and restores the defaults
 * afterwards. The order matters: the refusal has to be seen before the root is installed, because
 * every later client starts from the changed defaults. The second test covers input that must
 * leave those defaults alone.
 */
#include "infrastructure/network/trusted_ca_http_overrides.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/errors/app_error.h"
#include "support/scripted_http_server.h"
#include "support/coro_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>

namespace korvane {
namespace {

// The default TLS configuration is process-wide; each test leaves it as it found it.
class TrustedCaTest : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = QSslConfiguration::defaultConfiguration(); }
    // GoogleTest also runs this after a failed ASSERT or a skip, so an installed root doesn't
    // reach the next test.
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_saved); }

    // A throw-away root for 127.0.0.1 made with the openssl tool; false when it is missing.
    bool makeCertificate()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty())
            return false;
        QProcess process;
        process.start(openssl,
                      { "req",
                        "-x509",
                        "-newkey",
                        "ec",
                        "-pkeyopt",
                        "ec_paramgen_curve:prime256v1",
                        "-nodes",
                        "-days",
                        "1",
                        "-subj",
                        "/CN=127.0.0.1",
                        "-addext",
                        "subjectAltName=IP:127.0.0.1",
                        "-addext",
                        "basicConstraints=critical,CA:TRUE",
                        "-keyout",
                        m_dir.filePath("key.pem"),
                        "-out",
                        certificatePath() });
        // The wait returns false when the tool doesn't start or takes over 20 seconds; the exit
        // code counts only once it has finished.
        return process.waitForFinished(20000) && process.exitCode() == 0;
    }
    QString certificatePath() const { return m_dir.filePath(QStringLiteral("root.pem")); }
    // Needs the two files written by makeCertificate(), so call that first.
    QSslConfiguration serverTls() const
    {
        QFile certificate(certificatePath());
        QFile key(m_dir.filePath(QStringLiteral("key.pem")));
        certificate.open(QIODevice::ReadOnly);
        key.open(QIODevice::ReadOnly);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(certificate.readAll(), QSsl::Pem));
        tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
        // On the server side this means that clients aren't asked for a certificate of their own.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return tls;
    }

    test::TempDir m_dir;

private:
    QSslConfiguration m_saved;
};

TEST_F(TrustedCaTest, AnAddedRootIsTrustedBesideTheSystemRoots)
{
    if (!makeCertificate())
        GTEST_SKIP() << "the openssl tool is not available";
    test::ScriptedHttpServer server(
            [](const test::HttpRequest &) { return test::HttpReply::of("{}"); }, serverTls());

    {
        // Must run before installFromFile(), while the new root is still unknown; the handshake
        // then fails and surfaces as a network error.
        ApiClient untrusting(server.apiBase());
        const auto refused = test::start(untrusting.get(QStringLiteral("/users/me")));
        ASSERT_TRUE(test::finish(refused));
        if (const auto e = test::failureOf<ApiException>(refused)) {
            EXPECT_TRUE(e->message().startsWith(QStringLiteral("Network error during request: ")));
        }
    }

    const QList<QSslCertificate> systemRoots = QSslConfiguration::systemCaCertificates();
    ASSERT_TRUE(TrustedCaHttpOverrides::installFromFile(certificatePath()));
    const QList<QSslCertificate> trusted
            = QSslConfiguration::defaultConfiguration().caCertificates();
    // Looks for each system root by itself, as the new list is expected to be longer by the added
    // one.
    for (const QSslCertificate &root : systemRoots)
        ASSERT_TRUE(trusted.contains(root)) << "a system root was dropped";

    // A new client, built after the install, reaches the same server that refused nothing but was
    // itself refused above.
    ApiClient trusting(server.apiBase());
    EXPECT_EQ(test::run(trusting.get(QStringLiteral("/users/me"))).statusCode(), 200);
}

TEST_F(TrustedCaTest, AMissingFileChangesNothingAndABadOneIsReported)
{
    // Compared again at the end, after one missing file and two unusable inputs, so a partial
    // change by any of them would show.
    const QList<QSslCertificate> before
            = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_FALSE(
            TrustedCaHttpOverrides::installFromFile(m_dir.filePath(QStringLiteral("none.pem"))));

    QFile bad(m_dir.filePath(QStringLiteral("bad.pem")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    // Closing flushes the text to disk before installFromFile() opens the file by name.
    bad.close();
    // A missing file is an ordinary case and returns false, but a file that is there and holds no
    // readable certificate throws.
    EXPECT_THROW(TrustedCaHttpOverrides::installFromFile(bad.fileName()), AppError);
    EXPECT_THROW(TrustedCaHttpOverrides::installPem(QByteArray()), AppError);
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
}

} // namespace
} // namespace korvane
