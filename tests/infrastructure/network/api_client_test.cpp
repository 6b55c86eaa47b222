#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/errors/app_error.h"
#include "support/coro_test_support.h"
#include "support/scripted_http_server.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimer>

#include <set>

namespace korvane {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::ScriptedHttpServer;

using namespace std::chrono_literals;

// Short limits keep the time-out cases quick; the rules are the same as with 20 seconds.
ApiClientOptions quickOptions(QString appVersion = QStringLiteral("1.0.0+1"))
{
    ApiClientOptions options;
    options.appVersion = std::move(appVersion);
    options.answerTimeout = 400ms;
    options.bodyInactivityTimeout = 300ms;
    // Moving at least this much within each silence limit, as the real floor is to its limit.
    options.minimumProgressBytes = 64;
    return options;
}

HttpReply jsonReply(int status, const Json &body)
{
    HttpReply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    return reply;
}

// Refreshes the way the sign-in service does: POST /auth/refresh through the same client, store
// the new token, false when the server refuses the refresh token, other failures passed on.
class RefreshingTokenProvider final : public ApiTokenProvider
{
public:
    explicit RefreshingTokenProvider(ApiClient &client)
        : m_client(&client)
    { }

    QCoro::Task<bool> refreshToken() override
    {
        ++refreshCalls;
        if (failWithPlainError)
            throw std::runtime_error("token store is unreadable");
        QPointer<ApiClient> client = m_client;
        int refusedStatus = 0;
        try {
            Json body = Json::object();
            body["refresh_token"] = "r-1";
            QCoro::Task<ApiResponse> refreshing
                    = client->post(QStringLiteral("/auth/refresh"), std::move(body));
            const ApiResponse response = co_await refreshing;
            client->setJwtToken(response.json().at("access_token").get<QString>());
        } catch (const ApiException &e) {
            refusedStatus = e.status().value_or(0);
            if (refusedStatus != 400 && refusedStatus != 401 && refusedStatus != 403)
                throw;
        }
        co_return refusedStatus == 0;
    }

    void onSessionInvalidated(QString message) override { invalidations.append(message); }

