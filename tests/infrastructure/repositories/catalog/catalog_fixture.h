#pragma once

#include "domain/models/row_fields.h"
#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_product_repository.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QStringList>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace korvane::test {

// The tables each transaction of a connection wrote, one set per commit in commit order; a
// transaction rolled back leaves none. Hooks the connection while it lives.
class CommitLog
{
public:
    explicit CommitLog(SQLite::Database &db)
        : m_handle(db.getHandle())
    {
        sqlite3_update_hook(m_handle, &CommitLog::changed, this);
        sqlite3_commit_hook(m_handle, &CommitLog::committed, this);
        sqlite3_rollback_hook(m_handle, &CommitLog::rolledBack, this);
    }
    ~CommitLog()
    {
        sqlite3_update_hook(m_handle, nullptr, nullptr);
        sqlite3_commit_hook(m_handle, nullptr, nullptr);
        sqlite3_rollback_hook(m_handle, nullptr, nullptr);
    }
    CommitLog(const CommitLog &) = delete;
    CommitLog &operator=(const CommitLog &) = delete;

    // Commits that wrote nothing (a read's own transaction) are left out.
    std::vector<std::set<std::string>> commits;

private:
    static void changed(void *self, int, const char *, const char *table, sqlite3_int64)
    {
        static_cast<CommitLog *>(self)->m_pending.insert(table);
    }
    static int committed(void *self)
    {
        auto *log = static_cast<CommitLog *>(self);
        if (!log->m_pending.empty())
            log->commits.push_back(std::move(log->m_pending));
        log->m_pending.clear();
        return 0;
    }
    static void rolledBack(void *self) { static_cast<CommitLog *>(self)->m_pending.clear(); }

    sqlite3 *m_handle;
    std::set<std::string> m_pending;
};

