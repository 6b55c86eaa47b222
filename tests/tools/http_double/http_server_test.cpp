/*
 * Tests the HTTP server from outside over raw sockets, because an ordinary HTTP client would not
 * send the malformed heads that matter here. An echo handler counts the requests that reach it and
 * can hold its answers behind a gate. The tests cover the strict reading of heads, the bound on
 * what a connection may buffer while its answer is held, and the idle timeout.
 */
#include "http_double/http_server.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTcpSocket>

#include <memory>

namespace korvane::http_double {
namespace {

using namespace std::chrono_literals;

// Answers every request with its method, path and body, held back while `gate` is closed.
class EchoServer
{
public:
    explicit EchoServer(HttpLimits limits = {})
        : m_server(
                [this](const HttpRequest &request) {
                    // Counted when the handler is called and not when the answer leaves, so a test
                    // can wait for 1 to know that a request is being held.
                    ++handled;
                    HttpResponse response;
                    // With an empty body the answer ends in a space, which the check of the held
                    // GET relies on.
                    response.body
                            = request.method + ' ' + request.path.toUtf8() + ' ' + request.body;
                    // Taken over when the request is handled, so a test has to set gate before it
                    // sends. A null gate holds nothing back.
                    response.gate = gate;
                    return response;
                },
                [](const HttpRequest &, QTcpSocket *) {
                    return std::optional(HttpResponse::json(404, Json::object()));
                },
                limits)
    {
        // Port 0 lets the system choose a free port, which port() then reports.
        m_server.listen(0);
    }

    quint16 port() const { return m_server.port(); }

    int handled = 0;
    std::shared_ptr<HttpGate> gate;

private:
    // Declared last and so destroyed first: its handler captures this and uses handled and gate,
    // which have to outlive it.
    HttpServer m_server;
};

// A raw connection: what it sends goes out byte for byte.
struct RawClient
{
    // The system completes the connection from the listen queue, so this blocking wait needs
    // nothing from the server.
    explicit RawClient(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(10000);
    }

    // Everything the server sends until it closes the connection.
    QByteArray exchange(const QByteArray &bytes)
    {
        socket.write(bytes);
        waitForClose();
        return received;
    }

    bool waitForClose()
    {
        return test::waitUntil(
                [this] {
                    // Read before the state is looked at, in the same pass, so bytes that arrived
                    // together with the close are not lost.
                    received += socket.readAll();
                    return socket.state() == QAbstractSocket::UnconnectedState;
                },
                20000);
    }

