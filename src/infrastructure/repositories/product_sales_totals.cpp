#include "infrastructure/repositories/product_sales_totals.h"

#include "infrastructure/database/gateway/db_gateway.h"

#include <QList>
#include <QStringList>

namespace korvane {
namespace {

// The figure of the product named by the SQL expression `id`, as the lines give it.
QString unitsOf(const QString &id)
{
    return QStringLiteral(
                   "((SELECT COALESCE(SUM(si.quantity), 0) FROM sale_items si JOIN sales s ON "
                   "s.id = si.sale_id WHERE si.product_id = %1 AND s.status != 'cancelled') + "
                   "(SELECT COALESCE(SUM(oi.quantity), 0) FROM order_items oi JOIN orders o ON "
                   "o.id = oi.order_id WHERE oi.product_id = %1 AND (o.is_deleted = 0 OR "
                   "o.is_deleted IS NULL) AND o.status != 'cancelled'))")
            .arg(id);
}

// Marks the products that `select` names in its column `id`. It can never meet a conflict: the
// conflict clause of the statement that fired the trigger would otherwise apply to it.
QString mark(const QString &select)
{
    return QStringLiteral(
                   "INSERT INTO product_sales_dirty (product_id) SELECT DISTINCT m.id FROM (")
            + select
            + QStringLiteral(") m WHERE m.id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                             "product_sales_dirty d WHERE d.product_id = m.id);");
}

QString markValue(const char *expression)
{
    return mark(QStringLiteral("SELECT ") + QLatin1String(expression) + QStringLiteral(" AS id"));
}

struct Trigger
{
    QString name;
    QString sql;
};

Trigger trigger(const QString &name, const QString &when, const QStringList &statements)
{
    return { name,
             QStringLiteral("CREATE TRIGGER IF NOT EXISTS ") + name + u' ' + when
                     + QStringLiteral(" BEGIN ") + statements.join(u' ') + QStringLiteral(" END") };
}

// The triggers of one kind of document (`sales` with `sale_items` linked by `sale_id`, `orders`
// with `order_items` by `order_id`) and of its lines.
QList<Trigger> triggersOf(const QString &documents,
                          const QString &lines,
                          const QString &link,
                          const QString &countedColumns)
{
    const QString prefix = QStringLiteral("product_sales_") + lines;
    const auto linesOf = [&](const char *column, const char *value) -> QString {
        return QStringLiteral("SELECT product_id AS id FROM ") + lines + QStringLiteral(" WHERE ")
                + QLatin1String(column) + QStringLiteral(" = ") + QLatin1String(value);
    };
    const QString onLines = QStringLiteral(" ON ") + lines;
    const QString onDocuments = QStringLiteral(" ON ") + documents;
    return {
        // An insert that replaces a line removes the old one without firing a delete trigger.
        trigger(prefix + QStringLiteral("_bi"),
                QStringLiteral("BEFORE INSERT") + onLines,
                { mark(linesOf("id", "NEW.id")) }),
        trigger(prefix + QStringLiteral("_ai"),
                QStringLiteral("AFTER INSERT") + onLines,
                { markValue("NEW.product_id") }),
        trigger(prefix + QStringLiteral("_ad"),
                QStringLiteral("AFTER DELETE") + onLines,
                { markValue("OLD.product_id") }),
        trigger(prefix + QStringLiteral("_au"),
                QStringLiteral("AFTER UPDATE OF product_id, quantity, ") + link + onLines,
                { markValue("OLD.product_id"), markValue("NEW.product_id") }),
        // Lines written before their document, or kept by a document that replaced its row.
        trigger(prefix + QStringLiteral("_doc_ai"),
                QStringLiteral("AFTER INSERT") + onDocuments,
                { mark(QStringLiteral("SELECT product_id AS id FROM ") + lines
                       + QStringLiteral(" WHERE ") + link + QStringLiteral(" = NEW.id")) }),
        trigger(prefix + QStringLiteral("_doc_au"),
                QStringLiteral("AFTER UPDATE OF id, ") + countedColumns + onDocuments,
                { mark(QStringLiteral("SELECT product_id AS id FROM ") + lines
                       + QStringLiteral(" WHERE ") + link
                       + QStringLiteral(" IN (OLD.id, NEW.id)")) }),
        // Before: lines that outlive their document (foreign keys off) stop counting too.
        trigger(prefix + QStringLiteral("_doc_bd"),
                QStringLiteral("BEFORE DELETE") + onDocuments,
                { mark(QStringLiteral("SELECT product_id AS id FROM ") + lines
                       + QStringLiteral(" WHERE ") + link + QStringLiteral(" = OLD.id")) }),
    };
}

QList<Trigger> triggers()
{
    return triggersOf(QStringLiteral("sales"),
                      QStringLiteral("sale_items"),
                      QStringLiteral("sale_id"),
                      QStringLiteral("status"))
            + triggersOf(QStringLiteral("orders"),
                         QStringLiteral("order_items"),
                         QStringLiteral("order_id"),
                         QStringLiteral("status, is_deleted"));
}

const QString kTotalsTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS product_sales_totals (product_id TEXT PRIMARY KEY, units "
        "REAL NOT NULL) WITHOUT ROWID");
const QString kDirtyTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS product_sales_dirty (product_id TEXT PRIMARY KEY) WITHOUT "
        "ROWID");

} // namespace

