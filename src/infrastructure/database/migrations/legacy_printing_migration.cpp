/*
 * Carries the printer setup of the single settings row and the old print_queue into the newer
 * printing tables. seedLegacyPrintingProfiles turns the print switches into design profiles;
 * migratePrintingDevicesAndRoutes builds devices, then the routes that point at them, and ends by
 * turning queued prints into print_jobs. Each job copies its profile and device into snapshots, so
 * the tables must stand and the profiles and devices be in place before the jobs are made;
 * otherwise the snapshots fall back to "{}".
 */
#include "infrastructure/database/migrations/legacy_printing_migration.h"

#include "domain/models/row_fields.h"
#include "infrastructure/database/migrations/migration_step.h"
#include "infrastructure/database/schema/database_schema_auxiliary.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane {
namespace {

using migrations::toStd;

// Used where the old data names no printer. Devices and jobs take the same two ids, so a queued
// print without a device_id can still find the device built from the settings.
constexpr const char *kReceiptPrinterId = "receipt-printer-primary";
constexpr const char *kLabelPrinterId = "label-printer-primary";

// A switch of the old settings: on unless its column says otherwise (only a whole 1 is on).
bool flag(const Json &settings, const char *column)
{
    const std::optional<qint64> value = row::optionalInteger(settings, column);
    return !value || *value == 1;
}

std::string textOr(const Json &settings, const char *column, const char *fallback)
{
    return toStd(row::optionalText(settings, column).value_or(QString::fromUtf8(fallback)));
}

qint64 integerOr(const Json &settings, const char *column, qint64 fallback)
{
    return row::optionalInteger(settings, column).value_or(fallback);
}

// A value of a transport config, or the fallback when the config lacks it.
Json configValue(const Json &config, const char *key, Json fallback)
{
    const auto it = config.find(key);
    // An explicit null counts as lacking, while a stored 0 or false is kept.
    return it == config.end() || it->is_null() ? std::move(fallback) : *it;
}

Json settingsRow(SQLite::Database &db)
{
    // Callers test the result for null and return without writing when there is no settings row.
    return migrations::firstRow(db, "SELECT * FROM settings LIMIT 1");
}

Json parsedObject(const std::string &text)
{
    // Text that does not parse, or parses to something other than an object, becomes an empty
    // object, so a job's transport snapshot always holds an object under "config".
    const std::optional<Json> parsed = json::parse(text);
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

// The fields of one print-table row read by id, or null when no row has it.
Json rowById(SQLite::Database &db, const char *sql, const std::string &id)
{
    // `sql` must have the id as its first placeholder; only the first matching row is read.
    SQLite::Statement query(db, sql);
    query.bind(1, id);
    return query.executeStep() ? migrations::rowObject(query) : Json();
}

// Maps an old queue status to a state of the new queue. A failed print with 4 attempts still waits
// for a retry, with 5 it has failed for good. Whatever is not listed, such as "pending" or
// "printing", is queued again.
std::string jobState(const std::string &status, qint64 attempts)
{
    if (status == "success")
        return "delivered";
    if (status == "abandoned")
        return "failed";
    if (status == "failed")
        return attempts >= 5 ? "failed" : "retryWait";
    return "queued";
}

} // namespace

void LegacyPrintingMigration::createPrintingV2Tables(SQLite::Database &db)
{
    DatabaseSchemaAuxiliary::createPrintingV2TablesWithoutProfiles(db);
}

// Starts from the profiles a new database gets and overwrites only the keys that the old settings
// had a column for. Other keys, and profiles of any other kind, go in as they are.
void LegacyPrintingMigration::seedLegacyPrintingProfiles(SQLite::Database &db)
{
    const Json s = settingsRow(db);
    if (s.is_null())
        return;

    std::vector<DesignProfileSeed> profiles = DatabaseSchemaAuxiliary::newDatabaseDesignProfiles();
    for (DesignProfileSeed &profile : profiles) {
        // A reference into the vector's element: the changes must reach the second loop, which
        // inserts the profiles.
        Json &d = profile.definition;
        if (profile.kind == "receipt") {
            d["showLogo"] = flag(s, "print_logo");
            d["showBarcode"] = flag(s, "print_barcode");
            d["showProductDetails"] = flag(s, "print_product_details");
            d["showCustomerBalance"] = flag(s, "print_customer_balance");
            d["font"] = textOr(s, "receipt_font", "a");
            d["textSize"] = textOr(s, "receipt_text_size", "normal");
            d["itemLayout"] = textOr(s, "receipt_item_layout", "auto");
            d["footerText"] = textOr(s, "receipt_footer_text", "");
            d["feedLines"] = integerOr(s, "receipt_feed_lines", 2);
            d["autoCut"] = flag(s, "auto_cut_receipt");
            d["openCashDrawer"] = flag(s, "open_cash_drawer");
        } else if (profile.kind == "productLabel") {
            d["showBusinessName"] = flag(s, "label_show_business_name");
            d["showBrand"] = flag(s, "label_show_brand");
            d["showBarcode"] = flag(s, "label_show_barcode");
            d["showPrice"] = flag(s, "label_show_price");
            d["showVat"] = flag(s, "label_show_vat");
            d["fontSize"] = textOr(s, "label_font_size", "Orta");
        } else if (profile.kind == "orderLabel") {
            // Set for every order label, whatever the settings row holds.
            d["useCanvas"] = true;
            d["engine"] = "canvas";
            d["showBusinessName"] = flag(s, "label_order_show_business_name");
            d["showCustomerName"] = flag(s, "label_order_show_customer_name");
            d["showOrderNo"] = flag(s, "label_order_show_order_no");
            d["showDate"] = flag(s, "label_order_show_date");
            d["showTotalAmount"] = flag(s, "label_order_show_total_amount");
            d["showItemsCount"] = flag(s, "label_order_show_items_count");
            d["fontSize"] = textOr(s, "label_order_font_size", "Orta");
        }
    }
    const std::string now = migrations::isoNowLocal();
    for (const DesignProfileSeed &profile : profiles)
        DatabaseSchemaAuxiliary::insertDesignProfile(db, profile, now);
}

Json LegacyPrintingMigration::printingDeviceRow(const Json &transportConfig,
                                                std::string_view legacyTransport,
                                                const std::string &id,
                                                bool isLabelPrinter,
                                                const std::string &name,
                                                const std::string &now)
{
    // "tcp" is both a value of its own and the answer for any name not known here; only "windows"
    // is renamed, to "windowsSpooler".
    std::string transport = "tcp";
    if (legacyTransport == "embedded" || legacyTransport == "usb" || legacyTransport == "bluetooth")
        transport = std::string(legacyTransport);
    else if (legacyTransport == "windows")
        transport = "windowsSpooler";

    // Capabilities are derived from the transport config under new key names, with a default for
    // each missing value: a label config with dpi 300 and no labelGapMm gives dpi 300 and gapMm 2.
    // Label and receipt printers get different sets of keys.
    Json capabilities = Json::object();
    if (isLabelPrinter) {
        capabilities["dpi"] = configValue(transportConfig, "dpi", 203);
        capabilities["mediaWidthMm"] = configValue(transportConfig, "labelWidthMm", 50);
        capabilities["mediaHeightMm"] = configValue(transportConfig, "labelHeightMm", 30);
        capabilities["gapMm"] = configValue(transportConfig, "labelGapMm", 2);
        capabilities["raster"] = true;
    } else {
        capabilities["paperWidthMm"] = configValue(transportConfig, "paperWidth", 58);
        capabilities["raster"] = true;
        capabilities["cutter"] = configValue(transportConfig, "autoCut", false);
        capabilities["cashDrawer"] = configValue(transportConfig, "openDrawer", false);
    }

    Json row = Json::object();
    row["id"] = id;
    row["name"] = name;
    row["language"] = isLabelPrinter ? "tspl" : "escPos";
    row["transport"] = transport;
    // Both objects are stored as JSON text. migrateLegacyPrintJobs later parses the config back
    // and copies the capabilities text as it stands.
    row["transport_config_json"] = json::dump(transportConfig);
    row["capabilities_json"] = json::dump(capabilities);
    row["enabled"] = 1;
    row["last_tested_at"] = nullptr;
    row["last_test_succeeded"] = nullptr;
    row["last_test_message"] = nullptr;
    row["created_at"] = now;
    row["updated_at"] = now;
    return row;
}

void LegacyPrintingMigration::migratePrintingDevicesAndRoutes(SQLite::Database &db)
{
    const Json s = settingsRow(db);
    // Without a settings row the print queue is left alone too, since its migration is called at
    // the end of this method.
    if (s.is_null())
        return;
    const std::string now = migrations::isoNowLocal();

    std::vector<Json> devices;
    const std::string receiptName = textOr(s, "printer_name", "");
    const std::string receiptHost = textOr(s, "printer_ip", "");
    // Either a name or a host is enough for a receipt printer. The host decides the transport:
    // with one it is "tcp", even when a name is set; with a name alone it is "windows", stored as
    // "windowsSpooler".
    if (!receiptName.empty() || !receiptHost.empty()) {
        Json config = Json::object();
        config["printerName"] = receiptName;
        config["host"] = receiptHost;
        config["port"] = integerOr(s, "printer_port", 9100);
        config["paperWidth"] = integerOr(s, "paper_width", 58);
        devices.push_back(
                printingDeviceRow(config,
                                  receiptHost.empty() ? "windows" : "tcp",
                                  textOr(s, "active_receipt_printer_id", kReceiptPrinterId),
                                  false,
                                  receiptName.empty() ? "Fiş Yazıcısı" : receiptName,
                                  now));
    }
    // Only a stored 1 builds the label printer. A missing value means off here, unlike in flag(),
    // where it means on. With the switch on, the device is built even when name and host are both
    // empty.
    if (row::optionalInteger(s, "label_printer_enabled") == 1) {
        const std::string labelName = textOr(s, "label_printer_name", "");
        const std::string labelHost = textOr(s, "label_printer_ip", "");
        Json config = Json::object();
        config["printerName"] = labelName;
        config["host"] = labelHost;
        config["port"] = integerOr(s, "label_printer_port", 9100);
        config["labelWidthMm"] = integerOr(s, "label_width_mm", 50);
        config["labelHeightMm"] = integerOr(s, "label_height_mm", 30);
        config["labelGapMm"] = integerOr(s, "label_gap_mm", 2);
        config["dpi"] = integerOr(s, "label_dpi", 203);
        devices.push_back(printingDeviceRow(config,
                                            labelHost.empty() ? "windows" : "tcp",
                                            textOr(s, "active_label_printer_id", kLabelPrinterId),
                                            true,
                                            labelName.empty() ? "Etiket Yazıcısı" : labelName,
                                            now));
    }

    // Devices go in before the jobs are made: migrateLegacyPrintJobs reads each job's device back
    // from this table.
    for (const Json &device : devices)
        migrations::insertOrIgnore(db, "printer_devices", device);

    // Gives the id in the settings column only when a device built above carries it. An empty
    // column, or the id of a label printer that is switched off, yields nothing, and then no route
    // is made.
    const auto builtDevice = [&](const char *column) -> std::optional<std::string> {
        const std::optional<QString> id = row::optionalText(s, column);
        if (!id)
            return std::nullopt;
        for (const Json &device : devices) {
            if (row::field(device, "id") == toStd(*id))
                return toStd(*id);
        }
        return std::nullopt;
    };
    const auto insertRoute
            = [&](const char *kind, const std::string &deviceId, const char *profile) {
                  Json route = Json::object();
                  route["kind"] = kind;
                  route["device_id"] = deviceId;
                  route["design_profile_id"] = profile;
                  route["updated_at"] = now;
                  migrations::insertOrIgnore(db, "printer_routes", route);
              };
    if (const auto receipt = builtDevice("active_receipt_printer_id"))
        insertRoute("receipt", *receipt, "receipt-default-v1");
    // One label device serves both label kinds, each with its own design profile.
    if (const auto label = builtDevice("active_label_printer_id")) {
        insertRoute("productLabel", *label, "product-label-default-v1");
        insertRoute("orderLabel", *label, "order-label-default-v1");
    }

    migrateLegacyPrintJobs(db);
}

void LegacyPrintingMigration::migrateLegacyPrintJobs(SQLite::Database &db)
{
    if (!migrations::tableExists(db, "print_queue"))
        return;

    // The queue is read to its end before the first job is written, so no read of it is still open
    // while the loop queries and inserts.
    std::vector<Json> queued;
    SQLite::Statement read(db, "SELECT * FROM print_queue ORDER BY created_at ASC");
    while (read.executeStep())
        queued.push_back(migrations::rowObject(read));
    if (queued.empty())
        return;

    const std::string now = migrations::isoNowLocal();
    for (const Json &old : queued) {
        // Only the two label purposes keep their name; any other purpose counts as a receipt. The
        // kind then picks both the profile and the printer used when the row names no device.
        std::string kind = textOr(old, "purpose", "receipt");
        if (kind != "productLabel" && kind != "orderLabel")
            kind = "receipt";
        const char *profileId = kind == "productLabel" ? "product-label-default-v1"
                : kind == "orderLabel"                 ? "order-label-default-v1"
                                                       : "receipt-default-v1";
        const std::string deviceId
                = textOr(old, "device_id", kind == "receipt" ? kReceiptPrinterId : kLabelPrinterId);
        const Json profile = rowById(db,
                                     "SELECT definition_json FROM print_design_profiles "
                                     "WHERE id = ? LIMIT 1",
                                     profileId);
        const Json device = rowById(db,
                                    "SELECT transport, transport_config_json, capabilities_json "
                                    "FROM printer_devices WHERE id = ? LIMIT 1",
                                    deviceId);

        const std::string status = textOr(old, "status", "pending");
        const qint64 attempts = integerOr(old, "retry_count", 0);
        const std::string state = jobState(status, attempts);

        // Both snapshots stay "{}" when the device no longer exists. Otherwise the transport one
        // reads like {"kind":"tcp","config":{...}}, so the job holds its own copy of the device's
        // setup.
        std::string transportSnapshot = "{}";
        std::string capabilitySnapshot = "{}";
        if (!device.is_null()) {
            Json snapshot = Json::object();
            snapshot["kind"] = row::field(device, "transport");
            snapshot["config"] = parsedObject(textOr(device, "transport_config_json", "{}"));
            transportSnapshot = json::dump(snapshot);
            capabilitySnapshot = textOr(device, "capabilities_json", "{}");
        }

        Json job = Json::object();
        // The prefix marks where the job came from: old id 42 becomes "legacy-42", and the same
        // row gives the same id each time.
        job["id"] = "legacy-" + textOr(old, "id", "");
        job["kind"] = kind;
        job["payload_json"] = textOr(old, "receipt_json", "{}");
        job["copies"] = 1;
        job["design_profile_id"] = profileId;
        job["design_snapshot_json"]
                = profile.is_null() ? std::string("{}") : textOr(profile, "definition_json", "{}");
        job["device_id"] = deviceId;
        job["transport_snapshot_json"] = transportSnapshot;
        job["capability_snapshot_json"] = capabilitySnapshot;
        job["renderer_version"] = "legacy-raw-v1";
        job["state"] = state;
        job["attempt_count"] = attempts;
        job["created_at"] = textOr(old, "created_at", now.c_str());
        job["updated_at"] = now;
        // Only a job waiting for a retry gets a time, and that is the present one, so it is due at
        // once.
        job["next_attempt_at"] = state == "retryWait" ? Json(now) : Json();
        // A print that used up its attempts gets the same code as one that was abandoned, since
        // jobState maps both to "failed".
        job["error_code"] = state == "failed" ? Json("legacy_abandoned") : Json();
        job["error_message"] = row::field(old, "last_error");
        migrations::insertOrIgnore(db, "print_jobs", job);
    }

    // Closes the old rows that were still open; "success" and "abandoned" rows keep their status
    // and error. This must follow the read above: a pending row marked first would be read as
    // abandoned and become a failed job. It also overwrites last_error, whose old text the new job
    // already holds.
    SQLite::Statement mark(db,
                           "UPDATE print_queue SET status = 'abandoned', last_error = ? "
                           "WHERE status IN ('pending', 'printing', 'failed')");
    mark.bind(1, "Yeni yazdırma kuyruğuna taşındı (v47).");
    mark.exec();
}

} // namespace korvane
