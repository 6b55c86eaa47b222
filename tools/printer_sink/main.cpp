// A stand-in raw network printer (like port 9100) for tests and for a person to print to, and the
// ESC/POS decoder that shows what such a printer would have printed.
//
//   printer_sink --out DIR [--mode accept|refuse|close-after|stop-reading|slow-accept]
//                [--bytes N] [--drops N] [--delay-ms MS] [--address 127.0.0.N]
//     close-after cuts every job after N bytes, or only the first --drops jobs (a printer put
//     right after it failed).
//     Prints "listening ADDRESS:PORT" first (127.0.0.1 unless another loopback address is
//     given, so that several sinks can stand for printers of one network), then "stored NAME SIZE"
//     for each connection whose bytes were written to DIR/NAME (job-0001.bin, …), and "stalled
//     NAME" when a connection in stop-reading mode was accepted.
//   printer_sink decode IN.bin OUT.png [OUT.txt] [--width-dots N]
//   printer_sink decode-tspl IN.bin OUT_PREFIX [--dpi N]: OUT_PREFIX-1.png … per label and
//     OUT_PREFIX.txt with the transcript

#include "escpos_decoder.h"
#include "tspl_decoder.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

enum class SinkMode { accept, refuse, closeAfter, stopReading, slowAccept };

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// A listening socket with a small receive buffer, so that a peer that is not read from stalls
// after a few kilobytes instead of the kernel soaking up megabytes.
int listenOnLoopback(bool smallBuffer, in_addr_t loopbackAddress, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (smallBuffer) {
        const int size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = loopbackAddress;
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 boundPort(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

class Sink : public QObject
{
public:
    Sink(QString folder,
         SinkMode mode,
         qint64 closeAfter,
         int drops,
         int delayMs,
         QString address,
         quint16 port)
        : m_folder(std::move(folder))
        , m_address(std::move(address))
        , m_port(port)
        , m_mode(mode)
        , m_closeAfter(closeAfter)
        , m_drops(drops)
        , m_delayMs(delayMs)
    { }

    bool start()
    {
        const int fd = listenOnLoopback(m_mode == SinkMode::stopReading,
                                        ::inet_addr(m_address.toLatin1().constData()), m_port);
        if (fd < 0)
            return false;
        const quint16 port = boundPort(fd);
        if (m_mode == SinkMode::refuse) {
            // Nothing listens on the port any more: connections are refused.
            ::close(fd);
            say(QStringLiteral("listening %1:%2").arg(m_address).arg(port));
            return true;
        }
        if (!m_server.setSocketDescriptor(fd))
            return false;
        connect(&m_server, &QTcpServer::newConnection, this, [this] { acceptPending(); });
        say(QStringLiteral("listening %1:%2").arg(m_address).arg(port));
        return true;
    }

private:
    void acceptPending()
    {
        if (m_mode == SinkMode::slowAccept) {
            m_server.pauseAccepting();
            QTimer::singleShot(m_delayMs, this, [this] {
                takeConnections();
                m_server.resumeAccepting();
            });
            return;
        }
        takeConnections();
    }

    void takeConnections()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    }

    void serve(QTcpSocket *socket)
    {
        const QString name = QStringLiteral("job-%1").arg(++m_count, 4, 10, QLatin1Char('0'));
        auto *file = new QFile(QDir(m_folder).filePath(name + QStringLiteral(".part")), socket);
        if (!file->open(QIODevice::WriteOnly)) {
            say(QStringLiteral("error cannot write ") + file->fileName());
            socket->abort();
            return;
        }
        if (m_mode == SinkMode::stopReading) {
            // Qt stops taking bytes from the kernel once its buffer is full and nothing reads.
            socket->setReadBufferSize(1024);
            say(QStringLiteral("stalled ") + name);
            return;
        }
        auto received = std::make_shared<qint64>(0);
        const bool cuts = m_mode == SinkMode::closeAfter && (m_drops == 0 || m_count <= m_drops);
        const auto take = [this, socket, file, received, cuts] {
            QByteArray chunk = socket->readAll();
            if (cuts && *received + chunk.size() >= m_closeAfter) {
                chunk.truncate(m_closeAfter - *received);
                file->write(chunk);
                *received += chunk.size();
                // A printer that dies resets the connection. Unread bytes would make the kernel
                // reset it, but a job smaller than the buffers has been read whole by now.
                const linger reset { 1, 0 };
                ::setsockopt(int(socket->socketDescriptor()),
                             SOL_SOCKET,
                             SO_LINGER,
                             &reset,
                             sizeof reset);
                socket->abort();
                return;
            }
            file->write(chunk);
            *received += chunk.size();
        };
        connect(socket, &QTcpSocket::readyRead, socket, take);
        const auto finish = [this, socket, file, name] {
            if (!file->isOpen())
                return;
            if (socket->isOpen())
                file->write(socket->readAll());
            file->close();
            const QString stored = QDir(m_folder).filePath(name + QStringLiteral(".bin"));
            QFile::rename(file->fileName(), stored);
            say(QStringLiteral("stored %1.bin %2").arg(name).arg(QFileInfo(stored).size()));
            socket->deleteLater();
        };
        connect(socket, &QTcpSocket::disconnected, socket, finish);
        connect(socket, &QTcpSocket::errorOccurred, socket, [socket, finish] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                finish();
        });
        // A connection served late may have sent everything, or even closed, while it waited.
        if (socket->bytesAvailable() > 0)
            take();
        if (socket->state() != QAbstractSocket::ConnectedState)
            finish();
    }

    QString m_folder;
    QString m_address;
    quint16 m_port = 0;
    SinkMode m_mode;
    qint64 m_closeAfter;
    int m_drops;
    int m_delayMs;
    QTcpServer m_server;
    int m_count = 0;
};

int decodeCommand(const QStringList &arguments)
{
    QStringList files;
    int widthDots = 576;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--width-dots") && i + 1 < arguments.size())
            widthDots = arguments[++i].toInt();
        else
            files.append(arguments[i]);
    }
    if (files.size() < 2) {
        std::fputs("usage: printer_sink decode IN.bin OUT.png [OUT.txt] [--width-dots N]\n", stderr);
        return 2;
    }
    QFile input(files[0]);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(files[0]));
        return 1;
    }
    const korvane::sink::EscPosPrintout printout
            = korvane::sink::decodeEscPos(input.readAll(), widthDots > 0 ? widthDots : 576);
    if (!printout.picture.save(files[1], "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(files[1]));
        return 1;
    }
    if (files.size() > 2) {
        QFile transcript(files[2]);
        if (!transcript.open(QIODevice::WriteOnly))
            return 1;
        transcript.write(printout.transcriptText().toUtf8());
    } else {
        std::fputs(printout.transcriptText().toUtf8().constData(), stdout);
    }
    return 0;
}

