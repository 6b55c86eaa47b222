/*
 * Builds one JSON document per report and posts it over HTTP. Both ways of sending share
 * eventBody() and storeRequest(). deliver() prepares them on the calling thread, then has post()
 * run on the thread that owns the network manager, where the outcome is only logged. sendMessage()
 * must already be on that thread, awaits the reply and turns a failure into an AppError.
 */
#include "platform/crash/http_crash_reporter.h"

#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/logging/log_categories.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUuid>

namespace korvane {
namespace {

Json tagsObject(const CrashTags &tags)
{
    Json object = Json::object();
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return object;
}

} // namespace

// The manager is a child of m_context, so both live on the constructing thread and are deleted
// together.
HttpCrashReporter::HttpCrashReporter(SentryDsn dsn, CrashReporterOptions options)
    : m_dsn(std::move(dsn))
    , m_options(std::move(options))
    , m_context(new QObject)
    , m_network(new QNetworkAccessManager(m_context))
{ }

// A QObject may be deleted directly only on its own thread; from another one the deletion is
// queued to that thread's event loop.
HttpCrashReporter::~HttpCrashReporter()
{
    // Replies still running belong to the manager and go with it.
    if (m_context->thread() == QThread::currentThread())
        delete m_context;
    else
        m_context->deleteLater();
}

Json HttpCrashReporter::eventBody(const CrashEvent &event) const
{
    Json body = Json::object();
    // Id128 writes the UUID as 32 hex digits, without braces or dashes.
    body["event_id"] = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    body["timestamp"] = Clock::instance().nowUtc().toString(Qt::ISODateWithMs).toStdString();
    body["platform"] = "native";
    body["level"] = crashLevelName(event.level).toStdString();
    body["logger"] = "korvane";
    if (!m_options.version.isEmpty())
        body["release"] = "korvane@" + m_options.version.toStdString();
    if (!m_options.environment.isEmpty())
        body["environment"] = m_options.environment.toStdString();
    body["sdk"] = { { "name", "korvane" }, { "version", m_options.version.toStdString() } };
    if (event.isException()) {
        // Json::array keeps the single entry in a list: {"values": [{"type": ..., "value": ...}]}.
        body["exception"] = { { "values",
                                Json::array({ { { "type", event.exceptionType.toStdString() },
                                                { "value", event.message.toStdString() } } }) } };
    } else {
        body["message"] = { { "formatted", event.message.toStdString() } };
    }
    body["tags"] = tagsObject(event.tags);
    Json extra = tagsObject(event.extra);
    // Set after the event's extras are copied, so it replaces an extra entry that is also called
    // "stack_trace".
    if (!event.stackTrace.isEmpty())
        extra["stack_trace"] = event.stackTrace.toStdString();
    body["extra"] = std::move(extra);
    return body;
}

QNetworkRequest HttpCrashReporter::storeRequest() const
{
    QNetworkRequest request(m_dsn.storeUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArray("korvane/" + m_options.version.toUtf8()));
    request.setRawHeader(QByteArrayLiteral("X-Sentry-Auth"), m_dsn.authHeader(m_options.version));
    // In milliseconds: after 15 seconds with no data transferred the request is aborted, which
    // still emits finished and so ends the wait in sendMessage().
    request.setTransferTimeout(15000);
    return request;
}

QCoro::Task<> HttpCrashReporter::sendMessage(QString text, CrashLevel level, CrashTags tags)
{
    CrashEvent event;
    event.message = std::move(text);
    event.level = level;
    event.tags = std::move(tags);
    // The replace handler substitutes invalid UTF-8 in a string; the default handler would throw
    // and lose the report.
    const std::string body = eventBody(withScope(std::move(event)))
                                     .dump(-1, ' ', false, Json::error_handler_t::replace);
    // The manager may be used only on its own thread, and this call awaits the reply directly
    // instead of queuing the post as deliver() does.
    if (m_context->thread() != QThread::currentThread())
        throw AppError(QStringLiteral("Rapor yalnızca uygulamanın ana akışından gönderilebilir."));
    QPointer<QNetworkReply> reply = m_network->post(storeRequest(), QByteArray::fromStdString(body));
    co_await qCoro(reply.data(), &QNetworkReply::finished);
    // The QPointer is null if the reply was deleted during the wait, for instance along with its
    // manager.
    if (!reply)
        throw AppError(QStringLiteral("Rapor gönderimi yarıda kesildi."));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // status is 0 when no HTTP response arrived, which selects the "could not be reached" text
    // below; a 403 gets the text with the number. The range test also rejects a non-2xx status
    // that Qt does not count as an error.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        qCWarning(lcPlatform).noquote() << "Report not delivered:" << status << reply->errorString();
        throw AppError(status > 0
                               ? QStringLiteral("Rapor sunucusu isteği kabul etmedi (HTTP %1).")
                                         .arg(status)
                               : QStringLiteral("Rapor sunucusuna ulaşılamadı."));
    }
}

void HttpCrashReporter::deliver(const CrashEvent &event)
{
    const std::string text = eventBody(event).dump(-1, ' ', false, Json::error_handler_t::replace);
    const QNetworkRequest request = storeRequest();
    // Everything the post needs travels with it, so a queued post never reaches back into a
    // reporter that is gone.
    QPointer<QNetworkAccessManager> network = m_network;
    // On the context's own thread AutoConnection runs the lambda at once; from any other thread it
    // is queued, so that thread's event loop must be running for the post to go out.
    QMetaObject::invokeMethod(
            m_context,
            [network, request, body = QByteArray::fromStdString(text)] {
                if (network)
                    post(network, request, body);
            },
            Qt::AutoConnection);
}

void HttpCrashReporter::post(QNetworkAccessManager *network,
                             const QNetworkRequest &request,
                             const QByteArray &body)
{
    QNetworkReply *reply = network->post(request, body);
    // With the reply as context object, the handler runs on the reply's thread and is disconnected
    // if the reply is destroyed first.
    QObject::connect(
            reply, &QNetworkReply::finished, reply, [reply] {
                if (reply->error() != QNetworkReply::NoError) {
                    qCWarning(lcPlatform).noquote()
                            << "Report not delivered:"
                            << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                            << reply->errorString();
                }
                // Without this, finished replies would pile up under the manager until it is
                // destroyed. deleteLater() is used because the reply is still emitting its signal
                // here.
                reply->deleteLater();
            });
}

} // namespace korvane
