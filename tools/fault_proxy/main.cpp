// korvane_fault_proxy: a loopback HTTP/1.1 proxy between the workstations and the cloud double
// that injects faults into the sync push and pull.
//
//   korvane_fault_proxy --upstream PORT [--port N] [--seed S] [--rate R] [--calm]
//
// The first line on stdout is "listening 127.0.0.1:PORT". Lines on stdin: "calm" (no faults),
// "faults" (random faults again), "stats" (the schedule's stats as one JSON line). The control
// over HTTP is under /__proxy/ (see fault_proxy.h).
#include "fault_proxy.h"
#include "http_double/http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <exception>

#include <unistd.h>

using namespace korvane::fault_proxy;
using korvane::http_double::HttpRequest;
using korvane::http_double::HttpResponse;
using korvane::http_double::HttpServer;

namespace {

// Reads the stdin commands as they come; stops listening at the end of stdin.
void listenToStdin(QCoreApplication &app, FaultProxy &proxy)
{
    // Lets stdin share the event loop with the server: read is called once there is something to
    // take, so it does not hold up requests. The app owns the notifier.
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // Shared with the lambda, which outlives this function; it keeps an unfinished line between
    // reads.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, pending, &proxy] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At the end of stdin the descriptor stays readable, so an enabled notifier would fire
        // without pause. Only the stdin commands end here; the proxy goes on serving.
        if (got <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(buffer, got);
        qsizetype end;
        // One read may bring several lines or part of one. After "calm\nsta" the first command
        // runs and "sta" waits for its rest; a last line without a newline is not run.
        while ((end = pending->indexOf('\n')) >= 0) {
            const QByteArray line = pending->left(end).trimmed();
            pending->remove(0, end + 1);
            // Each known command is answered with one line of stats, which shows the state after
            // it took effect. Unknown lines get no answer.
            if (line == "calm")
                proxy.schedule().setCalm(true);
            else if (line == "faults")
                proxy.schedule().setCalm(false);
            else if (line != "stats")
                continue;
            std::printf("%s\n", korvane::json::dump(proxy.schedule().stats()).c_str());
            // Output to a pipe is buffered in blocks, so without the flush a waiting reader would
            // not see the line.
            std::fflush(stdout);
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane_fault_proxy"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fault-injecting loopback proxy"));
    parser.addHelpOption();
    const QCommandLineOption upstream(QStringLiteral("upstream"),
                                      QStringLiteral("Port of the server on 127.0.0.1."),
                                      QStringLiteral("port"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("port"),
                                  QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the fault schedule."),
                                  QStringLiteral("seed"),
                                  QStringLiteral("1"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Chance that a sync request is faulted."),
                                  QStringLiteral("rate"),
                                  QStringLiteral("0.3"));
    const QCommandLineOption calm(QStringLiteral("calm"), QStringLiteral("Start without faults."));
    parser.addOptions({ upstream, port, seed, rate, calm });
    // Handles --help and unknown options itself by printing a message and exiting.
    parser.process(app);

    bool upstreamOk = false;
    bool portOk = false;
    bool rateOk = false;
    // A missing --upstream gives an empty string, which fails the conversion and is caught by the
    // check below.
    const uint upstreamPort = parser.value(upstream).toUInt(&upstreamOk);
    const uint portNumber = parser.value(port).toUInt(&portOk);
    const double chance = parser.value(rate).toDouble(&rateOk);
    // The ranges are checked on the wide values because narrowing to quint16 would turn 65536 into
    // 0. Port 0 is accepted for listening, where it asks for a free port, but not for the
    // upstream.
    if (!upstreamOk || upstreamPort == 0 || upstreamPort > 65535 || !portOk || portNumber > 65535
        || !rateOk || chance < 0 || chance > 1) {
        std::fprintf(stderr,
                     "korvane_fault_proxy: --upstream PORT is required; ports 0..65535, "
                     "--rate 0..1\n");
        // Status 2 stands for bad arguments; failures after this point exit with 1.
        return 2;
    }

    try {
        // Declared before the server, whose handler keeps a reference to it, so it is destroyed
        // after the server.
        FaultProxy proxy(quint16(upstreamPort), parser.value(seed).toULongLong(), chance);
        // Set before listening starts, so that with --calm even the first request is free of
        // faults.
        proxy.schedule().setCalm(parser.isSet(calm));
        HttpServer server(
                [&proxy](const HttpRequest &request) { return proxy.handle(request); },
                [](const HttpRequest &, QTcpSocket *) -> std::optional<HttpResponse> {
                    // Whatever reaches this second handler is refused with a 501, and its socket
                    // is left unused.
                    return HttpResponse::json(501, korvane::Json { { "message", "no upgrades" } });
                });
        if (!server.listen(quint16(portNumber))) {
            std::fprintf(stderr,
                         "korvane_fault_proxy: cannot listen: %s\n",
                         qPrintable(server.errorString()));
            return 1;
        }
        // Printed only once listening has succeeded, so a parent process can wait for this line
        // before connecting. The port is read from the server because with --port 0 the system
        // chooses it.
        std::printf("listening 127.0.0.1:%u\n", unsigned(server.port()));
        std::fflush(stdout);
        // Connected after the line above, so that no command's answer can come before it on
        // stdout.
        listenToStdin(app, proxy);
        return app.exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "korvane_fault_proxy: %s\n", error.what());
        return 1;
    }
}
