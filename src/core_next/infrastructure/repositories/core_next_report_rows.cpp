#include "core_next/infrastructure/repositories/core_next_report_rows.h"

#include "core_next/infrastructure/repositories/core_next_financial_transaction_repository.h"
#include "infrastructure/database/migrations/migration_step.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QHash>
#include <QStringList>

namespace korvane::core_next {
namespace {

using ColumnMap = QHash<QString, QString>;

// The schema name the Core Next file is attached under.
const QString kCore = QStringLiteral("core_next");

// The legacy columns of `table`, each from `mapped` or else `fallback` (with "%1" the column's
// name), named as the legacy column.
QString columnsAs(const QStringList &columns, const ColumnMap &mapped, const QString &fallback)
{
    QStringList terms;
    for (const QString &column : columns)
        terms << mapped.value(column, fallback.contains(QLatin1String("%1")) ? fallback.arg(column) : fallback)
                        + QStringLiteral(" AS ") + column;
    return terms.join(QStringLiteral(", "));
}

// One field of a Core Next ledger row read as a legacy transaction, by the one conversion the
// Core Next ledger repository reads its rows with: field, id, customer_id, entry_type,
// amount_cents, description, reference_sale_id, balance_after_cents, created_at.
void ledgerField(sqlite3_context *context, int count, sqlite3_value **values)
{
    const auto text = [&](int i) -> Json {
        if (i >= count || sqlite3_value_type(values[i]) == SQLITE_NULL)
            return Json();
        return Json(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[i]))));
    };
    const auto integer = [&](int i) -> Json {
        if (i >= count || sqlite3_value_type(values[i]) == SQLITE_NULL)
            return Json();
        return Json(static_cast<qint64>(sqlite3_value_int64(values[i])));
    };
    try {
        Json row = Json::object();
        row["id"] = text(1);
        row["customer_id"] = text(2);
        row["entry_type"] = text(3);
        row["amount_cents"] = integer(4);
        row["description"] = text(5);
        row["reference_sale_id"] = text(6);
        row["balance_after_cents"] = integer(7);
        row["created_at"] = integer(8);
        const FinancialTransactionEntity entity
                = CoreNextFinancialTransactionRepository::rowToEntity(row);
        const QByteArray field = text(0).is_string() ? text(0).get<QString>().toUtf8() : QByteArray();
        if (field == "type") {
            const QByteArray type = entity.type.toUtf8();
            sqlite3_result_text(context, type.constData(), type.size(), SQLITE_TRANSIENT);
        } else if (field == "amount") {
            sqlite3_result_double(context, entity.amount);
        } else if (field == "paid") {
            sqlite3_result_double(context, entity.paidAmount);
        } else if (field == "debt") {
            sqlite3_result_double(context, entity.debtAmount);
        } else if (field == "description") {
            const Json metadata = entity.metadata.value_or(Json::object());
            const QByteArray description = metadata.value("description", Json("")).is_string()
                    ? metadata["description"].get<QString>().toUtf8()
                    : QByteArray();
            sqlite3_result_text(context, description.constData(), description.size(), SQLITE_TRANSIENT);
        } else {
            sqlite3_result_null(context);
        }
    } catch (const std::exception &error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

QString ledgerCall(const char *field)
{
    return QStringLiteral("core_next_ledger_field('%1', l.id, l.customer_id, l.entry_type, "
                          "l.amount_cents, l.description, l.reference_sale_id, "
                          "l.balance_after_cents, l.created_at)")
            .arg(QLatin1String(field));
}

// What a sale's payment parts of `type` came to, in kuruş.
QString paidBy(const QString &sale, const char *type)
{
    return QStringLiteral("COALESCE((SELECT SUM(p.amount_cents) FROM %1.sale_payments p "
                          "WHERE p.sale_id = %2 AND p.payment_type = '%3'), 0)")
            .arg(kCore, sale, QLatin1String(type));
}

// A Core Next sale's method in the legacy words: one kind of part gives its method, several
// give a mixed sale (whose split its ledger row's breakdown holds).
QString saleMethod(const QString &sale)
{
    return QStringLiteral("(SELECT CASE WHEN COUNT(DISTINCT p.payment_type) > 1 THEN 'karma' "
                          "ELSE CASE MAX(p.payment_type) WHEN 'creditCard' THEN 'card' "
                          "WHEN 'onAccount' THEN 'veresiye' WHEN 'bankTransfer' THEN 'havale' "
                          "ELSE 'cash' END END FROM %1.sale_payments p WHERE p.sale_id = %2)")
            .arg(kCore, sale);
}

// Payments taken on a Core Next sale after it was made, in kuruş (the legacy sale's paid amount
// includes them).
QString laterPayments(const QString &sale)
{
    return QStringLiteral("COALESCE((SELECT SUM(l.amount_cents) FROM %1.ledger_entries l "
                          "WHERE l.reference_sale_id = %2 "
                          "AND UPPER(l.entry_type) IN ('PAYMENT', 'COLLECTION')), 0)")
            .arg(kCore, sale);
}

QString notInLegacy(const QString &table, const QString &id)
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM main.%1 x WHERE x.id = %2)").arg(table, id);
}

