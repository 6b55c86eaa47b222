// One workstation of a shop for the sync tests of several workstations: its own KORVANE_HOME
// (database, preferences, device id, activation), the program's repositories and sale engine, and
// the program's sync state holder running real cycles against the cloud. Killed and started again
// over the same home, it resumes the stored sign-in as the program does at start.
//
//   korvane_sync_workstation_driver <cloud base url> [core-next]
//
// With "core-next" its sales, returns, products, customers and money movements go into a Core
// Next file beside the legacy one, with the Core Next sync run in every cycle, as the cut-over
// sets a workstation up.
//
// It reads one command a line on stdin and answers each with lines on stdout, the last of which
// is "ok …" or "failed <reason>":
//   signin <email> <password>                 sign in, ask for the activation, start the holder
//   resume                                    the stored sign-in restored, the holder started:
//                                             "ok <device id>", or "failed no stored session"
//   product <id> <price> <stock> [unit]       a product through the product repository ("kg":
//                                             sold by weight)
//   customer <id> <name>                      a customer through the customer repository
//   reprice <id> <price>                      the product's price changed through the repository
//   stock <id> <+n|-n>                        a stock move through the repository: a receipt of
//                                             n pieces, or a write-off
//   rephone <id> <phone>                      the customer's phone changed through the repository
//   sale <key> <customer|-> <paid|all|card> <product>:<count>:<price>[,…]
//                                             a sale through the sale engine, in cash ("all"),
//                                             by card ("card", with the metadata of an approved
//                                             charge as the counter records it), or on account
//                                             with a part paid ("karma"; 0: "debt"; on Core
//                                             Next: nothing paid): "ok <sale id>";
//                                             a count "<n>g" is n grams of a product by weight
//   return <sale id> <product>:<count>[,…] [cash|balance]
//                                             a refund of those lines of the sale, paid out in
//                                             cash (the default) or put back on the customer's
//                                             account: "ok <refund id>"
//   pay <sale id> <amount>                    a later cash payment against a sale
//   collect <customer> <amount>               a collection on account
//   order <id> <customer> <product>:<count>:<price>[,…]
//                                             an unpaid order through the order service, which
//                                             reserves its stock and asks for a cycle (answered
//                                             once that cycle has ended)
//   escrow <customer> <gross kg> <sacks> <rendiment>
//                                             a hazelnut intake into the main warehouse through
//                                             the hazelnut controller: "ok <escrow id>"
//   pricecut <customer> <escrow> <base price> <kg> <settlement>
//                                             a price cut of that batch: "ok <cut id>"
//   sync                                      one cycle through the holder: "ok <status>
//                                             <pending> <conflicts>" (status: success, error)
//   state                                     the holder's notes of returns and payments made
//                                             twice: "overlaps <n>", then "overlap <text>" each
//   digest                                    "table <name> <rows> <sha1>" per synchronised
//                                             table, "stock <product> <n>", "balance <id> <minor>"
//   query <name>                              rows of a fixed read (see kQueries) as JSON lines
//   core                                      the Core Next file: "stock <product> <n>",
//                                             "balance <customer> <kuruş>", "events <state> <n>",
//                                             "moved <product> <sum of foreign moves> <rows>",
//                                             "cursor <n>"
//   quit
// Its client limits are short, so a stalled answer costs the cycle seconds, not minutes. The
// holder's timers are manual: cycles run only when asked.
#include "domain/models/customer_entity.h"
#include "domain/models/order_entity.h"
#include "domain/models/product_entity.h"
#include "domain/models/row_fields.h"
#include "infrastructure/sales/sales_service.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/hazelnut/hazelnut_providers.h"
#include "providers/orders/order_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_service_providers.h"
#include "support/sync_workstation.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include <unistd.h>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace korvane;

