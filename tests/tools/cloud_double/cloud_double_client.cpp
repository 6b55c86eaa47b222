#include "cloud_double_client.h"

#include "platform/crypto/uuid.h"

#include <QHttpPart>
#include <QNetworkRequest>

namespace korvane::test {

QByteArray Reply::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::string Reply::code() const
{
    const Json body = json();
    if (body.is_object() && body.contains("error") && body["error"].is_object())
        return body["error"].value("code", std::string());
    return {};
}

DoubleClient::DoubleClient(QString origin)
    : m_origin(std::move(origin))
{ }

QUrl DoubleClient::resolve(const QString &path) const
{
    // As the program resolves paths: its own version segment, or else under /api/v1.
    if (path.startsWith(QLatin1String("/api/")) || path.startsWith(QLatin1String("/__control/")))
        return QUrl(m_origin + path);
    return QUrl(m_origin + QStringLiteral("/api/v1") + path);
}

Reply DoubleClient::send(const QByteArray &method,
                         const QString &path,
                         const std::optional<Json> &body,
                         const HeaderEdits &edits)
{
    HeaderEdits headers { { "Content-Type", "application/json; charset=utf-8" },
                          { "Accept", "application/json" },
                          { "x-sync-protocol-version", "6" },
                          { "x-app-version", "1.0.0+7" } };
    if (!token.isEmpty())
        headers.append({ "Authorization", QByteArray("Bearer " + token.toLatin1()) });
    if (method == "POST" || method == "PUT" || method == "DELETE")
        headers.append({ "Idempotency-Key", crypto::uuidV4().toLatin1() });
    for (const auto &[name, value] : edits) {
        bool replaced = false;
        for (auto &header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            headers.append({ name, value });
    }
    QNetworkRequest request(resolve(path));
    for (const auto &[name, value] : headers) {
        if (value)
            request.setRawHeader(name, *value);
    }
    const QByteArray payload = body ? QByteArray::fromStdString(json::dump(*body)) : QByteArray();
    return wait(m_manager.sendCustomRequest(request, method, payload));
}

Reply DoubleClient::uploadLogo(const QByteArray &bytes)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("image/png"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"logo\"; filename=\"company-logo.png\""));
    part.setBody(bytes);
    multiPart->append(part);
    QNetworkRequest request(resolve(QStringLiteral("/api/v1/company/logo")));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("x-sync-protocol-version", "6");
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    QNetworkReply *reply = m_manager.post(request, multiPart);
    multiPart->setParent(reply);
    return wait(reply);
}

Reply DoubleClient::fetch(const QString &url)
{
    return wait(m_manager.get(QNetworkRequest(QUrl(url))));
}

Json DoubleClient::control(const QString &name, const Json &args)
{
    const Reply reply = controlReply(name, args);
    EXPECT_EQ(reply.status, 200) << "control " << name.toStdString() << ": "
                                 << reply.body.toStdString();
    return reply.json();
}

Reply DoubleClient::controlReply(const QString &name, const Json &args)
{
    QNetworkRequest request(QUrl(m_origin + QStringLiteral("/__control/") + name));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    return wait(m_manager.post(request, QByteArray::fromStdString(json::dump(args))));
}

Reply DoubleClient::wait(QNetworkReply *reply)
{
    std::unique_ptr<QNetworkReply> owned(reply);
    if (!waitUntil([&] { return reply->isFinished(); }, 20000)) {
        reply->abort();
        ADD_FAILURE() << "no answer from the cloud double for " << reply->url().toString();
    }
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    return result;
}

Json registrationBody(const QString &email,
                      const QString &password,
                      const QString &companyName,
                      const QString &taxNumber)
{
    return Json { { "company_name", companyName.toStdString() },
                  { "name", "Ayşe Yılmaz" },
                  { "email", email.toStdString() },
                  { "username", nullptr },
                  { "password", password.toStdString() },
                  { "phone", "0532 111 22 33" },
                  { "tax_number", taxNumber.toStdString() },
                  { "city", "Ankara" },
                  { "district", "Çankaya" },
                  { "accept_terms", true },
                  { "accept_privacy", true },
                  { "accept_kvkk", true },
                  { "accept_marketing", false } };
}

void CloudDoubleTest::SetUpTestSuite()
{
    s_process = std::make_unique<CloudDoubleProcess>();
}

void CloudDoubleTest::TearDownTestSuite()
{
    s_process.reset();
}

void CloudDoubleTest::SetUp()
{
    ASSERT_TRUE(s_process->isRunning()) << s_process->errorString().toStdString();
    client = std::make_unique<DoubleClient>(s_process->origin());
    client->control(QStringLiteral("reset"), Json { { "data", true } });
}

Account CloudDoubleTest::registerAndLogin(const QString &email,
                                          const QString &companyName,
                                          const QString &taxNumber)
{
    const QString password = QStringLiteral("Gizli-Parola-1");
    const Reply registered
            = client->post(QStringLiteral("/auth/register"),
                           registrationBody(email, password, companyName, taxNumber));
    EXPECT_EQ(registered.status, 201) << registered.body.toStdString();
    Account account = login(email, password);
    for (const Json &code : registered.json().value("recovery_codes", Json::array()))
        account.recoveryCodes.append(code.get<QString>());
    EXPECT_EQ(account.companyId, registered.json().value("company_id", std::string()).c_str());
    return account;
}

Account CloudDoubleTest::login(const QString &email, const QString &password)
{
    const Reply reply = client->post(
            QStringLiteral("/auth/login"),
            Json { { "email", email.toStdString() }, { "password", password.toStdString() } });
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    const Json body = reply.json();
    Account account;
    account.email = email;
    account.password = password;
    account.accessToken = json::text(body, "access_token");
    account.refreshToken = json::text(body, "refresh_token");
    if (body.contains("user"))
        account.companyId = json::text(body["user"], "company_id");
    client->token = account.accessToken;
    return account;
}

} // namespace korvane::test
