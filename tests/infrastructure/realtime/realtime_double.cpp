/*
 * Provides the server double and the fakes that the realtime tests share. The double starts a
 * cloud process, logs in with the demo account that process prints, and keeps the token and
 * company for later calls. Tests steer it through control requests, which block until the answer
 * is in and return its JSON. The fake session and the recording telemetry stand in for the
 * manager's other partners: one answers refreshes as the test has set it, the other stores each
 * event for later checks.
 */
#include "realtime_double.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <QCoro/QCoroTask>

namespace korvane::test {

namespace {

Json realtimePostJson(const QString &url, const Json &body)
{
    // Lives only for this call, and the reply belongs to it, so the body has to be read before
    // returning.
    QNetworkAccessManager network;
    QNetworkRequest request { QUrl(url) };
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QByteArray::fromStdString(json::dump(body)));
    // The reply can finish only while the event loop runs, so other queued work, such as the
    // tested socket's, may run during a control call too.
    waitUntil([reply] { return reply->isFinished(); }, 10000);
    // Text that is not valid JSON gives a null value instead of an exception.
    const Json answer = json::parse(reply->readAll()).value_or(Json());
    reply->deleteLater();
    return answer;
}

// The answer's JSON (a response itself cannot wait in a task's result).
QCoro::Task<Json> realtimePostThrough(ApiClient &api, QString path, Json body)
{
    const ApiResponse answer = co_await api.post(path, body);
    co_return answer.json();
}

} // namespace

// Needs the account line first and a login second, as the token and the company come from the
// login's answer.
RealtimeDouble::RealtimeDouble()
    : m_cloud(QStringList { QStringLiteral("--seed-demo") })
{
    const QString demo = m_cloud.readLine();
    // Each capture ends at white space: "email=ab password=cd" gives "ab" and "cd".
    const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("email=(\\S+) password=(\\S+)")).match(demo);
    ApiClient api(baseUrl());
    Json login;
    try {
        // The client is passed by reference and must outlive the task, which holds here because
        // waitFor() blocks until the task is done.
        login = QCoro::waitFor(realtimePostThrough(
                api,
                QStringLiteral("/auth/login"),
                Json { { "email", match.captured(1) }, { "password", match.captured(2) } }));
    } catch (const std::exception &error) {
        // A refused login is recorded as a test failure and the object is still constructed, with
        // login left null.
        ADD_FAILURE() << error.what();
    }
    m_token = json::text(login, "access_token");
    if (login.contains("user"))
        m_companyId = json::text(login["user"], "company_id");
    EXPECT_FALSE(m_token.isEmpty()) << json::dump(login);
}

// Carries no query of its own; the ticket and the reconnect count are added by the manager.
QString RealtimeDouble::liveUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1/api/v1/realtime/live").arg(m_cloud.port());
}

// The name becomes part of the path, so "realtime/close" is posted to "/__control/realtime/close"
// below the origin.
Json postDoubleControl(const QString &origin, const QString &name, const Json &args)
{
    return realtimePostJson(origin + QStringLiteral("/__control/") + name, args);
}

Json RealtimeDouble::control(const QString &name, const Json &args)
{
    return postDoubleControl(m_cloud.origin(), name, args);
}

// Returns the query text of each request the double has logged for the live path. The tests use
// its size as the number of connection attempts that got that far.
QStringList RealtimeDouble::liveQueries()
{
    QStringList queries;
    const Json answer = control(QStringLiteral("received"),
                                Json { { "path", "/api/v1/realtime/live" } });
    for (const Json &request : answer.value("requests", Json::array()))
        queries.append(json::text(request, "query"));
    return queries;
}

// Publishes for the double's own company and returns how many sockets got the event. 0 means that
// nobody had the topic, -1 that the answer held no count.
int RealtimeDouble::publish(const QString &type)
{
    const Json answer = control(QStringLiteral("realtime/event"),
                                Json { { "company_id", m_companyId }, { "type", type } });
    return answer.value("delivered", -1);
}

QCoro::Task<bool> FakeRealtimeSession::refreshToken()
{
    // Counted before anything can fail, so refused refreshes are included.
    ++refreshes;
    // The exception passes through the task to whoever awaits it, with the chosen status. It takes
    // precedence over a token to give.
    if (refreshFailsWith)
        throw ApiException(QStringLiteral("refresh refused"), *refreshFailsWith);
    if (refreshGives)
        token = refreshGives;
    // False means a refresh that went through but brought no token; the old token is then left as
    // it was.
    co_return refreshGives.has_value();
}

// Records the call and leaves the session signed out. A test that wants to connect again has to
// set the user back.
QCoro::Task<void> FakeRealtimeSession::expireSession(QString message, QString code)
{
    expired.emplace_back(message, code);
    user = false;
    token.reset();
    co_return;
}

RealtimeTelemetry RecordingTelemetry::sink()
{
    // The callbacks hold copies of the two pointers, so they write to the same list and counter
    // that the test reads, without referring to this object.
    return RealtimeTelemetry {
        .record =
                [records = records](const QString &event, LogLevel level, const Json &fields, double value) {
                    records->push_back({ event, level, fields, value });
                },
        .upload = [uploads = uploads] { ++*uploads; },
    };
}

std::vector<QString> RecordingTelemetry::events() const
{
    std::vector<QString> names;
    for (const TelemetryRecord &record : *records)
        names.push_back(record.event);
    return names;
}

int RecordingTelemetry::count(const QString &event) const
{
    return int(std::count_if(records->begin(), records->end(), [&](const TelemetryRecord &r) {
        return r.event == event;
    }));
}

// Searches from the end, so the newest record of that name wins, and gives null when there is
// none. The result points into the list and should be read before more events are recorded.
const TelemetryRecord *RecordingTelemetry::last(const QString &event) const
{
    for (auto it = records->rbegin(); it != records->rend(); ++it) {
        if (it->event == event)
            return &*it;
    }
    return nullptr;
}

} // namespace korvane::test
