/*
 * Checks the recycle bin: listing deleted records, restoring them, purging them for good, and the
 * audit notes that the controller adds on top. The helpers write rows straight into the tables and
 * mark them deleted with `binRow`; the tests then act through `bin` or `controller` and look at
 * the rows, the customer's balance and the sync outbox. Setting up can leave entries in the
 * outbox, so tests that compare its contents call `clearOutbox` just before the step they check.
 * The manual clock stands a day after the latest deletion time used, so a newly written time
 * differs from the ones set up.
 */
#include "infrastructure/database/database_fixture.h"

#include "domain/services/audit_service.h"
#include "domain/services/recovery_controller.h"
#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "infrastructure/repositories/sqlite_recovery_repository.h"
#include "platform/errors/app_error.h"

namespace korvane {
namespace {

// `kThen` is the usual time of deletion; `kEarlier` is when the rows were created and also serves
// as an older deletion. Both have the form that `now()` produces, so they can be compared with
// stored values as text.
const char *const kThen = "2026-12-14T10:00:00.000";
const char *const kEarlier = "2026-12-10T09:00:00.000";

class RecoveryRepositoryTest : public test::LegacyDatabaseTest
{
protected:
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        m_clock->set(QDateTime(QDate(2026, 12, 15), QTime(8, 30)));
        Clock::setInstance(m_clock);
    }
    void TearDown() override
    {
        Clock::setInstance(nullptr);
        LegacyDatabaseTest::TearDown();
    }

    // The clock does not run by itself, so this is the exact text that a write during the test
    // should have stored.
    QString now() const { return json::toIso8601(m_clock->now()); }

    // Gives a null Json when no row has this id, and the tests use `is_null()` on it to show that
    // a row is gone. The table name is pasted into the SQL, so it must be a fixed name from the
    // test.
    Json row(const QString &table, const QString &id)
    {
        const Rows rows = gateway.rawQuery(
                QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), { id });
        return rows.empty() ? Json() : rows.front();
    }

    // No test writes the balance itself: it follows the ledger. A debt of 100 lowers it by 100, a
    // payment of 30 raises it by 30, and a deleted ledger row stops counting. The customer has to
    // exist, or reading the number throws.
    double balance(const QString &customerId)
    {
        return row(QStringLiteral("customers"), customerId)["balance"].get<double>();
    }

    // Marks a row deleted as the owning repositories do.
    void binRow(const QString &table, const QString &id, const char *deletedAt)
    {
        // A null `deletedAt` stores NULL, which gives a deleted row without a time. Products and
        // customers also lose their active flag, which a restore has to give back.
        gateway.rawUpdate(QStringLiteral("UPDATE ") + table
                                  + QStringLiteral(" SET is_deleted = 1, deleted_at = ?, "
                                                   "deleted_by = 'u1' WHERE id = ?"),
                          { deletedAt ? Json(deletedAt) : Json(), id });
        if (table == u"products" || table == u"customers")
            gateway.rawUpdate(QStringLiteral("UPDATE ") + table
                                      + QStringLiteral(" SET is_active = 0 WHERE id = ?"),
                              { id });
    }

    void addProduct(const QString &id)
    {
        // `updated_at` is old on purpose, so that the new time written by a restore can be seen.
        Json p = Json::object();
        p["id"] = id;
        p["name"] = "ÇAY";
        p["price"] = 10.0;
        p["quantity"] = 3;
        p["created_at"] = kEarlier;
        p["updated_at"] = kEarlier;
        gateway.insert(QStringLiteral("products"), p);
    }

    // A sale on account of `customerId` with one line and a debt of 100 on the ledger.
    void addSale(const QString &id, const QString &customerId)
    {
        // Also creates the product `<id>-p` and the line `<id>-l`, and names the ledger row
        // `<id>-debt`; tests address that row by this name. The customer must already be there for
        // the balance to be read.
        Json s = Json::object();
        s["id"] = id;
        s["customer_id"] = customerId;
        s["total_amount"] = 100.0;
        s["created_at"] = kEarlier;
        s["updated_at"] = kEarlier;
        gateway.insert(QStringLiteral("sales"), s);
        addLine("sale_items", "sale_id", id);
        addLedger(id + QStringLiteral("-debt"), id, customerId, "sale", 100.0, 0.0);
    }