    int refreshCalls = 0;
    bool failWithPlainError = false;
    QStringList invalidations;

private:
    QPointer<ApiClient> m_client;
};

TEST(ApiUrlTest, PathsResolveUnderTheBaseAddress)
{
    const QString base = QStringLiteral("https://api.example.com/api/v1");
    const struct
    {
        QString base;
        QString path;
        QString url;
    } cases[] = {
        { base, "/auth/login", "https://api.example.com/api/v1/auth/login" },
        { base, "/users/me", "https://api.example.com/api/v1/users/me" },
        { base, "/api/v1/company", "https://api.example.com/api/v1/company" },
        { base, "/api/v4/sync/push", "https://api.example.com/api/v4/sync/push" },
        { base,
          "/api/v4/sync/pull?cursor=0&limit=200",
          "https://api.example.com/api/v4/sync/pull?cursor=0&limit=200" },
        { "https://api.example.com/cloud/api/v12",
          "/api/v4/sync/bootstrap",
          "https://api.example.com/cloud/api/v4/sync/bootstrap" },
        { "https://api.example.com/api/v1x",
          "/api/v4/x",
          "https://api.example.com/api/v1x/api/v4/x" },
        { "https://api.example.com/root", "/api/v4/x", "https://api.example.com/root/api/v4/x" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveApiUrl(c.base, c.path).toString(), c.url) << c.base << " + " << c.path;

    EXPECT_THROW(resolveApiUrl(base, QStringLiteral("/bad path")), ArgumentError);
    EXPECT_THROW(resolveApiUrl(QStringLiteral("not a base"), QStringLiteral("/x")), ArgumentError);
}

TEST(ApiClientTest, RequestsCarryTheFixedHeadersKeysAndToken)
{
    ScriptedHttpServer server([](const HttpRequest &) { return jsonReply(200, Json::object()); });
    const QString givenKey = QStringLiteral("caller-key-1");
    const Json body = { { "b", 1.0 }, { "a", "ç" } };
    enum class Key { none, generated, given };
    const struct
    {
        const char *method;
        const char *path;
        bool withBody;
        bool giveKey;
        bool signedIn;
        const char *appVersion;
        Key key;
        const char *target;
    } cases[] = {
        // clang-format off
        { "GET",    "/users/me", false, false, true, "1.0.0+1", Key::none, "/api/v1/users/me" },
        { "GET",    "/api/v4/sync/pull?cursor=0&limit=200", false, false, false, "1.0.0+1", Key::none,
          "/api/v4/sync/pull?cursor=0&limit=200" },
        { "POST",   "/auth/login", true, false, false, "", Key::generated, "/api/v1/auth/login" },
        { "POST",   "/api/v4/sync/push", true, false, true, "1.0.0+1", Key::generated, "/api/v4/sync/push" },
        // The same call again gets a key of its own.
        { "POST",   "/api/v4/sync/push", true, false, true, "1.0.0+1", Key::generated, "/api/v4/sync/push" },
        { "POST",   "/api/v4/sync/hardware-jobs", true, true, true, "1.0.0+1", Key::given,
          "/api/v4/sync/hardware-jobs" },
        { "PUT",    "/api/v4/sync/device-hardware-profile", true, false, true, "1.0.0+1", Key::generated,
          "/api/v4/sync/device-hardware-profile" },
        { "DELETE", "/api/v1/company/logo", false, false, true, "1.0.0+1", Key::generated, "/api/v1/company/logo" },
        { "PATCH",  "/api/v1/company", true, false, true, "1.0.0+1", Key::none, "/api/v1/company" },
        { "PATCH",  "/api/v1/company", true, true, true, "1.0.0+1", Key::given, "/api/v1/company" },
        // clang-format on
    };

    std::set<QByteArray> generatedKeys;
    const QRegularExpression uuidV4(QStringLiteral(
            "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        ApiClient client(server.apiBase(), quickOptions(QString::fromLatin1(c.appVersion)));
        if (c.signedIn)
            client.setJwtToken(QStringLiteral("token-1"));
        const std::size_t before = server.requests().size();
        const ApiResponse response = test::run(
                client.send(QString::fromLatin1(c.method),
                            QString::fromLatin1(c.path),
                            c.withBody ? std::optional<Json>(body) : std::nullopt,
                            c.giveKey ? std::optional<QString>(givenKey) : std::nullopt));
        EXPECT_EQ(response.statusCode(), 200);
        ASSERT_EQ(server.requests().size(), before + 1);
        const HttpRequest &sent = server.requests().back();

        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(sent.header("Accept"), "application/json");
        EXPECT_EQ(sent.header("x-sync-protocol-version"), "6");
        EXPECT_EQ(sent.hasHeader("x-app-version"), *c.appVersion != 0);
        if (*c.appVersion) {
            EXPECT_EQ(sent.header("x-app-version"), c.appVersion);
        }
        EXPECT_EQ(sent.header("Authorization"),
                  c.signedIn ? QByteArray("Bearer token-1") : QByteArray());
        EXPECT_EQ(sent.hasHeader("Authorization"), c.signedIn);
        EXPECT_EQ(sent.body, c.withBody ? QByteArray(R"({"b":1.0,"a":"ç"})") : QByteArray());

        const QByteArray key = sent.header("Idempotency-Key");
        switch (c.key) {
        case Key::none:
            EXPECT_FALSE(sent.hasHeader("Idempotency-Key"));
            break;
        case Key::given:
            EXPECT_EQ(key, givenKey.toUtf8());
            break;
        case Key::generated:
            EXPECT_TRUE(uuidV4.match(QString::fromLatin1(key)).hasMatch()) << key.toStdString();
            EXPECT_TRUE(generatedKeys.insert(key).second) << "a key was used twice";
            break;
        }

        // Ours go out in a fixed order, whatever Qt adds between them.
        qsizetype last = -1;
        for (const char *name : { "Content-Type",
                                  "Accept",
                                  "x-sync-protocol-version",
                                  "x-app-version",
                                  "Authorization",
                                  "Idempotency-Key" }) {
            const qsizetype at = sent.headerIndex(name);
            if (at < 0)
                continue;
            EXPECT_GT(at, last) << name;
            last = at;
        }
    }
}

TEST(ApiClientTest, HeaderValuesCannotBreakTheRequest)
{
    ScriptedHttpServer server([](const HttpRequest &) { return jsonReply(200, Json::object()); });
    ApiClient client(server.apiBase(), quickOptions());
    EXPECT_THROW(client.setJwtToken(QStringLiteral("abc\r\nX-Evil: 1")), ArgumentError);
    EXPECT_FALSE(client.jwtToken().has_value());
    const auto outcome = test::start(
            client.post(QStringLiteral("/x"), Json::object(), QStringLiteral("k\nX-Evil: 1")));
    ASSERT_TRUE(test::finish(outcome));
    test::failureOf<ArgumentError>(outcome);
    EXPECT_TRUE(server.requests().empty());
}

TEST(ApiClientTest, StatusesMapToResponsesAndFailures)
{
    const QString failed = QStringLiteral("HTTP Request failed with status code ");
    const struct
    {
        int status;
        const char *path;
        QByteArray body;
        QByteArray contentType;
        QString message; // empty: success
    } cases[] = {
        { 200, "/api/v1/company", R"({"version":3})", "application/json", {} },
        { 201, "/api/v4/sync/push", R"({"results":[]})", "application/json", {} },
        { 400, "/api/v1/company", R"({"error":"bad"})", "application/json", failed + "400" },
        { 403, "/api/v1/company", R"({"error":"no"})", "application/json", failed + "403" },
        { 404, "/api/v1/nothing", "", "", failed + "404" },
        { 409, "/api/v1/company", R"({"version":4})", "application/json", failed + "409" },
        { 426,
          "/api/v4/sync/push",
          R"({"min":7})",
          "application/json",
          "Uygulama güncellemesi gerekli: sunucu daha yeni bir senkronizasyon protokolü istiyor." },
        { 500, "/api/v4/sync/push", "oops", "text/plain", failed + "500" },
        { 502, "/api/v4/sync/pull", "<html>Bad gateway</html>", "text/html", failed + "502" },
        { 503, "/api/v1/company", "", "", failed + "503" },
        // The sign-in endpoints' own 401 is an answer, not an expired token: no refresh.
        { 401, "/auth/login", R"({"error":"wrong password"})", "application/json", failed + "401" },
        { 401,
          "/api/v1/auth/login",
          R"({"error":"wrong password"})",
          "application/json",
          failed + "401" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.path);
        ScriptedHttpServer server([&c](const HttpRequest &) {
            HttpReply reply;
            reply.status = c.status;
            reply.body = c.body;
            reply.contentType = c.contentType;
            return reply;
        });
        ApiClient client(server.apiBase(), quickOptions());
        client.setJwtToken(QStringLiteral("token-1"));
        auto provider = std::make_shared<RefreshingTokenProvider>(client);
        client.setTokenProvider(provider);

        const auto outcome = test::start(client.post(QString::fromLatin1(c.path), Json::object()));
        ASSERT_TRUE(test::finish(outcome));
        if (c.message.isEmpty()) {
            ASSERT_FALSE(outcome->error);
            EXPECT_EQ(outcome->value->statusCode(), c.status);
            EXPECT_EQ(outcome->value->body(), QString::fromUtf8(c.body));
            EXPECT_TRUE(outcome->value->isSuccess());
        } else if (const auto e = test::failureOf<ApiException>(outcome)) {
            EXPECT_EQ(e->message(), c.message);
            EXPECT_EQ(e->status(), c.status);
            EXPECT_EQ(e->body(), QString::fromUtf8(c.body));
        }
        // One exchange each: the client never retries by itself.
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(provider->refreshCalls, 0);
        EXPECT_FALSE(client.isSessionInvalidated());
    }
}

TEST(ApiClientTest, FailuresKeepTheirFixedTextForm)
{
    EXPECT_STREQ(ApiException(QStringLiteral("HTTP Request failed with status code 500"),
                              500,
                              QStringLiteral("x"))
                         .what(),
                 "ApiException: HTTP Request failed with status code 500 (Status: 500)");
    EXPECT_EQ(ApiException::networkError(QStringLiteral("Connection refused")).toString(),
              QStringLiteral("ApiException: Network error during request: Connection refused "
                             "(Status: null)"));
    EXPECT_EQ(ApiException::sessionExpired().toString(),
              QStringLiteral("ApiException: Session expired (Status: 401)"));
}

TEST(ApiClientTest, BodiesDecodeByCharsetAndNonJsonFailsOnlyWhenRead)
{
    const struct
    {
        QByteArray contentType;
        QByteArray bytes;
        QString text;
        bool isJson;
    } cases[] = {
        { "application/json",
          "{\"ad\":\"\xc3\xa7"
          "ay\"}",
          QStringLiteral("{\"ad\":\"çay\"}"),
          true },
        { "application/json; charset=utf-8", "[1,2]", QStringLiteral("[1,2]"), true },
        { "text/plain",
          "\xe7"
          "ay",
          QStringLiteral("çay"),
          false },
        { "text/plain; charset=\"UTF-8\"",
          "\xc3\xa7"
          "ay",
          QStringLiteral("çay"),
          false },
        { "", "\xe7", QStringLiteral("ç"), false },
        { "text/html",
          "<html>captive portal</html>",
          QStringLiteral("<html>captive portal</html>"),
          false },
        { "application/json", "", QString(), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.contentType.toStdString() + " / " + c.bytes.toStdString());
        ScriptedHttpServer server([&c](const HttpRequest &) {
            HttpReply reply;
            reply.body = c.bytes;
            reply.contentType = c.contentType;
            return reply;
        });
        ApiClient client(server.apiBase(), quickOptions());
        const ApiResponse response = test::run(client.get(QStringLiteral("/api/v1/remote-config")));
        EXPECT_EQ(response.body(), c.text);
        if (c.isJson) {
            EXPECT_NO_THROW(response.json());
            continue;
        }
        try {
            response.json();
            ADD_FAILURE() << "read as JSON";
        } catch (const ApiException &e) {
            EXPECT_EQ(e.status(), 200);
            EXPECT_EQ(e.body(), c.text);
        }
    }
}

TEST(ApiClientTest, SilenceAndBrokenTransfersBecomeFailuresNotHangs)
{
    const QString timeout = ApiException::timeout().message();
    const QByteArray body(4000, 'x');
    const struct
    {
        const char *name;
        HttpReply reply;
        std::optional<int> status; // nullopt: success
        QString messageStart;
        // The close must be seen before the inactivity limit, even on a loaded machine.
        std::chrono::milliseconds inactivity = 300ms;
    } cases[] = {
        { "no answer", HttpReply::silent(), 408, timeout },
        { "headers too late", HttpReply::of("{}").delayed(900), 408, timeout },
        { "stalled body", HttpReply::of(body).as(HttpReply::Mode::stallBody, 100), 408, timeout },
        { "closed mid-body",
          HttpReply::of(body).as(HttpReply::Mode::closeMidBody, 100),
          std::nullopt,
          QStringLiteral("Network error during request: "),
          3000ms },
        // Slow but steady: each gap is under the inactivity limit, the whole well over it.
        { "trickling body", HttpReply::of(body).trickled(120, 6), 200, {} },
        // Never silent for as long as the limit, but far too slow to count as moving.
        { "body dripping a byte at a time",
          HttpReply::of(body).trickled(100, 4000),
          408,
          timeout,
          1000ms },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&c](const HttpRequest &) { return c.reply; });
        ApiClientOptions options = quickOptions();
        options.bodyInactivityTimeout = c.inactivity;
        ApiClient client(server.apiBase(), options);
        const auto outcome
                = test::start(client.post(QStringLiteral("/api/v4/sync/push"), Json::object()));
        ASSERT_TRUE(test::finish(outcome, 5000));
        EXPECT_EQ(server.requests().size(), 1u);
        if (c.messageStart.isEmpty()) {
            ASSERT_FALSE(outcome->error);
            EXPECT_EQ(outcome->value->body().size(), body.size());
            continue;
        }
        if (const auto e = test::failureOf<ApiException>(outcome)) {
            EXPECT_TRUE(e->message().startsWith(c.messageStart)) << e->message();
            EXPECT_EQ(e->status(), c.status);
            EXPECT_FALSE(e->body().has_value());
        }
    }
}

TEST(ApiClientTest, AnswersEndAtTheirCallsCapAndDeadline)
{
    const qint64 cap = 256 * 1024;
    const struct
    {
        const char *name;
        bool upload;
        HttpReply reply;
        ApiException expected;
    } cases[] = {
        { "endless body",
          false,
          HttpReply::of({}).as(HttpReply::Mode::endlessBody),
          ApiException::answerTooLarge(cap) },
        { "2 GiB announced",
          false,
          HttpReply::of({}).as(HttpReply::Mode::endlessBody).announcing(qint64(2) << 30),
          ApiException::answerTooLarge(cap) },
        { "endless chunks",
          false,
          HttpReply::of({}).as(HttpReply::Mode::endlessChunks),
          ApiException::answerTooLarge(cap) },
        { "endless upload answer",
          true,
          HttpReply::of({}).as(HttpReply::Mode::endlessBody),
          ApiException::answerTooLarge(cap) },
        // Under a silence limit longer than the call, only the call's deadline ends a drip.
        { "body dripping a byte a second",
          false,
          HttpReply::of(QByteArray(600, 'x')).trickled(1000, 600),
          ApiException::deadlineExceeded(1500ms) },
        { "upload answer dripping",
          true,
          HttpReply::of(QByteArray(600, 'x')).trickled(1000, 600),
          ApiException::deadlineExceeded(1500ms) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&c](const HttpRequest &) { return c.reply; });
        ApiClientOptions options = quickOptions();
        options.answerTimeout = 60s;
        options.bodyInactivityTimeout = 60s;
        options.jsonAnswers = { cap, 1500ms };
        options.imageUpload = { cap, 1500ms };
        ApiClient client(server.apiBase(), options);
        const auto outcome
                = test::start(c.upload ? client.uploadImage("png")
                                       : client.get(QStringLiteral("/api/v4/sync/pull")));
        ASSERT_TRUE(test::finish(outcome, 60000));
        if (const auto e = test::failureOf<ApiException>(outcome)) {
            EXPECT_EQ(e->message(), c.expected.message());
            EXPECT_EQ(e->status(), c.expected.status());
        }
    }
    EXPECT_EQ(ApiException::answerTooLarge(64 * 1024 * 1024).message(),
              QStringLiteral("Sunucunun yanıtı kabul edilenden büyük (en fazla 64 MB)."));
    EXPECT_EQ(ApiException::deadlineExceeded(2min).message(),
              QStringLiteral("Sunucunun yanıtı 120 saniye içinde tamamlanmadı. Lütfen bağlantınızı "
                             "kontrol edin."));
}

