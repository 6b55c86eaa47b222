// The e-Archive quick path beside the bare HTTP it stands on, both against the loopback portal
// served in the same event loop:
//   BM_GibQuickPath: a fresh client signs in and one sale's draft goes up through the invoice
//   service (its record fixed before the upload, saved with its outbox row after);
//   BM_GibQuickPath_Baseline: the same two form bodies (sign-in, then the draft under the token
//   it gave) posted through a bare QNetworkAccessManager with the same headers.
#include "http_double/http_server.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/earchive/gib_earsiv_client.h"
#include "infrastructure/earchive/gib_invoice_service.h"
#include "infrastructure/repositories/sqlite_invoice_repository.h"
#include "platform/clock/clock.h"
#include "portal_double/portal_service.h"
#include "support/await_task.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace korvane {
namespace {

constexpr int kEarchiveBenchWaitMs = 60000;

struct EarchiveBenchPortal
{
    EarchiveBenchPortal()
        : server([this](const http_double::HttpRequest &request) { return service.handle(request); },
                 [](const http_double::HttpRequest &, QTcpSocket *) {
                     return std::optional(http_double::HttpResponse::json(400, Json::object()));
                 })
    {
        service.addUser(QStringLiteral("kasa01"), QStringLiteral("Gizli+1"));
        if (!server.listen(0))
            throw std::runtime_error("the portal double cannot listen");
        settings.productionBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        settings.testBaseUrl = settings.productionBaseUrl;
    }

    portal_double::PortalService service;
    http_double::HttpServer server;
    GibPortalSettings settings;
    std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
};

QList<GibInvoiceItem> earchiveBenchItems()
{
    QList<GibInvoiceItem> items;
    for (int i = 0; i < 5; ++i) {
        GibInvoiceItem item;
        item.name = QStringLiteral("Ürün %1").arg(i + 1);
        item.quantity = i + 1;
        item.unitPrice = 10.0 * (i + 1);
        item.vatRate = 20;
        items << item;
    }
    return items;
}

struct EarchiveBenchTotals
{
    double withoutVat = 0;
    double vat = 0;
};

EarchiveBenchTotals earchiveBenchTotals(const QList<GibInvoiceItem> &items)
{
    EarchiveBenchTotals totals;
    for (const GibInvoiceItem &item : items) {
        totals.withoutVat += item.quantity * item.unitPrice;
        totals.vat += item.vatAmount();
    }
    return totals;
}

void BM_GibQuickPath(benchmark::State &state)
{
    EarchiveBenchPortal portal;
    QTemporaryDir dir;
    LegacyDatabase database(dir.filePath(QStringLiteral("korvane_pos.db")));
    auto gateway = std::make_shared<DbGatewayImpl>(database);
    auto repository = std::make_shared<SqliteInvoiceRepository>(gateway);
    const QList<GibInvoiceItem> items = earchiveBenchItems();
    const EarchiveBenchTotals totals = earchiveBenchTotals(items);
    int sale = 0;
    for (auto _ : state) {
        // A client of its own each time, so each upload signs in first.
        GibInvoiceService service(std::make_shared<GibEArsivClient>(portal.network, portal.settings, false),
                                  repository);
        const GibInvoiceRecord record = test::awaitTask(
                service.createAndSubmitDraft(std::nullopt, items, std::nullopt, {}, totals.withoutVat,
                                             totals.vat, totals.withoutVat + totals.vat,
                                             QStringLiteral("sale-%1").arg(++sale), "kasa01",
                                             "Gizli+1"),
                kEarchiveBenchWaitMs);
        if (record.status != GibInvoiceStatus::pendingSms) {
            state.SkipWithError("the draft was not kept");
            return;
        }
    }
    if (portal.service.draftCount() != sale)
        state.SkipWithError("the portal holds a different number of drafts");
}
BENCHMARK(BM_GibQuickPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// One bare form post with the client's request and headers, answered as JSON.
Json earchiveBenchPost(QNetworkAccessManager &network, const QString &base, const QByteArray &body)
{
    QNetworkReply *reply = network.post(GibEArsivClient::dispatchRequest(base), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    const auto parsed = json::parse(answer);
    return parsed ? *parsed : Json();
}

void BM_GibQuickPath_Baseline(benchmark::State &state)
{
    EarchiveBenchPortal portal;
    const QString base = portal.settings.productionBaseUrl;
    const QList<GibInvoiceItem> items = earchiveBenchItems();
    const EarchiveBenchTotals totals = earchiveBenchTotals(items);
    Json signIn = Json::object();
    signIn["assoscmd"] = "LOGIN";
    signIn["userid"] = "kasa01";
    signIn["sifre"] = "Gizli+1";
    signIn["parola"] = "1";
    int drafts = 0;
    for (auto _ : state) {
        const Json session = earchiveBenchPost(
                *portal.network, base,
                GibEArsivClient::formBody(QStringLiteral("EARSIV_PORTAL_GIRIS"), QUuid::createUuid().toString(QUuid::Id128),
                                          QStringLiteral("RG_GIRIS"), {}, signIn));
        const QString token = json::text(session.value("data", Json::object()), "token");
        const Json invoice = GibEArsivClient::invoiceObject(
                items, std::nullopt, QUuid::createUuid().toString(QUuid::WithoutBraces), {},
                totals.vat, totals.withoutVat + totals.vat, totals.withoutVat,
                Clock::instance().now());
        const Json answer = earchiveBenchPost(
                *portal.network, base,
                GibEArsivClient::formBody(QStringLiteral("EARSIV_PORTAL_FATURA_OLUSTUR"),
                                          QUuid::createUuid().toString(QUuid::Id128),
                                          QStringLiteral("RG_BASITTASLAKLAR"), token, invoice));
        if (token.isEmpty() || !GibEArsivClient::draftSucceeded(answer)) {
            state.SkipWithError("the bare draft was refused");
            return;
        }
        ++drafts;
    }
    if (portal.service.draftCount() != drafts)
        state.SkipWithError("the portal holds a different number of drafts");
}
BENCHMARK(BM_GibQuickPath_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace korvane
