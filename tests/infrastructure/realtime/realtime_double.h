#pragma once

#include "infrastructure/realtime/connection_manager.h"
#include "platform/json/json.h"
#include "support/cloud_double_process.h"

#include <QString>

#include <memory>
#include <vector>

namespace korvane::test {

// POST <origin>/__control/<name> of a running double; the answer's JSON (null on failure).
Json postDoubleControl(const QString &origin, const QString &name, const Json &args = Json::object());

// The loopback cloud with its demo company, signed in over plain HTTP, and its test control.
class RealtimeDouble
{
public:
    RealtimeDouble();

    CloudDoubleProcess &process() { return m_cloud; }
    QString baseUrl() const { return m_cloud.baseUrl(); }
    // "ws://127.0.0.1:PORT/api/v1/realtime/live".
    QString liveUrl() const;
    const QString &accessToken() const { return m_token; }
    const QString &companyId() const { return m_companyId; }

    // POST /__control/<name>; the answer's JSON (null on failure).
    Json control(const QString &name, const Json &args = Json::object());
    // The queries of the socket handshakes received so far, oldest first.
    QStringList liveQueries();
    // Sends an event to the demo company's sockets; how many got it.
    int publish(const QString &type);

private:
    CloudDoubleProcess m_cloud;
    QString m_token;
    QString m_companyId;
};

// A sign-in service whose user, token and refresh a test sets.
class FakeRealtimeSession final : public RealtimeSession
{
public:
    bool hasUser() override { return user; }
    std::optional<QString> accessToken() override { return token; }
    QCoro::Task<bool> refreshToken() override;
    QCoro::Task<void> expireSession(QString message, QString code) override;

    bool user = true;
    std::optional<QString> token;
    // What a refresh does: the token it brings (none: refused), or the HTTP status it fails with.
    std::optional<QString> refreshGives;
    std::optional<int> refreshFailsWith;
    int refreshes = 0;
    std::vector<std::pair<QString, QString>> expired;
};

struct TelemetryRecord
{
    QString event;
    LogLevel level;
    Json fields;
    double value;
};

// Keeps every record and counts the uploads.
struct RecordingTelemetry
{
    RealtimeTelemetry sink();
    std::vector<QString> events() const;
    int count(const QString &event) const;
    const TelemetryRecord *last(const QString &event) const;

    std::shared_ptr<std::vector<TelemetryRecord>> records
            = std::make_shared<std::vector<TelemetryRecord>>();
    std::shared_ptr<int> uploads = std::make_shared<int>(0);
};

} // namespace korvane::test
