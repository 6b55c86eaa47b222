#pragma once

// A plain HTTP client for the cloud double's own tests: it sends what the program's API client
// sends (protocol version, application version, bearer token, a fresh Idempotency-Key on
// POST/PUT/DELETE) and lets a test remove or replace any header.

#include "support/cloud_double_process.h"
#include "support/test_support.h"

#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHttpMultiPart>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace korvane::test {

struct Reply
{
    int status = 0; // 0 when no HTTP answer came
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    Json json() const { return json::parse(body).value_or(Json()); }
    QByteArray header(const QByteArray &name) const;
    // The error code of a refusal, "" when there is none.
    std::string code() const;
};

// A header to replace (a value) or to leave out (nullopt).
using HeaderEdits = QList<std::pair<QByteArray, std::optional<QByteArray>>>;

class DoubleClient
{
public:
    explicit DoubleClient(QString origin);

    Reply send(const QByteArray &method,
               const QString &path,
               const std::optional<Json> &body = std::nullopt,
               const HeaderEdits &edits = {});
    Reply get(const QString &path, const HeaderEdits &edits = {})
    {
        return send("GET", path, std::nullopt, edits);
    }
    Reply post(const QString &path, const Json &body, const HeaderEdits &edits = {})
    {
        return send("POST", path, body, edits);
    }
    Reply patch(const QString &path, const Json &body) { return send("PATCH", path, body); }
    // A multipart upload as the program sends the logo: one part, no app version, no key.
    Reply uploadLogo(const QByteArray &bytes);
    // A plain GET of an absolute address without any of our headers.
    Reply fetch(const QString &url);

    // POST /__control/<name> with the arguments.
    Json control(const QString &name, const Json &args = Json::object());
    Reply controlReply(const QString &name, const Json &args = Json::object());

    QString token;

private:
    QUrl resolve(const QString &path) const;
    Reply wait(QNetworkReply *reply);

    QString m_origin;
    QNetworkAccessManager m_manager;
};

struct Account
{
    QString email;
    QString password;
    QString companyId;
    QStringList recoveryCodes;
    QString accessToken;
    QString refreshToken;
};

// The registration body the program's registration screen sends.
Json registrationBody(const QString &email,
                      const QString &password,
                      const QString &companyName,
                      const QString &taxNumber);

// Each suite gets its own double with the test control; each test starts from empty storage.
class CloudDoubleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Registers a company and signs its owner in; `client.token` is the owner's access token.
    Account registerAndLogin(const QString &email,
                             const QString &companyName = QStringLiteral("ABC Market"),
                             const QString &taxNumber = QStringLiteral("1234567890"));
    Account login(const QString &email, const QString &password);

    static CloudDoubleProcess &cloud() { return *s_process; }

    std::unique_ptr<DoubleClient> client;

private:
    static inline std::unique_ptr<CloudDoubleProcess> s_process;
};

} // namespace korvane::test
