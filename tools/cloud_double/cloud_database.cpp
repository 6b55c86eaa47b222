/*
 * Opens the SQLite file behind the double, creates its tables and offers the clock in the two
 * forms the columns use. The constructor prepares the folder, the connection settings and the
 * schema in that order, so the API classes that hold this object find the tables in place. Schema
 * creation and wipe() each run in one transaction and take effect entirely or not at all.
 */
#include "cloud_database.h"

#include "platform/json/json.h"

#include <SQLiteCpp/Transaction.h>

#include <QDateTime>
#include <QDir>

namespace korvane::cloud_double {
namespace {

// Parents stand before the tables that reference them, because wipe() walks this list backwards. A
// new entry has to come after each table its REFERENCES clauses name.
const char *const Tables[]
        = { "companies",     "users",          "recovery_codes", "sessions",
            "access_tokens", "refresh_tokens", "reset_tokens",   "recovery_requests",
            "sync_changes",  "logos",          "telemetry",      "product_images",
            "device_hardware_profiles" };

// Emails and usernames are unique across all companies, and many users may have no username since
// SQLite does not treat NULLs as equal. Sync revisions count within a company: two companies may
// both have revision 1, and the same mutation_id is refused only inside one company.
const char *const Schema = R"sql(
CREATE TABLE IF NOT EXISTS companies (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  phone TEXT, address TEXT, tax_number TEXT, tax_key TEXT, logo_url TEXT, owner_name TEXT,
  email TEXT, city TEXT, district TEXT, type TEXT, currency TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  sync_revision INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS companies_tax_key ON companies(tax_key);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE,
  username TEXT UNIQUE,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS recovery_codes (
  user_id TEXT NOT NULL REFERENCES users(id),
  code_hash TEXT NOT NULL,
  used_at TEXT,
  PRIMARY KEY (user_id, code_hash));
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  revoked INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS access_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id),
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id),
  used INTEGER NOT NULL DEFAULT 0,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS reset_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  used INTEGER NOT NULL DEFAULT 0,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS recovery_requests (
  request_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  claim_hash TEXT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sync_changes (
  company_id TEXT NOT NULL REFERENCES companies(id),
  revision INTEGER NOT NULL,
  mutation_id TEXT NOT NULL,
  device_id TEXT NOT NULL,
  device_activation_id TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  operation TEXT NOT NULL,
  payload TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, revision),
  UNIQUE (company_id, mutation_id));
CREATE INDEX IF NOT EXISTS sync_changes_entity
  ON sync_changes(company_id, entity_type, entity_id, revision);
CREATE TABLE IF NOT EXISTS logos (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id),
  content_type TEXT NOT NULL,
  bytes BLOB NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS telemetry (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  company_id TEXT NOT NULL REFERENCES companies(id),
  user_id TEXT NOT NULL,
  metric_name TEXT NOT NULL,
  metric_value REAL NOT NULL,
  timestamp TEXT,
  metadata TEXT,
  received_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS product_images (
  company_id TEXT NOT NULL REFERENCES companies(id),
  image_id TEXT NOT NULL,
  content_type TEXT NOT NULL,
  bytes BLOB NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, image_id));
CREATE TABLE IF NOT EXISTS device_hardware_profiles (
  company_id TEXT NOT NULL REFERENCES companies(id),
  device_id TEXT NOT NULL,
  device_activation_id TEXT NOT NULL,
  profile TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (company_id, device_id));
CREATE TABLE IF NOT EXISTS device_activations (
  company_id TEXT NOT NULL REFERENCES companies(id),
  device_id TEXT NOT NULL,
  device_activation_id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, device_id));
)sql";

} // namespace

// SQLite creates a missing file but not a missing folder, so the comma expression runs mkpath()
// before the path is handed to m_db. The result of mkpath() is not looked at; a folder that could
// not be made shows up as the exception from opening the file.
CloudDatabase::CloudDatabase(const QString &folder)
    : m_db((QDir(folder).mkpath(QStringLiteral(".")),
            QDir(folder).filePath(QStringLiteral("cloud_double.db")).toStdString()),
           SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
{
    m_db.exec("PRAGMA journal_mode=WAL");
    m_db.exec("PRAGMA foreign_keys=ON");
    // Waits up to five seconds for a lock held by another connection before a statement fails as
    // busy.
    m_db.setBusyTimeout(5000);
    createSchema();
}

void CloudDatabase::createSchema()
{
    SQLite::Transaction transaction(m_db);
    // IF NOT EXISTS makes this a no-op on a file that already has the tables. For the same reason
    // a column changed in the schema text does not reach an existing file.
    m_db.exec(Schema);
    transaction.commit();
}

void CloudDatabase::wipe()
{
    // If a DELETE throws, the destructor rolls back, so no half-emptied database is left. The
    // tables themselves stay, and telemetry ids go on counting because AUTOINCREMENT remembers the
    // highest one used.
    SQLite::Transaction transaction(m_db);
    // Children before parents, so the foreign keys hold at every step.
    for (auto it = std::rbegin(Tables); it != std::rend(Tables); ++it)
        m_db.exec(std::string("DELETE FROM ") + *it);
    transaction.commit();
}

QString CloudDatabase::nowText()
{
    return json::toIso8601(QDateTime::currentDateTimeUtc());
}

// Whole seconds match the INTEGER expires_at columns, so an expiry check is a plain comparison of
// numbers.
std::int64_t CloudDatabase::nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace korvane::cloud_double