// The sales Core Next completed (its returns are read as returns).
QString coreSales()
{
    return QStringLiteral("FROM %1.sales c WHERE UPPER(c.status) <> 'REFUND' AND %2")
            .arg(kCore, notInLegacy(QStringLiteral("sales"), QStringLiteral("c.id")));
}

QString salesView(const QStringList &columns)
{
    const QString paid = QStringLiteral("(c.paid_cents + %1)").arg(laterPayments(QStringLiteral("c.id")));
    const ColumnMap mapped {
        { QStringLiteral("id"), QStringLiteral("c.id") },
        { QStringLiteral("customer_id"), QStringLiteral("c.customer_id") },
        { QStringLiteral("receipt_no"), QStringLiteral("c.receipt_no") },
        { QStringLiteral("total_amount"), QStringLiteral("c.total_cents / 100.0") },
        { QStringLiteral("total_amount_minor"), QStringLiteral("c.total_cents") },
        { QStringLiteral("paid_amount"), paid + QStringLiteral(" / 100.0") },
        { QStringLiteral("paid_amount_minor"), paid },
        { QStringLiteral("payment_method"), saleMethod(QStringLiteral("c.id")) },
        { QStringLiteral("status"), QStringLiteral("LOWER(c.status)") },
        { QStringLiteral("created_at"), QStringLiteral("c.created_at") },
        { QStringLiteral("updated_at"), QStringLiteral("c.created_at") },
        { QStringLiteral("idempotency_key"), QStringLiteral("c.idempotency_key") },
        { QStringLiteral("is_synced"), QStringLiteral("0") },
        { QStringLiteral("is_deleted"), QStringLiteral("0") },
        { QStringLiteral("refunded_amount"), QStringLiteral("0.0") },
        { QStringLiteral("refunded_amount_minor"), QStringLiteral("0") },
        { QStringLiteral("fsm_state"), QStringLiteral("LOWER(c.status)") },
        { QStringLiteral("discount_amount"), QStringLiteral("c.discount_cents / 100.0") },
        { QStringLiteral("discount_amount_minor"), QStringLiteral("c.discount_cents") },
    };
    return QStringLiteral("SELECT %1 FROM main.sales UNION ALL SELECT %2 %3")
            .arg(columns.join(QStringLiteral(", ")), columnsAs(columns, mapped, QStringLiteral("NULL")),
                 coreSales());
}

QString saleItemsView(const QStringList &columns)
{
    // Weighed lines hold grams in Core Next and kilograms in the legacy file.
    const QString quantity = QStringLiteral(
            "CASE WHEN p.sale_type = 'weighed' OR p.unit IN ('kg', 'gram') "
            "THEN i.quantity / 1000.0 ELSE i.quantity END");
    const ColumnMap mapped {
        { QStringLiteral("id"), QStringLiteral("i.id") },
        { QStringLiteral("sale_id"), QStringLiteral("i.sale_id") },
        { QStringLiteral("product_id"), QStringLiteral("i.product_id") },
        { QStringLiteral("product_name"), QStringLiteral("i.product_name") },
        { QStringLiteral("quantity"), quantity },
        { QStringLiteral("unit_price"), QStringLiteral("i.unit_price_cents / 100.0") },
        { QStringLiteral("unit_price_minor"), QStringLiteral("i.unit_price_cents") },
        { QStringLiteral("subtotal"), QStringLiteral("i.total_cents / 100.0") },
        { QStringLiteral("subtotal_minor"), QStringLiteral("i.total_cents") },
        { QStringLiteral("vat_rate"), QStringLiteral("i.vat_rate") },
        { QStringLiteral("vat"), QStringLiteral("i.vat_rate") },
        { QStringLiteral("created_at"), QStringLiteral("c.created_at") },
    };
    return QStringLiteral("SELECT %1 FROM main.sale_items UNION ALL SELECT %2 "
                          "FROM %3.sale_items i JOIN %3.sales c ON c.id = i.sale_id "
                          "LEFT JOIN %3.products p ON p.id = i.product_id "
                          "WHERE UPPER(c.status) <> 'REFUND' AND %4")
            .arg(columns.join(QStringLiteral(", ")), columnsAs(columns, mapped, QStringLiteral("NULL")),
                 kCore, notInLegacy(QStringLiteral("sales"), QStringLiteral("c.id")));
}

