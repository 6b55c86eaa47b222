#pragma once

#include "domain/models/sale_item_input.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "infrastructure/repositories/sqlite_financial_transaction_repository.h"
#include "infrastructure/repositories/sqlite_sale_repository.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"

namespace korvane::test {

// A line of `count` pieces at `price` lira, as the counter hands it to the sales engine.
inline SaleItemInput ledgerSaleLine(const QString &product, double count, double price)
{
    SaleItemInput item;
    item.productId = product;
    item.quantity = qint64(count);
    item.saleQuantity = count;
    item.unitPrice = price;
    return item;
}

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
