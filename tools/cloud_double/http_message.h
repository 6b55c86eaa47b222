#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <utility>

namespace korvane::cloud_double {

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

// An answer and how it is to reach the client. The transport faults exist for the test control:
// a delay holds everything back, a stall sends the head and part of the body and then nothing,
// a drop closes the connection without an answer.
struct HttpResponse
{
    enum class Fault { None, StallBody, Drop };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    int delayMs = 0;
    Fault fault = Fault::None;

    static HttpResponse json(int status, const Json &body);
    void setHeader(const QByteArray &name, const QByteArray &value);
};

QByteArray reasonPhrase(int status);

} // namespace korvane::cloud_double