// A Core Next return is a refund sale with one payment part for each way the money went back:
// each part reads as a legacy refund record.
QString refundsView(const QStringList &columns)
{
    const ColumnMap mapped {
        { QStringLiteral("id"), QStringLiteral("p.id") },
        { QStringLiteral("sale_id"), QStringLiteral("r.id") },
        { QStringLiteral("amount"), QStringLiteral("ABS(p.amount_cents) / 100.0") },
        { QStringLiteral("refund_method"),
          QStringLiteral("CASE p.payment_type WHEN 'cash' THEN 'cash' WHEN 'creditCard' THEN 'card' "
                         "WHEN 'on_account' THEN 'balance' WHEN 'onAccount' THEN 'balance' "
                         "ELSE p.payment_type END") },
        { QStringLiteral("reason"), QStringLiteral("r.receipt_no") },
        { QStringLiteral("status"), QStringLiteral("'completed'") },
        { QStringLiteral("created_at"), QStringLiteral("r.created_at") },
    };
    return QStringLiteral("SELECT %1 FROM main.refunds UNION ALL SELECT %2 "
                          "FROM %3.sale_payments p JOIN %3.sales r ON r.id = p.sale_id "
                          "WHERE UPPER(r.status) = 'REFUND' AND p.amount_cents <> 0 AND %4 AND %5")
            .arg(columns.join(QStringLiteral(", ")), columnsAs(columns, mapped, QStringLiteral("NULL")),
                 kCore, notInLegacy(QStringLiteral("refunds"), QStringLiteral("r.id")),
                 notInLegacy(QStringLiteral("sales"), QStringLiteral("r.id")));
}

