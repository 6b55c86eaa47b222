#include "core_next/infrastructure/migration/migration_reconciliation.h"

#include "core_next/domain/models/core_product_units.h"
#include "core_next/infrastructure/migration/migration_bridge_support.h"
#include "domain/utils/number_text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <map>
#include <unordered_map>

namespace korvane::core_next {
namespace {

// Refund rows share the Core Next sales table; a legacy sale deleted before the move is never
// a live sale on either side.
const char *const kReconLiveTargetSale = "status NOT IN ('REFUND', 'DELETED')";

std::optional<double> reconColumnReal(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    if (column.isText()) {
        return parseFiniteReal(QString::fromStdString(column.getString()));
    }
    return column.getDouble();
}

QString reconColumnText(const SQLite::Column &column)
{
    return column.isNull() ? QString() : QString::fromStdString(column.getString());
}

qint64 reconKurus(double lira)
{
    return migration::liraToCents(lira);
}

double reconRealScalar(SQLite::Database &db, const QString &sql)
{
    SQLite::Statement statement(db, sql.toStdString());
    if (!statement.executeStep())
        return 0;
    return reconColumnReal(statement.getColumn(0)).value_or(0);
}

qint64 reconIntScalar(SQLite::Database &db, const QString &sql)
{
    SQLite::Statement statement(db, sql.toStdString());
    if (!statement.executeStep() || statement.getColumn(0).isNull())
        return 0;
    return statement.getColumn(0).getInt64();
}

bool reconHasTable(SQLite::Database &db, const char *table)
{
    SQLite::Statement statement(
            db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?");
    statement.bind(1, table);
    return statement.executeStep();
}

QString reconNumber(qint64 value)
{
    return QString::number(value);
}

QString reconCents(std::optional<qint64> value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

[[noreturn]] void reconMismatch(const QString &message)
{
    throw ReconciliationException(message);
}

// A legacy row the move treats as deleted: the flag set (as a number or text) or a deletion time.
QString reconLiveLegacyRow(const QSet<QString> &columns, const QString &alias = {})
{
    QStringList deleted;
    if (columns.contains(QStringLiteral("is_deleted")))
        deleted << QStringLiteral("COALESCE(%1is_deleted, 0) IN (1, '1', 'true')").arg(alias);
    if (columns.contains(QStringLiteral("deleted_at")))
        deleted << QStringLiteral("TRIM(COALESCE(%1deleted_at, '')) != ''").arg(alias);
    if (deleted.isEmpty())
        return QStringLiteral("1");
    return QStringLiteral("NOT (") + deleted.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

struct ReconSaleAmounts
{
    qint64 total = 0;
    qint64 paid = 0;
};

// Legacy live sales by id, in the file's order, with their amounts as the move stores them.
std::vector<std::pair<QString, ReconSaleAmounts>> reconLegacySales(SQLite::Database &legacy,
                                                         const QSet<QString> &columns)
{
    const auto column = [&columns](const char *name) {
        return columns.contains(QLatin1String(name)) ? QString::fromLatin1(name)
                                                     : QStringLiteral("NULL");
    };
    const QString sql = QStringLiteral("SELECT id, %1, %2, %3, %4 FROM sales WHERE %5")
                                .arg(column("total_amount"),
                                     column("total_amount_minor"),
                                     column("paid_amount"),
                                     column("paid_amount_minor"),
                                     reconLiveLegacyRow(columns));
    SQLite::Statement statement(legacy, sql.toStdString());
    std::vector<std::pair<QString, ReconSaleAmounts>> rows;
    while (statement.executeStep()) {
        ReconSaleAmounts amounts;
        amounts.total = migration::resolveAmountCents(reconColumnReal(statement.getColumn(1)),
                                                             reconColumnReal(statement.getColumn(2)));
        amounts.paid = migration::resolveAmountCents(reconColumnReal(statement.getColumn(3)),
                                                            reconColumnReal(statement.getColumn(4)));
        rows.emplace_back(reconColumnText(statement.getColumn(0)), amounts);
    }
    return rows;
}

void checkProducts(SQLite::Database &legacy, SQLite::Database &target)
{
    const qint64 sourceCount = reconIntScalar(legacy, QStringLiteral("SELECT COUNT(*) as cnt FROM products;"));
    const qint64 targetCount = reconIntScalar(target, QStringLiteral("SELECT COUNT(*) as cnt FROM products;"));
    if (targetCount < sourceCount)
        reconMismatch(QStringLiteral("Ürün mutabakat sapması: Hedef (%1) < Kaynak (%2)")
                         .arg(reconNumber(targetCount), reconNumber(sourceCount)));

    const QSet<QString> columns = migration::getTableColumns(legacy, QStringLiteral("products"));
    const bool stockColumn = columns.contains(QStringLiteral("stock_quantity"));
    double sourceTotal = 0;
    if (stockColumn)
        sourceTotal = reconRealScalar(legacy, QStringLiteral("SELECT COALESCE(SUM(stock_quantity), 0) as total FROM products;"));
    else if (columns.contains(QStringLiteral("quantity")))
        sourceTotal = reconRealScalar(legacy, QStringLiteral("SELECT COALESCE(SUM(quantity), 0) as total FROM products;"));
    const double targetTotal = reconRealScalar(
            target, QStringLiteral("SELECT COALESCE(SUM(stock_quantity), 0) as total FROM products;"));
    if (std::abs(targetTotal - sourceTotal) > 0.001)
        reconMismatch(QStringLiteral("Stok miktar mutabakat sapması: Hedef (%1) != Kaynak (%2)")
                         .arg(realText(targetTotal), realText(sourceTotal)));

    std::unordered_map<std::string, double> targetStock;
    {
        SQLite::Statement rows(target, "SELECT id, stock_quantity FROM products;");
        while (rows.executeStep())
            targetStock[rows.getColumn(0).getString()] = reconColumnReal(rows.getColumn(1)).value_or(0);
    }
    const QString sql = QStringLiteral("SELECT id, %1 as qty FROM products;")
                                .arg(stockColumn ? QStringLiteral("stock_quantity")
                                                 : QStringLiteral("quantity"));
    SQLite::Statement rows(legacy, sql.toStdString());
    while (rows.executeStep()) {
        const std::string id = rows.getColumn(0).isNull() ? std::string() : rows.getColumn(0).getString();
        const double source = reconColumnReal(rows.getColumn(1)).value_or(0);
        const auto found = targetStock.find(id);
        if (found == targetStock.end() || std::abs(found->second - source) > 0.001)
            reconMismatch(QStringLiteral("Ürün bazlı stok sapması: Ürün %1 için Hedef (%2) != Kaynak (%3)")
                             .arg(QString::fromStdString(id),
                                  found == targetStock.end() ? QStringLiteral("null")
                                                             : realText(found->second),
                                  realText(source)));
    }
}

void checkCustomers(SQLite::Database &legacy, SQLite::Database &target)
{
    const qint64 sourceCount = reconIntScalar(legacy, QStringLiteral("SELECT COUNT(*) as cnt FROM customers;"));
    const qint64 targetCount = reconIntScalar(target, QStringLiteral("SELECT COUNT(*) as cnt FROM customers;"));
    if (targetCount < sourceCount)
        reconMismatch(QStringLiteral("Müşteri mutabakat sapması: Hedef (%1) < Kaynak (%2)")
                         .arg(reconNumber(targetCount), reconNumber(sourceCount)));

    const QSet<QString> columns = migration::getTableColumns(legacy, QStringLiteral("customers"));
    const bool lira = columns.contains(QStringLiteral("balance"));
    const bool minor = columns.contains(QStringLiteral("balance_minor"));
    // Each balance becomes kuruş on its own, as the move stores it, so the total is the sum of
    // those and not the rounding of a summed real.
    std::vector<std::pair<QString, qint64>> sourceBalances;
    if (lira || minor) {
        SQLite::Statement rows(legacy,
                               lira ? "SELECT id, balance as bal FROM customers;"
                                    : "SELECT id, balance_minor as bal FROM customers;");
        while (rows.executeStep()) {
            QString id = reconColumnText(rows.getColumn(0)).trimmed();
            if (id.isEmpty())
                id = QStringLiteral("customer-pesin-default");
            const double value = reconColumnReal(rows.getColumn(1)).value_or(0);
            sourceBalances.emplace_back(id, lira ? reconKurus(value) : static_cast<qint64>(value));
        }
    }
    qint64 sourceTotal = 0;
    for (const auto &[id, balance] : sourceBalances)
        sourceTotal += balance;
    const qint64 targetTotal = reconIntScalar(
            target, QStringLiteral("SELECT COALESCE(SUM(balance_cents), 0) as total FROM customers;"));
    if (targetTotal != sourceTotal)
        reconMismatch(QStringLiteral("Müşteri bakiye mutabakat sapması: Hedef (%1 kuruş) != Kaynak (%2 kuruş)")
                         .arg(reconNumber(targetTotal), reconNumber(sourceTotal)));

    std::unordered_map<QString, qint64> targetBalances;
    {
        SQLite::Statement rows(target, "SELECT id, balance_cents FROM customers;");
        while (rows.executeStep())
            targetBalances[reconColumnText(rows.getColumn(0))] = rows.getColumn(1).getInt64();
    }
    for (const auto &[id, balance] : sourceBalances) {
        const auto found = targetBalances.find(id);
        if (found == targetBalances.end() || found->second != balance)
            reconMismatch(QStringLiteral("Müşteri bazlı bakiye sapması: Müşteri %1 için Hedef (%2 kuruş) != Kaynak (%3 kuruş)")
                             .arg(id,
                                  found == targetBalances.end() ? QStringLiteral("null")
                                                                : reconNumber(found->second),
                                  reconNumber(balance)));
    }
}

void checkSaleTotals(SQLite::Database &legacy,
                     SQLite::Database &target,
                     const std::vector<std::pair<QString, ReconSaleAmounts>> &sales)
{
    const qint64 sourceCount = static_cast<qint64>(sales.size());
    const qint64 targetCount = reconIntScalar(
            target, QStringLiteral("SELECT COUNT(*) as cnt FROM sales WHERE %1;").arg(QLatin1String(kReconLiveTargetSale)));
    if (targetCount != sourceCount)
        reconMismatch(QStringLiteral("Satış adet mutabakat sapması: Hedef (%1) != Kaynak (%2)")
                         .arg(reconNumber(targetCount), reconNumber(sourceCount)));

    qint64 sourceTotal = 0;
    for (const auto &[id, amounts] : sales)
        sourceTotal += amounts.total;
    const qint64 targetTotal = reconIntScalar(
            target,
            QStringLiteral("SELECT COALESCE(SUM(total_cents), 0) as total FROM sales WHERE %1;")
                    .arg(QLatin1String(kReconLiveTargetSale)));
    if (targetTotal != sourceTotal)
        reconMismatch(QStringLiteral("Satış tutar mutabakat sapması: Hedef (%1 kuruş) != Kaynak (%2 kuruş)")
                         .arg(reconNumber(targetTotal), reconNumber(sourceTotal)));

    if (!reconHasTable(target, "sale_payments"))
        return;
    const qint64 payments = reconIntScalar(
            target,
            QStringLiteral("SELECT COALESCE(SUM(p.amount_cents), 0) as total FROM sale_payments p "
                           "JOIN sales s ON s.id = p.sale_id WHERE s.%1;")
                    .arg(QLatin1String(kReconLiveTargetSale)));
    if (payments != sourceTotal)
        reconMismatch(QStringLiteral("Ödeme tutar mutabakat sapması: Hedef ödemeler (%1 kuruş) != Satış toplamı (%2 kuruş)")
                         .arg(reconNumber(payments), reconNumber(sourceTotal)));
    (void)legacy;
}

void checkTargetFile(SQLite::Database &target)
{
    {
        SQLite::Statement check(target, "PRAGMA integrity_check;");
        const QString first = check.executeStep() ? reconColumnText(check.getColumn(0)) : QString();
        if (first != QLatin1String("ok"))
            reconMismatch(QStringLiteral("Hedef veritabanı PRAGMA integrity_check başarısız: ") + first);
    }
    SQLite::Statement check(target, "PRAGMA foreign_key_check;");
    qint64 violations = 0;
    while (check.executeStep())
        ++violations;
    if (violations > 0)
        reconMismatch(QStringLiteral("Hedef veritabanında %1 adet yabancı anahtar ihlali tespit edildi.")
                         .arg(violations));
}

void checkEachSale(SQLite::Database &target, const std::vector<std::pair<QString, ReconSaleAmounts>> &sales)
{
    std::unordered_map<QString, ReconSaleAmounts> stored;
    {
        SQLite::Statement rows(
                target,
                QStringLiteral("SELECT id, total_cents, paid_cents FROM sales WHERE %1;")
                        .arg(QLatin1String(kReconLiveTargetSale))
                        .toStdString());
        while (rows.executeStep())
            stored[reconColumnText(rows.getColumn(0))]
                    = { rows.getColumn(1).getInt64(), rows.getColumn(2).getInt64() };
    }
    for (const auto &[id, amounts] : sales) {
        const auto found = stored.find(id);
        const std::optional<ReconSaleAmounts> copy = found == stored.end()
                ? std::nullopt
                : std::optional<ReconSaleAmounts>(found->second);
        if (!copy || copy->total != amounts.total)
            reconMismatch(QStringLiteral("Satış bazlı tutar sapması: Satış %1 için Hedef (%2 kuruş) != Kaynak (%3 kuruş)")
                             .arg(id, reconCents(copy ? std::optional(copy->total) : std::nullopt),
                                  reconNumber(amounts.total)));
        if (copy->paid != amounts.paid)
            reconMismatch(QStringLiteral("Satış bazlı tahsilat sapması: Satış %1 için Hedef (%2 kuruş) != Kaynak (%3 kuruş)")
                             .arg(id, reconNumber(copy->paid), reconNumber(amounts.paid)));
    }
}

void checkLedgers(SQLite::Database &legacy, SQLite::Database &target)
{
    // The last entry of each customer's ledger carries the balance the customer row must hold.
    SQLite::Statement customers(
            target,
            "SELECT c.id, c.balance_cents, (SELECT e.balance_after_cents FROM ledger_entries e "
            "WHERE e.customer_id = c.id ORDER BY e.created_at DESC, e.rowid DESC LIMIT 1), "
            "(SELECT COUNT(*) FROM ledger_entries e WHERE e.customer_id = c.id) FROM customers c;");
    std::map<QString, qint64> targetEntries;
    QSet<QString> targetCustomers;
    while (customers.executeStep()) {
        const QString id = reconColumnText(customers.getColumn(0));
        targetCustomers.insert(id);
        const qint64 balance = customers.getColumn(1).getInt64();
        const qint64 entries = customers.getColumn(3).getInt64();
        const std::optional<qint64> last = customers.getColumn(2).isNull()
                ? std::nullopt
                : std::optional<qint64>(customers.getColumn(2).getInt64());
        if (last.value_or(0) != balance)
            reconMismatch(QStringLiteral("Cari defter bakiye sapması: Müşteri %1 için Son hareket (%2 kuruş) != Bakiye (%3 kuruş)")
                             .arg(id, reconCents(last), reconNumber(balance)));
        if (entries > 0)
            targetEntries[id] = entries;
    }

    std::map<QString, qint64> sourceEntries;
    if (reconHasTable(legacy, "financial_transactions")) {
        const QSet<QString> columns = migration::getTableColumns(
                legacy, QStringLiteral("financial_transactions"));
        const QString live = reconLiveLegacyRow(columns);
        SQLite::Statement rows(
                legacy,
                QStringLiteral("SELECT TRIM(customer_id), COUNT(*) FROM financial_transactions "
                               "WHERE %1 AND TRIM(COALESCE(customer_id, '')) != '' "
                               "GROUP BY TRIM(customer_id);")
                        .arg(live)
                        .toStdString());
        while (rows.executeStep())
            sourceEntries[reconColumnText(rows.getColumn(0))] = rows.getColumn(1).getInt64();
    }
    // Movements of a customer the copy does not hold are the move's own concern (it stops on
    // them); only the customers present are compared.
    for (auto it = sourceEntries.begin(); it != sourceEntries.end();) {
        it = targetCustomers.contains(it->first) ? std::next(it) : sourceEntries.erase(it);
    }
    std::map<QString, qint64> all = sourceEntries;
    all.insert(targetEntries.begin(), targetEntries.end());
    for (const auto &entry : all) {
        const QString &id = entry.first;
        const qint64 source = sourceEntries.count(id) ? sourceEntries[id] : 0;
        const qint64 copy = targetEntries.count(id) ? targetEntries[id] : 0;
        if (source != copy)
            reconMismatch(QStringLiteral("Cari defter hareket adedi sapması: Müşteri %1 için Hedef (%2) != Kaynak (%3)")
                             .arg(id, reconNumber(copy), reconNumber(source)));
    }
}

void checkSaleLines(SQLite::Database &legacy, SQLite::Database &target, const QSet<QString> &saleColumns)
{
    const qint64 source = reconHasTable(legacy, "sale_items")
            ? reconIntScalar(legacy,
                        QStringLiteral("SELECT COUNT(*) FROM sale_items i JOIN sales s ON s.id = "
                                       "i.sale_id WHERE %1;")
                                .arg(reconLiveLegacyRow(saleColumns, QStringLiteral("s."))))
            : 0;
    const qint64 copy = reconIntScalar(
            target,
            QStringLiteral("SELECT COUNT(*) FROM sale_items i JOIN sales s ON s.id = i.sale_id "
                           "WHERE s.%1;")
                    .arg(QLatin1String(kReconLiveTargetSale)));
    if (copy != source)
        reconMismatch(QStringLiteral("Satış kalemi adet mutabakat sapması: Hedef (%1) != Kaynak (%2)")
                         .arg(reconNumber(copy), reconNumber(source)));
}

// A legacy refund is carried as a Core Next refund row of the same id, its total the refunded
// amount taken back.
void checkRefunds(SQLite::Database &legacy, SQLite::Database &target)
{
    if (!reconHasTable(legacy, "refunds"))
        return;
    std::unordered_map<QString, qint64> stored;
    {
        SQLite::Statement rows(target, "SELECT id, total_cents FROM sales WHERE status = 'REFUND';");
        while (rows.executeStep())
            stored[reconColumnText(rows.getColumn(0))] = rows.getColumn(1).getInt64();
    }
    // A cancelled refund gave nothing back, and one of a sale the move left out (deleted,
    // missing) has nothing to belong to; a refund row reusing a sale's id is not carried.
    const QSet<QString> saleColumns = migration::getTableColumns(legacy, QStringLiteral("sales"));
    const QSet<QString> refundColumns = migration::getTableColumns(legacy, QStringLiteral("refunds"));
    const QString status = refundColumns.contains(QStringLiteral("status"))
            ? QStringLiteral("LOWER(TRIM(COALESCE(r.status, ''))) NOT IN ('cancelled', 'iptal')")
            : QStringLiteral("1");
    SQLite::Statement rows(
            legacy,
            QStringLiteral("SELECT r.id, r.amount FROM refunds r JOIN sales s ON s.id = r.sale_id "
                           "WHERE %1 AND %2 AND r.id NOT IN (SELECT id FROM sales WHERE id IS NOT NULL);")
                    .arg(status, reconLiveLegacyRow(saleColumns, QStringLiteral("s.")))
                    .toStdString());
    while (rows.executeStep()) {
        const QString id = reconColumnText(rows.getColumn(0));
        const qint64 amount = reconKurus(reconColumnReal(rows.getColumn(1)).value_or(0));
        const auto found = stored.find(id);
        if (found == stored.end() || -found->second != amount)
            reconMismatch(QStringLiteral("İade mutabakat sapması: İade %1 için Hedef (%2 kuruş) != Kaynak (%3 kuruş)")
                             .arg(id,
                                  found == stored.end() ? QStringLiteral("null")
                                                        : reconNumber(-found->second),
                                  reconNumber(amount)));
    }
}

// Each copied line's quantity in its unit: Core Next counts grams on a line of goods it sells by
// weight where the legacy file counts kilograms, and pieces alike on every other line. A line is
// found under the id the copy gives it; its unit is that of the product the copy points it to.
void checkLineQuantities(SQLite::Database &legacy,
                         SQLite::Database &target,
                         const std::vector<std::pair<QString, ReconSaleAmounts>> &sales)
{
    QSet<QString> weighed;
    {
        SQLite::Statement rows(target, "SELECT id, sale_type, unit FROM products;");
        while (rows.executeStep()) {
            if (soldByWeight(reconColumnText(rows.getColumn(1)), reconColumnText(rows.getColumn(2))))
                weighed.insert(reconColumnText(rows.getColumn(0)));
        }
    }
    struct CopiedLine
    {
        QString product;
        double quantity = 0;
    };
    std::unordered_map<QString, CopiedLine> copied;
    {
        SQLite::Statement rows(target, "SELECT id, product_id, quantity FROM sale_items;");
        while (rows.executeStep())
            copied[reconColumnText(rows.getColumn(0))]
                    = { reconColumnText(rows.getColumn(1)), reconColumnReal(rows.getColumn(2)).value_or(0) };
    }
    const auto compare = [&](const char *kind, const QString &id, const QString &legacyProduct,
                             double source) {
        const auto found = copied.find(id);
        const bool byWeight = weighed.contains(found == copied.end() ? legacyProduct : found->second.product);
        const QString unit = byWeight ? QStringLiteral("kg") : QStringLiteral("adet");
        // Grams are whole: a copy within half a gram of the kilograms holds them.
        const double copy = found == copied.end() ? 0
                : byWeight                        ? found->second.quantity / 1000.0
                                                  : found->second.quantity;
        if (found != copied.end() && std::abs(copy - source) <= (byWeight ? 0.0005 + 1e-9 : 0.001))
            return;
        reconMismatch(QStringLiteral("%1 miktar sapması: Kalem %2 için Hedef (%3) != Kaynak (%4 %5)")
                              .arg(QString::fromUtf8(kind), id,
                                   found == copied.end() ? QStringLiteral("null")
                                                         : realText(copy) + QLatin1Char(' ') + unit,
                                   realText(source), unit));
    };

    if (reconHasTable(legacy, "sale_items")) {
        QSet<QString> live;
        for (const auto &[id, amounts] : sales)
            live.insert(id);
        SQLite::Statement rows(legacy, "SELECT id, sale_id, product_id, quantity FROM sale_items;");
        int position = 0;
        while (rows.executeStep()) {
            const QString saleId = reconColumnText(rows.getColumn(1));
            if (!live.contains(saleId))
                continue;
            // A line without an id is numbered by the lines copied before it, as the copy does.
            const QString id = rows.getColumn(0).isNull()
                    ? saleId + QStringLiteral("-item-") + QString::number(position)
                    : reconColumnText(rows.getColumn(0));
            ++position;
            compare("Satış kalemi", id, reconColumnText(rows.getColumn(2)),
                    reconColumnReal(rows.getColumn(3)).value_or(1.0));
        }
    }
    if (reconHasTable(legacy, "refund_items")) {
        QSet<QString> refunds;
        {
            SQLite::Statement rows(target, "SELECT id FROM sales WHERE status = 'REFUND';");
            while (rows.executeStep())
                refunds.insert(reconColumnText(rows.getColumn(0)));
        }
        SQLite::Statement rows(legacy,
                               "SELECT id, refund_id, sale_item_id, product_id, quantity FROM refund_items;");
        while (rows.executeStep()) {
            const QString refundId = reconColumnText(rows.getColumn(1));
            if (!refunds.contains(refundId))
                continue;
            const QString id = rows.getColumn(0).isNull()
                    ? refundId + QStringLiteral("-item-") + reconColumnText(rows.getColumn(2))
                    : reconColumnText(rows.getColumn(0));
            compare("İade kalemi", id, reconColumnText(rows.getColumn(3)),
                    reconColumnReal(rows.getColumn(4)).value_or(1.0));
        }
    }
}

} // namespace

void MigrationReconciliation::verify(SQLite::Database &legacy,
                                     SQLite::Database &target,
                                     const std::function<void()> &beforeFinalChecks)
{
    checkProducts(legacy, target);
    checkCustomers(legacy, target);
    const QSet<QString> saleColumns = migration::getTableColumns(legacy, QStringLiteral("sales"));
    const std::vector<std::pair<QString, ReconSaleAmounts>> sales = reconLegacySales(legacy, saleColumns);
    checkSaleTotals(legacy, target, sales);
    if (beforeFinalChecks)
        beforeFinalChecks();
    checkTargetFile(target);
    checkEachSale(target, sales);
    checkLedgers(legacy, target);
    checkSaleLines(legacy, target, saleColumns);
    checkRefunds(legacy, target);
    checkLineQuantities(legacy, target, sales);
}

} // namespace korvane::core_next
