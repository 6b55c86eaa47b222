#include "infrastructure/network/trusted_ca_http_overrides.h"

#include "platform/errors/app_error.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace korvane {

void TrustedCaHttpOverrides::installPem(const QByteArray &pem)
{
    const QList<QSslCertificate> extra = QSslCertificate::fromData(pem, QSsl::Pem);
    if (extra.isEmpty())
        throw AppError(QStringLiteral("No PEM certificate found"));

    // Setting an explicit list ends the on-demand loading of the system roots, so they are
    // listed too.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> roots = config.caCertificates();
    const auto addMissing = [&roots](const QList<QSslCertificate> &certificates) {
        for (const QSslCertificate &certificate : certificates) {
            if (!roots.contains(certificate))
                roots.append(certificate);
        }
    };
    addMissing(QSslConfiguration::systemCaCertificates());
    addMissing(extra);
    config.setCaCertificates(roots);
    QSslConfiguration::setDefaultConfiguration(config);
}

bool TrustedCaHttpOverrides::installFromFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    installPem(file.readAll());
    return true;
}

} // namespace korvane
