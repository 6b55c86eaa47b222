// The durable print queue's storage: design profiles, printer devices, one route per document
// kind, jobs with the snapshots needed to print them without their route, and job attempts; plus
// the three default design profiles every new database starts with.

#include "infrastructure/database/schema/database_schema_auxiliary.h"

#include "infrastructure/database/schema/schema_objects.h"

#include <SQLiteCpp/SQLiteCpp.h>

namespace korvane {
namespace schema {
namespace {

using enum SchemaObjectKind;

// schema::run executes the entries in array order, so each index stands after its table: CREATE
// INDEX fails on a table that does not exist yet. IF NOT EXISTS lets the whole list run again on a
// finished database, but it also means that a column added to a statement here does not reach a
// table that already exists. UNIQUE (job_id, attempt_no) lets a job have one row per attempt
// number, so recording attempt 2 twice fails.
const SchemaObject kPrintingObjects[] = {
    { "print_design_profiles", Table, R"sql(
CREATE TABLE IF NOT EXISTS print_design_profiles (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  schema_version INTEGER NOT NULL,
  renderer_version TEXT NOT NULL,
  definition_json TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql" },
    // At most one default profile per document kind.
    { "idx_print_design_default", Index, R"sql(
CREATE UNIQUE INDEX IF NOT EXISTS idx_print_design_default ON print_design_profiles (kind)
WHERE is_default = 1)sql" },
    { "printer_devices", Table, R"sql(
CREATE TABLE IF NOT EXISTS printer_devices (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  language TEXT NOT NULL,
  transport TEXT NOT NULL,
  transport_config_json TEXT NOT NULL,
  capabilities_json TEXT NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  last_tested_at TEXT,
  last_test_succeeded INTEGER,
  last_test_message TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))sql" },
    { "printer_routes", Table, R"sql(
CREATE TABLE IF NOT EXISTS printer_routes (
  kind TEXT PRIMARY KEY,
  device_id TEXT NOT NULL,
  design_profile_id TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (device_id) REFERENCES printer_devices (id),
  FOREIGN KEY (design_profile_id) REFERENCES print_design_profiles (id)
))sql" },
    // Jobs keep snapshots of design, transport and capabilities and so declare no foreign keys.
    { "print_jobs", Table, R"sql(
CREATE TABLE IF NOT EXISTS print_jobs (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  copies INTEGER NOT NULL DEFAULT 1 CHECK (copies > 0),
  design_profile_id TEXT NOT NULL,
  design_snapshot_json TEXT NOT NULL,
  device_id TEXT NOT NULL,
  transport_snapshot_json TEXT NOT NULL,
  capability_snapshot_json TEXT NOT NULL,
  renderer_version TEXT NOT NULL,
  state TEXT NOT NULL,
  attempt_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  next_attempt_at TEXT,
  error_code TEXT,
  error_message TEXT,
  rendered_checksum TEXT,
  delivery_observation_json TEXT
))sql" },
    { "idx_print_jobs_claim", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_print_jobs_claim ON print_jobs (state, next_attempt_at, created_at))sql" },
    { "idx_print_jobs_device_state", Index, R"sql(
CREATE INDEX IF NOT EXISTS idx_print_jobs_device_state ON print_jobs (device_id, state))sql" },
    { "print_job_attempts", Table, R"sql(
CREATE TABLE IF NOT EXISTS print_job_attempts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id TEXT NOT NULL,
  attempt_no INTEGER NOT NULL,
  started_at TEXT NOT NULL,
  completed_at TEXT,
  outcome TEXT,
  error_code TEXT,
  error_message TEXT,
  transport_observation_json TEXT,
  UNIQUE (job_id, attempt_no),
  FOREIGN KEY (job_id) REFERENCES print_jobs (id)
))sql" },
};

// OR IGNORE passes over a row that would break a unique rule, and two rules matter here: the
// primary key and idx_print_design_default. If another receipt profile is already marked as
// default, seeding receipt-default-v1 with is_default = 1 is skipped and the existing choice
// stays. The nine placeholders are bound by position in insertDesignProfile, so a column moved
// here must be moved there too.
constexpr const char *kInsertDesignProfile = R"sql(
INSERT OR IGNORE INTO print_design_profiles
  (id, name, kind, schema_version, renderer_version, definition_json, is_default, created_at,
   updated_at)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))sql";

} // namespace

// The span points into the constant array above, which lives as long as the program, so callers
// may keep it.
std::span<const SchemaObject> printingTables()
{
    return kPrintingObjects;
}

} // namespace schema