    // `reference_id` ties the row to its sale, and it is through this link that restoring or
    // purging a sale finds its ledger. A debt is passed with nothing paid (100, 0), a payment with
    // both numbers equal (30, 30).
    void addLedger(const QString &id,
                   const QString &saleId,
                   const QString &customerId,
                   const char *type,
                   double amount,
                   double paid)
    {
        Json t = Json::object();
        t["id"] = id;
        t["type"] = type;
        t["customer_id"] = customerId;
        t["amount"] = amount;
        t["paid_amount"] = paid;
        t["reference_id"] = saleId;
        t["created_at"] = kEarlier;
        gateway.insert(QStringLiteral("financial_transactions"), t);
    }

    void addOrder(const QString &id)
    {
        Json o = Json::object();
        o["id"] = id;
        o["order_number"] = QString(QStringLiteral("SP-") + id);
        o["created_at"] = kEarlier;
        o["updated_at"] = kEarlier;
        gateway.insert(QStringLiteral("orders"), o);
        addLine("order_items", "order_id", id);
    }

    // One line of 100 of a product of its own.
    void addLine(const char *table, const char *parentKey, const QString &parentId)
    {
        // The product id comes from the parent's id, so a sale and an order in the same test must
        // not share one, or the product would be inserted twice.
        const QString productId = parentId + QStringLiteral("-p");
        addProduct(productId);
        Json line = Json::object();
        line["id"] = QString(parentId + QStringLiteral("-l"));
        line[parentKey] = parentId;
        line["product_id"] = productId;
        line["quantity"] = 1.0;
        line["unit_price"] = 100.0;
        // Only sale lines are given a subtotal; an order line is stored without that key.
        if (std::string_view(table) == "sale_items")
            line["subtotal"] = 100.0;
        line["created_at"] = kEarlier;
        gateway.insert(QString::fromLatin1(table), line);
    }

    // The outbox as "entity_type/entity_id/operation" lines, oldest first.
    std::vector<std::string> outbox()
    {
        std::vector<std::string> lines;
        for (const Json &r : gateway.rawQuery(QStringLiteral(
                     "SELECT entity_type, entity_id, operation FROM sync_outbox_v4 ORDER BY id")))
            lines.push_back(r["entity_type"].get<std::string>() + "/"
                            + r["entity_id"].get<std::string>() + "/"
                            + r["operation"].get<std::string>());
        return lines;
    }

    // Returns the payload of the first matching entry, or null if there is none. It does not order
    // the entries, so clear the outbox first when a record may have been queued more than once.
    Json outboxPayload(const char *entityType, const QString &id)
    {
        const Rows rows
                = gateway.rawQuery(QStringLiteral("SELECT payload FROM sync_outbox_v4 "
                                                  "WHERE entity_type = ? AND entity_id = ?"),
                                   { entityType, id });
        return rows.empty() ? Json() : *json::parse(rows.front()["payload"].get<std::string>());
    }

    void clearOutbox() { gateway.rawDelete(QStringLiteral("DELETE FROM sync_outbox_v4")); }

    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    // Declared before `bin`, and before the members of the derived fixture, because their
    // initialisers read it.
    std::shared_ptr<DbGateway> m_shared
            = std::make_shared<DbGatewayImpl>(database);
    SqliteRecoveryRepository bin { m_shared };
};

