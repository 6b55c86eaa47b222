// The receipt printer's path:
//   BM_EscPosRender/0 and /1: a 100-line sale receipt rendered to ESC/POS without and with a logo
//     (absolute figures, no twin);
//   BM_QueueSaleToPrinter: queueSaleReceipt until the last byte arrived at a raw network printer
//     on 127.0.0.1, with a shop-year of finished jobs (150,000) in print_jobs;
//   BM_QueueSaleToPrinter_Baseline: the same over an empty print_jobs.
// The printer is tools/printer_sink: a receipt has arrived when the sink says it stored the
// connection's bytes.

#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/printing/print_asset_encoder.h"
#include "infrastructure/printing/printing_renderers.h"
#include "providers/app/database_providers.h"
#include "providers/printing/printing_providers.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace korvane {
namespace {

// The filled shop ends up with one job more than this, because the receipt that the copies are
// made from stays in the table.
constexpr int kFinishedJobs = 150'000;

// Builds the renderer's input directly, without the queue or a database. Each line is 2 x 50 =
// 100, so the totals are simply 100 per line: with 100 lines the total is 10,000 and the QR text
// ends in "|10000". Keep the item figures and the totals in step when changing either.
Json printBenchPayload(int lines, bool logo)
{
    Json payload;
    payload["business"] = Json { { "name", "Korvane Market" }, { "phone", "0454 123 45 67" },
                                 { "address", "Atatürk Cad. No: 12" } };
    payload["document"] = Json { { "kind", "sale" }, { "number", "a1b2c3d4" },
                                 { "date", "2026-12-15T14:07:09.040" }, { "payment", "Nakit" },
                                 { "subtotal", 100.0 * lines }, { "total", 100.0 * lines },
                                 { "paid", 100.0 * lines },
                                 { "qrData", "sale|a1b2c3d4|" + std::to_string(100 * lines) } };
    Json items = Json::array();
    for (int i = 0; i < lines; ++i)
        items.push_back(Json { { "name", "Fındık İçi 500g " + std::to_string(i) },
                               { "quantity", 2.0 }, { "unitPrice", 50.0 }, { "total", 100.0 } });
    payload["items"] = items;
    payload["currency"] = "TL";
    if (logo) {
        // A new QImage holds uninitialised pixels, so the white fill has to come before the
        // pattern. Every second column from 40 to 342 is then black over 80 rows, which gives the
        // raster fine detail instead of one solid block.
        QImage image(384, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        for (int y = 20; y < 100; ++y)
            for (int x = 40; x < 344; x += 2)
                image.setPixelColor(x, y, Qt::black);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The raster is made here, while the payload is built, so the render benchmark doesn't
        // time PNG decoding or scaling. The width passed equals the image's own 384 pixels.
        payload["logoEscPosBase64"] = PrintAssetEncoder::toEscPosRaster(png, 384)->toBase64().toStdString();
    }
    return payload;
}

void BM_EscPosRender(benchmark::State &state)
{
    // The job is filled in once before the loop, so building the payload and dumping it to text
    // stay outside the timing. The renderer receives it as JSON text, as the field names of the
    // record show, and whatever it does with that text in render() is timed.
    PrintJobRecord job;
    job.kind = PrintDocumentKind::receipt;
    job.rendererVersion = EscPosReceiptRenderer::version();
    job.payloadJson = QString::fromStdString(printBenchPayload(100, state.range(0) == 1).dump());
    job.designSnapshotJson = QStringLiteral(R"({"showLogo":true,"showQrCode":true})");
    job.capabilitySnapshotJson = QStringLiteral(R"({"paperWidthMm":80})");
    const EscPosReceiptRenderer renderer;
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = renderer.render(job).bytes();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    // This is the size of the last render; the job doesn't change between rounds.
    state.counters["bytes"] = double(size);
}

// A fresh workstation whose settings name the printer sink, with `finished` delivered jobs.
struct PrintBenchShop
{
    QTemporaryDir dir;
    // Declared before the buffer and the counter, so it is destroyed after them, although its
    // output handler writes to both. The destructor therefore stops the process while they still
    // exist.
    QProcess printer;
    QByteArray printerOutput;
    // Receipts the sink has reported so far; queueAndWait() compares it before and after a call.
    int stored = 0;
    std::unique_ptr<LegacyDatabase> database;
    // Declared after the database so that it is destroyed first: the container holds only a
    // non-owning pointer to it.
    std::unique_ptr<Container> box;

    explicit PrintBenchShop(int finished)
    {
        QObject::connect(&printer, &QProcess::readyReadStandardOutput, [this] {
            printerOutput += printer.readAllStandardOutput();
            // Counts over the whole output, not just the new chunk, so a report split between two
            // reads is still counted once: "sto" adds nothing, and the "red " that follows
            // completes it.
            stored = int(printerOutput.count("stored "));
        });
        QDir().mkpath(dir.filePath(QStringLiteral("printed")));
        printer.start(QStringLiteral(KORVANE_PRINTER_SINK_PATH),
                      { QStringLiteral("--out"), dir.filePath(QStringLiteral("printed")) });
        // Waits for the first full line, giving up when nothing arrives for 10 seconds or the
        // process ends. The handler above may already have taken the bytes during the wait; the
        // read here then appends nothing.
        while (!printerOutput.contains('\n') && printer.waitForReadyRead(10000))
            printerOutput += printer.readAllStandardOutput();
        const QByteArray first = printerOutput.left(printerOutput.indexOf('\n'));
        if (!first.startsWith("listening 127.0.0.1:"))
            throw std::runtime_error("the printer sink did not start");
        const int port = first.mid(first.lastIndexOf(':') + 1).toInt();
        database = std::make_unique<LegacyDatabase>(dir.filePath(QStringLiteral("korvane_pos.db")));
        // The empty deleter leaves ownership with the unique_ptr; a normal one would delete the
        // database twice.
        box = std::make_unique<Container>(std::vector<ProviderOverride> {
                databaseProvider.overrideWithValue(
                        std::shared_ptr<LegacyDatabase>(database.get(), [](LegacyDatabase *) {})) });
        const auto gateway = box->read(dbGatewayProvider);
        // Must run before the first receipt is queued, since the sink's port is known only once it
        // has started.
        gateway->rawUpdate(QStringLiteral("UPDATE settings SET printer_name = NULL, "
                                          "printer_ip = '127.0.0.1', printer_port = ?"),
                           { port });
        // The first receipt sets the printer up; the year's jobs are copies of it.
        if (!queueAndWait())
            throw std::runtime_error("the printer sink never got the first receipt");
        // print_jobs holds just the first receipt at this point, so joining it with n gives one
        // copy per number, with ids 'year-1', 'year-2' and so on. Creation dates go back i % 365
        // days from 2025-12-15: 1 gives 2025-12-14, and 365 gives 2025-12-15 again. With 150,000
        // jobs that is about 411 a day. A further source row would repeat the ids.
        if (finished > 0)
            gateway->rawUpdate(
                    QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < ?) "
                            "INSERT INTO print_jobs (id, kind, payload_json, copies, "
                            "design_profile_id, design_snapshot_json, device_id, "
                            "transport_snapshot_json, capability_snapshot_json, renderer_version, "
                            "state, attempt_count, created_at, updated_at, rendered_checksum) "
                            "SELECT 'year-' || i, kind, payload_json, copies, design_profile_id, "
                            "design_snapshot_json, device_id, transport_snapshot_json, "
                            "capability_snapshot_json, renderer_version, 'delivered', 1, "
                            "strftime('%Y-%m-%dT%H:%M:%f', '2025-12-15', '-' || (i % 365) || ' "
                            "days'), created_at, rendered_checksum "
                            "FROM print_jobs, n LIMIT ?"),
                    { finished, finished });
    }

