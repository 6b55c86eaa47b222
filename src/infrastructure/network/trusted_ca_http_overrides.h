#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

// Makes every TLS connection of the process (the API client, the web socket, downloads) trust
// extra root certificates besides the system's own, by adding them to the default TLS
// configuration that new requests and sockets start from. Call before the first connection.
class TrustedCaHttpOverrides
{
public:
    // Adds the certificates of a PEM text; the system roots stay trusted. Throws AppError when
    // the text holds no certificate.
    static void installPem(const QByteArray &pem);

    // The same from a file (or resource). A missing file changes nothing and answers false; a
    // file that cannot be read or parsed throws AppError, for the start-up to log.
    static bool installFromFile(const QString &path);
};

} // namespace korvane