// A fast endless answer is cut at the cap, whatever its framing, and nothing lets it pile up
// ahead of the count: the heap never holds much more than the cap.
TEST(ApiClientTest, AnEndlessAnswerNeverMakesTheClientHoldMoreThanItsCap)
{
    const qint64 cap = 4 * 1024 * 1024;
    // The body's buffer as it grows to the cap, and the socket's own.
    const qint64 margin = cap + 4 * 1024 * 1024;
    for (const HttpReply::Mode framing :
         { HttpReply::Mode::endlessBody, HttpReply::Mode::endlessChunks }) {
        SCOPED_TRACE(framing == HttpReply::Mode::endlessBody ? "until the close" : "in chunks");
        ScriptedHttpServer server(
                [framing](const HttpRequest &) { return HttpReply::of({}).as(framing); });
        ApiClientOptions options = quickOptions();
        options.answerTimeout = 60s;
        options.bodyInactivityTimeout = 60s;
        options.jsonAnswers = { cap, 60s };
        ApiClient client(server.apiBase(), options);

        const qint64 before = test::heapBytesInUse();
        qint64 peak = before;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&peak] {
            peak = std::max(peak, test::heapBytesInUse());
        });
        sampler.start(1);
        const auto outcome = test::start(client.get(QStringLiteral("/api/v4/sync/pull")));
        ASSERT_TRUE(test::finish(outcome, 60000));
        sampler.stop();
        if (const auto e = test::failureOf<ApiException>(outcome)) {
            EXPECT_EQ(e->message(), ApiException::answerTooLarge(cap).message());
        }
        EXPECT_LT(peak - before, cap + margin)
                << "held " << (peak - before) / 1024 << " KiB for a cap of " << cap / 1024
                << " KiB";
    }
}

