#include "infrastructure/shared_hardware/shared_hardware_fixture.h"

#include "infrastructure/hardware/shared_hardware_worker.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/printing/printing_transports.h"
#include "platform/async/completer.h"
#include "support/printer_sink_process.h"

#include <QHash>

#include <deque>

namespace korvane {
namespace {

using test::awaitTask;

// The server's side of the worker's calls: jobs handed out in order, every report kept. A claim
// may be held until the test lets it answer; reports may be made to fail.
class RecordingJobGateway final : public SharedHardwareJobGateway
{
public:
    // One accepted report, as the worker sent it. The two optionals keep "no error given"
    // (nullopt) apart from an empty text, which the table test relies on for jobs that went well.
    struct Report
    {
        QString jobId;
        QString state;
        std::optional<QString> errorCode;
        std::optional<QString> errorMessage;
        Json result;
    };

    QCoro::Task<std::optional<ClaimedHardwareJob>> claim() override
    {
        // Counted before any wait or empty answer, so held and fruitless claims count too; the
        // tests read this number to tell how often the worker asked.
        ++claims;
        if (heldClaim) {
            // The local copy shares its state with the field, so completing the field wakes this
            // coroutine, and a test may empty the field while the claim is still suspended here.
            const Completer<> held = *heldClaim;
            co_await held.future();
        }
        // Looked at after the hold, so a job stays in the queue until the held claim is let go.
        if (waiting.empty())
            co_return std::nullopt;
        ClaimedHardwareJob job = waiting.front();
        waiting.pop_front();
        co_return job;
    }
    QCoro::Task<> markExecuting(QString jobId) override
    {
        // Recording the id here, apart from the reports, lets a test tell a job refused by its
        // checks from one that reached the printing step.
        started << jobId;
        co_return;
    }
    QCoro::Task<> reportResult(QString jobId, QString state, std::optional<QString> errorCode,
                               std::optional<QString> errorMessage, Json result) override
    {
        // Each failing attempt uses up one count and leaves no report behind, so with
        // failingReports at 1 the first attempt throws and the second is recorded.
        if (failingReports > 0) {
            --failingReports;
            throw ApiException(QStringLiteral("Bağlantı koptu"));
        }
        reports.push_back({ jobId, state, errorCode, errorMessage, result });
        co_return;
    }

    void add(QString id, QString hardwareId, Json payload)
    {
        waiting.push_back({ std::move(id), std::move(hardwareId), std::move(payload) });
    }

    std::deque<ClaimedHardwareJob> waiting;
    std::optional<Completer<>> heldClaim;
    int claims = 0;
    int failingReports = 0;
    QStringList started;
    std::vector<Report> reports;
};

// A spooler that accepts everything but asks for a look at the paper.
class ConfirmingTransport final : public PrintTransport
{
public:
    bool supports(PrinterTransportKind kind) const override
    {
        // Spooler jobs come here, TCP jobs go to the real TCP transport, and a Bluetooth job finds
        // no transport that takes it.
        return kind == PrinterTransportKind::windowsSpooler;
    }
    QCoro::Task<PrintTransportObservation> send(QByteArray bytes, Json, int copies,
                                                std::shared_ptr<PrintSendControl>) override
    {
        // The copies are joined into one entry, so a job of two copies adds one element holding
        // the bytes twice.
        sent << bytes.repeated(copies);
        PrintTransportObservation observation;
        observation.transport = QStringLiteral("windowsSpooler");
        // A fixed time keeps the observation the same from run to run.
        observation.acceptedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        observation.details = Json { { "queue", "Kasa" } };
        observation.physicalConfirmationRequired = true;
        co_return observation;
    }
    QList<QByteArray> sent;
};

// `copies` is Json rather than int so that a test can also send a value of the wrong type, such as
// the text "2".
Json printPayload(const QByteArray &bytes, Json copies = 1)
{
    return Json { { "bytes_base64", QString::fromLatin1(bytes.toBase64()) }, { "copies", copies } };
}

class SharedHardwareWorkerTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so the sink, the timers and the spooler
    // exist before this body hands them to the worker.
    SharedHardwareWorkerTest()
    {
        const auto printer = [](const char *id, PrinterTransportKind kind, Json config,
                                bool enabled = true) {
            PrinterDeviceProfile p;
            p.id = QString::fromUtf8(id);
            p.name = p.id;
            p.transport = kind;
            p.transportConfig = std::move(config);
            p.enabled = enabled;
            return p;
        };
        const Json sinkConfig { { "host", "127.0.0.1" }, { "port", sink.port() } };
        printers.insert("p1", printer("p1", PrinterTransportKind::tcp, sinkConfig));
        // Shares the working address of "p1", so a refusal of this printer can come from its
        // enabled flag alone.
        printers.insert("off", printer("off", PrinterTransportKind::tcp, sinkConfig, false));
        printers.insert("relay", printer("relay", PrinterTransportKind::cloudRelay, Json::object()));
        printers.insert("bt", printer("bt", PrinterTransportKind::bluetooth, Json::object()));
        printers.insert("spool", printer("spool", PrinterTransportKind::windowsSpooler,
                                         Json { { "printerName", "Kasa" } }));
        // The lookup and the metric sink capture the fixture and the timers go in as a plain
        // pointer, so the worker must not outlive the fixture. The lookup reads the table at each
        // call, and an unknown id gives nullopt.
        worker = std::make_shared<SharedHardwareWorker>(
                gateway,
                [this](const QString &id) -> std::optional<PrinterDeviceProfile> {
                    if (!printers.contains(id))
                        return std::nullopt;
                    return printers.value(id);
                },
                [] { return QStringLiteral("act-A"); },
                std::vector<std::shared_ptr<PrintTransport>> { std::make_shared<TcpPrintTransport>(),
                                                               spooler },
                [this](const QString &event, const Json &fields) { metrics.push_back({ event, fields }); },
                SharedHardwareWorker::kPollMs, &timers);
    }

