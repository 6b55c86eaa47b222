// korvane_terminal_sim bridge [--script FILE] [--charges FILE]   prints "LISTENING <port>"
// korvane_terminal_sim pax [--script FILE] [--link PATH] [--charges FILE]
//                                                  prints "PTY <path>" (the link, if given)
//
// Every request it reads is printed as "REQUEST <bytes as received>" (bridge) or
// "FRAME <payload>" (pax, after its LRC checked out), a malformed one as "BAD_REQUEST <why>" or
// "BAD_LRC <payload>"; a test reads these lines to check what the program sent.
//
// With --charges, every sale it approves is appended to FILE as one JSON line
// {"idempotencyKey", "transactionId", "amountMinor"} as soon as the request is read: the card is
// charged then, and the approval follows after the step's delay. It is the terminal's own record
// of the cards it charged, so it holds the approvals the program never received too (it died
// while the answer was due or on its way).
#include "terminal_script.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::terminal_sim;

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray escapedForLog(QByteArray bytes)
{
    return bytes.replace('\r', "\\r").replace('\n', "\\n");
}

// The simulator's record of the cards it charged, kept in the file a test names.
class ChargeRecord
{
public:
    explicit ChargeRecord(QString path)
        : m_path(std::move(path))
    { }

    // Called as a sale request is read and `step` chosen to answer it: an approval is written
    // down, whole, before its answer is even scheduled.
    void charge(const Json &request, const Step &step) const
    {
        if (m_path.isEmpty() || step.raw || !step.reply.is_object())
            return;
        const Json decision = step.reply.value("decision", Json());
        if (!decision.is_string()
            || QString::fromStdString(decision.get<std::string>()).toLower()
                    != QLatin1String("approved"))
            return;
        const Json line { { "idempotencyKey", request.value("idempotencyKey", std::string()) },
                          { "transactionId", request.value("transactionId", std::string()) },
                          { "amountMinor", request.value("amountMinor", Json(0)) } };
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        file.write(QByteArray::fromStdString(json::dump(line)) + '\n');
        file.flush();
    }

private:
    QString m_path;
};

// What a step answers, before any line end or frame.
QByteArray answerBytes(const Step &step)
{
    if (step.raw)
        return *step.raw;
    return QByteArray::fromStdString(json::dump(step.reply));
}

// The reply that tells the program its request was wrong.
Step badRequestStep(const QString &why)
{
    Step step;
    step.reply = Json { { "decision", "declined" },
                        { "authorizationCode", nullptr },
                        { "errorCode", "SIM_BAD_REQUEST" },
                        { "errorMessage", why } };
    return step;
}