// What does not follow HTTP/1.1's grammar is no answer: a lenient reader takes a broken or
// hostile stream for a success.
TEST(ApiClientTest, AMalformedHeadOrFramingIsANetworkFailureNeverAnAnswer)
{
    const QString malformed = QStringLiteral(
            "Network error during request: Sunucunun yanıtı HTTP kurallarına uymuyor");
    const struct
    {
        const char *name;
        QByteArray answer;
        // Empty: a sound answer with this body.
        QString failure;
        QByteArray body = "{}";
    } cases[] = {
        { "sound", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", {} },
        { "sound without a reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n{}", {} },
        { "sound in chunks with a trailer",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;x=y\r\n{\r\n1\r\n}\r\n0\r\n"
          "X-Checksum: 1\r\n\r\n",
          {} },
        { "sound after an interim answer",
          "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}",
          {} },
        { "unknown version", "HTTP/9.9 200 OK\r\nContent-Length: 2\r\n\r\n{}", malformed },
        { "status of two digits", "HTTP/1.1 99 OK\r\nContent-Length: 2\r\n\r\n{}", malformed },
        { "bare CR in the status line",
          "HTTP/1.1 200 OK\rContent-Length: 2\r\n\r\n{}",
          malformed },
        { "header without a colon",
          "HTTP/1.1 200 OK\r\nContent-Length 2\r\n\r\n{}garbage",
          malformed },
        { "header name with a space",
          "HTTP/1.1 200 OK\r\nBad Header: 1\r\nContent-Length: 2\r\n\r\n{}",
          malformed },
        { "folded header",
          "HTTP/1.1 200 OK\r\nX-A: 1\r\n folded\r\nContent-Length: 2\r\n\r\n{}",
          malformed },
        { "control character in a value",
          "HTTP/1.1 200 OK\r\nX-A: \x01\r\nContent-Length: 2\r\n\r\n{}",
          malformed },
        { "length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n{}", malformed },
        { "lengths that differ",
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
          malformed },
        { "length beside chunks",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\n{}\r\n0"
          "\r\n\r\n",
          malformed },
        { "unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n{}", malformed },
        { "chunk size that is no number",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
          malformed },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&c](const HttpRequest &) { return HttpReply::verbatim(c.answer); });
        ApiClient client(server.apiBase(), quickOptions());
        const auto outcome = test::start(client.get(QStringLiteral("/api/v4/sync/pull")));
        ASSERT_TRUE(test::finish(outcome, 5000));
        if (c.failure.isEmpty()) {
            ASSERT_FALSE(outcome->error);
            EXPECT_EQ(outcome->value->statusCode(), 200);
            EXPECT_EQ(outcome->value->body(), QString::fromLatin1(c.body));
            continue;
        }
        if (const auto e = test::failureOf<ApiException>(outcome)) {
            EXPECT_TRUE(e->message().startsWith(c.failure)) << e->message();
            EXPECT_FALSE(e->status().has_value());
        }
    }
}