    test::PrinterSinkProcess sink;
    ManualTimerSource timers;
    std::shared_ptr<RecordingJobGateway> gateway = std::make_shared<RecordingJobGateway>();
    std::shared_ptr<ConfirmingTransport> spooler = std::make_shared<ConfirmingTransport>();
    QHash<QString, PrinterDeviceProfile> printers;
    std::vector<std::pair<QString, Json>> metrics;
    // Declared last and so destroyed first: the callbacks and the timer pointer given to the
    // worker refer to the members above.
    std::shared_ptr<SharedHardwareWorker> worker;
};

// Runs one job per pass through a table of cases. The hardware id must be the device's own id, a
// colon and a printer id: "act-A:p1" prints, while "act-B:p1" and a bare "act-A" are refused as
// someone else's. Bad payloads end as "failed"; a printer that is missing, disabled or a relay
// gives "retry_wait", as it may be usable later.
TEST_F(SharedHardwareWorkerTest, EachJobIsCheckedPrintedAndReported)
{
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    // The length is given outright: ESC, @, "Fis 1" and the line feed make 8 bytes.
    const QByteArray receipt("\x1b@Fis 1\n", 8);
    struct Case
    {
        const char *hardwareId;
        Json payload;
        const char *state;
        const char *errorCode;
        const char *errorMessage;
        bool started;
    };
    // Exactly at the limit and so printed; the case that adds one more byte to it is refused.
    const QByteArray largest(SharedHardwareWorker::kMaxPayloadBytes, 'x');
    const std::vector<Case> cases = {
        { "act-A:p1", printPayload(receipt), "succeeded", nullptr, nullptr, true },
        { "act-A:p1", printPayload(largest), "succeeded", nullptr, nullptr, true },
        { "act-B:p1", printPayload(receipt), "failed", "hardware_owner_mismatch",
          "İş bu cihazın donanımına ait değil.", false },
        { "act-A", printPayload(receipt), "failed", "hardware_owner_mismatch",
          "İş bu cihazın donanımına ait değil.", false },
        { "act-A:p1", printPayload(receipt, 0), "failed", "invalid_remote_payload",
          "Uzak yazdırma verisi geçersiz.", false },
        { "act-A:p1", printPayload(receipt, 21), "failed", "invalid_remote_payload",
          "Uzak yazdırma verisi geçersiz.", false },
        { "act-A:p1", printPayload(receipt, "2"), "failed", "invalid_remote_payload",
          "Uzak yazdırma verisi geçersiz.", false },
        { "act-A:p1", Json { { "bytes_base64", 12 } }, "failed", "invalid_remote_payload",
          "Uzak yazdırma verisi geçersiz.", false },
        { "act-A:p1", Json { { "bytes_base64", "" } }, "failed", "invalid_remote_payload",
          "Uzak yazdırma verisi boş veya çok büyük.", false },
        { "act-A:p1", printPayload(largest + 'x'), "failed", "invalid_remote_payload",
          "Uzak yazdırma verisi boş veya çok büyük.", false },
        { "act-A:p1", Json { { "bytes_base64", "%%%" } }, "failed", "worker_failure",
          "Uzak yazdırma verisi Base64 değil.", false },
        { "act-A:off", printPayload(receipt), "retry_wait", "local_hardware_unavailable",
          "Yerel yazıcı bulunamadı veya devre dışı.", false },
        { "act-A:gone", printPayload(receipt), "retry_wait", "local_hardware_unavailable",
          "Yerel yazıcı bulunamadı veya devre dışı.", false },
        { "act-A:relay", printPayload(receipt), "retry_wait", "local_hardware_unavailable",
          "Yerel yazıcı bulunamadı veya devre dışı.", false },
        { "act-A:bt", printPayload(receipt), "failed", "local_transport_unavailable",
          "bluetooth bağlantı sürücüsü bulunamadı.", false },
        { "act-A:spool", printPayload(receipt, 2), "requires_confirmation", nullptr, nullptr, true },
    };
    for (const Case &c : cases) {
        // Reports and started ids are cleared for each case, but metrics and printed bytes gather
        // over the whole table, because they are checked after the loop.
        gateway->reports.clear();
        gateway->started.clear();
        gateway->add(QStringLiteral("job"), QString::fromUtf8(c.hardwareId), c.payload);
        awaitTask(worker->processNow(), 15000);
        // Cut to 60 characters, since the largest payloads would otherwise flood a failure
        // message.
        const std::string label = std::string(c.hardwareId) + " " + c.payload.dump().substr(0, 60);
        ASSERT_EQ(gateway->reports.size(), 1u) << label;
        const auto &report = gateway->reports.front();
        EXPECT_EQ(report.state, QString::fromUtf8(c.state)) << label;
        EXPECT_EQ(report.errorCode, c.errorCode ? std::optional(QString::fromUtf8(c.errorCode)) : std::nullopt)
                << label;
        if (c.errorMessage) {
            EXPECT_EQ(report.errorMessage, QString::fromUtf8(c.errorMessage)) << label;
        }
        EXPECT_EQ(gateway->started.size(), c.started ? 1 : 0) << label;
    }
    // The sink yields jobs in the order they arrived: the first two cases are the ones that reach
    // it.
    EXPECT_EQ(sink.nextJob(), receipt);
    EXPECT_EQ(sink.nextJob(), largest);
    const QList<QByteArray> spooled { receipt + receipt };
    EXPECT_EQ(spooler->sent, spooled);
    // The reports were cleared before each case, so the one left belongs to the last case, the
    // spooler job.
    EXPECT_EQ(gateway->reports.front().result["physicalConfirmationRequired"], true);
    EXPECT_EQ(gateway->reports.front().result["details"], (Json { { "queue", "Kasa" } }));

    std::map<QString, int> byEvent;
    for (const auto &[event, fields] : metrics)
        ++byEvent[event];
    // The 16 cases split into 3 printed jobs (two by TCP and the spooler one, although that awaits
    // confirmation), 12 refusals and the 1 payload that is not Base64.
    EXPECT_EQ(byEvent[QStringLiteral("shared_hardware_job_succeeded")], 3);
    EXPECT_EQ(byEvent[QStringLiteral("shared_hardware_job_transport_error")], 12);
    EXPECT_EQ(byEvent[QStringLiteral("shared_hardware_job_worker_error")], 1);
    const auto workerError = std::find_if(metrics.begin(), metrics.end(), [](const auto &m) {
        return m.first == QLatin1String("shared_hardware_job_worker_error");
    });
    EXPECT_EQ(workerError->second["error_type"], "ArgumentError");
}

TEST_F(SharedHardwareWorkerTest, APassTakesTenJobsAndTheNextTickTheRest)
{
    const QByteArray bytes("x");
    for (int i = 0; i < 11; ++i)
        gateway->add(QStringLiteral("job-%1").arg(i), QStringLiteral("act-A:spool"), printPayload(bytes));
    worker->start();
    test::waitForState([&] { return !worker->isProcessing(); });
    EXPECT_EQ(gateway->reports.size(), 10u);
    // Ten claims, not eleven: the pass stops at its limit without asking for a further job.
    EXPECT_EQ(gateway->claims, 10);
    worker->start();
    EXPECT_EQ(gateway->claims, 10) << "a second start does nothing";
    timers.advanceMs(SharedHardwareWorker::kPollMs);
    test::waitForState([&] { return !worker->isProcessing(); });
    ASSERT_EQ(gateway->reports.size(), 11u);
    EXPECT_EQ(gateway->reports.back().jobId, "job-10");
    worker->dispose();
    timers.advanceMs(SharedHardwareWorker::kPollMs * 3);
    // Ten claims in the first pass, then two in the second: one for "job-10" and one that came
    // back empty and ended the pass. Three more intervals after dispose() add none.
    EXPECT_EQ(gateway->claims, 12);
}

TEST_F(SharedHardwareWorkerTest, AHardwareEventDuringAPassStartsNoSecondPass)
{
    gateway->heldClaim = Completer<> {};
    gateway->add(QStringLiteral("job-1"), QStringLiteral("act-A:spool"), printPayload("x"));
    // Not awaited: the pass runs up to the held claim and stays there, so the next call finds it
    // under way and returns without claiming.
    auto pass = worker->processNow();
    awaitTask(worker->processNow());
    EXPECT_EQ(gateway->claims, 1);
    gateway->heldClaim->complete();
    // Emptied so that the claims that follow no longer go through the completer.
    gateway->heldClaim.reset();
    awaitTask(std::move(pass));
    EXPECT_EQ(gateway->reports.size(), 1u);
}

TEST_F(SharedHardwareWorkerTest, PrintedBytesAreNeverReportedFailed)
{
    // The first report is lost after the paper is printed; the repeat must carry the same outcome
    // and not turn it into a failure that would invite a second print.
    gateway->failingReports = 1;
    gateway->add(QStringLiteral("job-1"), QStringLiteral("act-A:spool"), printPayload("x"));
    awaitTask(worker->processNow());
    ASSERT_EQ(gateway->reports.size(), 1u);
    EXPECT_EQ(gateway->reports.front().state, "requires_confirmation");

    // Both attempts lost: the pass ends without a "failed" report and without a metric.
    gateway->reports.clear();
    metrics.clear();
    // Exactly two failures: a third attempt would get through and show up in the reports, so the
    // empty list also proves that there was none.
    gateway->failingReports = 2;
    gateway->add(QStringLiteral("job-2"), QStringLiteral("act-A:spool"), printPayload("x"));
    gateway->add(QStringLiteral("job-3"), QStringLiteral("act-A:spool"), printPayload("x"));
    awaitTask(worker->processNow());
    EXPECT_TRUE(gateway->reports.empty());
    EXPECT_TRUE(metrics.empty());
    // "job-2" was claimed and "job-3" is still queued, so losing both reports stopped the pass
    // instead of moving it on.
    EXPECT_EQ(gateway->waiting.size(), 1u) << "the pass ended";
}

TEST_F(SharedHardwareWorkerTest, AClaimAnsweredAfterItsLimitIsReleased)
{
    gateway->heldClaim = Completer<> {};
    gateway->add(QStringLiteral("late"), QStringLiteral("act-A:spool"), printPayload("x"));
    auto pass = worker->processNow();
    // The claim is still unanswered when its limit passes, and that alone must end the pass.
    timers.advanceMs(SharedHardwareWorker::kClaimLimitMs);
    awaitTask(std::move(pass));
    EXPECT_FALSE(worker->isProcessing());
    // The answer now arrives with no pass waiting for it. The job is already claimed on the
    // server's side, so the worker gives it back as "retry_wait" and prints nothing.
    gateway->heldClaim->complete();
    test::waitForState([&] { return !gateway->reports.empty(); });
    EXPECT_EQ(gateway->reports.front().jobId, "late");
    EXPECT_EQ(gateway->reports.front().state, "retry_wait");
    EXPECT_TRUE(spooler->sent.isEmpty());
}

TEST(SharedHardwareDrawerKicks, RelayedReceiptsCannotOpenTheDrawer)
{
    // A raster whose pixels happen to spell ESC p stays whole.
    const QByteArray raster = QByteArray("\x1dv0\x00\x02\x00\x02\x00", 8) + QByteArray("\x1bp\x10\x14", 4);
    struct Case
    {
        QByteArray in;
        QByteArray out;
    };
    // Lengths are explicit because the data holds zero bytes, and literals are split where a
    // following letter would be read as part of the hex escape. The raster header announces 2
    // bytes by 2 rows, so its 4 data bytes are skipped as data. The "(k" command announces 3
    // bytes, after which the kick is cut and "X" stays. The barcode announces 3 bytes that look
    // like the start of a kick, and they stay too.
    const std::vector<Case> cases = {
        { QByteArray("\x1b@A\x1bp\x00\x19\xfa" "B", 9), QByteArray("\x1b@AB", 4) },
        { QByteArray("A\x10\x14\x01\x00\x05" "B", 7), QByteArray("AB") },
        { raster + QByteArray("\x1bp\x00\x19\xfa", 5), raster },
        { QByteArray("\x1d(k\x03\x00\x31\x51\x30\x1bp\x00\x19\xfa", 13) + "X", QByteArray("\x1d(k\x03\x00\x31\x51\x30", 8) + "X" },
        { QByteArray("\x1dk\x49\x03\x1bp\x00" "Y", 8), QByteArray("\x1dk\x49\x03\x1bp\x00" "Y", 8) },
        { QByteArray("plain text"), QByteArray("plain text") },
    };
    // Compared as hex so that a failure shows control bytes legibly.
    for (const Case &c : cases)
        EXPECT_EQ(SharedHardwareWorker::withoutDrawerKicks(c.in).toHex(), c.out.toHex()) << c.in.toHex().constData();
}

} // namespace
} // namespace korvane