TEST_F(RecoveryRepositoryTest, ListsEachKindNewestDeletionFirstAndRefusesOtherKinds)
{
    for (const QString &kind : { IRecoveryRepository::kProduct,
                                 IRecoveryRepository::kCustomer,
                                 IRecoveryRepository::kSale,
                                 IRecoveryRepository::kOrder })
        EXPECT_TRUE(bin.getDeletedItems(kind).empty()) << kind;

    // Expected order: "new" (14 December), "old" (10 December), then "none", whose missing time
    // sorts last. "live" was never deleted and must not appear.
    for (const char *id : { "old", "none", "new", "live" }) {
        gateway.insert(QStringLiteral("customers"), customer(QString::fromLatin1(id)));
    }
    binRow(QStringLiteral("customers"), QStringLiteral("old"), kEarlier);
    binRow(QStringLiteral("customers"), QStringLiteral("none"), nullptr);
    binRow(QStringLiteral("customers"), QStringLiteral("new"), kThen);
    std::vector<QString> ids;
    for (const Json &r : bin.getDeletedItems(IRecoveryRepository::kCustomer))
        ids.push_back(r["id"].get<QString>());
    EXPECT_EQ(ids, (std::vector<QString> { "new", "old", "none" }));
    EXPECT_EQ(bin.getDeletedItems(IRecoveryRepository::kCustomer).front()["name"], "AYŞE")
            << "the whole row";

    // The purge is confirmed, so its refusal can only come from the unknown kind and not from a
    // missing confirmation.
    const std::vector<std::function<void()>> calls = {
        [&] { bin.getDeletedItems(QStringLiteral("invoice")); },
        [&] { bin.restore(QStringLiteral("invoice"), QStringLiteral("x")); },
        [&] {
            bin.purge(QStringLiteral("invoice"), QStringLiteral("x"), PurgeConfirmation::confirmed);
        },
    };
    for (const auto &call : calls) {
        try {
            call();
            ADD_FAILURE() << "an unknown kind went through";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Bilinmeyen varlık tipi: invoice"));
        }
    }
}

TEST_F(RecoveryRepositoryTest, RestoreGivesBackTheRecordAndQueuesIt)
{
    addProduct(QStringLiteral("p1"));
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    addOrder(QStringLiteral("o1"));
    // `reactivates` marks the kinds that `binRow` also made inactive; for an order there is no
    // such flag to check.
    struct Case
    {
        QString kind;
        QString table;
        QString id;
        bool reactivates;
    };
    const Case cases[] = {
        { IRecoveryRepository::kProduct, "products", "p1", true },
        { IRecoveryRepository::kCustomer, "customers", "c1", true },
        { IRecoveryRepository::kOrder, "orders", "o1", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        // The outbox is cleared after the deletion, so the single entry expected below can only
        // come from the restore.
        binRow(c.table, c.id, kThen);
        clearOutbox();
        EXPECT_TRUE(bin.restore(c.kind, c.id));
        // A restore must undo all that the deletion marked, and mark the row as unsynced with a
        // new `updated_at`. This row is kept to compare with the queued payload and with the state
        // after the refused calls.
        const Json r = row(c.table, c.id);
        EXPECT_EQ(r["is_deleted"], 0);
        EXPECT_TRUE(r["deleted_at"].is_null());
        EXPECT_TRUE(r["deleted_by"].is_null());
        EXPECT_EQ(r["is_synced"], 0);
        EXPECT_EQ(r["updated_at"], Json(now()));
        if (c.reactivates) {
            EXPECT_EQ(r["is_active"], 1);
        }
        EXPECT_EQ(outbox(),
                  (std::vector<std::string> { c.kind.toStdString() + "/" + c.id.toStdString()
                                              + "/UPSERT" }));
        EXPECT_EQ(outboxPayload(c.kind.toUtf8().constData(), c.id), r) << "the row as it stands";

        // A record that is not in the bin (any more) is left alone.
        clearOutbox();
        // The second call finds the record already live. Both refusals must return false without
        // touching the row or queueing anything, or a repeated restore would send a needless
        // update.
        EXPECT_FALSE(bin.restore(c.kind, c.id));
        EXPECT_FALSE(bin.restore(c.kind, QStringLiteral("missing")));
        EXPECT_EQ(row(c.table, c.id), r);
        EXPECT_TRUE(outbox().empty());
    }
}

TEST_F(RecoveryRepositoryTest, RestoringASaleBringsBackOnlyTheLedgerDeletedWithIt)
{
    // Ledger in this test: a debt of 100, a payment of 30 and a payment of 20, which makes -50.
    // Deleting the payment of 20 gives -70, deleting the debt gives +30, and deleting the payment
    // of 30 gives 0.
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    addSale(QStringLiteral("s1"), QStringLiteral("c1"));
    addLedger(QStringLiteral("s1-pay"),
              QStringLiteral("s1"),
              QStringLiteral("c1"),
              "payment",
              30.0,
              30.0);
    addLedger(QStringLiteral("s1-cancelled-pay"),
              QStringLiteral("s1"),
              QStringLiteral("c1"),
              "payment",
              20.0,
              20.0);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -100.0 + 30.0 + 20.0);

    // A payment cancelled on its own two days before the sale was deleted.
    binRow(QStringLiteral("financial_transactions"),
           QStringLiteral("s1-cancelled-pay"),
           "2026-12-12T10:00:00.000");
    // The sale's deletion: its row and its live ledger rows, a moment apart.
    binRow(QStringLiteral("financial_transactions"),
           QStringLiteral("s1-debt"),
           "2026-12-14T09:59:59.100");
    // A deletion pulled from the server stamps only the time.
    gateway.rawUpdate(
            QStringLiteral("UPDATE financial_transactions SET deleted_at = ? WHERE id = ?"),
            { "2026-12-14T09:59:59.200", QStringLiteral("s1-pay") });
    // The sale is stamped 0.9 and 0.8 seconds after its two ledger rows, so the restore cannot ask
    // for equal times; it has to allow a small gap that still leaves out the payment from two days
    // before.
    binRow(QStringLiteral("sales"), QStringLiteral("s1"), kThen);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), 0.0);
    clearOutbox();

    // Brings back -100 and +30. Had the separately cancelled payment returned too, the balance
    // would be -50 and the customer would be credited with money that was taken back.
    ASSERT_TRUE(bin.restore(IRecoveryRepository::kSale, QStringLiteral("s1")));
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -70.0) << "the cancelled payment stays out";
    for (const char *id : { "s1-debt", "s1-pay" }) {
        const Json r = row(QStringLiteral("financial_transactions"), QString::fromLatin1(id));
        EXPECT_EQ(r["is_deleted"], 0) << id;
        EXPECT_TRUE(r["deleted_at"].is_null()) << id;
    }
    EXPECT_EQ(row(QStringLiteral("financial_transactions"),
                  QStringLiteral("s1-cancelled-pay"))["is_deleted"],
              1);
    // The sale is queued ahead of the ledger rows that refer to it, and the cancelled payment is
    // not queued at all.
    EXPECT_EQ(outbox(),
              (std::vector<std::string> { "sale/s1/UPSERT",
                                          "financial_transaction/s1-debt/UPSERT",
                                          "financial_transaction/s1-pay/UPSERT" }));
}

