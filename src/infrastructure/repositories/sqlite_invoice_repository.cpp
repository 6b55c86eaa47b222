#include "infrastructure/repositories/sqlite_invoice_repository.h"

#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"

#include <SQLiteCpp/Database.h>

namespace korvane {
namespace {

const QString kGibInvoicesTable = QStringLiteral("gib_invoices");
const QString kGibInvoiceEntity = QStringLiteral("gib_invoice");

} // namespace

SqliteInvoiceRepository::SqliteInvoiceRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{}

const char *SqliteInvoiceRepository::tableStatements()
{
    return R"sql(
CREATE TABLE IF NOT EXISTS gib_invoices (
  id TEXT PRIMARY KEY,
  gib_uuid TEXT,
  invoice_number TEXT,
  sale_id TEXT,
  customer_id TEXT,
  recipient_json TEXT NOT NULL,
  items_json TEXT NOT NULL,
  total_without_vat REAL NOT NULL,
  total_vat REAL NOT NULL,
  total_amount REAL NOT NULL,
  invoice_type TEXT NOT NULL,
  status TEXT NOT NULL,
  note TEXT,
  html_content TEXT,
  created_at TEXT NOT NULL,
  signed_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_gib_invoices_sale_id ON gib_invoices (sale_id);
CREATE INDEX IF NOT EXISTS idx_gib_invoices_customer_id ON gib_invoices (customer_id);
CREATE INDEX IF NOT EXISTS idx_gib_invoices_created_at ON gib_invoices (created_at);)sql";
}

void SqliteInvoiceRepository::ensureTable(DbGateway &gateway)
{
    gateway.execute(QString::fromUtf8(tableStatements()));
}

void SqliteInvoiceRepository::ensureTable(SQLite::Database &db)
{
    db.exec(tableStatements());
}

void SqliteInvoiceRepository::ensure()
{
    if (m_tableEnsured)
        return;
    ensureTable(*m_gateway);
    SyncOutboxV4::ensureSchema(*m_gateway);
    m_tableEnsured = true;
}

void SqliteInvoiceRepository::saveInvoice(const GibInvoiceRecord &record)
{
    ensure();
    const Json row = record.toMap();
    m_gateway->transaction([&] {
        m_gateway->insert(kGibInvoicesTable, row, ConflictAlgorithm::replace);
        SyncOutboxV4::enqueue(*m_gateway, record.id, kGibInvoiceEntity, SyncOperation::upsert, row);
    });
}

void SqliteInvoiceRepository::updateStatus(const QString &id, GibInvoiceStatus status,
                                           const QDateTime &signedAt,
                                           const std::optional<QString> &content)
{
    ensure();
    Json values = Json::object();
    values["status"] = gibInvoiceStatusCode(status);
    if (content)
        values["html_content"] = *content;
    values["signed_at"] = json::toIso8601(signedAt);
    m_gateway->transaction([&] {
        m_gateway->update(kGibInvoicesTable, values, QStringLiteral("id = ?"), { id });
        const Rows rows = m_gateway->query(
                kGibInvoicesTable, QueryOptions { {}, QStringLiteral("id = ?"), { id }, {}, 1, {} });
        if (!rows.empty())
            SyncOutboxV4::enqueue(*m_gateway, id, kGibInvoiceEntity, SyncOperation::upsert,
                                  GibInvoiceRecord::fromMap(rows.front()).toMap());
    });
}

std::optional<GibInvoiceRecord> SqliteInvoiceRepository::first(const QString &where,
                                                               const QString &arg)
{
    ensure();
    const Rows rows = m_gateway->query(
            kGibInvoicesTable,
            QueryOptions { {}, where, { arg }, QStringLiteral("created_at DESC"), 1, {} });
    if (rows.empty())
        return std::nullopt;
    return GibInvoiceRecord::fromMap(rows.front());
}

std::optional<GibInvoiceRecord> SqliteInvoiceRepository::findById(const QString &id)
{
    return first(QStringLiteral("id = ?"), id);
}

std::optional<GibInvoiceRecord> SqliteInvoiceRepository::findBySaleId(const QString &saleId)
{
    return first(QStringLiteral("sale_id = ?"), saleId);
}

QList<GibInvoiceRecord> SqliteInvoiceRepository::getAllInvoices(int limit)
{
    ensure();
    const Rows rows = m_gateway->query(
            kGibInvoicesTable, QueryOptions { {}, {}, {}, QStringLiteral("created_at DESC"), limit, {} });
    QList<GibInvoiceRecord> records;
    for (const Json &row : rows)
        records.push_back(GibInvoiceRecord::fromMap(row));
    return records;
}

} // namespace korvane