class BridgeSim : public QObject
{
public:
    BridgeSim(Script script, ChargeRecord charges)
        : m_script(std::move(script))
        , m_charges(std::move(charges))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            const QByteArray line = buffer->left(end);
            buffer->clear();
            disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            say("REQUEST " + escapedForLog(line));
            answer(socket, line);
        });
    }

    void answer(QTcpSocket *socket, const QByteArray &line)
    {
        const std::optional<Json> request = json::parse(line);
        const QString problem = request ? checkRequest(*request, false) : QStringLiteral("not JSON");
        Step step;
        if (!problem.isEmpty()) {
            say("BAD_REQUEST " + problem.toUtf8());
            step = badRequestStep(problem);
        } else {
            step = m_script.next((*request)["operation"].get<std::string>(), *request);
        }
        if (step.hold)
            return;
        if (problem.isEmpty() && !step.close)
            m_charges.charge(*request, step);
        QTimer::singleShot(step.delayMs, socket, [socket, step] {
            if (!step.close)
                socket->write(answerBytes(step) + step.lineEnd);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    Script m_script;
    ChargeRecord m_charges;
};

class PaxSim : public QObject
{
public:
    PaxSim(Script script, ChargeRecord charges)
        : m_script(std::move(script))
        , m_charges(std::move(charges))
    { }

    // Opens a pty; its other end stays open here too, so the line never hangs up between the
    // program's opens.
    QByteArray open()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return {};
        const QByteArray path = ptsname(m_master);
        m_slave = ::open(path.constData(), O_RDWR | O_NOCTTY);
        termios raw {};
        tcgetattr(m_slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(m_slave, TCSANOW, &raw);
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { readMaster(); });
        return path;
    }

private:
    void readMaster()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            m_buffer.append(chunk, n);
        }
        for (;;) {
            const qsizetype stx = m_buffer.indexOf('\x02');
            if (stx < 0) {
                m_buffer.clear();
                return;
            }
            const qsizetype etx = m_buffer.indexOf('\x03', stx + 1);
            if (etx < 0 || etx + 1 >= m_buffer.size())
                return; // the frame or its LRC is still on its way
            const QByteArray payload = m_buffer.mid(stx + 1, etx - stx - 1);
            const char lrc = m_buffer.at(etx + 1);
            m_buffer.remove(0, etx + 2);
            if (paxFrame(payload).back() != lrc) {
                say("BAD_LRC " + payload);
                continue;
            }
            say("FRAME " + payload);
            const std::optional<Json> request = json::parse(payload);
            const QString problem
                    = request ? checkRequest(*request, true) : QStringLiteral("not JSON");
            if (!problem.isEmpty()) {
                say("BAD_REQUEST " + problem.toUtf8());
                send(badRequestStep(problem), Json::object());
            } else {
                send(m_script.next("sale", *request), *request);
            }
        }
    }

    void send(const Step &step, const Json &request)
    {
        if (step.hold || step.close)
            return; // silence
        m_charges.charge(request, step);
        QByteArray bytes = step.noise;
        if (step.invalidFirst)
            bytes += paxFrame("{\"decision\": APPROVED");
        bytes += paxFrame(answerBytes(step));
        const int size = step.chunkSize > 0 ? step.chunkSize : int(bytes.size());
        int delay = step.delayMs;
        for (qsizetype at = 0; at < bytes.size(); at += size) {
            const QByteArray piece = bytes.mid(at, size);
            QTimer::singleShot(delay, this, [this, piece] {
                ::write(m_master, piece.constData(), size_t(piece.size()));
            });
            delay += step.chunkDelayMs;
        }
    }

    Script m_script;
    ChargeRecord m_charges;
    int m_master = -1;
    int m_slave = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const qsizetype scriptAt = args.indexOf(QStringLiteral("--script"));
    const qsizetype chargesAt = args.indexOf(QStringLiteral("--charges"));
    ChargeRecord charges(chargesAt > 0 ? args.value(chargesAt + 1) : QString());
    Script script;
    try {
        script = Script::load(scriptAt > 0 ? args.value(scriptAt + 1) : QString());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "terminal_sim: %s\n", error.what());
        return 2;
    }
    if (mode == QLatin1String("bridge")) {
        BridgeSim bridge(std::move(script), std::move(charges));
        if (!bridge.listen())
            return 1;
        say("LISTENING " + QByteArray::number(bridge.port()));
        return app.exec();
    }
    if (mode == QLatin1String("pax")) {
        PaxSim pax(std::move(script), std::move(charges));
        QByteArray path = pax.open();
        if (path.isEmpty())
            return 1;
        // The serial-port library finds a port only through a link, as /sys/class/tty holds
        // them; a test opens the pty by this one.
        const qsizetype linkAt = args.indexOf(QStringLiteral("--link"));
        if (linkAt > 0) {
            const QByteArray link = args.value(linkAt + 1).toLocal8Bit();
            if (::symlink(path.constData(), link.constData()) != 0)
                return 1;
            path = link;
        }
        say("PTY " + path);
        return app.exec();
    }
    std::fprintf(stderr, "usage: korvane_terminal_sim bridge|pax [--script FILE]\n");
    return 2;
}
