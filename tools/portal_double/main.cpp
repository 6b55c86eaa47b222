// korvane_portal_double: the loopback e-Archive portal for tests and development.
//
//   korvane_portal_double [--port N] [--user CODE:PASSWORD]... [--test-control] [--show-sms-codes]
//
// The first line on stdout is "listening 127.0.0.1:PORT". With --show-sms-codes each SMS code the
// portal "sends" is written to stderr, where a tester running the program reads it. Without --user one account,
// "33333301" with the password "1", is known (the usual test-portal pair).
#include "http_double/http_server.h"
#include "portal_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

using korvane::http_double::HttpRequest;
using korvane::http_double::HttpServer;
using korvane::portal_double::PortalService;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane_portal_double"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback e-Archive portal for Korvane POS"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("A portal account, CODE:PASSWORD (repeatable)."),
                                  QStringLiteral("account"));
    const QCommandLineOption testControl(QStringLiteral("test-control"),
                                         QStringLiteral("Serve /__control/... for tests."));
    const QCommandLineOption showCodes(QStringLiteral("show-sms-codes"),
                                       QStringLiteral("Write each SMS code sent to stderr."));
    parser.addOptions({ port, user, testControl, showCodes });
    parser.process(app);

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535) {
        std::fprintf(stderr, "korvane_portal_double: --port must be 0..65535\n");
        return 2;
    }
    PortalService service(parser.isSet(testControl));
    if (parser.isSet(showCodes)) {
        service.announceCodes([](const QString &code) {
            std::fprintf(stderr, "[portal] e-Arşiv SMS onay kodu: %s\n", qPrintable(code));
            std::fflush(stderr);
        });
    }
    const QStringList accounts = parser.values(user);
    if (accounts.isEmpty())
        service.addUser(QStringLiteral("33333301"), QStringLiteral("1"));
    for (const QString &account : accounts) {
        const qsizetype colon = account.indexOf(':');
        if (colon <= 0) {
            std::fprintf(stderr, "korvane_portal_double: --user takes CODE:PASSWORD\n");
            return 2;
        }
        service.addUser(account.left(colon), account.mid(colon + 1));
    }
    HttpServer server(
            [&service](const HttpRequest &request) { return service.handle(request); },
            [](const HttpRequest &, QTcpSocket *) -> std::optional<korvane::http_double::HttpResponse> {
                return korvane::http_double::HttpResponse::json(400, korvane::Json { { "error", "no upgrades" } });
            });
    if (!server.listen(quint16(portNumber))) {
        std::fprintf(stderr, "korvane_portal_double: cannot listen: %s\n",
                     qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening 127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
