/*
 * Checks the printing records against the database rows they are read from and written to. Valid
 * rows must come back unchanged through fromMap() and toMap(), flags are normalised, and malformed
 * rows raise AppError. The remaining tests cover names and the language each document kind needs,
 * the JSON of a transport observation, and the object that decides whether a print job can still
 * be withdrawn.
 */
#include "domain/printing/printing_engine.h"
#include "domain/printing/printing_models.h"
#include "platform/errors/app_error.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace korvane {
namespace {

// A valid row in stored form: flags are integers, nested JSON is text, and null marks a device
// that was never tested. Other tests spoil one column of it, so it has to stay valid itself.
Json deviceRow()
{
    return Json {
        { "id", "dev-1" },
        { "name", "Kasa" },
        { "language", "escPos" },
        { "transport", "tcp" },
        { "transport_config_json", R"({"host":"10.0.0.5","port":9100})" },
        { "capabilities_json", "{}" },
        { "enabled", 1 },
        { "last_tested_at", nullptr },
        { "last_test_succeeded", nullptr },
        { "last_test_message", nullptr },
        { "created_at", "2026-12-15T05:26:48.040" },
        { "updated_at", "2026-12-15T05:26:49.000" },
    };
}

// The payload has its keys out of alphabetical order and a 2.0 on purpose: sorting the keys or
// writing the number as 2 would break the round trip.
Json jobRow()
{
    return Json {
        { "id", "job-1" },
        { "kind", "receipt" },
        { "payload_json", R"({"b":1,"a":2.0})" },
        { "copies", 2 },
        { "design_profile_id", "receipt-default-v1" },
        { "design_snapshot_json", R"({"showLogo":true})" },
        { "device_id", "dev-1" },
        { "transport_snapshot_json", R"({"kind":"tcp","config":{}})" },
        { "capability_snapshot_json", "{}" },
        { "renderer_version", "escpos-v1" },
        { "state", "retryWait" },
        { "attempt_count", 1 },
        { "created_at", "2026-12-15T05:26:48.040" },
        { "updated_at", "2026-12-15T05:26:50.000" },
        { "next_attempt_at", nullptr },
        { "error_code", "tcp_connect_failed" },
        { "error_message", "Bağlanılamadı" },
        { "rendered_checksum", nullptr },
        { "delivery_observation_json", nullptr },
    };
}

TEST(PrintingModels, RowsRoundTripExactly)
{
    const Json device = deviceRow();
    EXPECT_EQ(PrinterDeviceProfile::fromMap(device).toMap(), device);
    const Json job = jobRow();
    const PrintJobRecord record = PrintJobRecord::fromMap(job);
    // A null column becomes an empty optional, not a default date, and has to be written as null
    // again.
    EXPECT_FALSE(record.nextAttemptAt.has_value());
    // Job JSON columns stay the stored text, untouched.
    EXPECT_EQ(record.payloadJson, QStringLiteral(R"({"b":1,"a":2.0})"));
    EXPECT_EQ(record.toMap(), job);
    // Counts the columns, so a new field in the record needs its column in jobRow() as well.
    EXPECT_EQ(record.toMap().size(), 19u);

    // The definition also has "z" before "a", so its key order has to survive reading and writing.
    const Json profile {
        { "id", "p" },
        { "name", "Fiş" },
        { "kind", "orderLabel" },
        { "schema_version", 1 },
        { "renderer_version", "tspl-order-v1" },
        { "definition_json", R"({"z":1,"a":"x"})" },
        { "is_default", 1 },
        { "created_at", "2026-12-15T05:26:48.040" },
        { "updated_at", "2026-12-15T05:26:48.040" },
    };
    EXPECT_EQ(PrintDesignProfile::fromMap(profile).toMap(), profile);
    const Json route { { "kind", "productLabel" },
                       { "device_id", "d" },
                       { "design_profile_id", "p" },
                       { "updated_at", "2026-12-15T05:26:48.040" } };
    EXPECT_EQ(PrinterRoute::fromMap(route).toMap(), route);
}

TEST(PrintingModels, FlagsReadTrueOnlyForOne)
{
    // The first two fields go into the row; the others are what the record must hold and what it
    // must write back.
    struct Case
    {
        Json enabled;
        Json lastTestSucceeded;
        bool expectedEnabled;
        Json writtenEnabled;
        Json writtenSucceeded;
    };
    // Only the integer 1 counts as true: 2 and the text "1" read as false and are written as 0.
    // The test result has a third state, since null stays null, while a null in enabled turns into
    // 0.
    const Case cases[] = {
        { 2, nullptr, false, 0, nullptr },
        { nullptr, 0, false, 0, 0 },
        { "1", 1, false, 0, 1 },
        { 1, 2, true, 1, 0 },
    };
    for (const Case &c : cases) {
        Json row = deviceRow();
        row["enabled"] = c.enabled;
        row["last_test_succeeded"] = c.lastTestSucceeded;
        const auto device = PrinterDeviceProfile::fromMap(row);
        EXPECT_EQ(device.enabled, c.expectedEnabled) << row.dump();
        const Json written = device.toMap();
        EXPECT_EQ(written["enabled"], c.writtenEnabled) << row.dump();
        EXPECT_EQ(written["last_test_succeeded"], c.writtenSucceeded) << row.dump();
    }
}

TEST(PrintingModels, MalformedRowsAreRefused)
{
    // Each function spoils one column. Names must match in case, so "EscPos" fails where "escPos"
    // passes, and JSON columns must hold an object, so a valid array is refused too.
    // last_tested_at may be null, but a text that is no date is still an error.
    const std::function<void(Json &)> deviceFaults[] = {
        [](Json &r) { r["transport_config_json"] = "[1,2]"; },
        [](Json &r) { r["capabilities_json"] = "not json"; },
        [](Json &r) { r["language"] = "EscPos"; },
        [](Json &r) { r["transport"] = "serial"; },
        [](Json &r) { r.erase("name"); },
        [](Json &r) { r["name"] = 5; },
        [](Json &r) { r["created_at"] = "yesterday"; },
        [](Json &r) { r["last_tested_at"] = "soon"; },
    };
    for (const auto &fault : deviceFaults) {
        // A fresh row each time keeps the faults apart; otherwise an earlier one could cause the
        // throw and hide a check that is missing.
        Json row = deviceRow();
        fault(row);
        EXPECT_THROW(PrinterDeviceProfile::fromMap(row), AppError) << row.dump();
    }
    // Numbers are not converted: copies as 2.0 and attempt_count as "1" are both refused, although
    // their values look right.
    const std::function<void(Json &)> jobFaults[] = {
        [](Json &r) { r["state"] = "paused"; },          [](Json &r) { r["copies"] = 2.0; },
        [](Json &r) { r["attempt_count"] = "1"; },       [](Json &r) { r.erase("payload_json"); },
        [](Json &r) { r["next_attempt_at"] = "later"; },
    };
    for (const auto &fault : jobFaults) {
        Json row = jobRow();
        fault(row);
        EXPECT_THROW(PrintJobRecord::fromMap(row), AppError) << row.dump();
    }
}

TEST(PrintingModels, RouteCopyWithKeepsWhatIsNotGiven)
{
    const PrinterRoute route {
        PrintDocumentKind::receipt, "d", "p", QDateTime(QDate(2026, 1, 2), QTime(3, 4))
    };
    // nullopt means "keep", so the device stays "d" while the profile becomes "q". The time is not
    // renewed by copying, so a caller that changes a route has to supply a new one.
    const PrinterRoute copy = route.copyWith(std::nullopt, QStringLiteral("q"));
    EXPECT_EQ(copy.deviceId, "d");
    EXPECT_EQ(copy.designProfileId, "q");
    EXPECT_EQ(copy.updatedAt, route.updatedAt);
    EXPECT_EQ(copy.kind, PrintDocumentKind::receipt);
}

TEST(PrintingModels, NamesAndLanguageRule)
{
    EXPECT_EQ(toName(PrintJobState::awaitingUserCheck), "awaitingUserCheck");
    // toText() puts the type name in front, while toName() gives the bare name, the form the rows
    // store.
    EXPECT_EQ(toText(PrintDocumentKind::productLabel), "PrintDocumentKind.productLabel");
    EXPECT_EQ(parsePrinterTransportKind("windowsSpooler"), PrinterTransportKind::windowsSpooler);
    // An unknown name gives an empty optional here and does not throw; the refusal with AppError
    // comes from fromMap().
    EXPECT_FALSE(parsePrintJobState("Queued").has_value());
    // Receipts need escPos and both label kinds need tspl, so a device's language limits which
    // documents it can print.
    EXPECT_EQ(requiredLanguage(PrintDocumentKind::receipt), PrinterLanguage::escPos);
    EXPECT_EQ(requiredLanguage(PrintDocumentKind::productLabel), PrinterLanguage::tspl);
    EXPECT_EQ(requiredLanguage(PrintDocumentKind::orderLabel), PrinterLanguage::tspl);
}

TEST(PrintingModels, ObservationJsonKeepsKeyOrder)
{
    PrintTransportObservation observation;
    observation.transport = QStringLiteral("tcp");
    observation.acceptedAt = QDateTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40));
    // "host" comes before "bytes", which alphabetical sorting would swap; the expected text
    // therefore shows that insertion order is kept.
    observation.details = Json { { "host", "127.0.0.1" }, { "bytes", 12 } };
    // The text is compared as a whole: no spaces, milliseconds padded to three digits (40 becomes
    // .040), and the confirmation flag, never set here, written as false.
    EXPECT_EQ(observation.toJson(),
              QStringLiteral(R"({"transport":"tcp","acceptedAt":"2026-12-15T05:26:48.040",)"
                             R"("details":{"host":"127.0.0.1","bytes":12},)"
                             R"("physicalConfirmationRequired":false})"));
}

TEST(PrintingModels, SendControlTellsWithdrawnFromHandedOver)
{
    // Whichever call comes first wins. After a successful withdraw(), beginHandOver() returns
    // false, and the sender must not pass the data on.
    PrintSendControl untouched;
    EXPECT_TRUE(untouched.withdraw());
    EXPECT_FALSE(untouched.beginHandOver());

    // Once the hand-over has begun, withdrawing fails, and mayHaveHandedOver() reports that data
    // may already have left, so the job cannot be treated as unsent.
    PrintSendControl started;
    EXPECT_TRUE(started.beginHandOver());
    EXPECT_FALSE(started.withdraw());
    EXPECT_TRUE(started.mayHaveHandedOver());
}

} // namespace
} // namespace korvane