QString ProductSalesTotals::orderBy()
{
    return QStringLiteral("COALESCE((SELECT t.units FROM product_sales_totals t WHERE "
                          "t.product_id = products.id), 0) DESC, name ASC");
}

QString ProductSalesTotals::orderBySummingLines()
{
    return unitsOf(QStringLiteral("products.id")) + QStringLiteral(" DESC, name ASC");
}

bool ProductSalesTotals::isInstalled(DbGateway &gateway)
{
    QStringList expected { QStringLiteral("product_sales_totals"),
                           QStringLiteral("product_sales_dirty") };
    for (const Trigger &t : triggers())
        expected.push_back(t.name);
    SqlArgs args;
    QStringList marks;
    for (const QString &name : expected) {
        args.push_back(name);
        marks.push_back(QStringLiteral("?"));
    }
    const Rows rows = gateway.rawQuery(
            QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master WHERE name IN (")
                    + marks.join(QStringLiteral(", ")) + u')',
            args);
    return !rows.empty() && rows.front()["n"] == qsizetype(expected.size());
}

void ProductSalesTotals::install(DbGateway &gateway)
{
    gateway.transaction([&] {
        gateway.execute(kTotalsTable);
        gateway.execute(kDirtyTable);
        for (const Trigger &t : triggers())
            gateway.execute(t.sql);
        gateway.execute(QStringLiteral("DELETE FROM product_sales_dirty"));
        gateway.execute(QStringLiteral("DELETE FROM product_sales_totals"));
        // The sale part first, then the order part added to it: the figure is their sum, as the
        // summing order has it.
        gateway.execute(QStringLiteral(
                "INSERT INTO product_sales_totals (product_id, units) SELECT si.product_id, "
                "SUM(si.quantity) FROM sale_items si JOIN sales s ON s.id = si.sale_id WHERE "
                "s.status != 'cancelled' GROUP BY si.product_id"));
        gateway.execute(QStringLiteral(
                "INSERT INTO product_sales_totals (product_id, units) SELECT oi.product_id, "
                "SUM(oi.quantity) FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE "
                "(o.is_deleted = 0 OR o.is_deleted IS NULL) AND o.status != 'cancelled' GROUP BY "
                "oi.product_id ON CONFLICT (product_id) DO UPDATE SET units = units + "
                "excluded.units"));
    });
}

void ProductSalesTotals::refresh(DbGateway &gateway)
{
    if (gateway.rawQuery(QStringLiteral("SELECT 1 AS marked FROM product_sales_dirty LIMIT 1"))
                .empty())
        return;
    gateway.transaction([&] {
        gateway.execute(QStringLiteral("INSERT OR REPLACE INTO product_sales_totals (product_id, "
                                       "units) SELECT d.product_id, ")
                        + unitsOf(QStringLiteral("d.product_id"))
                        + QStringLiteral(" FROM product_sales_dirty d"));
        gateway.execute(QStringLiteral("DELETE FROM product_sales_totals WHERE units = 0"));
        gateway.execute(QStringLiteral("DELETE FROM product_sales_dirty"));
    });
}

} // namespace korvane