TEST(ApiClientTest, UnreachableServerIsANetworkErrorWithoutStatus)
{
    quint16 closedPort = 0;
    {
        ScriptedHttpServer gone({});
        closedPort = gone.port();
    }
    ApiClient client(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(closedPort), quickOptions());
    const auto outcome = test::start(client.get(QStringLiteral("/users/me")));
    ASSERT_TRUE(test::finish(outcome));
    if (const auto e = test::failureOf<ApiException>(outcome)) {
        EXPECT_TRUE(e->message().startsWith(QStringLiteral("Network error during request: ")));
        EXPECT_FALSE(e->status().has_value());
        EXPECT_TRUE(e->toString().endsWith(QStringLiteral("(Status: null)")));
    }
}

TEST(ApiClientTest, ConcurrentUnauthorisedRequestsShareOneRefreshAndEachRepeats)
{
    ScriptedHttpServer server([](const HttpRequest &request) {
        if (request.path() == "/api/v1/auth/refresh") {
            HttpReply reply
                    = jsonReply(200, { { "access_token", "fresh" }, { "refresh_token", "r-2" } });
            reply.delayMs = 300; // both 401s arrive while it runs
            return reply;
        }
        if (request.header("Authorization") != "Bearer fresh")
            return jsonReply(401, { { "error", "expired" } });
        return jsonReply(200, { { "key", request.header("Idempotency-Key").toStdString() } });
    });
    ApiClient client(server.apiBase(), quickOptions());
    client.setJwtToken(QStringLiteral("stale"));
    auto provider = std::make_shared<RefreshingTokenProvider>(client);
    client.setTokenProvider(provider);

    const auto first = test::start(client.post(
            QStringLiteral("/api/v4/sync/push"), Json::object(), QStringLiteral("key-A")));
    const auto second
            = test::start(client.post(QStringLiteral("/api/v4/sync/push"), Json::object()));
    ASSERT_TRUE(test::finish(first));
    ASSERT_TRUE(test::finish(second));
    ASSERT_FALSE(first->error);
    ASSERT_FALSE(second->error);

    EXPECT_EQ(provider->refreshCalls, 1);
    EXPECT_EQ(server.countOf("/api/v1/auth/refresh"), 1);
    EXPECT_EQ(server.countOf("/api/v4/sync/push"), 4);
    EXPECT_EQ(first->value->json().at("key"), "key-A");
    EXPECT_EQ(client.jwtToken(), QStringLiteral("fresh"));
    EXPECT_TRUE(provider->invalidations.isEmpty());

    // Each repeat carries the new token and the key of its own first attempt.
    std::map<QByteArray, std::vector<QByteArray>> tokensByKey;
    for (const HttpRequest &request : server.requests()) {
        if (request.path() == "/api/v4/sync/push")
            tokensByKey[request.header("Idempotency-Key")].push_back(
                    request.header("Authorization"));
    }
    ASSERT_EQ(tokensByKey.size(), 2u);
    for (const auto &[key, tokens] : tokensByKey) {
        EXPECT_EQ(tokens, (std::vector<QByteArray> { "Bearer stale", "Bearer fresh" }))
                << key.toStdString();
    }
}

