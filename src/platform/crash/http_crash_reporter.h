#pragma once

#include "platform/crash/crash_reporter.h"
#include "platform/crash/sentry_dsn.h"
#include "platform/json/json.h"

#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkRequest;

namespace korvane {

// Sends each report as one JSON event to the project's store endpoint. Sending is fire and
// forget: the call returns at once and the request runs on the thread that created the
// reporter; a report that cannot be delivered is logged (without the key) and dropped.
class HttpCrashReporter final : public CrashReporter
{
public:
    HttpCrashReporter(SentryDsn dsn, CrashReporterOptions options);
    ~HttpCrashReporter() override;

    bool isEnabled() const override { return true; }
    // Posts on the calling thread, which must be the reporter's, and waits for the answer.
    QCoro::Task<> sendMessage(QString text, CrashLevel level, CrashTags tags) override;

    // The event as it is sent (public for tests of the payload).
    Json eventBody(const CrashEvent &event) const;

protected:
    void deliver(const CrashEvent &event) override;

private:
    QNetworkRequest storeRequest() const;
    static void
    post(QNetworkAccessManager *network, const QNetworkRequest &request, const QByteArray &body);

    SentryDsn m_dsn;
    CrashReporterOptions m_options;
    // Owns the network manager and lives on the creating thread; posts from other threads are
    // queued to it.
    QObject *m_context;
    QNetworkAccessManager *m_network;
};

} // namespace korvane
