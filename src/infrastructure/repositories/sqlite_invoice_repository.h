#pragma once

#include "domain/repositories/i_gib_invoice_repository.h"

#include <memory>

namespace SQLite {
class Database;
}

namespace korvane {

class DbGateway;
class DbExecutor;

// `gib_invoices` through the legacy gateway. A record and its `gib_invoice` sync mutation are
// written in one transaction, so a stop between them can never leave one without the other.
class SqliteInvoiceRepository final : public IGibInvoiceRepository
{
public:
    explicit SqliteInvoiceRepository(std::shared_ptr<DbGateway> gateway);

    // Creates `gib_invoices` and its indexes when missing; idempotent, so the opening of the
    // database can run it too and a pull can write pulled records on any workstation.
    static void ensureTable(DbGateway &gateway);
    static void ensureTable(SQLite::Database &db);
    // The statements that create the table and its indexes when missing.
    static const char *tableStatements();

    void saveInvoice(const GibInvoiceRecord &record) override;
    void updateStatus(const QString &id, GibInvoiceStatus status, const QDateTime &signedAt,
                      const std::optional<QString> &content) override;
    std::optional<GibInvoiceRecord> findById(const QString &id) override;
    std::optional<GibInvoiceRecord> findBySaleId(const QString &saleId) override;
    QList<GibInvoiceRecord> getAllInvoices(int limit) override;

private:
    void ensure();
    std::optional<GibInvoiceRecord> first(const QString &where, const QString &arg);

    std::shared_ptr<DbGateway> m_gateway;
    bool m_tableEnsured = false;
};

} // namespace korvane
