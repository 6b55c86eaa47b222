// One workstation's product image peer in a process of its own, for the tests that run
// workstations in separate network namespaces (each process sees only its namespace's network).
//
//   korvane_image_peer_node --company ID [--product ID=REFERENCE]... [--sync] [--wait-peer-ms N]
//
// Its files live under KORVANE_HOME. It prints "started", then with --sync waits until another
// machine is heard (at most N ms; its own broadcast comes back on its interface), syncs the missing pictures and prints "peers A,B" and "obtained N" and
// exits; without --sync it serves until its standard input closes.
#include "infrastructure/catalog/product_image_peer_service.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "platform/async/async.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace korvane;

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QCoro::Task<> run(QStringList products, QString companyId, bool sync, int waitPeerMs)
{
    auto gateway = std::make_shared<DbGatewayImpl>(DatabaseManager::instance().database());
    for (const QString &product : std::as_const(products)) {
        Json row = Json::object();
        row["id"] = product.section(u'=', 0, 0);
        row["name"] = product.section(u'=', 0, 0);
        row["price"] = 1.0;
        row["quantity"] = 0;
        row["image_url"] = product.section(u'=', 1);
        row["created_at"] = "2026-01-02T10:00:00.000";
        row["updated_at"] = "2026-01-02T10:00:00.000";
        gateway->insert(QStringLiteral("products"), row);
    }
    auto &service = ProductImagePeerService::instance();
    try {
        service.start(companyId);
    } catch (const std::exception &e) {
        say(QStringLiteral("failed ") + QString::fromUtf8(e.what()));
        QCoreApplication::exit(2);
        co_return;
    }
    say(QStringLiteral("started"));
    if (!sync)
        co_return;
    const QList<QHostAddress> ownAddresses = QNetworkInterface::allAddresses();
    const auto anotherHeard = [&] {
        for (const QHostAddress &peer : service.peers())
            if (!ownAddresses.contains(peer))
                return true;
        return false;
    };
    for (int waited = 0; !anotherHeard() && waited < waitPeerMs; waited += 50) {
        QCoro::Task<> pause = delay(50);
        co_await pause;
    }
    QCoro::Task<int> syncing = service.syncMissingImages(gateway);
    const int obtained = co_await syncing;
    QStringList peers;
    for (const QHostAddress &peer : service.peers())
        peers.append(peer.toString());
    say(QStringLiteral("peers ") + peers.join(u','));
    say(QStringLiteral("obtained ") + QString::number(obtained));
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
            { QStringLiteral("company"), QStringLiteral("company id"), QStringLiteral("id") });
    parser.addOption(
            { QStringLiteral("product"), QStringLiteral("id=reference"), QStringLiteral("p") });
    parser.addOption({ QStringLiteral("sync"), QStringLiteral("sync and exit") });
    parser.addOption({ QStringLiteral("wait-peer-ms"),
                       QStringLiteral("wait for a peer"),
                       QStringLiteral("ms"),
                       QStringLiteral("10000") });
    parser.process(app);

    // Without --sync the node serves until the test closes its standard input.
    QSocketNotifier stdinClosed(0, QSocketNotifier::Read);
    QObject::connect(&stdinClosed, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (std::fread(buffer, 1, sizeof buffer, stdin) == 0)
            QCoreApplication::exit(0);
    });
    QTimer::singleShot(0, &app, [&] {
        run(parser.values(QStringLiteral("product")),
            parser.value(QStringLiteral("company")),
            parser.isSet(QStringLiteral("sync")),
            parser.value(QStringLiteral("wait-peer-ms")).toInt());
    });
    return app.exec();
}