namespace {

void say(const QString &line)
{
    std::cout << line.toStdString() << '\n' << std::flush;
}

// The synchronised tables and the columns their digest leaves out: time stamps a puller writes
// with its own clock, and the bookkeeping of whose copy it is.
struct DigestTable
{
    const char *table;
    const char *order;
};
const DigestTable kDigestTables[] = {
    { "products", "id" },
    { "customers", "id" },
    { "sales", "id" },
    { "sale_items", "id" },
    { "financial_transactions", "id" },
    { "refunds", "id" },
    { "refund_items", "refund_id, sale_item_id" },
    { "orders", "id" },
    { "order_items", "id" },
};
const QStringList kDigestSkipped
        = { QStringLiteral("created_at"),    QStringLiteral("updated_at"),
            QStringLiteral("deleted_at"),    QStringLiteral("is_synced"),
            QStringLiteral("logical_clock"), QStringLiteral("id@refund_items") };

// The fixed reads a test may ask for by name; nothing of a command line reaches SQL.
const std::map<QString, QString> kQueries = {
    { QStringLiteral("quarantine"),
      QStringLiteral(
              "SELECT entity_type, entity_id, mutation_id, source, error_message "
              "FROM sync_quarantine_v4 ORDER BY id") },
    { QStringLiteral("outbox"),
      QStringLiteral(
              "SELECT mutation_id, entity_type, entity_id, state, attempts FROM sync_outbox_v4 "
              "ORDER BY id") },
    { QStringLiteral("cursor"), QStringLiteral("SELECT * FROM sync_cursor_v4") },
    { QStringLiteral("conflicts"),
      QStringLiteral("SELECT entity_type, entity_id, resolved_at FROM sync_conflicts_v4 "
                     "ORDER BY detected_at") },
    { QStringLiteral("escrows"),
      QStringLiteral(
              "SELECT id, customer_id, warehouse_id, gross_kg, sack_count, net_kg, rendiment, "
              "remaining_kg, status FROM customer_hazelnut_escrow ORDER BY id") },
    { QStringLiteral("price_cuts"),
      QStringLiteral("SELECT id, escrow_id, customer_id, cut_kg, base_price_50, effective_price, "
                     "total_amount, settlement_type, financial_transaction_id "
                     "FROM hazelnut_price_cuts ORDER BY id") },
    { QStringLiteral("warehouses"),
      QStringLiteral("SELECT id, current_stock_kg, average_rendiment, is_active FROM warehouses "
                     "ORDER BY id") },
    { QStringLiteral("balances"), QStringLiteral("SELECT id, balance FROM customers ORDER BY id") },
    { QStringLiteral("refunds"),
      QStringLiteral("SELECT r.id, r.sale_id, r.amount, r.refund_method, i.sale_item_id, "
                     "i.product_id, i.quantity FROM refunds r JOIN refund_items i ON "
                     "i.refund_id = r.id ORDER BY r.sale_id, r.id, i.sale_item_id") },
    { QStringLiteral("sales"),
      QStringLiteral("SELECT id, customer_id, total_amount, paid_amount, refunded_amount, "
                     "fsm_state FROM sales ORDER BY id") },
    { QStringLiteral("ledger"),
      QStringLiteral("SELECT id, type, customer_id, amount, paid_amount, debt_amount, "
                     "reference_id FROM financial_transactions ORDER BY id") },
    // Each customer's stored balance beside the sum of its ledger.
    { QStringLiteral("balance_ledger"),
      QStringLiteral("SELECT c.id, c.balance, (SELECT COALESCE(SUM(v.balance_effect), 0) FROM "
                     "v_customer_ledger_effect v WHERE v.customer_id = c.id) AS ledger "
                     "FROM customers c ORDER BY c.id") },
    { QStringLiteral("overlaps"),
      QStringLiteral("SELECT kind, record_id, sale_id, amount_minor FROM sync_overlaps_v4 "
                     "ORDER BY id") },
};

struct Line
{
    QString product;
    qint64 count = 0;
    double price = 0;
    // The count is grams of a product sold by weight.
    bool grams = false;
};

QList<Line> linesOf(const QString &text)
{
    QList<Line> lines;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(u':');
        if (fields.size() < 2)
            throw std::runtime_error("bad line " + part.toStdString());
        QString count = fields.at(1);
        const bool grams = count.endsWith(u'g');
        if (grams)
            count.chop(1);
        lines.append({ fields.at(0),
                       count.toLongLong(),
                       fields.size() > 2 ? fields.at(2).toDouble() : 0.0,
                       grams });
    }
    return lines;
}

class Workstation : public test::SyncWorkstation
{
public:
    Workstation(QString baseUrl, bool coreNext)
        : SyncWorkstation(std::move(baseUrl), coreNext)
    { }

