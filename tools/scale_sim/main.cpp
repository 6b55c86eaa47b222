// scale_sim: a counter scale for tests and manual runs.
//   scale_sim tcp --script FILE [--port N]      listens on 127.0.0.1 (port 0: any free one)
//   scale_sim serial --device PATH --script FILE  writes into one end of a pty pair
// Every TCP connection plays the script from the start. Standard output reports progress, one
// line each: "listening PORT", "accepted N", "opened", "awaiting", "closed", "finished"; each
// line on standard input lets one "await" step go on.

#include "scale_script.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

void report(const QByteArray &line)
{
    std::fputs(QByteArray(line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Go-ahead lines from standard input, handed to whichever player awaits first.
class GoAheads : public QObject
{
    Q_OBJECT
public:
    GoAheads()
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[256];
            const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (count <= 0) {
                m_notifier.setEnabled(false);
                return;
            }
            for (ssize_t i = 0; i < count; ++i)
                m_available += buffer[i] == '\n' ? 1 : 0;
            Q_EMIT arrived();
        });
    }

    bool take()
    {
        if (m_available == 0)
            return false;
        --m_available;
        return true;
    }

Q_SIGNALS:
    void arrived();

private:
    QSocketNotifier m_notifier;
    int m_available = 0;
};

class ScriptPlayer : public QObject
{
    Q_OBJECT
public:
    ScriptPlayer(QList<ScaleScriptStep> steps,
                 GoAheads &goAheads,
                 std::function<bool(const QByteArray &)> write,
                 std::function<void()> close,
                 QObject *parent)
        : QObject(parent)
        , m_steps(std::move(steps))
        , m_goAheads(goAheads)
        , m_write(std::move(write))
        , m_close(std::move(close))
    {
        connect(&goAheads, &GoAheads::arrived, this, [this] {
            if (m_awaiting && m_goAheads.take()) {
                m_awaiting = false;
                play();
            }
        });
    }

    void play()
    {
        while (m_index < m_steps.size()) {
            const ScaleScriptStep &step = m_steps.at(m_index++);
            switch (step.kind) {
            case ScaleScriptStep::Kind::write:
                if (!m_write(step.bytes)) {
                    report("write failed");
                    return;
                }
                break;
            case ScaleScriptStep::Kind::await:
                if (!m_goAheads.take()) {
                    m_awaiting = true;
                    report("awaiting");
                    return;
                }
                break;
            case ScaleScriptStep::Kind::pause:
                QTimer::singleShot(step.pauseMs, this, &ScriptPlayer::play);
                return;
            case ScaleScriptStep::Kind::close:
                m_close();
                report("closed");
                return;
            }
        }
        report("finished");
    }

private:
    QList<ScaleScriptStep> m_steps;
    qsizetype m_index = 0;
    GoAheads &m_goAheads;
    std::function<bool(const QByteArray &)> m_write;
    std::function<void()> m_close;
    bool m_awaiting = false;
};

QString optionValue(const QStringList &arguments, const QString &name)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

int usage()
{
    std::fputs("usage: scale_sim tcp --script FILE [--port N]\n"
               "       scale_sim serial --device PATH --script FILE\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return usage();
    const QString mode = arguments.at(1);

    QFile scriptFile(optionValue(arguments, QStringLiteral("--script")));
    if (!scriptFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr,
                     "scale_sim: cannot read the script: %s\n",
                     qPrintable(scriptFile.errorString()));
        return 2;
    }
    QList<ScaleScriptStep> steps;
    try {
        steps = parseScaleScript(QString::fromUtf8(scriptFile.readAll()));
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "scale_sim: %s\n", error.what());
        return 2;
    }
    GoAheads goAheads;

    if (mode == u"tcp") {
        QTcpServer server;
        const quint16 port = optionValue(arguments, QStringLiteral("--port")).toUShort();
        if (!server.listen(QHostAddress::LocalHost, port)) {
            std::fprintf(stderr, "scale_sim: %s\n", qPrintable(server.errorString()));
            return 1;
        }
        int accepted = 0;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                report("accepted " + QByteArray::number(++accepted));
                QPointer<QTcpSocket> guard(socket);
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                auto *player = new ScriptPlayer(
                        steps,
                        goAheads,
                        [guard](const QByteArray &bytes) {
                            if (!guard)
                                return false;
                            const bool written = guard->write(bytes) == bytes.size();
                            guard->flush();
                            return written;
                        },
                        [guard] {
                            if (guard)
                                guard->disconnectFromHost();
                        },
                        socket);
                player->play();
            }
        });
        report("listening " + QByteArray::number(server.serverPort()));
        return app.exec();
    }

    if (mode == u"serial") {
        const QString device = optionValue(arguments, QStringLiteral("--device"));
        const int fd = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY);
        if (fd < 0) {
            std::perror("scale_sim: cannot open the device");
            return 1;
        }
        int openFd = fd;
        ScriptPlayer player(
                steps,
                goAheads,
                [&openFd](const QByteArray &bytes) {
                    qsizetype done = 0;
                    while (openFd >= 0 && done < bytes.size()) {
                        const ssize_t count = ::write(openFd,
                                                      bytes.constData() + done,
                                                      static_cast<size_t>(bytes.size() - done));
                        if (count < 0)
                            return false;
                        done += count;
                    }
                    return openFd >= 0;
                },
                [&openFd] {
                    if (openFd >= 0)
                        ::close(std::exchange(openFd, -1));
                },
                &app);
        report("opened");
        player.play();
        const int result = app.exec();
        if (openFd >= 0)
            ::close(openFd);
        return result;
    }
    return usage();
}

#include "main.moc"
