// korvane_cloud_double: the loopback cloud service for tests and development.
//
//   korvane_cloud_double --data DIR [--port N] [--test-control] [--seed-demo]
//                        [--allow-missing-app-version] [--log]
//
// The first line on stdout is "listening 127.0.0.1:PORT"; with --seed-demo a second line gives
// "demo email=… password=… company_id=…".
#include "cloud_service.h"
#include "http_double/http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <exception>

using namespace korvane::cloud_double;
using korvane::http_double::HttpServer;

// Checks the arguments, opens the service, optionally seeds the demo account, then listens and
// runs the event loop. Exit code 2 means bad arguments and 1 a failed start or an exception;
// otherwise the event loop's own code is returned.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane_cloud_double"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback cloud service for Korvane POS"));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Folder of the SQLite storage."),
                                  QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("port"),
                                  QStringLiteral("0"));
    const QCommandLineOption testControl(QStringLiteral("test-control"),
                                         QStringLiteral("Serve /__control/... for tests."));
    const QCommandLineOption seedDemo(
            QStringLiteral("seed-demo"),
            QStringLiteral("Create the demo company and owner and print the sign-in."));
    const QCommandLineOption allowMissingAppVersion(
            QStringLiteral("allow-missing-app-version"),
            QStringLiteral("Accept calls without x-app-version."));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Print one line per request on stderr."));
    // The parser ends the process itself on --help and on an unknown option, so the code below
    // sees only options declared here.
    parser.addOptions({ data, port, testControl, seedDemo, allowMissingAppVersion, log });
    parser.process(app);

    // The parser does not know that an option is required; a missing --data reads as an empty
    // string.
    if (parser.value(data).isEmpty()) {
        std::fprintf(stderr, "korvane_cloud_double: --data DIR is required\n");
        return 2;
    }
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // Text such as "abc" or "-1" fails the conversion, while 70000 converts and is caught by the
    // range check. After it the cast to quint16 loses nothing.
    if (!portOk || portNumber > 65535) {
        std::fprintf(stderr, "korvane_cloud_double: --port must be 0..65535\n");
        return 2;
    }

    try {
        // The three options are filled by position: test control, missing app version, log.
        // Reordering the fields of Options would silently swap the switches.
        CloudService service(parser.value(data),
                             CloudService::Options { parser.isSet(testControl),
                                                     parser.isSet(allowMissingAppVersion),
                                                     parser.isSet(log) });
        std::optional<AccountApi::DemoAccount> demo;
        // Seeding comes before listening, so the account exists by the time a client can connect.
        if (parser.isSet(seedDemo))
            demo = service.accounts().seedDemo();

        // Both lambdas hold the service by reference. It is declared first and therefore destroyed
        // after the server that calls them.
        HttpServer server(
                [&service](const HttpRequest &request) { return service.handle(request); },
                [&service](const HttpRequest &request, QTcpSocket *socket) {
                    return service.upgrade(request, socket);
                });
        if (!server.listen(quint16(portNumber))) {
            std::fprintf(stderr,
                         "korvane_cloud_double: cannot listen: %s\n",
                         qPrintable(server.errorString()));
            return 1;
        }
        // Prints the port really bound, which differs from the argument when that was 0.
        std::printf("listening 127.0.0.1:%u\n", unsigned(server.port()));
        if (demo)
            std::printf("demo email=%s password=%s company_id=%s\n",
                        qPrintable(demo->email),
                        qPrintable(demo->password),
                        qPrintable(demo->companyId));
        // Output to a pipe is buffered in blocks, and exec() does not return while the service
        // runs; without the flush a waiting test would not see the port.
        std::fflush(stdout);
        return app.exec();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "korvane_cloud_double: %s\n", error.what());
        return 1;
    }
}