    void run(const QString &command, const QStringList &args)
    {
        if (command == QLatin1String("signin"))
            signIn(args.value(0), args.value(1));
        else if (command == QLatin1String("product"))
            product(args.value(0), args.value(1).toDouble(), args.value(2).toLongLong(),
                    args.value(3));
        else if (command == QLatin1String("resume"))
            resume();
        else if (command == QLatin1String("stock"))
            moveStock(args.value(0), args.value(1).toDouble());
        else if (command == QLatin1String("reprice"))
            reprice(args.value(0), args.value(1).toDouble());
        else if (command == QLatin1String("rephone"))
            rephone(args.value(0), args.value(1));
        else if (command == QLatin1String("core"))
            core();
        else if (command == QLatin1String("customer"))
            customer(args.value(0), args.mid(1).join(u' '));
        else if (command == QLatin1String("sale"))
            sale(args.value(0), args.value(1), args.value(2), linesOf(args.value(3)));
        else if (command == QLatin1String("return"))
            refund(args.value(0), linesOf(args.value(1)), args.value(2, QStringLiteral("cash")));
        else if (command == QLatin1String("pay"))
            pay(args.value(0), args.value(1).toDouble());
        else if (command == QLatin1String("collect"))
            collect(args.value(0), args.value(1).toDouble());
        else if (command == QLatin1String("order"))
            order(args.value(0), args.value(1), linesOf(args.value(2)));
        else if (command == QLatin1String("escrow"))
            escrow(args.value(0), args.value(1).toDouble(), args.value(2).toInt(),
                   args.value(3).toDouble());
        else if (command == QLatin1String("pricecut"))
            priceCut(args.value(0), args.value(1), args.value(2).toDouble(),
                     args.value(3).toDouble(), args.value(4));
        else if (command == QLatin1String("sync"))
            sync();
        else if (command == QLatin1String("state"))
            state();
        else if (command == QLatin1String("digest"))
            digest();
        else if (command == QLatin1String("query"))
            query(args.value(0));
        else
            throw std::runtime_error("unknown command " + command.toStdString());
    }

private:
    void signIn(const QString &email, const QString &password)
    {
        say(QStringLiteral("ok ") + SyncWorkstation::signIn(email, password));
    }

    void resume()
    {
        const QString deviceId = SyncWorkstation::resume();
        if (deviceId.isEmpty())
            throw std::runtime_error("no stored session");
        say(QStringLiteral("ok ") + deviceId);
    }

    void moveStock(const QString &id, double delta)
    {
        const auto repository = m_box->read(productRepositoryProvider);
        if (!repository->exists(id))
            throw std::runtime_error("no such product " + id.toStdString());
        if (delta > 0)
            repository->increaseStock(id, delta);
        else if (delta < 0)
            repository->decreaseStock(id, -delta);
        say(QStringLiteral("ok"));
    }

    void product(const QString &id, double price, qint64 stock, const QString &unit)
    {
        ProductEntity product;
        product.id = id;
        product.name = QStringLiteral("Ürün ") + id;
        product.price = price;
        product.quantity = Number(stock);
        if (unit == QLatin1String("kg")) {
            product.unit = unit;
            product.saleType = QStringLiteral("weighed");
        }
        m_box->read(productRepositoryProvider)->create(product);
        say(QStringLiteral("ok"));
    }

    void reprice(const QString &id, double price)
    {
        const auto repository = m_box->read(productRepositoryProvider);
        std::optional<ProductEntity> product = repository->findById(id);
        if (!product)
            throw std::runtime_error("no such product " + id.toStdString());
        product->price = price;
        repository->update(*product);
        say(QStringLiteral("ok"));
    }

    void rephone(const QString &id, const QString &phone)
    {
        const auto repository = m_box->read(customerRepositoryProvider);
        std::optional<CustomerEntity> customer = repository->findStoredById(id);
        if (!customer)
            throw std::runtime_error("no such customer " + id.toStdString());
        customer->phone = phone;
        repository->update(*customer);
        say(QStringLiteral("ok"));
    }

    void customer(const QString &id, const QString &name)
    {
        CustomerEntity customer;
        customer.id = id;
        customer.name = name;
        m_box->read(customerRepositoryProvider)->create(customer);
        say(QStringLiteral("ok"));
    }

