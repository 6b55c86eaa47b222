/*
 * Builds the schema of a new database by walking one fixed list in which an entry is either the
 * name of a stored statement or a function to call. `createAll` wraps that walk and the ledger
 * triggers in a savepoint, while `createTables` alone leaves transaction handling to its caller.
 * The name lists come from the schema object groups rather than from the creation order, so a new
 * table has to be entered in both. They are built on first use and then shared for the life of the
 * process.
 */
#include "infrastructure/database/schema/database_schema.h"

#include "infrastructure/database/schema/database_schema_auxiliary.h"
#include "infrastructure/database/schema/database_triggers.h"
#include "infrastructure/database/schema/product_search_index.h"
#include "infrastructure/database/schema/schema_objects.h"
#include "infrastructure/database/schema/scoped_savepoint.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <variant>

namespace korvane {
namespace {

using SchemaStep = void (*)(SQLite::Database &);
// The product index reports whether it could be built instead of failing.
using IndexStep = bool (*)(SQLite::Database &);
// A named statement of the business or bookkeeping tables, or a call that creates a group.
using CreationStep = std::variant<std::string_view, SchemaStep, IndexStep>;

// The creation order of a new database. Statements only need what precedes them: the views need
// the ledger, the product index needs `products`.
const CreationStep kSchemaCreationOrder[] = {
    "users",
    "idx_users_username",
    "products",
    "customers",

    "sales",
    "sale_items",
    "financial_transactions",
    "idx_ft_logical",

    "refunds",
    "refund_items",
    "idx_refund_items_sale_item",
    "idx_refunds_sale",
    "orders",

    "order_items",
    "sync_outbox_v4",
    "idx_sync_outbox_v4_state",
    "idx_sync_outbox_v4_entity",
    "sync_cursor_v4",
    "sync_applied_events",
    "idx_sync_applied_events_product",
    "idx_sync_applied_events_entity",

    "sync_conflicts_v4",
    "sync_quarantine_v4",
    "idx_sync_quarantine_v4_created",
    "sync_overlaps_v4",
    "audit_logs",

    &DatabaseSchemaAuxiliary::createAuditLogsTable,

    "idx_sales_customer",
    "idx_sales_status",
    "idx_products_category",
    "idx_customers_status",

    "idx_financial_transactions_customer",
    "idx_products_name",
    "idx_customers_name",
    "idx_sales_created",

    "idx_ft_created",
    "idx_sale_items_sale",
    "idx_sales_idempotency",

    "idx_audit_logs_created",
    "idx_sales_synced",
    "idx_sale_items_product",
    "idx_ft_reference",

    "idx_audit_logs_action",
    "idx_orders_customer",
    "idx_orders_order_number",
    "order_number_sequence",

    "order_number_sequence_row",

    "idx_orders_status",
    "idx_orders_created",
    "idx_order_items_order",
    "idx_order_items_product",

    "idx_order_items_composite",
    "idx_orders_active_lookup",
    "idx_products_active_lookup",
    "idx_customers_active_lookup",

    "cash_expenses",
    "idx_cash_expenses_date",
    "cash_counts",

    &DatabaseSchema::createViews,

    "settings",
    "failed_push_log",
    "idx_failed_push_resolved",
    "idx_failed_push_next_retry",

    "sync_state_log",
    "idx_sync_state_session",
    "idx_sync_state_occurred",
    "sms_logs",

    "idx_sms_logs_status",
    "idx_sms_logs_created",
    "print_queue",
    "idx_print_queue_status",
    "idx_print_queue_created",

    &DatabaseSchemaAuxiliary::createPrintingV2Tables,

    &ProductSearchIndex::ensure,

    "audit_events",
    "idx_audit_events_timestamp",
    "idx_audit_events_type",
    "business_profile",

    "client_telemetry_logs",

    &DatabaseSchemaAuxiliary::createTerminalAndInstallmentTables,

    &DatabaseSchemaAuxiliary::createHazelnutTables,
};

// Gathers names across the groups listed here by hand. A table whose group is left out would be
// absent from `tableNames`, and `isSchemaTable` would then refuse it.
QStringList namesOf(schema::SchemaObjectKind kind)
{
    QStringList names;
    for (const auto group : { schema::businessTables(),
                              schema::bookkeepingTables(),
                              schema::ledgerAuditTables(),
                              schema::terminalAndInstallmentTables(),
                              schema::hazelnutTables(),
                              schema::printingTables() }) {
        for (const schema::SchemaObject &object : group) {
            // The name is a string_view, which need not end in a null byte, so its length is
            // passed along.
            if (object.kind == kind)
                names.append(QString::fromUtf8(object.name.data(), qsizetype(object.name.size())));
        }
    }
    // Sorting keeps the result independent of the order of the groups and of the objects within
    // them.
    names.sort();
    return names;
}

} // namespace

// Opens no savepoint of its own: when a step throws, the earlier steps stay in place unless the
// caller rolls back.
SchemaCreation DatabaseSchema::createTables(SQLite::Database &db)
{
    SchemaCreation result;
    for (const CreationStep &step : kSchemaCreationOrder) {
        // The return type of a listed function picks its branch. "users" is looked up and run,
        // `createViews` returns void and is simply called, and `ProductSearchIndex::ensure`
        // returns bool, which becomes the reported index state. A second bool step would overwrite
        // that result.
        if (const auto *name = std::get_if<std::string_view>(&step))
            schema::run(db, schema::findObject(*name));
        else if (const auto *create = std::get_if<SchemaStep>(&step))
            (*create)(db);
        else
            result.productSearchIndex = std::get<IndexStep>(step)(db);
    }
    return result;
}

// The triggers come last because `createTriggers` installs nothing and returns false while
// `financial_transactions` or `customers` is missing.
SchemaCreation DatabaseSchema::createAll(SQLite::Database &db)
{
    // Has to be opened before the first step. An exception from the tables or the triggers skips
    // the commit below, and the whole schema is undone together.
    schema::ScopedSavepoint savepoint(db, "korvane_create_schema");
    const SchemaCreation result = createTables(db);
    DatabaseTriggers::createTriggers(db);
    savepoint.commit();
    return result;
}

const QStringList &DatabaseSchema::tableNames()
{
    // Initialised once, even with concurrent first callers, so the returned reference stays valid
    // and the groups are not scanned again.
    static const QStringList names = namesOf(schema::SchemaObjectKind::Table);
    return names;
}

const QStringList &DatabaseSchema::viewNames()
{
    // Kept by hand, in sorted order like the table names, because the views are made by
    // `createViews`; a view added there needs an entry here.
    static const QStringList names
            = { QStringLiteral("v_customer_ledger_effect"), QStringLiteral("v_financial_ledger") };
    return names;
}

bool DatabaseSchema::isSchemaTable(const QString &name)
{
    // The match is exact and case-sensitive, although SQLite itself ignores case in table names:
    // "Products" is refused where "products" passes. Index and view names are refused too.
    return tableNames().contains(name);
}

// Uses the same lookup as `createTables`, so a caller that runs the text gets the definition a new
// database gets.
std::string_view DatabaseSchema::createStatement(std::string_view name)
{
    return schema::findObject(name).sql;
}

} // namespace korvane
