#pragma once

#include "infrastructure/network/bounded_http_request.h"
#include "platform/http/http_head.h"

#include <QByteArray>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QObject;

namespace korvane {

struct Http1Request
{
    QUrl url;
    QByteArray verb = QByteArrayLiteral("GET");
    // Sent in this order after "Host"; the exchange adds "Content-Length" and "Connection" itself.
    http::HeaderList headers;
    std::optional<QByteArray> payload;
};

// Sends one request over a connection of its own (TLS for https, with the process's default TLS
// configuration) and reads its answer under `limits`.
//
// The answer is read strictly: a status line or header that does not follow HTTP/1.1's grammar,
// a body framed two ways or by a coding other than chunks, or chunks that break their own framing
// fail the exchange (`networkError`), because a lenient reader takes a broken or hostile answer
// for a good one. Every body, whether its length is announced, it comes in chunks or it runs until
// the connection closes, is counted as it arrives, and only a small read buffer lies between the
// connection and that count: the far end can never make the program hold more than the cap.
//
// The exchange lives as a child of `owner`; abortHttp1Exchanges ends those still running, and so
// does the owner's destruction. Failures are results, never exceptions.
QCoro::Task<BoundedHttpReply>
exchangeHttp1(QObject *owner, Http1Request request, HttpAnswerLimits limits);

// Ends every exchange of `owner` that is still running: each fails with a network error.
void abortHttp1Exchanges(QObject *owner);

} // namespace korvane