// The tables must exist before the seeds can be inserted, hence the order. Running it again adds
// nothing, because the creation and the inserts both step over what is present. It opens no
// transaction of its own, so a caller that needs all or nothing has to hold one.
void DatabaseSchemaAuxiliary::createPrintingV2Tables(SQLite::Database &db)
{
    createPrintingV2TablesWithoutProfiles(db);
    // Read once, so the three seeds carry the same timestamp.
    const std::string now = schema::isoLocalNow();
    for (const DesignProfileSeed &profile : newDatabaseDesignProfiles())
        insertDesignProfile(db, profile, now);
}

// Leaves the profile table as it finds it: empty when just created, with its rows untouched when
// it was there before.
void DatabaseSchemaAuxiliary::createPrintingV2TablesWithoutProfiles(SQLite::Database &db)
{
    schema::run(db, schema::printingTables());
}

// Builds the seeds from constants on each call and reads no database. A seed does not say that it
// is a default; insertDesignProfile marks every one it writes that way.
std::vector<DesignProfileSeed> DatabaseSchemaAuxiliary::newDatabaseDesignProfiles()
{
    // Key order is part of the stored text; ordered_json keeps it as written here.
    Json receipt = Json::object();
    receipt["showLogo"] = true;
    receipt["showBarcode"] = false;
    receipt["showProductDetails"] = true;
    receipt["showCustomerBalance"] = true;
    receipt["font"] = "a";
    receipt["textSize"] = "normal";
    receipt["itemLayout"] = "auto";
    receipt["footerText"] = "Bizi tercih ettiğiniz için teşekkür ederiz!";
    receipt["feedLines"] = 2;
    receipt["autoCut"] = true;
    receipt["openCashDrawer"] = true;

    Json productLabel = Json::object();
    productLabel["showBusinessName"] = true;
    productLabel["showBrand"] = true;
    productLabel["showBarcode"] = true;
    productLabel["showPrice"] = true;
    productLabel["showVat"] = true;
    productLabel["fontSize"] = "Orta";

    Json orderLabel = Json::object();
    orderLabel["useCanvas"] = true;
    orderLabel["engine"] = "canvas";
    orderLabel["showBusinessName"] = true;
    orderLabel["showCustomerName"] = true;
    orderLabel["showOrderNo"] = true;
    orderLabel["showDate"] = true;
    orderLabel["showTotalAmount"] = true;
    orderLabel["showItemsCount"] = true;
    orderLabel["fontSize"] = "Orta";

    // Each seed needs a kind of its own. With two seeds of one kind, the second would meet the
    // unique default index and be dropped without an error. The id is what a repeated run
    // recognises, so a changed id counts as a new profile.
    return {
        { "receipt-default-v1", "Varsayılan Fiş", "receipt", "escpos-v1", std::move(receipt) },
        { "product-label-default-v1",
          "Varsayılan Ürün Etiketi",
          "productLabel",
          "tspl-product-v1",
          std::move(productLabel) },
        { "order-label-default-v1",
          "Varsayılan Sipariş Etiketi",
          "orderLabel",
          "tspl-order-v1",
          std::move(orderLabel) },
    };
}

// The seed supplies the id, name, kind, renderer version and definition; the schema version and
// the default mark are the same for every row written here.
void DatabaseSchemaAuxiliary::insertDesignProfile(SQLite::Database &db,
                                                  const DesignProfileSeed &profile,
                                                  const std::string &now)
{
    SQLite::Statement insert(db, schema::kInsertDesignProfile);
    insert.bind(1, profile.id);
    insert.bind(2, profile.name);
    insert.bind(3, profile.kind);
    insert.bind(4, 1);
    insert.bind(5, profile.rendererVersion);
    // Stored as JSON text in the order the keys were assigned, so reordering the assignments
    // changes what a new database holds.
    insert.bind(6, profile.definition.dump());
    insert.bind(7, 1);
    // Creation and update time start out equal.
    insert.bind(8, now);
    insert.bind(9, now);
    // A row that OR IGNORE skips also returns normally; other failures, such as a missing table,
    // throw.
    insert.exec();
}

} // namespace korvane