    void sale(const QString &key,
              const QString &customerId,
              const QString &paid,
              const QList<Line> &lines)
    {
        QList<SaleItemInput> items;
        double total = 0;
        for (const Line &line : lines) {
            SaleItemInput item;
            item.productId = line.product;
            item.productName = QStringLiteral("Ürün ") + line.product;
            item.quantity = line.count;
            item.saleQuantity = line.grams ? double(line.count) / 1000.0 : double(line.count);
            item.unitPrice = line.price;
            total += double(item.amountCents()) / 100.0;
            items.append(item);
        }
        const bool card = paid == QLatin1String("card");
        const bool onAccount = paid != QLatin1String("all") && !card;
        if (m_core && card)
            throw std::runtime_error("a card sale is not offered on Core Next here");
        if (m_core) {
            // A part paid on account would need the counter's payment breakdown; not offered.
            if (onAccount && paid.toDouble() > 0)
                throw std::runtime_error("a part payment on account is not offered on Core Next");
            // The counter's own controller, which hands the sale to the Core Next engine.
            const std::optional<SaleEntity> sale = m_box->read(salesControllerProvider)
                    ->createSale(customerId == QLatin1String("-") ? QString() : customerId,
                                 key,
                                 items,
                                 onAccount ? QStringLiteral("debt") : QStringLiteral("cash"),
                                 std::nullopt,
                                 0.0,
                                 onAccount ? paid.toDouble() : total);
            if (!sale)
                throw std::runtime_error("the sale was not recorded");
            say(QStringLiteral("ok ") + sale->id);
            return;
        }
        const SaleEntity sale
                = m_box->read(salesServiceProvider)
                          ->createSale(QStringLiteral("Kasiyer"),
                                       customerId == QLatin1String("-") ? QString() : customerId,
                                       key,
                                       items,
                                       card                          ? QStringLiteral("card")
                                               : !onAccount          ? QStringLiteral("cash")
                                               : paid.toDouble() > 0 ? QStringLiteral("karma")
                                                                     : QStringLiteral("debt"),
                                       0.0,
                                       onAccount ? paid.toDouble() : total,
                                       card ? std::optional<Json>(approvedCharge(key, total))
                                            : std::nullopt);
        say(QStringLiteral("ok ") + sale.id);
    }

    // What the counter stores of a charge the terminal approved; the charge itself happens
    // before the sale is written and leaves nothing for the sync to carry.
    static Json approvedCharge(const QString &key, double total)
    {
        Json charge = Json::object();
        charge["terminal_status"] = "approved";
        charge["approval_code"] = QString(QStringLiteral("A-") + key);
        charge["amount"] = total;
        return charge;
    }

    void refund(const QString &saleId, const QList<Line> &lines, const QString &method)
    {
        if (m_core)
            return coreRefund(saleId, lines, method);
        QList<SaleItemInput> items;
        for (const Line &line : lines) {
            const Rows found
                    = m_gateway->rawQuery(QStringLiteral("SELECT id, unit_price FROM sale_items "
                                                         "WHERE sale_id = ? AND product_id = ?"),
                                          { Json(saleId), Json(line.product) });
            if (found.empty())
                throw std::runtime_error("no such sale line " + line.product.toStdString());
            SaleItemInput item;
            item.saleItemId = row::text(found.front(), "id");
            item.productId = line.product;
            item.quantity = line.count;
            item.saleQuantity = double(line.count);
            item.unitPrice = row::real(found.front(), "unit_price");
            items.append(item);
        }
        m_box->read(salesServiceProvider)
                ->returnItems(items, QStringLiteral("Müşteri vazgeçti"), method, saleId);
        const Rows made = m_gateway->rawQuery(
                QStringLiteral("SELECT id FROM refunds WHERE sale_id = ? ORDER BY rowid DESC LIMIT 1"),
                { Json(saleId) });
        say(QStringLiteral("ok ") + (made.empty() ? QString() : row::text(made.front(), "id")));
    }

