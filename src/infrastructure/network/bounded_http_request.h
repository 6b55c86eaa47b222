#pragma once

#include <QByteArray>
#include <QNetworkRequest>

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;

namespace korvane {

// What one bounded exchange brought back. `status` is 0 when no HTTP answer came.
struct BoundedHttpReply
{
    int status = 0;
    QByteArray body;
    bool timedOut = false;
    // The answer announced or sent more than the cap; its body is dropped.
    bool tooLarge = false;

    bool isComplete() const { return status != 0 && !timedOut && !tooLarge; }
};

struct BoundedHttpRequest
{
    QNetworkRequest request;
    QByteArray verb = QByteArrayLiteral("GET");
    QByteArray payload;
    qint64 maxBodyBytes = 0;
    // The whole exchange, from sending to the last byte of the answer.
    int timeoutMs = 0;
};

// Sends one request and reads its answer under a time limit for the whole exchange and a cap on
// the answer's body. The body is counted as it arrives and the transfer is aborted as soon as
// it (or its announced length) passes the cap, so another machine can never make us hold more
// than the cap. Failures of the network are results, never exceptions. The manager is shared so
// a transfer may outlive the object that started it.
QCoro::Task<BoundedHttpReply> sendBounded(std::shared_ptr<QNetworkAccessManager> manager,
                                          BoundedHttpRequest request);

} // namespace korvane
