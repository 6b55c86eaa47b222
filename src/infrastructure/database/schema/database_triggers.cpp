#include "infrastructure/database/schema/database_triggers.h"

#include "infrastructure/database/schema/database_schema.h"
#include "infrastructure/database/schema/database_schema_auxiliary.h"
#include "infrastructure/database/schema/scoped_savepoint.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDebug>

#include <stdexcept>

namespace korvane {
namespace {

// Every guarded column is compared with IS NOT so that a change between NULL and a value is
// refused as well: with a plain != a ledger row could be moved off its customer (customer_id set
// to NULL), erasing that customer's debt from the account while the row stays "immutable".
constexpr const char *kBlockUpdate = R"sql(CREATE TRIGGER trg_ft_block_update
BEFORE UPDATE ON financial_transactions
FOR EACH ROW
WHEN OLD.id IS NOT NEW.id
  OR OLD.type IS NOT NEW.type
  OR OLD.customer_id IS NOT NEW.customer_id
  OR OLD.amount IS NOT NEW.amount
  OR OLD.paid_amount IS NOT NEW.paid_amount
  OR OLD.debt_amount IS NOT NEW.debt_amount
  OR OLD.reference_id IS NOT NEW.reference_id
  OR OLD.created_at IS NOT NEW.created_at
BEGIN
  SELECT RAISE(ABORT, 'Kritik Hata: Finansal defter kayıtları değiştirilemez (Ledger Immutability).');
END)sql";

constexpr const char *kBlockDelete = R"sql(CREATE TRIGGER trg_ft_block_delete
BEFORE DELETE ON financial_transactions
FOR EACH ROW
BEGIN
  SELECT RAISE(ABORT, 'Kritik Hata: Finansal defter kayıtları silinemez (Ledger Immutability).');
END)sql";

std::string insertTrigger()
{
    const std::string effect = DatabaseSchema::balanceEffectSql("NEW");
    return R"sql(CREATE TRIGGER trg_ft_insert
AFTER INSERT ON financial_transactions
FOR EACH ROW
BEGIN
  INSERT INTO trigger_audit_logs
    (trigger_name, customer_id, transaction_id, before_balance, after_balance, timestamp)
  SELECT 'trg_ft_insert', NEW.customer_id, NEW.id, balance, balance + ()sql"
            + effect + R"sql(), DATETIME('now')
  FROM customers WHERE id = NEW.customer_id;
  UPDATE customers SET balance = balance + ()sql"
            + effect + R"sql() WHERE id = NEW.customer_id;
END)sql";
}

// `deleted_at` is listed beside `is_deleted` because either one makes a row's effect 0.0: a
// soft delete that only stamps `deleted_at` would otherwise leave the debt in the balance.
std::string updateTrigger()
{
    return R"sql(CREATE TRIGGER trg_ft_update
AFTER UPDATE OF type, customer_id, amount, paid_amount, debt_amount, is_deleted, deleted_at ON financial_transactions
FOR EACH ROW
BEGIN
  UPDATE customers SET balance = balance - ()sql"
            + DatabaseSchema::balanceEffectSql("OLD") + R"sql() WHERE id = OLD.customer_id;
  UPDATE customers SET balance = balance + ()sql"
            + DatabaseSchema::balanceEffectSql("NEW") + R"sql() WHERE id = NEW.customer_id;
END)sql";
}

// Acts only while the blocking delete trigger is absent (it was dropped for maintenance).
std::string deleteTrigger()
{
    return R"sql(CREATE TRIGGER trg_ft_delete
AFTER DELETE ON financial_transactions
FOR EACH ROW
BEGIN
  UPDATE customers SET balance = balance - ()sql"
            + DatabaseSchema::balanceEffectSql("OLD") + R"sql() WHERE id = OLD.customer_id;
END)sql";
}

// In creation order: the guards first, so no write slips between the effects and the guards.
constexpr std::array<std::string_view, 5> kTriggerCreationOrder = {
    "trg_ft_block_update", "trg_ft_block_delete", "trg_ft_insert", "trg_ft_update", "trg_ft_delete",
};

bool ledgerTablesExist(SQLite::Database &db)
{
    SQLite::Statement query(db,
                            "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                            "('financial_transactions', 'customers')");
    int found = 0;
    while (query.executeStep())
        ++found;
    return found == 2;
}

} // namespace

std::string DatabaseTriggers::definition(std::string_view name)
{
    if (name == "trg_ft_block_update")
        return kBlockUpdate;
    if (name == "trg_ft_block_delete")
        return kBlockDelete;
    if (name == "trg_ft_insert")
        return insertTrigger();
    if (name == "trg_ft_update")
        return updateTrigger();
    if (name == "trg_ft_delete")
        return deleteTrigger();
    throw std::logic_error("unknown ledger trigger: " + std::string(name));
}

bool DatabaseTriggers::createTriggers(SQLite::Database &db)
{
    if (!ledgerTablesExist(db))
        return false;

    schema::ScopedSavepoint savepoint(db, "korvane_ledger_triggers");
    // An upgraded database may lack the audit table; without it every ledger insert would fail.
    DatabaseSchemaAuxiliary::createAuditLogsTable(db);
    dropTriggers(db);
    for (const std::string_view name : kTriggerCreationOrder)
        db.exec(definition(name));
    savepoint.commit();
    return true;
}

void DatabaseTriggers::dropTriggers(SQLite::Database &db)
{
    for (const std::string_view name : kLedgerTriggerNames)
        db.exec("DROP TRIGGER IF EXISTS " + std::string(name));
}

QStringList DatabaseTriggers::missingOrChangedTriggers(SQLite::Database &db)
{
    QStringList result;
    SQLite::Statement query(db,
                            "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?");
    for (const std::string_view name : kLedgerTriggerNames) {
        query.reset();
        query.bind(1, std::string(name));
        if (!query.executeStep() || query.getColumn(0).getString() != definition(name))
            result.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    return result;
}

TriggerRepair DatabaseTriggers::verifyAndRepairTriggers(SQLite::Database &db)
{
    TriggerRepair repair;
    try {
        repair.missingOrChanged = missingOrChangedTriggers(db);
        if (repair.missingOrChanged.isEmpty())
            return repair;
        if (!createTriggers(db))
            throw std::runtime_error("financial_transactions or customers table is missing");
        repair.outcome = TriggerRepairOutcome::Repaired;
        qCInfo(lcDatabase).noquote()
                << "Self-Healing: Recreated missing or tampered database triggers successfully.";
    } catch (const std::exception &error) {
        repair.outcome = TriggerRepairOutcome::Failed;
        repair.error = QString::fromUtf8(error.what());
        qCWarning(lcDatabase).noquote() << "❌ Trigger self-healing failed: ";
    }
    return repair;
}

} // namespace korvane