TEST(ApiClientTest, RefreshOutcomesDecideBetweenRepeatFailureAndLostSession)
{
    const QString failed = QStringLiteral("HTTP Request failed with status code ");
    const QString refreshFailed = QStringLiteral(
            "Oturum yenilenemedi: Sunucudaki oturum süresi doldu veya oturum kapatıldı.");
    const struct
    {
        const char *name;
        bool withProvider;
        bool plainRefreshError;
        int refreshStatus;
        int repeatStatus;
        QString message; // empty: success
        std::optional<int> status;
        bool invalidated;
        QString told; // what the provider hears; empty: nothing
    } cases[] = {
        { "refreshed", true, false, 200, 200, {}, 200, false, {} },
        { "refresh refused", true, false, 401, 200, "Session expired", 401, true, refreshFailed },
        { "refresh token unknown",
          true,
          false,
          400,
          200,
          "Session expired",
          401,
          true,
          refreshFailed },
        { "refresh broken", true, true, 200, 200, "Session expired", 401, true, refreshFailed },
        { "refresh server unreachable", true, false, 503, 200, failed + "503", 503, false, {} },
        { "new token refused",
          true,
          false,
          200,
          401,
          "Session expired",
          401,
          true,
          "Yenilenen oturum anahtarı sunucu tarafından reddedildi (HTTP 401)." },
        { "repeat needs update", true, false, 200, 426, failed + "426", 426, false, {} },
        { "repeat fails", true, false, 200, 500, failed + "500", 500, false, {} },
        { "nobody to refresh", false, false, 200, 200, "Session expired", 401, true, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int companyCalls = 0;
        ScriptedHttpServer server([&](const HttpRequest &request) {
            if (request.path() == "/api/v1/auth/refresh") {
                return c.refreshStatus == 200 ? jsonReply(200, { { "access_token", "fresh" } })
                                              : jsonReply(c.refreshStatus, { { "error", "x" } });
            }
            return jsonReply(++companyCalls == 1 ? 401 : c.repeatStatus, { { "version", 1 } });
        });
        ApiClient client(server.apiBase(), quickOptions());
        client.setJwtToken(QStringLiteral("stale"));
        auto provider = std::make_shared<RefreshingTokenProvider>(client);
        provider->failWithPlainError = c.plainRefreshError;
        if (c.withProvider)
            client.setTokenProvider(provider);

        const auto outcome = test::start(client.get(QStringLiteral("/api/v1/company")));
        ASSERT_TRUE(test::finish(outcome));
        if (c.message.isEmpty()) {
            ASSERT_FALSE(outcome->error);
            EXPECT_EQ(outcome->value->statusCode(), 200);
        } else if (const auto e = test::failureOf<ApiException>(outcome)) {
            EXPECT_EQ(e->message(), c.message);
            EXPECT_EQ(e->status(), c.status);
        }
        EXPECT_EQ(client.isSessionInvalidated(), c.invalidated);
        if (c.invalidated) {
            EXPECT_FALSE(client.jwtToken().has_value());
        }
        EXPECT_EQ(provider->invalidations,
                  c.told.isEmpty() ? QStringList() : QStringList { c.told });
        EXPECT_EQ(server.countOf("/api/v1/auth/refresh"),
                  c.withProvider && !c.plainRefreshError ? 1 : 0);
    }
}

TEST(ApiClientTest, AnInvalidatedSessionSendsOnlyAccountCallsUntilANewToken)
{
    ScriptedHttpServer server([](const HttpRequest &request) {
        if (request.path() == "/api/v1/auth/refresh")
            return jsonReply(401, { { "error", "revoked" } });
        if (request.header("Authorization") == "Bearer new")
            return jsonReply(200, Json::object());
        return jsonReply(request.path() == "/api/v1/auth/login" ? 200 : 401, Json::object());
    });
    ApiClient client(server.apiBase(), quickOptions());
    client.setJwtToken(QStringLiteral("stale"));
    auto provider = std::make_shared<RefreshingTokenProvider>(client);
    client.setTokenProvider(provider);

    // Two requests losing the session together tell the listener once.
    const auto a = test::start(client.get(QStringLiteral("/api/v1/company")));
    const auto b = test::start(client.get(QStringLiteral("/users/me")));
    ASSERT_TRUE(test::finish(a));
    ASSERT_TRUE(test::finish(b));
    EXPECT_EQ(test::failureOf<ApiException>(a)->message(), QStringLiteral("Session expired"));
    EXPECT_EQ(test::failureOf<ApiException>(b)->message(), QStringLiteral("Session expired"));
    EXPECT_EQ(provider->invalidations.size(), 1);
    ASSERT_TRUE(client.isSessionInvalidated());

    const std::size_t sent = server.requests().size();
    const auto blocked = test::start(client.get(QStringLiteral("/api/v1/company")));
    ASSERT_TRUE(test::finish(blocked));
    if (const auto e = test::failureOf<ApiException>(blocked)) {
        EXPECT_EQ(e->message(), QStringLiteral("Session expired"));
        EXPECT_EQ(e->status(), 401);
    }
    EXPECT_EQ(server.requests().size(), sent) << "nothing goes out while the session is lost";

    EXPECT_NO_THROW(test::run(client.post(QStringLiteral("/auth/login"), Json::object())));
    EXPECT_EQ(server.requests().size(), sent + 1);
    // A user locked out by the lost session can still recover the password.
    const auto recovery
            = test::start(client.post(QStringLiteral("/auth/forgot-password"), Json::object()));
    ASSERT_TRUE(test::finish(recovery));
    EXPECT_EQ(server.requests().size(), sent + 2);
    EXPECT_EQ(test::failureOf<ApiException>(recovery)->status(), 401) << "its own answer";
    EXPECT_TRUE(client.isSessionInvalidated());

    client.setJwtToken(QStringLiteral(""));
    EXPECT_TRUE(client.isSessionInvalidated()) << "an empty token restores nothing";
    client.setJwtToken(QStringLiteral("new"));
    EXPECT_FALSE(client.isSessionInvalidated());
    EXPECT_NO_THROW(test::run(client.get(QStringLiteral("/api/v1/company"))));
}

TEST(ApiClientTest, LogoUploadIsAMultipartPostWithItsOwnHeaders)
{
    ScriptedHttpServer server([](const HttpRequest &request) {
        return request.body.size() > 300 ? jsonReply(413, { { "error", "too large" } })
                                         : jsonReply(200, { { "display_url", "/logo.png" } });
    });
    ApiClient client(server.apiBase(), quickOptions());
    client.setJwtToken(QStringLiteral("token-1"));

    const QByteArray png("\x89PNG\r\n\x1a\n-bytes", 14);
    const ApiResponse response = test::run(client.uploadImage(png));
    EXPECT_EQ(response.json().at("display_url"), "/logo.png");
    const HttpRequest &sent = server.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/v1/company/logo");
    EXPECT_TRUE(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_EQ(sent.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(sent.header("x-sync-protocol-version"), "6");
    EXPECT_FALSE(sent.hasHeader("x-app-version"));
    EXPECT_FALSE(sent.hasHeader("Idempotency-Key"));
    EXPECT_TRUE(sent.body.contains("name=\"logo\"; filename=\"company-logo.png\""));
    EXPECT_TRUE(sent.body.contains("image/png"));
    EXPECT_TRUE(sent.body.contains(png));

    const auto refused = test::start(client.uploadImage(QByteArray(400, 'x')));
    ASSERT_TRUE(test::finish(refused));
    if (const auto e = test::failureOf<ApiException>(refused)) {
        EXPECT_EQ(e->message(), QStringLiteral("Logo upload failed with status code 413"));
        EXPECT_EQ(e->status(), 413);
    }
}

TEST(ApiClientTest, DisposeEndsRequestsInFlightAndRefusesNewOnes)
{
    ScriptedHttpServer server([](const HttpRequest &) { return HttpReply::silent(); });
    ApiClientOptions patient = quickOptions();
    patient.answerTimeout = 60s;
    ApiClient client(server.apiBase(), patient);
    const auto pending = test::start(client.get(QStringLiteral("/users/me")));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    client.dispose();
    ASSERT_TRUE(test::finish(pending, 1000));
    if (const auto e = test::failureOf<ApiException>(pending)) {
        EXPECT_TRUE(e->message().startsWith(QStringLiteral("Network error during request: ")));
    }

    const auto after = test::start(client.get(QStringLiteral("/users/me")));
    ASSERT_TRUE(test::finish(after, 1000));
    EXPECT_EQ(test::failureOf<ApiException>(after)->message(),
              QStringLiteral("Network error during request: Client is already closed."));
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace korvane

