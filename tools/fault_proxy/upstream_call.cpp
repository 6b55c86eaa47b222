/*
 * Sends one request to a loopback server over a new connection and blocks until the answer is
 * complete, the connection fails or the time is up. The head is parsed once, when its blank line
 * has arrived; the body then ends at the announced length or, without one, at the close of the
 * connection. An empty result stands for every kind of failure.
 */
#include "upstream_call.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

namespace korvane::fault_proxy {

namespace {

// These headers belong to a single connection and are dropped in both directions. Copying the
// client's Content-Length would send it twice, since the call writes its own.
bool hopHeader(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    return lower == "content-length" || lower == "connection" || lower == "keep-alive"
            || lower == "transfer-encoding" || lower == "proxy-connection";
}

} // namespace

std::optional<http_double::HttpResponse>
callUpstream(quint16 port, const http_double::HttpRequest &request, int timeoutMs)
{
    // One deadline covers connecting and reading together.
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    QByteArray head = request.method + ' ' + request.target + " HTTP/1.1\r\n";
    for (const auto &[name, value] : request.headers) {
        if (!hopHeader(name))
            head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // This only buffers the data; it goes out during the waits in the loop below.
    socket.write(head + request.body);

    QByteArray received;
    qsizetype headEnd = -1;
    // -1 means no length was announced, unlike 0, which completes the answer as soon as the head
    // ends.
    qint64 length = -1;
    http_double::HttpResponse response;
    while (true) {
        if (headEnd < 0) {
            headEnd = received.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                const QList<QByteArray> lines = received.left(headEnd).split('\n');
                // "HTTP/1.1 200 OK" gives 200 from its second part; a line without one gives 0.
                const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
                response.status = status.value(1).toInt();
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines.at(i).trimmed();
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0)
                        continue;
                    const QByteArray name = line.left(colon);
                    const QByteArray value = line.mid(colon + 1).trimmed();
                    if (name.toLower() == "content-length")
                        length = value.toLongLong();
                    else if (!hopHeader(name))
                        response.headers.append({ name, value });
                }
            }
        }
        // The 4 is the blank line's "\r\n\r\n". With headEnd at 100 and a length of 5, the answer
        // is complete at 109 bytes.
        if (headEnd >= 0 && length >= 0 && received.size() - headEnd - 4 >= length) {
            response.body = received.mid(headEnd + 4, length);
            return response;
        }
        // Bytes can still wait in the buffer after the peer has closed, so the connection counts
        // as finished only once they are read.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0) {
            // Without a length the end of the connection ends the body.
            if (headEnd >= 0 && length < 0) {
                response.body = received.mid(headEnd + 4);
                return response;
            }
            // The connection ended within the head or before the announced length was reached.
            return std::nullopt;
        }
        if (deadline.hasExpired())
            return std::nullopt;
        // The result is not needed, because the next pass checks the data, the connection and the
        // deadline again.
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        received += socket.readAll();
    }
}

} // namespace korvane::fault_proxy
