#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::http_double {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One parsed HTTP/1.1 request. Headers keep the order and spelling they arrived in, so tests can
// check what a client really sent.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // as sent: path and query
    QString path; // percent-decoded, without the query
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;

    // The first header of that name (names compare without case); empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// Holds answers back until a test lets them go, so a test can order events by state instead of
// by time.
class HttpGate
{
public:
    // Sends every answer waiting here (each from the event loop, never from inside this call);
    // later answers given this gate go at once.
    void open();
    bool isOpen() const { return m_open; }
    // Runs `send` once the gate is open, unless `context` is gone by then.
    void whenOpen(QObject *context, std::function<void()> send);

private:
    bool m_open = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

// An answer and how it is to reach the client. The transport faults exist for the test control:
// a delay or a closed gate holds everything back, a stall sends the head and part of the body and
// then nothing, a cut sends the head and part of the body and closes the connection, a drop
// closes the connection without an answer.
struct HttpResponse
{
    enum class Fault { None, StallBody, CutBody, Drop };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    int delayMs = 0;
    std::shared_ptr<HttpGate> gate;
    Fault fault = Fault::None;
    // How much of the body a stall or a cut sends; negative: half of it.
    qsizetype partialBodyBytes = -1;

    // A body read from this file while the client takes it, in place of `body`, so an answer of
    // hundreds of megabytes is never held whole. Only such a body can be shaped by what follows.
    QString bodyFile;
    // The Content-Length sent instead of the file's size; a length the body does not match
    // closes the connection after the body.
    std::optional<qint64> announcedLength;
    // No Content-Length at all: the end of the connection ends the body.
    bool omitLength = false;
    // Sends `dripBytes` every `dripIntervalMs` instead of as fast as the client reads.
    qint64 dripBytes = 0;
    int dripIntervalMs = 0;

    static HttpResponse json(int status, const Json &body);
    void setHeader(const QByteArray &name, const QByteArray &value);
};

QByteArray reasonPhrase(int status);

} // namespace korvane::http_double