// The ledger: Core Next's entries read as legacy transactions, with the method their sync event
// carried (the entry keeps none). A Core Next sale reads as the legacy sale's own ledger row,
// with its split in the breakdown a mixed sale is read by; it stands for the debt entry the
// checkout posted, which is left out so the debt counts once.
QString ledgerView(const QStringList &columns)
{
    const auto lira = [](const QString &kurus) -> QString { return kurus + QStringLiteral(" / 100.0"); };
    const auto minor = [](const QString &real) -> QString {
        return QStringLiteral("CAST(ROUND(%1 * 100) AS INTEGER)").arg(real);
    };
    const ColumnMap entries {
        { QStringLiteral("id"), QStringLiteral("l.id") },
        { QStringLiteral("type"), ledgerCall("type") },
        { QStringLiteral("customer_id"), QStringLiteral("NULLIF(l.customer_id, '%1')")
                                                 .arg(CoreNextFinancialTransactionRepository::kWalkInCustomerId) },
        { QStringLiteral("amount"), ledgerCall("amount") },
        { QStringLiteral("amount_minor"), minor(ledgerCall("amount")) },
        { QStringLiteral("paid_amount"), ledgerCall("paid") },
        { QStringLiteral("paid_amount_minor"), minor(ledgerCall("paid")) },
        { QStringLiteral("debt_amount"), ledgerCall("debt") },
        { QStringLiteral("debt_amount_minor"), minor(ledgerCall("debt")) },
        { QStringLiteral("reference_id"), QStringLiteral("l.reference_sale_id") },
        { QStringLiteral("description"), ledgerCall("description") },
        { QStringLiteral("payment_method"), QStringLiteral("ev.method") },
        { QStringLiteral("created_at"), QStringLiteral("l.created_at") },
        { QStringLiteral("logical_clock"), QStringLiteral("l.created_at") },
        { QStringLiteral("is_deleted"), QStringLiteral("0") },
        { QStringLiteral("is_synced"), QStringLiteral("0") },
    };
    const QString cash = paidBy(QStringLiteral("c.id"), "cash");
    const QString card = paidBy(QStringLiteral("c.id"), "creditCard");
    const ColumnMap sales {
        { QStringLiteral("id"), QStringLiteral("'sale-' || c.id") },
        { QStringLiteral("type"), QStringLiteral("'sale'") },
        { QStringLiteral("customer_id"), QStringLiteral("c.customer_id") },
        { QStringLiteral("amount"), lira(QStringLiteral("c.total_cents")) },
        { QStringLiteral("amount_minor"), QStringLiteral("c.total_cents") },
        { QStringLiteral("paid_amount"), lira(QStringLiteral("c.paid_cents")) },
        { QStringLiteral("paid_amount_minor"), QStringLiteral("c.paid_cents") },
        { QStringLiteral("debt_amount"), lira(QStringLiteral("c.debt_cents")) },
        { QStringLiteral("debt_amount_minor"), QStringLiteral("c.debt_cents") },
        { QStringLiteral("reference_id"), QStringLiteral("c.id") },
        { QStringLiteral("description"), QStringLiteral("'Fiş #' || c.receipt_no") },
        { QStringLiteral("metadata"),
          QStringLiteral("json_object('payment_breakdown', json_object('cash_applied', %1 / 100.0, "
                         "'card', %2 / 100.0, 'debt', c.debt_cents / 100.0))")
                  .arg(cash, card) },
        { QStringLiteral("payment_method"), saleMethod(QStringLiteral("c.id")) },
        { QStringLiteral("created_at"), QStringLiteral("c.created_at") },
        { QStringLiteral("logical_clock"), QStringLiteral("c.created_at") },
        { QStringLiteral("is_deleted"), QStringLiteral("0") },
        { QStringLiteral("is_synced"), QStringLiteral("0") },
    };
    return QStringLiteral(
                   "SELECT %1 FROM main.financial_transactions "
                   "UNION ALL SELECT %2 FROM %4.ledger_entries l "
                   "LEFT JOIN (SELECT entity_id, MAX(json_extract(payload_json, '$.payment_method')) "
                   "AS method FROM %4.sync_events WHERE entity_type = 'financial_transaction' "
                   "GROUP BY entity_id) ev ON ev.entity_id = l.id "
                   "WHERE l.entry_type <> 'debitSale' AND %5 "
                   "UNION ALL SELECT %3 %6")
            .arg(columns.join(QStringLiteral(", ")),
                 columnsAs(columns, entries, QStringLiteral("NULL")),
                 columnsAs(columns, sales, QStringLiteral("NULL")), kCore,
                 notInLegacy(QStringLiteral("financial_transactions"), QStringLiteral("l.id")),
                 coreSales());
}

QString customersView(const QStringList &columns)
{
    const ColumnMap mapped {
        { QStringLiteral("id"), QStringLiteral("c.id") },
        { QStringLiteral("name"), QStringLiteral("c.name") },
        { QStringLiteral("phone"), QStringLiteral("c.phone") },
        { QStringLiteral("email"), QStringLiteral("c.email") },
        { QStringLiteral("balance"), QStringLiteral("c.balance_cents / 100.0") },
        { QStringLiteral("balance_minor"), QStringLiteral("c.balance_cents") },
        { QStringLiteral("credit_limit"), QStringLiteral("c.credit_limit_cents / 100.0") },
        { QStringLiteral("credit_limit_minor"), QStringLiteral("c.credit_limit_cents") },
        { QStringLiteral("status"),
          QStringLiteral("CASE WHEN c.is_active = 1 THEN COALESCE(m.status, 'active') ELSE 'inactive' END") },
        { QStringLiteral("is_active"), QStringLiteral("c.is_active") },
        { QStringLiteral("is_deleted"), QStringLiteral("c.is_deleted") },
        // Core Next keeps no joining time: a customer it added joined with its first sync event
        // (its last change would make an old customer new again).
        { QStringLiteral("created_at"),
          QStringLiteral("COALESCE(m.created_at, (SELECT MIN(e.client_timestamp) FROM %1.sync_events e "
                         "WHERE e.entity_type = 'customer' AND e.entity_id = c.id))")
                  .arg(kCore) },
        { QStringLiteral("updated_at"), QStringLiteral("c.updated_at") },
    };
    return QStringLiteral("SELECT %2 FROM %3.customers c LEFT JOIN main.customers m ON m.id = c.id "
                          "WHERE c.id <> '%4' "
                          "UNION ALL SELECT %1 FROM main.customers x WHERE NOT EXISTS "
                          "(SELECT 1 FROM %3.customers c WHERE c.id = x.id)")
            .arg(columns.join(QStringLiteral(", ")), columnsAs(columns, mapped, QStringLiteral("m.%1")),
                 kCore, CoreNextFinancialTransactionRepository::kWalkInCustomerId);
}

