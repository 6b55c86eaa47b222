#pragma once

#include "domain/models/customer_entity.h"
#include "domain/repositories/i_customer_repository.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"

#include <stdexcept>

namespace korvane::test {

// Reads a customer straight from `customers`, as far as the ledger's writers ask of the customer
// repository (one customer by id); anything else is no business of theirs.
class CustomerRowReader final : public ICustomerRepository
{
public:
    explicit CustomerRowReader(std::shared_ptr<DbGateway> gateway)
        : m_gateway(std::move(gateway))
    { }

    std::optional<CustomerEntity> findById(const QString &id) override
    {
        if (failReads)
            throw std::runtime_error("disk I/O error");
        const Rows rows = m_gateway->rawQuery(
                QStringLiteral("SELECT * FROM customers WHERE id = ? AND is_deleted = 0"), { id });
        if (rows.empty())
            return std::nullopt;
        return CustomerEntity::fromMap(rows.front());
    }

    bool failReads = false;

    qint64 count() override { unused(); }
    qint64 create(const CustomerEntity &) override { unused(); }
    qint64 update(const CustomerEntity &) override { unused(); }
    bool exists(const QString &) override { unused(); }
    QList<CustomerEntity> findAll() override { unused(); }
    QList<CustomerEntity> search(const QString &) override { unused(); }
    QList<CustomerEntity>
    findFiltered(CustomerBalanceFilter, int, int, const QString &, CustomerSortOption) override
    {
        unused();
    }
    CustomerBalanceSummary getBalanceSummary(const QString &) override { unused(); }
    QList<CustomerEntity> getDebtors() override { unused(); }
    double getBalance(const QString &) override { unused(); }
    double getTotalDebt(const QString &) override { unused(); }
    double getTotalPaid(const QString &) override { unused(); }
    QHash<QString, QString> getLookupMap() override { unused(); }
    CustomerDuplicateCheckResult
    checkDuplicates(const std::optional<QString> &, const QString &, const QString &) override
    {
        unused();
    }
    qint64 remove(const QString &) override { unused(); }

private:
    [[noreturn]] static void unused() { throw std::logic_error("not used by the ledger"); }

    std::shared_ptr<DbGateway> m_gateway;
};

// A legacy database with the real schema and ledger triggers, the two stores over it and a few
// rows every ledger test needs: balances are only ever read, as the triggers left them.
class LedgerDatabaseTest : public LegacyDatabaseTest
{
protected:
    void addCustomer(const QString &id,
                     const QString &name,
                     const QString &phone = {},
                     std::optional<double> creditLimit = std::nullopt)
    {
        Json row = customer(id, name);
        row["phone"] = phone;
        if (creditLimit)
            row["credit_limit"] = *creditLimit;
        gateway.insert(QStringLiteral("customers"), row);
    }

    void addProduct(const QString &id, const QString &name = QStringLiteral("Ürün"))
    {
        Json row = Json::object();
        row["id"] = id;
        row["name"] = name;
        row["price"] = 10.0;
        row["quantity"] = 100;
        row["created_at"] = "2026-01-01T10:00:00.000";
        row["updated_at"] = "2026-01-01T10:00:00.000";
        gateway.insert(QStringLiteral("products"), row);
    }

    double balance(const QString &customerId)
    {
        return gateway
                .rawQuery(QStringLiteral("SELECT balance FROM customers WHERE id = ?"),
                          { customerId })
                .at(0)["balance"]
                .get<double>();
    }

    Rows ledgerRows(const QString &where = QStringLiteral("1 = 1"), const SqlArgs &args = {})
    {
        return gateway.rawQuery(QStringLiteral("SELECT * FROM financial_transactions WHERE ")
                                        + where + QStringLiteral(" ORDER BY rowid"),
                                args);
    }

    // The outbox as (entity type, entity id, operation) texts, oldest first, and the payloads.
    QStringList outbox()
    {
        QStringList entries;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT entity_type, entity_id, operation FROM sync_outbox_v4 ORDER BY id")))
            entries << row["entity_type"].get<QString>() + QLatin1Char(' ')
                            + row["entity_id"].get<QString>() + QLatin1Char(' ')
                            + row["operation"].get<QString>();
        return entries;
    }
    Json outboxPayload(const QString &entityId)
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT payload FROM sync_outbox_v4 WHERE entity_id = ? ORDER BY "
                               "id DESC LIMIT 1"),
                { entityId });
        return rows.empty() ? Json() : *json::parse(rows.front()["payload"].get<std::string>());
    }

    std::shared_ptr<DbGateway> gatewayRef { &gateway, [](DbGateway *) {
                                           } };
    SqliteFinancialTransactionRepository ledger { gatewayRef, QStringLiteral("kasa-1") };
    SqliteSaleRepository sales { gatewayRef };
};

} // namespace korvane::test
