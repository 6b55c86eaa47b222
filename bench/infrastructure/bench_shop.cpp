/*
 * Gives a benchmark a throwaway shop database, either new or copied from a ready file, and a
 * container whose database, preferences and sync trigger are replaced for the run. The shop owns
 * the folder, the connection and the container, and the container only borrows the connection, so
 * tear-down runs from the container back to the folder. A file with thousands of orders is also
 * built here through the order repository, from customers and products read out of a larger shop.
 */
#include "bench_shop.h"

#include "legacy_workload.h"

#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/repositories/sqlite_order_repository.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/sync/sync_trigger_providers.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFile>

#include <stdexcept>

namespace korvane::bench {

BenchShop::BenchShop(const QString &source)
{
    if (qEnvironmentVariableIsEmpty("KORVANE_HOME"))
        qputenv("KORVANE_HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
    m_path = m_dir.filePath(QStringLiteral("korvane_pos.db"));
    if (!source.isEmpty() && !QFile::copy(source, m_path))
        throw std::runtime_error("cannot copy " + source.toStdString());
    m_database = std::make_unique<LegacyDatabase>(m_path);
    // The journal mode is recorded in the file, while the synchronous level belongs to this
    // connection and has to be set on each opening.
    db().exec("PRAGMA journal_mode = WAL");
    db().exec("PRAGMA synchronous = FULL");
}

BenchShop::~BenchShop()
{
    // The container goes first because its database override is a bare pointer into m_database;
    // the folder is removed after both.
    m_container.reset();
    m_database.reset();
}

SQLite::Database &BenchShop::db() const
{
    return m_database->getDatabase();
}

Container &BenchShop::startContainer(std::vector<ProviderOverride> extra)
{
    // The empty deleter leaves ownership of the database with m_database; an ordinary one would
    // free it twice.
    std::vector<ProviderOverride> overrides {
        databaseProvider.overrideWithValue(
                std::shared_ptr<LegacyDatabase>(m_database.get(), [](LegacyDatabase *) {})),
        sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
        syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {}))
    };
    for (ProviderOverride &o : extra)
        overrides.push_back(std::move(o));
    m_container = std::make_unique<Container>(std::move(overrides));
    return *m_container;
}

std::vector<std::string> columnOf(SQLite::Database &db, const char *sql)
{
    std::vector<std::string> values;
    SQLite::Statement q(db, sql);
    while (q.executeStep())
        values.push_back(q.getColumn(0).getString());
    return values;
}

namespace {

void buildOrdersShop(const QString &path)
{
    if (!QFile::copy(largeShopFile(), path))
        throw std::runtime_error("cannot copy the large shop");
    LegacyDatabase database(path);
    auto gateway = std::make_shared<DbGatewayImpl>(database);
    SqliteOrderRepository repository(gateway);
    const auto customers
            = columnOf(database.getDatabase(), "SELECT id FROM customers WHERE id <> '' LIMIT 500");
    const auto products = columnOf(database.getDatabase(), "SELECT id FROM products LIMIT 60");
    const QStringList statuses { QStringLiteral("created"),   QStringLiteral("preparing"),
                                 QStringLiteral("ready"),     QStringLiteral("shipped"),
                                 QStringLiteral("delivered"), QStringLiteral("cancelled") };
    const QDateTime start(QDate(2025, 1, 1), QTime(9, 0));
    gateway->transaction([&] {
        for (int i = 0; i < kOrdersShopOrders; ++i) {
            OrderEntity order;
            order.id = QStringLiteral("bench-order-%1").arg(i);
            // Order 7 gets status 7 % 6 = 1, "preparing", and is dated 21,000 seconds after the
            // start, at 14:50. The customer and product lists must not be empty, since their sizes
            // are divisors.
            order.customerId = QString::fromStdString(customers.at(i % customers.size()));
            order.status = statuses.at(i % statuses.size());
            order.createdAt = start.addSecs(qint64(i) * 3000);
            for (int line = 0; line < 3; ++line) {
                Json item = Json::object();
                // With 60 products, order 59 takes products 59, 0 and 1, in quantities 1, 2 and 3.
                item["product_id"] = products.at((i + line) % products.size());
                item["product_name"] = "Ürün";
                item["quantity"] = 1 + line;
                item["unit_price"] = 12.5;
                order.items.push_back(item);
            }
            repository.create(order);
        }
    });
    database.getDatabase().exec("UPDATE products SET quantity = 1000000");
}

} // namespace

QString ordersShopFile()
{
    return cachedFile(QStringLiteral("legacy_v63_orders_g1.db"), &buildOrdersShop);
}

} // namespace korvane::bench
