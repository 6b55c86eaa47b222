/*
 * Exercises SharedHardwareService at two levels. Presence entries and job paths are checked
 * through static calls without a cloud, while listing, queueing and claiming run between stations
 * on the cloud double. Those tests compare what a service call returns with what the double
 * recorded, and script answers where a malformed reply is needed. The steps inside a cloud test
 * build on each other, so their order matters.
 */
#include "infrastructure/shared_hardware/shared_hardware_fixture.h"

#include "domain/utils/flexible_date_time.h"

namespace korvane {
namespace {

using test::awaitTask;

// The name is the id in upper case, which is why "kasa" is later expected back as "KASA". The
// empty default configuration lets a test see the service's own defaults.
HardwareDevice sharedDevice(const char *id, HardwareDeviceType type, Json configuration = Json::object(),
                            bool enabled = true,
                            HardwareConnectionType connection = HardwareConnectionType::tcp)
{
    HardwareDevice device;
    device.id = QString::fromUtf8(id);
    device.name = QString::fromUtf8(id).toUpper();
    device.type = type;
    device.connectionType = connection;
    device.configuration = std::move(configuration);
    device.enabled = enabled;
    return device;
}

TEST(SharedHardwarePresence, EntriesCarryTheCapabilitiesOfTheirTypeAndNoSecrets)
{
    struct Case
    {
        HardwareDevice device;
        // A scale has no printer language, and the `nullptr` in its case becomes JSON null, so the
        // entry must hold null there rather than an empty string.
        Json language;
        Json capabilities;
    };
    // Width 80 gives 576 dots; 58.9 is cut to 58, not rounded to 59, and gives 384. An empty
    // receipt printer configuration pins the defaults: 58 mm, no cutter, no drawer. The label
    // cases expect 384 dots both for 50 mm at 203 dpi and for 100 mm at 300 dpi, so neither
    // setting changes the printable width here.
    const std::vector<Case> cases = {
        { sharedDevice("kasa", HardwareDeviceType::receiptPrinter,
                       Json { { "paperWidth", 80 }, { "autoCut", true }, { "host", "10.0.0.9" } }),
          "escPos",
          Json::parse(R"({"paperWidthMm":80,"printableWidthDots":576,"cutter":true,"cashDrawer":false})") },
        { sharedDevice("kasa", HardwareDeviceType::receiptPrinter,
                       Json { { "paperWidth", 58.9 }, { "openDrawer", true } }),
          "escPos",
          Json::parse(R"({"paperWidthMm":58,"printableWidthDots":384,"cutter":false,"cashDrawer":true})") },
        { sharedDevice("kasa", HardwareDeviceType::receiptPrinter), "escPos",
          Json::parse(R"({"paperWidthMm":58,"printableWidthDots":384,"cutter":false,"cashDrawer":false})") },
        { sharedDevice("etiket", HardwareDeviceType::labelPrinter), "tspl",
          Json::parse(R"({"dpi":203,"mediaWidthMm":50,"mediaHeightMm":30,"gapMm":2,"printableWidthDots":384})") },
        { sharedDevice("etiket", HardwareDeviceType::labelPrinter,
                       Json { { "language", "zpl" }, { "dpi", 300 }, { "labelWidthMm", 100 } }),
          "zpl",
          Json::parse(R"({"dpi":300,"mediaWidthMm":100,"mediaHeightMm":30,"gapMm":2,"printableWidthDots":384})") },
        { sharedDevice("terazi", HardwareDeviceType::scale, Json { { "host", "10.0.0.5" } }), nullptr,
          Json::object() },
    };
    for (const Case &c : cases) {
        const Json entry = SharedHardwareService::presenceEntry(c.device);
        EXPECT_EQ(entry["language"], c.language) << entry.dump();
        EXPECT_EQ(entry["capabilities"], c.capabilities) << entry.dump();
        // None of the cases sets `sharingScope`, so this pins the default.
        EXPECT_EQ(entry["sharing_scope"], "company");
        EXPECT_EQ(entry["id"].get<QString>(), c.device.id);
        EXPECT_EQ(entry["type"].get<QString>(), toName(c.device.type));
    }

    // A terminal's key and a printer's password stay on the workstation.
    const Json secret = SharedHardwareService::presenceEntry(
            sharedDevice("pos", HardwareDeviceType::paymentTerminal,
                         Json { { "host", "10.0.0.3" }, { "apiKey", "k" }, { "Password", "p" },
                                { "sharingScope", "store" } }));
    // Comparing the whole object proves that the secret keys are gone, not merely blanked.
    // "Password" with a capital P is dropped too, while `host` and `sharingScope` survive.
    EXPECT_EQ(secret["configuration"], Json::parse(R"({"host":"10.0.0.3","sharingScope":"store"})"));
    // The scope from the configuration is also lifted to the top level, replacing the "company"
    // default.
    EXPECT_EQ(secret["sharing_scope"], "store");

    // A width given as text is not converted to a number, even when it reads as one; the entry is
    // refused.
    EXPECT_THROW(SharedHardwareService::presenceEntry(sharedDevice(
                         "kasa", HardwareDeviceType::receiptPrinter, Json { { "paperWidth", "80" } })),
                 SharedHardwareFormatError);
}

TEST(SharedHardwareJobPath, IdsThatCouldLeaveTheirSegmentAreRefused)
{
    EXPECT_EQ(SharedHardwareService::jobPath(QStringLiteral("job-1"), "start"),
              "/api/v4/sync/hardware-jobs/job-1/start");
    // Characters that are harmless once encoded are accepted: the space becomes %20 and the
    // percent sign %25.
    EXPECT_EQ(SharedHardwareService::jobPath(QStringLiteral("a b%"), "result"),
              "/api/v4/sync/hardware-jobs/a%20b%25/result");
    // A slash, question mark, hash or ".." would change which path the URL names: "../claim" would
    // climb out of the jobs segment. An empty id would leave an empty segment. All of these throw
    // instead of being encoded.
    for (const char *bad : { "", "../claim", "a/b", "a?x=1", "a#b", ".." })
        EXPECT_THROW(SharedHardwareService::jobPath(QString::fromUtf8(bad), "start"), ArgumentError)
                << bad;
}

using SharedHardwareServiceTest = test::SharedHardwareCloudTest;

TEST_F(SharedHardwareServiceTest, PublishedDevicesAreListedByOwnerWithTheirPresence)
{
    const auto owner = station("act-A");
    const auto other = station("act-B");
    // The middle device is disabled and must be left out, so three devices go in and two are sent.
    awaitTask(owner->service->publishPresence(
            { sharedDevice("kasa", HardwareDeviceType::receiptPrinter, Json { { "paperWidth", 80 } }),
              sharedDevice("eski", HardwareDeviceType::receiptPrinter, Json::object(), false),
              sharedDevice("terazi", HardwareDeviceType::scale) }));

    const Json sent = bodyOf(received(SharedHardwareService::kPresencePath).last());
    EXPECT_EQ(sent["device_activation_id"], "act-A");
    EXPECT_EQ(sent["device_id"].get<QString>(), owner->identity->getDeviceId());
    ASSERT_EQ(sent["hardware"].size(), 2u);

    // Read from the second station, so the ids carry the publisher's activation id as a prefix and
    // `isLocal` is false. The owner's own listing below turns the same device local.
    const QList<SharedHardwareDevice> seen = awaitTask(other->service->list());
    ASSERT_EQ(seen.size(), 2);
    const SharedHardwareDevice &printer = seen[0];
    EXPECT_EQ(printer.id, "act-A:kasa");
    EXPECT_EQ(printer.name, "KASA");
    EXPECT_EQ(printer.type, HardwareDeviceType::receiptPrinter);
    EXPECT_EQ(printer.connectionType, "tcp");
    EXPECT_EQ(printer.capabilities["printableWidthDots"], 576);
    EXPECT_TRUE(printer.online);
    EXPECT_FALSE(printer.isLocal);
    EXPECT_TRUE(printer.lastSeenAt.isValid());
    EXPECT_EQ(seen[1].id, "act-A:terazi");
    EXPECT_TRUE(awaitTask(owner->service->list())[0].isLocal);

    controlCall("hardware/offline", Json { { "activation_id", "act-A" } });
    EXPECT_FALSE(awaitTask(other->service->list())[0].online);
    // The owner is switched back first; otherwise the last check would pass because of the earlier
    // offline switch and prove nothing about the zero lifetime.
    controlCall("hardware/offline", Json { { "activation_id", "act-A" }, { "offline", false } });
    controlCall("hardware/options", Json { { "ttl_ms", 0 } });
    EXPECT_FALSE(awaitTask(other->service->list())[0].online);
}

TEST_F(SharedHardwareServiceTest, WithoutIdentityNothingIsSent)
{
    // This station has an activation id but no token, so the missing session alone decides the
    // outcomes below. Publishing, listing and claiming finish quietly with nothing, while queueing
    // and reporting on a job throw StateError.
    const auto signedOut = station("act-A", false);
    awaitTask(signedOut->service->publishPresence({ sharedDevice("kasa", HardwareDeviceType::receiptPrinter) }));
    EXPECT_TRUE(awaitTask(signedOut->service->list()).isEmpty());
    EXPECT_FALSE(awaitTask(signedOut->service->claim()));
    // Takes tasks without a result. `queuePrint` yields a job id, so its failure is checked in a
    // separate try block.
    const auto stateError = [](QCoro::Task<> task, const char *message) {
        try {
            awaitTask(std::move(task));
            ADD_FAILURE() << "no failure: " << message;
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(message));
        }
    };
    try {
        awaitTask(signedOut->service->queuePrint("act-B:kasa", "printReceipt", "x", 1, "key-1"));
        ADD_FAILURE() << "queued without a session";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "Ortak yazıcı için aktif oturum gerekli.");
    }
    stateError(signedOut->service->markExecuting("job-1"), "Donanım işi kimliği bulunamadı.");
    stateError(signedOut->service->reportResult("job-1", "failed"), "Donanım işi kimliği bulunamadı.");
    // Has to run before the next station calls `list()`, which does send a request to one of these
    // paths.
    for (const QString &path : { SharedHardwareService::kPresencePath, SharedHardwareService::kListPath,
                                 SharedHardwareService::kClaimPath, SharedHardwareService::kJobsPath })
        EXPECT_TRUE(received(path).isEmpty()) << path;