int decodeTsplCommand(const QStringList &arguments)
{
    QStringList files;
    int dpi = 203;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--dpi") && i + 1 < arguments.size())
            dpi = arguments[++i].toInt();
        else
            files.append(arguments[i]);
    }
    if (files.size() < 2) {
        std::fputs("usage: printer_sink decode-tspl IN.bin OUT_PREFIX [--dpi N]\n", stderr);
        return 2;
    }
    QFile input(files[0]);
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(files[0]));
        return 1;
    }
    const korvane::sink::TsplPrintout printout = korvane::sink::decodeTspl(input.readAll(), dpi);
    for (qsizetype i = 0; i < printout.labels.size(); ++i) {
        const QString name = QStringLiteral("%1-%2.png").arg(files[1]).arg(i + 1);
        if (!printout.labels[i].save(name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    QFile transcript(files[1] + QStringLiteral(".txt"));
    if (!transcript.open(QIODevice::WriteOnly))
        return 1;
    transcript.write(printout.transcriptText().toUtf8());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing text needs a GUI application, never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (!arguments.isEmpty() && arguments.first() == QStringLiteral("decode"))
        return decodeCommand(arguments.mid(1));
    if (!arguments.isEmpty() && arguments.first() == QStringLiteral("decode-tspl"))
        return decodeTsplCommand(arguments.mid(1));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("out"), QStringLiteral("Folder for received jobs."), QStringLiteral("dir") });
    parser.addOption({ QStringLiteral("mode"), QStringLiteral("accept, refuse, close-after, stop-reading or slow-accept."), QStringLiteral("mode"), QStringLiteral("accept") });
    parser.addOption({ QStringLiteral("bytes"), QStringLiteral("close-after: bytes taken before closing."), QStringLiteral("n"), QStringLiteral("0") });
    parser.addOption(
            { QStringLiteral("drops"),
              QStringLiteral(
                      "close-after: jobs cut before the rest are taken whole (0: every job)."),
              QStringLiteral("n"),
              QStringLiteral("0") });
    parser.addOption({ QStringLiteral("address"), QStringLiteral("Loopback address to listen on."), QStringLiteral("ip"), QStringLiteral("127.0.0.1") });
    parser.addOption({ QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."), QStringLiteral("port"), QStringLiteral("0") });
    parser.addOption({ QStringLiteral("delay-ms"), QStringLiteral("slow-accept: wait before serving."), QStringLiteral("ms"), QStringLiteral("2000") });
    parser.process(app);

    const QString mode = parser.value(QStringLiteral("mode"));
    SinkMode sinkMode;
    if (mode == QStringLiteral("accept"))
        sinkMode = SinkMode::accept;
    else if (mode == QStringLiteral("refuse"))
        sinkMode = SinkMode::refuse;
    else if (mode == QStringLiteral("close-after"))
        sinkMode = SinkMode::closeAfter;
    else if (mode == QStringLiteral("stop-reading"))
        sinkMode = SinkMode::stopReading;
    else if (mode == QStringLiteral("slow-accept"))
        sinkMode = SinkMode::slowAccept;
    else {
        std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
        return 2;
    }
    // Only the loopback network: the sink never stands on an address other hosts reach.
    const QString address = parser.value(QStringLiteral("address"));
    if (!address.startsWith(QStringLiteral("127.")) || ::inet_addr(address.toLatin1().constData()) == INADDR_NONE) {
        std::fprintf(stderr, "not a loopback address: %s\n", qPrintable(address));
        return 2;
    }
    QString folder = parser.value(QStringLiteral("out"));
    if (folder.isEmpty())
        folder = QDir::currentPath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    Sink sink(folder,
              sinkMode,
              parser.value(QStringLiteral("bytes")).toLongLong(),
              parser.value(QStringLiteral("drops")).toInt(),
              parser.value(QStringLiteral("delay-ms")).toInt(),
              address,
              quint16(parser.value(QStringLiteral("port")).toUInt()));
    if (!sink.start()) {
        std::fprintf(stderr, "cannot listen on %s\n", qPrintable(address));
        return 1;
    }
    return app.exec();
}
