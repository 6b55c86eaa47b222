#pragma once

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/repositories/sqlite_customer_repository.h"
#include "infrastructure/repositories/sqlite_installment_repository.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/preferences_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/signed_in_user.h"

#include <functional>
#include <memory>
#include <vector>

namespace korvane::test {

// A ledger time on one morning, by minute.
inline QString at(int minute)
{
    return QStringLiteral("2026-01-01T10:%1:00.000").arg(minute, 2, 10, QLatin1Char('0'));
}

// A legacy database with the real schema and ledger triggers, the two customer stores over its
// gateway, and a clock the test moves. Customers and ledger rows are written as a sync would,
// straight into the tables; balances then come from the triggers alone.
class CustomerStoreTest : public LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        m_gatewayRef = std::shared_ptr<DbGateway>(&gateway, [](DbGateway *) {});
        customers = std::make_unique<SqliteCustomerRepository>(m_gatewayRef);
        installments = std::make_unique<SqliteInstallmentRepository>(m_gatewayRef);
    }

    void TearDown() override
    {
        customers.reset();
        installments.reset();
        LegacyDatabaseTest::TearDown();
    }

    struct Person
    {
        const char *id;
        const char *name;
        const char *phone = "";
        const char *email = "";
        int isActive = 1;
    };

    void addCustomer(const Person &p)
    {
        Json row = customer(QString::fromUtf8(p.id), QString::fromUtf8(p.name));
        row["phone"] = p.phone;
        row["email"] = p.email;
        row["is_active"] = p.isActive;
        gateway.insert(QStringLiteral("customers"), row);
    }

    // One ledger row; the trigger moves the customer's balance by its effect.
    void addLedger(const QString &id,
                   const char *type,
                   const QString &customerId,
                   double amount,
                   double paid,
                   double debt,
                   const QString &createdAt,
                   const QString &reference = {})
    {
        Json row = Json::object();
        row["id"] = id;
        row["type"] = type;
        row["customer_id"] = customerId;
        row["amount"] = amount;
        row["paid_amount"] = paid;
        row["debt_amount"] = debt;
        row["reference_id"] = reference.isEmpty() ? Json() : Json(reference);
        row["created_at"] = createdAt;
        gateway.insert(QStringLiteral("financial_transactions"), row);
    }

    void debt(const QString &id, const QString &customerId, double x, const QString &at)
    {
        addLedger(id, "manual_debt", customerId, x, 0, x, at);
    }
    void collection(const QString &id, const QString &customerId, double x, const QString &at)
    {
        addLedger(id, "collection", customerId, x, x, 0, at);
    }

    double storedBalance(const QString &id) { return customers->getBalance(id); }

    // What a container of the customer state holders needs over this database: fresh
    // preferences, the audit trail written into it with no actor, and `onSync` (nothing unless
    // given) for each sync a write asks for.
    std::vector<ProviderOverride> customerOverrides(std::function<void()> onSync = [] {})
    {
        const auto shared = std::make_shared<DbGatewayImpl>(database);
        const auto nobody = [] {
            return std::optional<AuditActor>();
        };
        return {
            ownDatabase(),
            sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            auditServiceProvider.overrideWithValue(
                    std::make_shared<AuditService>(std::make_shared<SqliteAuditRepository>(shared),
                                                   nobody,
                                                   QStringLiteral("kasa-1"))),
            auditLogServiceProvider.overrideWithValue(
                    std::make_shared<AuditLogService>(shared, nobody)),
            syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>(std::move(onSync))),
            // A cashier records money by default.
            signedInAs(UserRole::cashier)
        };
    }

    Rows outbox(const QString &entityType)
    {
        return gateway.rawQuery(QStringLiteral("SELECT entity_id, operation, payload FROM "
                                               "sync_outbox_v4 WHERE entity_type = ? ORDER BY "
                                               "rowid"),
                                { entityType });
    }

    Json payloadOf(const Json &outboxRow)
    {
        return *json::parse(outboxRow["payload"].get<QString>().toUtf8());
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(
            QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    ScopedClock pinned { clock };
    std::unique_ptr<SqliteCustomerRepository> customers;
    std::unique_ptr<SqliteInstallmentRepository> installments;

private:
    std::shared_ptr<DbGateway> m_gatewayRef;
};

} // namespace korvane::test