TEST_F(RecoveryRepositoryTest, PurgeNeedsConfirmationAndRemovesOnlyBinnedRowsWithTheirLines)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    addSale(QStringLiteral("s1"), QStringLiteral("c1"));
    addOrder(QStringLiteral("o1"));
    addOrder(QStringLiteral("o2"));
    addProduct(QStringLiteral("p1"));
    // The debt is deleted before the sale is purged because a sale with a live ledger row cannot
    // be purged.
    binRow(QStringLiteral("financial_transactions"), QStringLiteral("s1-debt"), kThen);
    binRow(QStringLiteral("sales"), QStringLiteral("s1"), kThen);
    binRow(QStringLiteral("orders"), QStringLiteral("o1"), kThen);
    binRow(QStringLiteral("products"), QStringLiteral("p1"), kThen);
    clearOutbox();

    // Without confirmation the call throws, whereas a record that is not in the bin only gives
    // false. The row check after it shows that nothing was deleted before the refusal.
    EXPECT_THROW(bin.purge(IRecoveryRepository::kSale,
                           QStringLiteral("s1"),
                           PurgeConfirmation::notConfirmed),
                 StateError);
    EXPECT_FALSE(row(QStringLiteral("sales"), QStringLiteral("s1")).is_null()) << "unconfirmed";
    EXPECT_FALSE(bin.purge(
            IRecoveryRepository::kOrder, QStringLiteral("o2"), PurgeConfirmation::confirmed))
            << "a live order is not in the bin";
    // One line each for o1 and o2: the refused purge must not have removed o2's line.
    EXPECT_EQ(count(QStringLiteral("order_items")), 2);

    EXPECT_TRUE(bin.purge(
            IRecoveryRepository::kSale, QStringLiteral("s1"), PurgeConfirmation::confirmed));
    EXPECT_TRUE(bin.purge(
            IRecoveryRepository::kOrder, QStringLiteral("o1"), PurgeConfirmation::confirmed));
    EXPECT_TRUE(bin.purge(
            IRecoveryRepository::kProduct, QStringLiteral("p1"), PurgeConfirmation::confirmed));
    EXPECT_TRUE(row(QStringLiteral("sales"), QStringLiteral("s1")).is_null());
    EXPECT_EQ(count(QStringLiteral("sale_items")), 0);
    EXPECT_TRUE(row(QStringLiteral("orders"), QStringLiteral("o1")).is_null());
    EXPECT_EQ(count(QStringLiteral("order_items")), 1) << "o2's line stays";
    EXPECT_TRUE(row(QStringLiteral("products"), QStringLiteral("p1")).is_null());
    EXPECT_EQ(
            row(QStringLiteral("financial_transactions"), QStringLiteral("s1-debt"))["is_deleted"],
            1)
            << "the append-only ledger keeps its deleted row";
    // Exactly three entries: the unconfirmed purge and the one of the live order queued nothing.
    // Lines get no entry of their own, and neither does the ledger row.
    EXPECT_EQ(outbox(),
              (std::vector<std::string> {
                      "sale/s1/DELETE", "order/o1/DELETE", "product/p1/DELETE" }));
    // The queued payload keeps the time at which the sale was put in the bin, not the time of the
    // purge.
    EXPECT_EQ(outboxPayload("sale", QStringLiteral("s1"))["deleted_at"], kThen);
}

