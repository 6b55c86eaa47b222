#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace korvane {

// How long and how much one answer may take.
struct HttpAnswerLimits
{
    qint64 maxBodyBytes = 0;
    // The whole exchange, from sending to the last byte of the answer: a body that drips in
    // never outlasts it.
    std::chrono::milliseconds deadline { 0 };
    // Longest wait from sending until the status and headers arrive; zero: the deadline alone.
    std::chrono::milliseconds answerTimeout { 0 };
    // Longest silence while the body arrives (and, once the status has come or when there is no
    // answer wait, while an upload leaves); zero: the deadline alone.
    std::chrono::milliseconds inactivityTimeout { 0 };
    // What must arrive (or leave) within each inactivity limit for the transfer to count as
    // moving: 1 takes only silence for a stall; more takes a drip that would hold its caller
    // until the deadline for one as well.
    qint64 progressBytes = 1;
};

// What one bounded exchange brought back.
struct BoundedHttpReply
{
    // Why the transfer was ended before its answer was whole.
    enum class Cut { none, answerTimeout, stalled, deadline, tooLarge };

    // 0 when no whole HTTP answer came (`cut`, or a failure of the network in `networkError`).
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    Cut cut = Cut::none;
    QString networkError;

    bool isComplete() const { return status != 0 && cut == Cut::none; }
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

// Whether a finished reply with this error still holds a whole HTTP answer: Qt reports an error
// status (4xx, 5xx) as a reply error too, while a connection, TLS or protocol failure, or a
// transfer cut short, leaves no usable answer beside whatever status came.
bool carriesHttpAnswer(QNetworkReply::NetworkError error);

// How many bytes of the body announced by Content-Length did not come, given the `received`
// bytes of this reply's body, if any. Qt may finish a reply whose connection closed early
// without an error, so a short body has to be caught here. A body Qt decompressed has no
// comparable length, and some answers never carry one.
std::optional<qint64> missingBodyBytes(const QNetworkReply &reply, qint64 received);

// Reads the answer of a reply already sent under `limits`, and deletes the reply afterwards. The
// body is counted as it arrives and the transfer is aborted as soon as it (or its announced
// length) passes the cap, so another machine can never make us hold more than the cap.
// Failures of the network are results, never exceptions.
QCoro::Task<BoundedHttpReply> readBounded(QNetworkReply *reply, HttpAnswerLimits limits);

// Sends one request and reads its answer under a time limit for the whole exchange and a cap on
// the answer's body. The manager is shared so a transfer may outlive the object that started it.
QCoro::Task<BoundedHttpReply> sendBounded(std::shared_ptr<QNetworkAccessManager> manager,
                                          BoundedHttpRequest request);

} // namespace korvane