    void coreRefund(const QString &saleId, const QList<Line> &lines, const QString &method)
    {
        QList<SaleItemInput> items;
        for (const Line &line : lines) {
            const Rows found = m_core->executor().rawQuery(
                    QStringLiteral("SELECT id, unit_price_cents FROM sale_items "
                                   "WHERE sale_id = ? AND product_id = ?"),
                    { Json(saleId), Json(line.product) });
            if (found.empty())
                throw std::runtime_error("no such sale line " + line.product.toStdString());
            SaleItemInput item;
            item.saleItemId = row::text(found.front(), "id");
            item.productId = line.product;
            item.quantity = line.count;
            item.saleQuantity = line.grams ? double(line.count) / 1000.0 : double(line.count);
            item.unitPrice = double(found.front()["unit_price_cents"].get<qint64>()) / 100.0;
            items.append(item);
        }
        m_box->read(salesControllerProvider)
                ->returnItems(items, QStringLiteral("Müşteri vazgeçti"), method, saleId);
        say(QStringLiteral("ok"));
    }

    void core()
    {
        if (!m_core)
            throw std::runtime_error("no Core Next file");
        DbExecutor &db = m_core->executor();
        for (const Json &row : db.rawQuery(QStringLiteral(
                     "SELECT id, stock_quantity FROM products ORDER BY id"), {}))
            say(QStringLiteral("stock %1 %2")
                        .arg(row::text(row, "id"))
                        .arg(row["stock_quantity"].get<double>(), 0, 'f', 3));
        for (const Json &row : db.rawQuery(QStringLiteral(
                     "SELECT id, balance_cents FROM customers ORDER BY id"), {}))
            say(QStringLiteral("balance %1 %2")
                        .arg(row::text(row, "id"))
                        .arg(row["balance_cents"].get<qint64>()));
        for (const Json &row : db.rawQuery(QStringLiteral(
                     "SELECT sync_state, COUNT(*) AS n FROM sync_events GROUP BY sync_state "
                     "ORDER BY sync_state"), {}))
            say(QStringLiteral("events %1 %2")
                        .arg(row::text(row, "sync_state"))
                        .arg(row["n"].get<qint64>()));
        for (const Json &row : db.rawQuery(QStringLiteral(
                     "SELECT product_id, SUM(quantity_delta) AS moved, COUNT(*) AS n "
                     "FROM sync_applied_events WHERE product_id IS NOT NULL "
                     "GROUP BY product_id ORDER BY product_id"), {}))
            say(QStringLiteral("moved %1 %2 %3")
                        .arg(row::text(row, "product_id"))
                        .arg(row["moved"].get<double>(), 0, 'f', 3)
                        .arg(row["n"].get<qint64>()));
        const Rows cursor = db.rawQuery(
                QStringLiteral("SELECT value FROM app_settings WHERE key = 'sync_pull_cursor'"), {});
        say(QStringLiteral("cursor ")
            + (cursor.empty() ? QStringLiteral("0") : row::text(cursor.front(), "value")));
        say(QStringLiteral("ok"));
    }

    void pay(const QString &saleId, double amount)
    {
        m_box->read(salesServiceProvider)
                ->recordPayment(QStringLiteral("cash"), saleId, std::nullopt, amount);
        say(QStringLiteral("ok"));
    }

    void collect(const QString &customerId, double amount)
    {
        m_box->read(paymentServiceProvider)
                ->recordCollection(customerId,
                                   QStringLiteral("cash"),
                                   QStringLiteral("Tahsilat"),
                                   std::nullopt,
                                   amount);
        say(QStringLiteral("ok"));
    }

    void order(const QString &id, const QString &customerId, const QList<Line> &lines)
    {
        OrderEntity order;
        order.id = id;
        order.customerId = customerId;
        order.createdAt = QDateTime::currentDateTime();
        for (const Line &line : lines) {
            Json item = Json::object();
            item["product_id"] = line.product;
            item["product_name"] = QString(QStringLiteral("Ürün ") + line.product);
            item["quantity"] = double(line.count);
            item["unit_price"] = line.price;
            order.items.append(item);
        }
        m_box->read(orderCommandServiceProvider)->addOrder(order, std::nullopt);
        // The order service asks for a cycle; the answer waits until it has ended, so the test
        // knows what went out before it sets its next fault.
        waitSettled();
        say(QStringLiteral("ok"));
    }