TEST_F(RecoveryRepositoryTest, PurgeRefusesASaleWhoseLedgerStillCounts)
{
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    addSale(QStringLiteral("s1"), QStringLiteral("c1"));
    // Only the sale is binned while its debt stays live. Purging it would leave a debt of 100 on
    // the customer with no sale behind it. As the purge is confirmed, the StateError here comes
    // from the ledger.
    binRow(QStringLiteral("sales"), QStringLiteral("s1"), kThen);
    EXPECT_THROW(bin.purge(IRecoveryRepository::kSale,
                           QStringLiteral("s1"),
                           PurgeConfirmation::confirmed),
                 StateError);
    // The refusal must come before any deletion: the sale, its line and the balance all stay as
    // they were.
    EXPECT_FALSE(row(QStringLiteral("sales"), QStringLiteral("s1")).is_null());
    EXPECT_EQ(count(QStringLiteral("sale_items")), 1);
    EXPECT_DOUBLE_EQ(balance(QStringLiteral("c1")), -100.0);
}

TEST_F(RecoveryRepositoryTest, RestoreAndPurgeHonourTheCutoffLock)
{
    // The product is binned before the lock goes in, and the purge is confirmed, so the lock is
    // the only thing left that can stop either call.
    addProduct(QStringLiteral("p1"));
    binRow(QStringLiteral("products"), QStringLiteral("p1"), kThen);
    const Json before = row(QStringLiteral("products"), QStringLiteral("p1"));
    clearOutbox();
    installLock(R"({"phase":"locked"})");
    EXPECT_THROW(bin.restore(IRecoveryRepository::kProduct, QStringLiteral("p1")),
                 CutoffMaintenanceActiveException);
    EXPECT_THROW(bin.purge(IRecoveryRepository::kProduct,
                           QStringLiteral("p1"),
                           PurgeConfirmation::confirmed),
                 CutoffMaintenanceActiveException);
    // The whole row is compared, so even a changed time stamp or sync flag would show that a
    // refused call had written something.
    EXPECT_EQ(row(QStringLiteral("products"), QStringLiteral("p1")), before);
    EXPECT_TRUE(outbox().empty());
}