QString productsView(const QStringList &columns)
{
    const ColumnMap mapped {
        { QStringLiteral("id"), QStringLiteral("c.id") },
        { QStringLiteral("name"), QStringLiteral("c.name") },
        { QStringLiteral("price"), QStringLiteral("c.price_cents / 100.0") },
        { QStringLiteral("price_minor"), QStringLiteral("c.price_cents") },
        { QStringLiteral("purchase_price"), QStringLiteral("COALESCE(c.cost_price_cents, 0) / 100.0") },
        { QStringLiteral("purchase_price_minor"), QStringLiteral("COALESCE(c.cost_price_cents, 0)") },
        { QStringLiteral("quantity"), QStringLiteral("c.stock_quantity") },
        { QStringLiteral("min_stock"), QStringLiteral("COALESCE(m.min_stock, CAST(c.critical_threshold AS INTEGER))") },
        { QStringLiteral("unit"),
          QStringLiteral("COALESCE(m.unit, CASE c.unit WHEN 'piece' THEN 'adet' ELSE c.unit END)") },
        { QStringLiteral("category"),
          QStringLiteral("COALESCE((SELECT k.name FROM %1.categories k WHERE k.id = c.category_id), "
                         "m.category, 'Genel')")
                  .arg(kCore) },
        { QStringLiteral("vat"), QStringLiteral("c.vat_rate") },
        { QStringLiteral("is_active"), QStringLiteral("c.is_active") },
        { QStringLiteral("is_deleted"), QStringLiteral("c.is_deleted") },
        { QStringLiteral("image_url"), QStringLiteral("c.image_url") },
        { QStringLiteral("sale_type"), QStringLiteral("c.sale_type") },
        { QStringLiteral("minimum_weight_grams"), QStringLiteral("c.minimum_weight_grams") },
        { QStringLiteral("created_at"), QStringLiteral("COALESCE(m.created_at, c.updated_at)") },
        { QStringLiteral("updated_at"), QStringLiteral("c.updated_at") },
    };
    return QStringLiteral("SELECT %2 FROM %3.products c LEFT JOIN main.products m ON m.id = c.id "
                          "UNION ALL SELECT %1 FROM main.products x WHERE NOT EXISTS "
                          "(SELECT 1 FROM %3.products c WHERE c.id = x.id)")
            .arg(columns.join(QStringLiteral(", ")), columnsAs(columns, mapped, QStringLiteral("m.%1")),
                 kCore);
}

} // namespace

void readCoreNextRowsAsLegacy(SQLite::Database &db, const QString &coreNextPath)
{
    // Attached under the connection's own read-only flags.
    SQLite::Statement attach(db, "ATTACH DATABASE ? AS " + kCore.toStdString());
    attach.bind(1, coreNextPath.toStdString());
    attach.exec();
    const int registered = sqlite3_create_function_v2(
            db.getHandle(), "core_next_ledger_field", 9,
            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, &ledgerField, nullptr,
            nullptr, nullptr);
    if (registered != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), registered);

    const std::pair<const char *, QString (*)(const QStringList &)> views[] = {
        { "sales", &salesView },
        { "sale_items", &saleItemsView },
        { "refunds", &refundsView },
        { "financial_transactions", &ledgerView },
        { "customers", &customersView },
        { "products", &productsView },
    };
    for (const auto &[table, view] : views) {
        const QString name = QString::fromLatin1(table);
        const QStringList columns = migrations::columnNames(db, table);
        if (columns.isEmpty())
            continue;
        db.exec(QStringLiteral("CREATE TEMP VIEW %1 AS %2").arg(name, view(columns)).toStdString());
    }
}

} // namespace korvane::core_next