    // Signed in without an activation id: the identity names the device alone.
    const auto unactivated = station("");
    awaitTask(unactivated->service->list());
    const Json body = bodyOf(received(SharedHardwareService::kListPath).last());
    // Equality with the whole object means the activation id key must be absent, not sent as empty
    // or null.
    const Json expected { { "device_id", unactivated->identity->getDeviceId() } };
    EXPECT_EQ(body, expected);
}

TEST_F(SharedHardwareServiceTest, ListAnswersAreReadItemByItem)
{
    const auto reader = station("act-B");
    // Valid apart from loosely typed optional fields: null capabilities must read as empty, and
    // "yes" and 1 are not booleans, so both flags must read as false.
    const Json printer = Json::parse(R"({"id":"act-A:kasa","name":"Kasa","type":"receiptPrinter",
        "connection_type":"windows","capabilities":null,"language":"escPos","online":"yes",
        "is_local":1,"last_seen_at":"2026-12-16T08:00:00.000Z"})");
    struct Case
    {
        Json answer;
        qsizetype count;
    };
    // A null or missing list counts as empty. In the mixed array the number, the string and the
    // null are skipped, which leaves one device.
    const std::vector<Case> readable = {
        { Json::parse(R"({"hardware":null})"), 0 },
        { Json::parse(R"({})"), 0 },
        { Json { { "hardware", Json::array({ 7, printer, "x", nullptr }) } }, 1 },
    };
    for (const Case &c : readable) {
        script(SharedHardwareService::kListPath, c.answer);
        const auto devices = awaitTask(reader->service->list());
        ASSERT_EQ(devices.size(), c.count) << c.answer.dump();
        if (c.count == 1) {
            EXPECT_TRUE(devices[0].capabilities.empty());
            EXPECT_FALSE(devices[0].online);
            EXPECT_FALSE(devices[0].isLocal);
            EXPECT_EQ(devices[0].lastSeenAt, *parseIsoDateTimeText("2026-12-16T08:00:00.000Z"));
        }
    }
    // A discarded value is the signal to remove the key, which keeps null available as an ordinary
    // value to put in an item.
    const auto broken = [&](const char *key, Json value) {
        Json item = printer;
        if (value.is_discarded())
            item.erase(key);
        else
            item[key] = std::move(value);
        return item;
    };
    // Unlike stray non-objects, an object with a bad field fails the whole listing: an unknown
    // type, a missing or unreadable time, or a number where text belongs.
    for (const Json &item : { broken("type", "printer"), broken("last_seen_at", Json(Json::value_t::discarded)),
                              broken("name", 5), broken("language", 3),
                              broken("last_seen_at", "dün") }) {
        // Scripted again on every pass, because each script covers one answer by default.
        script(SharedHardwareService::kListPath, Json { { "hardware", Json::array({ item }) } });
        EXPECT_THROW(awaitTask(reader->service->list()), SharedHardwareFormatError) << item.dump();
    }
}