    ~PrintBenchShop()
    {
        printer.kill();
        printer.waitForFinished(5000);
    }

    // One sale receipt, from the call until the printer sink stored its last byte.
    bool queueAndWait()
    {
        // Taken before queueing, so that a report arriving at any moment after the call counts as
        // new.
        const int storedBefore = stored;
        const SaleEntity sale { .id = QStringLiteral("bench-sale"), .totalAmount = 90, .paidAmount = 90 };
        auto queueing = box->read(printingApplicationServiceProvider)
                                ->queueSaleReceipt(sale,
                                                   { Json { { "product_name", "Çay" },
                                                            { "quantity", 2 },
                                                            { "unit_price", 45 } } },
                                                   CustomerEntity { .name = "Genel Müşteri" },
                                                   Settings(QStringLiteral("Korvane"), {}, {}),
                                                   std::nullopt);
        QElapsedTimer waited;
        waited.start();
        // Nothing awaits the queued work; turning the event loop here is what lets it proceed and
        // lets the sink's output reach the handler. The wait ends at the next report or after 30
        // seconds, and the latter returns false.
        while (stored == storedBefore && waited.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return stored > storedBefore;
    }
};

// Building the shop, its first receipt and the job history all happen before the timed loop. Both
// benchmarks share this body, so they differ only in how many finished jobs the table holds.
void queueSaleToPrinter(benchmark::State &state, int finished)
{
    PrintBenchShop shop(finished);
    const auto count = shop.box->read(dbGatewayProvider)
                               ->rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM print_jobs"));
    // The extra one is the setup receipt: 150,001 rows are expected for the full year and 1 for
    // the baseline.
    if (count.at(0)["n"].get<qint64>() != finished + 1) {
        state.SkipWithError("the year of finished jobs was not written");
        return;
    }
    for (auto _ : state) {
        if (!shop.queueAndWait()) {
            // The benchmark library allows leaving the loop early only after the state has been
            // marked as skipped, so this call must precede the return.
            state.SkipWithError("the printer never got the receipt");
            return;
        }
    }
}

void BM_QueueSaleToPrinter(benchmark::State &state)
{
    queueSaleToPrinter(state, kFinishedJobs);
}

void BM_QueueSaleToPrinter_Baseline(benchmark::State &state)
{
    // Zero skips the history insert, so the table starts with the setup receipt alone.
    queueSaleToPrinter(state, 0);
}

} // namespace
} // namespace korvane

BENCHMARK(korvane::BM_EscPosRender)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// No iteration count is fixed, so the library may call the function several times while it looks
// for one, and each call starts a new sink and fills a new database.
BENCHMARK(korvane::BM_QueueSaleToPrinter)->Unit(benchmark::kMillisecond);
BENCHMARK(korvane::BM_QueueSaleToPrinter_Baseline)->Unit(benchmark::kMillisecond);