// A legacy database with a small real catalogue: Turkish names in every case, barcodes in their
// 12- and 13-digit forms, SKUs, a switched-off and a binned product, sales and orders in every
// state. Rows are written as a sync or an import would, straight into the tables.
class CatalogTest : public LegacyDatabaseTest
{
protected:
    struct Seed
    {
        const char *id;
        const char *name;
        const char *category = "Genel";
        double price = 10.0;
        Json quantity = 10;
        Json minStock = 5;
        const char *brand = "";
        const char *description = "";
        const char *shelfCode = "";
        const char *sku = nullptr;
        int isActive = 1;
        int isDeleted = 0;
        const char *saleType = "piece";
    };

    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        m_gatewayRef = std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {});
        repository = std::make_unique<SqliteProductRepository>(m_gatewayRef);
    }

    void TearDown() override
    {
        repository.reset();
        LegacyDatabaseTest::TearDown();
    }

    std::unique_ptr<SqliteProductRepository> newRepository()
    {
        return std::make_unique<SqliteProductRepository>(m_gatewayRef);
    }

    void addProduct(const Seed &seed)
    {
        Json row = Json::object();
        row["id"] = seed.id;
        row["name"] = seed.name;
        row["description"] = seed.description;
        row["price"] = seed.price;
        row["quantity"] = seed.quantity;
        row["min_stock"] = seed.minStock;
        row["brand"] = seed.brand;
        row["shelf_code"] = seed.shelfCode;
        row["category"] = seed.category;
        row["sku"] = seed.sku ? Json(seed.sku) : Json();
        row["is_active"] = seed.isActive;
        row["is_deleted"] = seed.isDeleted;
        row["sale_type"] = seed.saleType;
        row["created_at"] = "2026-01-02T10:00:00.000";
        row["updated_at"] = "2026-01-02T10:00:00.000";
        gateway.insert(QStringLiteral("products"), row);
    }

    // The catalogue most tests search.
    void seedCatalogue()
    {
        gateway.transaction([&] {
            addProduct({ .id = "012345678905",
                         .name = "İĞNE Seti",
                         .category = "Tuhafiye",
                         .price = 25.0,
                         .quantity = 4,
                         .brand = "Doğan" });
            addProduct({ .id = "8690000000011",
                         .name = "iğne ipliği",
                         .category = "Tuhafiye",
                         .price = 7.5,
                         .quantity = 0,
                         .shelfCode = "R-12" });
            addProduct({ .id = "8690000000028",
                         .name = "IGNE (büyük)",
                         .category = "Tuhafiye",
                         .price = 9.0,
                         .quantity = 5,
                         .minStock = 5 });
            addProduct({ .id = "8690000000035",
                         .name = "Süt 1 L",
                         .category = "Süt Ürünleri",
                         .price = 32.5,
                         .quantity = 40,
                         .brand = "Pınar",
                         .description = "Tam yağlı" });
            addProduct({ .id = "8690000000042",
                         .name = "ŞEKER 1 KG",
                         .category = "Gıda",
                         .price = 45.0,
                         .quantity = 12,
                         .sku = "SKU-ŞKR-1" });
            addProduct({ .id = "12345",
                         .name = "Çay Bardağı",
                         .category = "Züccaciye",
                         .price = 15.0,
                         .quantity = 30,
                         .description = "Cam, 6'lı" });
            addProduct({ .id = "8690000000059",
                         .name = "İndirim %50 Çikolata",
                         .category = "Gıda",
                         .price = 20.0,
                         .quantity = 8 });
            addProduct({ .id = "8690000000066",
                         .name = "3\" Boru Dirseği",
                         .category = "Hırdavat",
                         .price = 12.0,
                         .quantity = 3 });
            addProduct({ .id = "8690000000073",
                         .name = "Peynir (kg)",
                         .category = "Süt Ürünleri",
                         .price = 180.0,
                         .quantity = 1.2,
                         .minStock = 1,
                         .saleType = "weighed" });
            addProduct({ .id = "8690000000080",
                         .name = "Eski Süt Kutusu",
                         .category = "Süt Ürünleri",
                         .isActive = 0 });
            addProduct({ .id = "8690000000097",
                         .name = "Silinmiş Süt",
                         .category = "Süt Ürünleri",
                         .isActive = 0,
                         .isDeleted = 1 });
        });
    }

    void addSale(const QString &saleId, const QString &status, const QString &productId, double qty)
    {
        gateway.transaction([&] {
            if (gateway.query(QStringLiteral("sales"),
                              { .where = QStringLiteral("id = ?"), .whereArgs = { saleId } })
                        .empty()) {
                Json sale = Json::object();
                sale["id"] = saleId;
                sale["total_amount"] = 10.0;
                sale["status"] = status;
                sale["created_at"] = "2026-01-03T10:00:00.000";
                sale["updated_at"] = "2026-01-03T10:00:00.000";
                gateway.insert(QStringLiteral("sales"), sale);
            }
            Json line = Json::object();
            line["id"] = QString(saleId + QLatin1Char('-') + productId);
            line["sale_id"] = saleId;
            line["product_id"] = productId;
            line["quantity"] = qty;
            line["unit_price"] = 10.0;
            line["subtotal"] = 10.0 * qty;
            line["created_at"] = "2026-01-03T10:00:00.000";
            gateway.insert(QStringLiteral("sale_items"), line);
        });
    }

    void addOrder(const QString &orderId,
                  const QString &status,
                  const QString &productId,
                  double qty,
                  double unitPrice = 10.0,
                  int isDeleted = 0)
    {
        gateway.transaction([&] {
            if (gateway.query(QStringLiteral("orders"),
                              { .where = QStringLiteral("id = ?"), .whereArgs = { orderId } })
                        .empty()) {
                Json order = Json::object();
                order["id"] = orderId;
                order["order_number"] = QString(QStringLiteral("SP-") + orderId);
                order["status"] = status;
                order["total_amount"] = 0.0;
                order["is_deleted"] = isDeleted;
                order["created_at"] = "2026-01-03T10:00:00.000";
                order["updated_at"] = "2026-01-03T10:00:00.000";
                gateway.insert(QStringLiteral("orders"), order);
            }
            Json line = Json::object();
            line["id"] = QString(orderId + QLatin1Char('-') + productId);
            line["order_id"] = orderId;
            line["product_id"] = productId;
            line["quantity"] = qty;
            line["unit_price"] = unitPrice;
            line["created_at"] = "2026-01-03T10:00:00.000";
            gateway.insert(QStringLiteral("order_items"), line);
        });
    }

    Json productRow(const QString &id)
    {
        const Rows rows = gateway.query(QStringLiteral("products"),
                                        { .where = QStringLiteral("id = ?"), .whereArgs = { id } });
        return rows.empty() ? Json() : rows.front();
    }

    // The outbox rows of products, oldest first, as "OPERATION id".
    QStringList outbox()
    {
        QStringList entries;
        for (const Json &row : gateway.rawQuery(QStringLiteral(
                     "SELECT operation, entity_id FROM sync_outbox_v4 WHERE entity_type = "
                     "'product' ORDER BY id")))
            entries.push_back(row::text(row, "operation") + u' ' + row::text(row, "entity_id"));
        return entries;
    }

    Json outboxPayload(const QString &id)
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT payload FROM sync_outbox_v4 WHERE entity_id = ? ORDER BY id "
                               "DESC LIMIT 1"),
                { id });
        return rows.empty() ? Json() : *json::parse(row::text(rows.front(), "payload").toUtf8());
    }

    static QStringList ids(const QList<ProductEntity> &products)
    {
        QStringList result;
        for (const ProductEntity &product : products)
            result.push_back(product.id);
        return result;
    }

    static QStringList sorted(QStringList list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    // Products as a sync would have left a library without FTS5: no index, LIKE search.
    void dropSearchIndex()
    {
        for (const char *trigger :
             { "products_search_fts_ai", "products_search_fts_ad", "products_search_fts_au" })
            gateway.execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(trigger));
        gateway.execute(QStringLiteral("DROP TABLE IF EXISTS product_search_fts"));
    }

    std::unique_ptr<SqliteProductRepository> repository;

private:
    std::shared_ptr<DbGateway> m_gatewayRef;
};

} // namespace korvane::test
