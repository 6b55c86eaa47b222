#pragma once

#include "platform/crypto/uuid.h"
#include "platform/json/json.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QUdpSocket>

#include <memory>
#include <utility>

namespace korvane::test {

// A small real picture in the given format; `seed` makes each one's bytes (and digest) differ.
inline QByteArray pictureBytes(int seed = 1, const char *format = "PNG")
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(seed * 37 % 256, seed * 11 % 256, seed * 5 % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture padded to exactly `size` bytes: readers stop at the end of the image data, so it
// still decodes.
inline QByteArray pictureOfSize(qsizetype size, int seed = 1)
{
    QByteArray bytes = pictureBytes(seed);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

struct PlainReply
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    Json json() const { return json::parse(body).value_or(Json()); }
};

// One blocking HTTP exchange for test set-up and checks.
inline PlainReply plainSend(const QByteArray &method,
                            const QString &url,
                            const QByteArray &body = {},
                            const QList<std::pair<QByteArray, QByteArray>> &headers = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request { QUrl(url) };
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    waitUntil([reply] { return reply->isFinished(); }, 20000);
    PlainReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    delete reply;
    return result;
}

inline PlainReply plainJsonPost(const QString &url, const Json &body)
{
    return plainSend("POST",
                     url,
                     QByteArray::fromStdString(json::dump(body)),
                     { { "Content-Type", "application/json" },
                       { "x-sync-protocol-version", "6" },
                       { "x-app-version", "1.0.0" },
                       { "Idempotency-Key", crypto::uuidV4().toLatin1() } });
}

struct CloudAccount
{
    QString companyId;
    QString accessToken;
};

// Registers a company on the cloud double at `origin` and signs its owner in.
inline CloudAccount
registerOnCloud(const QString &origin, const QString &email, const char *taxNumber)
{
    Json body = Json::object();
    body["company_name"] = email;
    body["name"] = "Ayşe Yılmaz";
    body["email"] = email;
    body["password"] = "Gizli-Parola-1";
    body["phone"] = "0532 111 22 33";
    body["tax_number"] = taxNumber;
    body["city"] = "Ankara";
    body["district"] = "Çankaya";
    body["accept_terms"] = true;
    body["accept_privacy"] = true;
    body["accept_kvkk"] = true;
    body["accept_marketing"] = false;
    const PlainReply registered
            = plainJsonPost(origin + QStringLiteral("/api/v1/auth/register"), body);
    Json login = Json::object();
    login["email"] = email;
    login["password"] = "Gizli-Parola-1";
    const PlainReply signedIn = plainJsonPost(origin + QStringLiteral("/api/v1/auth/login"), login);
    return CloudAccount { json::text(registered.json(), "company_id"),
                          json::text(signedIn.json(), "access_token") };
}

// A port free on all of 127.0.0.0/8 at the moment it is asked for.
inline quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

} // namespace korvane::test
