// Label printing (absolute figures, no twins):
//   BM_CanvasOrderLabelRender/0 and /1: a 40-line order label drawn by the order label renderer
//     on 58 × 40 mm gap media (paged) and on continuous media;
//   BM_CanvasShelfLabelRender: one 50 × 30 mm shelf label drawn by the product label renderer;
//   BM_QueueProductLabels/0 and /1: queueProductLabels for 500 products of a shop with a
//     logo of about 1 MiB, once with the logo stored in every job as loaded (how it was) and once
//     as the queue now stores it (scaled to what a label shows); counters: the database's growth in
//     MiB and the bytes of one payload.

#include "infrastructure/printing/labels/label_data.h"
#include "infrastructure/printing/labels/label_print_requests.h"
#include "infrastructure/printing/labels/tspl_label_renderers.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/sqlite_printing_application_service.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "platform/clock/clock.h"
#include "providers/app/database_providers.h"
#include "support/await_task.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

namespace korvane {
namespace {

PrintJobRecord labelBenchOrderJob(bool continuous)
{
    Json items = Json::array();
    for (int i = 1; i <= 40; ++i)
        items.push_back(Json { { "product_name", "Fındık İçi 500g " + std::to_string(i) },
                               { "quantity", 2 },
                               { "unit_price", 45.5 },
                               { "total", 91.0 } });
    Json payload { { "orderNo", "SP-1042" },
                   { "customerName", "Ayşe Demir" },
                   { "customerPhone", "05321234567" },
                   { "paymentStatus", "Ödendi" },
                   { "items", items },
                   { "totalAmount", 3640.0 },
                   { "timestamp", "2026-12-15T10:30:00.000" } };
    if (continuous)
        payload["labelGapMm"] = 0;
    PrintJobRecord job;
    job.kind = PrintDocumentKind::orderLabel;
    job.rendererVersion = QStringLiteral("tspl-order-v1");
    job.payloadJson = QString::fromStdString(json::dump(payload));
    job.designSnapshotJson = QStringLiteral(R"({"useCanvas":true,"engine":"canvas"})");
    job.capabilitySnapshotJson
            = QStringLiteral(R"({"mediaWidthMm":58,"mediaHeightMm":40,"gapMm":2,"dpi":203})");
    job.transportSnapshotJson = QStringLiteral("{}");
    return job;
}

PrintJobRecord labelBenchShelfJob()
{
    LabelModel label;
    label.productName = QStringLiteral("Tam Yağlı Süt 1L");
    label.price = 34.75;
    label.barcode = QStringLiteral("8690000000011");
    label.qrData = QStringLiteral("product|8690000000011");
    label.timestamp = QDateTime(QDate(2026, 12, 15), QTime(10, 0));
    label.brand = QStringLiteral("Pınar");
    label.businessName = QStringLiteral("Korvane Market");
    PrintJobRecord job;
    job.kind = PrintDocumentKind::productLabel;
    job.rendererVersion = QStringLiteral("tspl-product-v1");
    job.payloadJson = QString::fromStdString(
            json::dump(Json { { "labels", Json::array({ label.toMap() }) } }));
    job.designSnapshotJson = QStringLiteral("{}");
    job.capabilitySnapshotJson
            = QStringLiteral(R"({"mediaWidthMm":50,"mediaHeightMm":30,"gapMm":2,"dpi":203})");
    job.transportSnapshotJson = QStringLiteral("{}");
    return job;
}

void labelBenchRender(benchmark::State &state,
                      const PrintRenderer &renderer,
                      const PrintJobRecord &job)
{
    // The first render loads the label font; the figures are of the renders after it.
    qint64 size = test::awaitTask(renderer.renderAsync(job), 30000).bytes().size();
    for (auto _ : state) {
        const QByteArray bytes = test::awaitTask(renderer.renderAsync(job), 30000).bytes();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
}

void BM_CanvasOrderLabelRender(benchmark::State &state)
{
    labelBenchRender(state, TsplOrderLabelRenderer(), labelBenchOrderJob(state.range(0) == 1));
}

void BM_CanvasShelfLabelRender(benchmark::State &state)
{
    labelBenchRender(state, TsplProductLabelRenderer(), labelBenchShelfJob());
}

// A logo as a shop might upload it: a photo-like picture of about 1 MiB as PNG.
QString labelBenchLogoDataUrl()
{
    QImage image(1000, 700, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, random.bounded(256), y % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

qint64 labelBenchDatabaseBytes(DbGateway &gateway)
{
    const auto pages = gateway.rawQuery(QStringLiteral("PRAGMA page_count"));
    const auto size = gateway.rawQuery(QStringLiteral("PRAGMA page_size"));
    return pages.at(0).begin()->get<qint64>() * size.at(0).begin()->get<qint64>();
}

// The labels queued the way they were before the logo was scaled: the loaded logo in every job.
QCoro::Task<> labelBenchQueueWithRawLogo(SqlitePrintingApplicationService &service,
                                         const PrintAssetEncoder &assets,
                                         QList<ProductEntity> products,
                                         Settings settings)
{
    const std::optional<QByteArray> logo = co_await assets.loadLogo(settings.businessLogo);
    const LabelMedia media = LabelMedia::resolve(std::nullopt, settings);
    for (const ProductEntity &product : products)
        co_await service.enqueuePayload(
                PrintDocumentKind::productLabel,
                labelPayloads::productLabel(
                        product, settings, media, Clock::instance().now(), logo),
                1);
}

void BM_QueueProductLabels(benchmark::State &state)
{
    const bool storedAsDecided = state.range(0) == 1;
    QTemporaryDir dir;
    auto database
            = std::make_shared<LegacyDatabase>(dir.filePath(QStringLiteral("korvane_pos.db")));
    Container box({ databaseProvider.overrideWithValue(database) });
    const auto gateway = box.read(dbGatewayProvider);
    // A label printer nobody drains: the figures are of the queueing alone.
    gateway->rawUpdate(QStringLiteral("UPDATE settings SET label_printer_enabled = 1, "
                                      "label_printer_ip = '127.0.0.1', label_printer_port = 9"));
    const auto assets = std::make_shared<PrintAssetEncoder>();
    SqlitePrintingApplicationService service(
            std::make_shared<SqlitePrintingRepository>(gateway), nullptr, assets, nullptr);
    Settings settings(QStringLiteral("Korvane Market"), QStringLiteral("0454 123 45 67"), {});
    settings.businessLogo = labelBenchLogoDataUrl();
    QList<ProductEntity> products;
    for (int i = 0; i < 500; ++i) {
        ProductEntity product;
        product.id = QStringLiteral("86900%1").arg(i, 8, 10, QLatin1Char('0'));
        product.name = QStringLiteral("Ürün %1").arg(i);
        product.price = 10 + i * 0.25;
        products.append(product);
    }
    const qint64 before = labelBenchDatabaseBytes(*gateway);
    for (auto _ : state) {
        if (storedAsDecided)
            test::awaitTask(service.queueProductLabels(products, settings), 600000);
        else
            test::awaitTask(labelBenchQueueWithRawLogo(service, *assets, products, settings),
                            600000);
    }
    const auto payload = gateway->rawQuery(
            QStringLiteral("SELECT length(payload_json) AS n FROM print_jobs LIMIT 1"));
    state.counters["db_growth_MiB"]
            = double(labelBenchDatabaseBytes(*gateway) - before) / (1 << 20);
    state.counters["payload_bytes"] = double(payload.at(0)["n"].get<qint64>());
    state.counters["logo_bytes"] = double(settings.businessLogo->size() * 3 / 4);
}

} // namespace
} // namespace korvane

BENCHMARK(korvane::BM_CanvasOrderLabelRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_CanvasShelfLabelRender)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_QueueProductLabels)
        ->Arg(0)
        ->Arg(1)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