TEST_F(SharedHardwareServiceTest, JobsTravelFromSenderToOwnerAndBack)
{
    const auto owner = station("act-A");
    const auto sender = station("act-B");
    // Nothing is queued yet, so the claim comes back empty rather than failing.
    EXPECT_FALSE(awaitTask(owner->service->claim()));
    awaitTask(owner->service->publishPresence({ sharedDevice("kasa", HardwareDeviceType::receiptPrinter) }));

    // The hex escape ends at "@", which is no hex digit, so the payload is the five bytes 1B 40 66
    // 69 73. In Base64 that is "G0BmaXM=", the value expected below.
    const QString jobId = awaitTask(
            sender->service->queuePrint("act-A:kasa", "printReceipt", "\x1b@fis", 2, "print-job-1"));
    const Json request = received(SharedHardwareService::kJobsPath).last();
    // The key travels twice, as a header and as a body field, and both must match.
    EXPECT_EQ(headerOf(request, "Idempotency-Key"), "print-job-1");
    const Json body = bodyOf(request);
    EXPECT_EQ(body["idempotency_key"], "print-job-1");
    EXPECT_EQ(body["operation"], "printReceipt");
    EXPECT_EQ(body["hardware_id"], "act-A:kasa");
    EXPECT_EQ(body["payload"], Json::parse(R"({"bytes_base64":"G0BmaXM=","copies":2})"));
    // The same key queues nothing new.
    EXPECT_EQ(awaitTask(sender->service->queuePrint("act-A:kasa", "printReceipt", "\x1b@fis", 2,
                                                    "print-job-1")),
              jobId);
    EXPECT_FALSE(awaitTask(sender->service->claim())) << "routed to the owner only";

    const auto claimed = awaitTask(owner->service->claim());
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->id, jobId);
    EXPECT_EQ(claimed->hardwareId, "act-A:kasa");
    EXPECT_EQ(claimed->payload["copies"], 2);
    // The job was handed out by the claim above, so a second claim must not deliver it again.
    EXPECT_FALSE(awaitTask(owner->service->claim()));
    awaitTask(owner->service->markExecuting(jobId));
    EXPECT_EQ(jobs().first()["state"], "executing");
    awaitTask(owner->service->reportResult(jobId, "failed", QStringLiteral("x_code"),
                                           QStringLiteral("Olmadı")));
    const Json stored = jobs().first();
    EXPECT_EQ(stored["state"], "failed");
    EXPECT_EQ(stored["error_code"], "x_code");
    EXPECT_EQ(stored["error_message"], "Olmadı");
    // No result was passed to `reportResult`, and the stored value is an empty object rather than
    // null.
    EXPECT_EQ(stored["result"], Json::object());
    // Still one job after two `queuePrint` calls, which confirms on the double's side that the
    // repeated key added none.
    EXPECT_EQ(jobs().size(), 1);

    // A job holding nothing but an id must raise a format error, not pass for an empty claim.
    script(SharedHardwareService::kClaimPath, Json { { "job", Json { { "id", "j" } } } });
    EXPECT_THROW(awaitTask(owner->service->claim()), SharedHardwareFormatError);
}

} // namespace
} // namespace korvane