    QTcpSocket socket;
    QByteArray received;
};

QByteArray statusLineOf(const QByteArray &answer)
{
    // No answer at all gives an empty line, which matches none of the expected ones.
    return answer.left(answer.indexOf("\r\n"));
}

TEST(HttpServerTest, HeadsAreReadStrictly)
{
    EchoServer server;
    const QByteArray line = "POST /x HTTP/1.1\r\n";
    // Asks the server to close after a served answer. exchange() reads until the close and would
    // otherwise be kept waiting.
    const QByteArray close = "Connection: close\r\n";
    // The first two rows are served and the rest refused. The status tells a malformed head (400)
    // from a transfer coding that is not supported (501) and a body that is too large (413). A
    // length given twice passes while both agree, as there is then one reading of where the body
    // ends.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QByteArray statusLine;
    } cases[] = {
        { "well formed",
          line + "Host: a\r\n" + close + "Content-Length: 2\r\n\r\nhi",
          "HTTP/1.1 200 OK" },
        { "the same length twice",
          line + close + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nhi",
          "HTTP/1.1 200 OK" },
        { "differing lengths",
          line + close + "Content-Length: 2\r\nContent-Length: 40\r\n\r\nhi",
          "HTTP/1.1 400 Bad Request" },
        { "differing lengths in a list",
          line + close + "Content-Length: 2, 40\r\n\r\nhi",
          "HTTP/1.1 400 Bad Request" },
        { "signed length",
          line + close + "Content-Length: +2\r\n\r\nhi",
          "HTTP/1.1 400 Bad Request" },
        { "empty length", line + close + "Content-Length:\r\n\r\nhi", "HTTP/1.1 400 Bad Request" },
        { "bare LF between headers",
          line + "Host: a\n" + close + "\r\n",
          "HTTP/1.1 400 Bad Request" },
        { "bare LF only", "GET /x HTTP/1.1\nHost: a\n\n", "HTTP/1.1 400 Bad Request" },
        { "bare CR", line + "Host: a\rX: b\r\n" + close + "\r\n", "HTTP/1.1 400 Bad Request" },
        { "space before the colon",
          line + close + "Content-Length : 2\r\n\r\nhi",
          "HTTP/1.1 400 Bad Request" },
        { "tab before the colon", line + close + "Host\t: a\r\n\r\n", "HTTP/1.1 400 Bad Request" },
        { "folded line", line + "X-A: 1\r\n  2\r\n" + close + "\r\n", "HTTP/1.1 400 Bad Request" },
        { "folded with a tab",
          line + "X-A: 1\r\n\t2\r\n" + close + "\r\n",
          "HTTP/1.1 400 Bad Request" },
        { "no colon", line + "Host\r\n" + close + "\r\n", "HTTP/1.1 400 Bad Request" },
        { "two spaces in the request line",
          "GET  /x HTTP/1.1\r\n" + close + "\r\n",
          "HTTP/1.1 400 Bad Request" },
        { "unknown version", "GET /x HTTP/1.7\r\n" + close + "\r\n", "HTTP/1.1 400 Bad Request" },
        { "chunked body",
          line + close + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
          "HTTP/1.1 501 Not Implemented" },
        { "oversized body",
          line + close + "Content-Length: 99999999999\r\n\r\n",
          "HTTP/1.1 413 Payload Too Large" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One server takes all the rows, so the count is compared with its value before the row.
        const int handledBefore = server.handled;
        RawClient client(server.port());
        const QByteArray answer = client.exchange(c.bytes);
        EXPECT_EQ(statusLineOf(answer), c.statusLine) << answer.toStdString();
        const bool served = c.statusLine.endsWith("200 OK");
        EXPECT_EQ(server.handled, handledBefore + (served ? 1 : 0))
                << "a refused head is never handled";
        if (served) {
            // The echo ends in hi, so exactly the two bytes of the declared length were read as
            // the body.
            EXPECT_TRUE(answer.endsWith("\r\n\r\nPOST /x hi"));
        }
    }
}

TEST(HttpServerTest, AConnectionBufferingMoreThanARequestWhileHeldIsCutOff)
{
    // Head and body together may take 1024 + 4096 = 5120 bytes. The second request below has 45 +
    // 4000 = 4045 and fits, while the 65536 bytes sent after it do not.
    HttpLimits limits;
    limits.maxHeadBytes = 1024;
    limits.maxBodyBytes = 4096;
    EchoServer server(limits);
    server.gate = std::make_shared<HttpGate>();

    RawClient client(server.port());
    client.socket.write("GET /held HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_TRUE(test::waitUntil([&] { return server.handled == 1; }, 20000));
    // A second request within the bound waits for its turn...
    client.socket.write("POST /next HTTP/1.1\r\nContent-Length: 4000\r\n\r\n"
                        + QByteArray(4000, 'x'));
    test::processEvents(20);
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
    // ...anything beyond it ends the connection instead of growing the buffer.
    client.socket.write(QByteArray(64 * 1024, 'y'));
    EXPECT_TRUE(client.waitForClose());
    // The waiting request is dropped with the connection, and neither it nor the held one gets an
    // answer.
    EXPECT_EQ(server.handled, 1);
    EXPECT_TRUE(client.received.isEmpty());
}

TEST(HttpServerTest, HeldAnswersGoWhenTheGateOpensAndIdleConnectionsClose)
{
    HttpLimits limits;
    limits.idleTimeout = 300ms;
    EchoServer server(limits);
    server.gate = std::make_shared<HttpGate>();

    // An answer held far longer than the idle limit still arrives: waiting for us is not idling.
    RawClient held(server.port());
    held.socket.write("GET /held HTTP/1.1\r\nConnection: close\r\n\r\n");
    // The held request has to reach the handler before the silent client connects. It is then the
    // older connection and would be the first to go if holding counted as idling.
    ASSERT_TRUE(test::waitUntil([&] { return server.handled == 1; }, 20000));
    RawClient silent(server.port());
    // Stops in the middle of a header, so the request is never complete.
    silent.socket.write("GET /half HTTP/1.1\r\nHost:");
    EXPECT_TRUE(silent.waitForClose()) << "a silent client is let go";
    EXPECT_EQ(held.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(held.received.isEmpty());

    server.gate->open();
    EXPECT_TRUE(held.waitForClose());
    EXPECT_TRUE(held.received.endsWith("GET /held "));
    EXPECT_TRUE(held.received.startsWith("HTTP/1.1 200 OK"));
}

} // namespace
} // namespace korvane::http_double