    void escrow(const QString &customerId, double grossKg, int sacks, double rendiment)
    {
        const CustomerHazelnutEscrowEntity batch
                = m_box->read(hazelnutControllerProvider)
                          ->addEscrowBatch(customerId, QStringLiteral("wh-main"), grossKg, sacks,
                                           0.0, 0.0, rendiment, std::nullopt, std::nullopt);
        say(QStringLiteral("ok ") + batch.id);
    }

    void priceCut(const QString &customerId,
                  const QString &escrowId,
                  double basePrice50,
                  double kg,
                  const QString &settlement)
    {
        const HazelnutPriceCutEntity cut
                = m_box->read(hazelnutControllerProvider)
                          ->cutEscrowPrice(customerId, QStringLiteral("Çiftçi ") + customerId,
                                           escrowId, basePrice50, kg, settlement, std::nullopt);
        say(QStringLiteral("ok ") + cut.id);
    }

    void sync()
    {
        const SyncState &state = SyncWorkstation::sync();
        const char *status = state.status == SyncStatus::success ? "success"
                : state.status == SyncStatus::error              ? "error"
                                                                 : "other";
        say(QStringLiteral("ok %1 %2 %3 %4")
                    .arg(QLatin1String(status))
                    .arg(state.pendingOutboxCount)
                    .arg(state.unresolvedConflictCount)
                    .arg(state.lastError.value_or(QString()).simplified()));
    }

    void state()
    {
        const SyncState &state = m_sync->state();
        say(QStringLiteral("overlaps %1").arg(state.overlapCount));
        for (const QString &text : state.overlapTexts)
            say(QStringLiteral("overlap ") + text);
        say(QStringLiteral("ok"));
    }

    void digest()
    {
        for (const DigestTable &table : kDigestTables) {
            const QString name = QLatin1String(table.table);
            const Rows rows = m_gateway->rawQuery(QStringLiteral("SELECT * FROM ") + name
                                                  + QStringLiteral(" ORDER BY ")
                                                  + QLatin1String(table.order));
            QCryptographicHash hash(QCryptographicHash::Sha1);
            for (const Json &row : rows) {
                Json kept = Json::object();
                for (auto it = row.begin(); it != row.end(); ++it) {
                    const QString column = QString::fromStdString(it.key());
                    if (kDigestSkipped.contains(column)
                        || kDigestSkipped.contains(column + u'@' + name))
                        continue;
                    kept[it.key()] = it.value();
                }
                const QByteArray text = QByteArray::fromStdString(json::dump(kept));
                hash.addData(text);
                say(QStringLiteral("row ") + name + u' ' + QString::fromUtf8(text));
            }
            say(QStringLiteral("table %1 %2 %3")
                        .arg(name)
                        .arg(rows.size())
                        .arg(QString::fromLatin1(hash.result().toHex())));
        }
        say(QStringLiteral("ok"));
    }

    void query(const QString &name)
    {
        const auto found = kQueries.find(name);
        if (found == kQueries.end())
            throw std::runtime_error("unknown query " + name.toStdString());
        for (const Json &row : m_gateway->rawQuery(found->second))
            say(QStringLiteral("row ") + QString::fromStdString(json::dump(row)));
        say(QStringLiteral("ok"));
    }

};

} // namespace

int main(int argc, char **argv)
{
#ifdef __linux__
    // A test that dies takes its workstation with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 3;
#endif
    QCoreApplication app(argc, argv);
    const bool coreNext = argc == 3 && argv[2] == std::string_view("core-next");
    if ((argc != 2 && !coreNext) || AppPaths::homeOverride().isEmpty()) {
        say(QStringLiteral(
                "failed usage: KORVANE_HOME=<folder> korvane_sync_workstation_driver <base url>"));
        return 2;
    }
    Workstation workstation(QString::fromLocal8Bit(argv[1]), coreNext);
    say(QStringLiteral("ready"));
    std::string text;
    while (std::getline(std::cin, text)) {
        const QStringList words = QString::fromStdString(text).split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        if (words.first() == QLatin1String("quit"))
            break;
        try {
            workstation.run(words.first(), words.mid(1));
        } catch (const std::exception &error) {
            say(QStringLiteral("failed ") + QString::fromUtf8(error.what()).simplified());
        }
    }
    return 0;
}