// The controller over the real bin and the real audit trail.
class RecoveryControllerTest : public RecoveryRepositoryTest
{
protected:
    // Gives "note by user id" in the order of writing. An event without a user id makes the
    // conversion throw, so the helper also fails if the controller does not pass the user on.
    std::vector<std::string> auditNotes()
    {
        std::vector<std::string> notes;
        for (const Json &r : gateway.rawQuery(
                     QStringLiteral("SELECT notes, user_id FROM audit_events ORDER BY rowid")))
            notes.push_back(r["notes"].get<std::string>() + " by "
                            + r["user_id"].get<std::string>());
        return notes;
    }

    // The service has no current actor, so the user ids in the notes can only be the ones handed
    // to the controller.
    std::shared_ptr<AuditService> m_audit = std::make_shared<AuditService>(
            std::make_shared<SqliteAuditRepository>(m_shared),
            [] { return std::optional<AuditActor>(); },
            QStringLiteral("dev-1"));
    // The supplier below looks at this flag whenever it is called, so a test can let the audit
    // trail fail halfway through.
    bool m_auditFails = false;
    RecoveryController controller { [this] {
                                       return std::make_shared<SqliteRecoveryRepository>(m_shared);
                                   },
                                    [this]() -> std::shared_ptr<AuditService> {
                                        if (m_auditFails)
                                            throw StateError(QStringLiteral("audit down"));
                                        return m_audit;
                                    } };
};

TEST_F(RecoveryControllerTest, RecordsOnlyChangesThatHappened)
{
    // One record to restore and one to purge, both in the bin. Of the four calls that follow, two
    // change something and two do not.
    gateway.insert(QStringLiteral("customers"), customer(QStringLiteral("c1")));
    addProduct(QStringLiteral("p1"));
    binRow(QStringLiteral("customers"), QStringLiteral("c1"), kThen);
    binRow(QStringLiteral("products"), QStringLiteral("p1"), kThen);

    EXPECT_TRUE(controller.restoreItem(QStringLiteral("u1"),
                                       QStringLiteral("Ali"),
                                       QStringLiteral("c1"),
                                       QStringLiteral("AYŞE"),
                                       IRecoveryRepository::kCustomer));
    EXPECT_FALSE(controller.restoreItem(QStringLiteral("u1"),
                                        QStringLiteral("Ali"),
                                        QStringLiteral("c1"),
                                        QStringLiteral("AYŞE"),
                                        IRecoveryRepository::kCustomer))
            << "already back";
    EXPECT_THROW(controller.purgeItem(QStringLiteral("u1"),
                                      QStringLiteral("Ali"),
                                      QStringLiteral("p1"),
                                      QStringLiteral("ÇAY"),
                                      IRecoveryRepository::kProduct,
                                      PurgeConfirmation::notConfirmed),
                 StateError);
    EXPECT_TRUE(controller.purgeItem(QStringLiteral("u1"),
                                     QStringLiteral("Ali"),
                                     QStringLiteral("p1"),
                                     QStringLiteral("ÇAY"),
                                     IRecoveryRepository::kProduct,
                                     PurgeConfirmation::confirmed));
    // Two notes for four calls: neither the restore that returned false nor the purge that threw
    // may leave a note, or the trail would report changes that never took place.
    EXPECT_EQ(auditNotes(),
              (std::vector<std::string> {
                      "Sistem İşlemi (entity_restored): Tur: customer, ID: c1, Name: AYŞE by u1",
                      "Sistem İşlemi (entity_purged): Tur: product, ID: p1, Name: ÇAY by u1" }));

    // A failing audit trail does not undo or fail the restore.
    binRow(QStringLiteral("customers"), QStringLiteral("c1"), kThen);
    // From here on, asking for the audit service throws. The controller must swallow that and
    // still return true, because the record is already back by then.
    m_auditFails = true;
    EXPECT_TRUE(controller.restoreItem(QStringLiteral("u1"),
                                       QStringLiteral("Ali"),
                                       QStringLiteral("c1"),
                                       QStringLiteral("AYŞE"),
                                       IRecoveryRepository::kCustomer));
    EXPECT_EQ(row(QStringLiteral("customers"), QStringLiteral("c1"))["is_deleted"], 0);
}

} // namespace
} // namespace korvane
