/*
 * Checks how the program decides between the legacy database and a Core Next file, and what
 * follows from that decision. The resolver examines the file's presence, readability, schema
 * version, tenant, reconciliation status and tables, and answers with a decision, a path and a
 * reason. The coordinator takes that decision further and opens the file, upgrading an older one.
 * From the opened database come the provider overrides that put the repositories and sale
 * executors on Core Next. Outside a selected target, the results checked here point to the legacy
 * path.
 */
#include "config/environment_config.h"
#include "core_next/core_next_files.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/repositories/core_next_customer_repository.h"
#include "core_next/infrastructure/routing/database_routing_resolver.h"
#include "core_next/infrastructure/routing/dual_database_routing_coordinator.h"
#include "platform/container/container.h"
#include "providers/app/core_next_routing_overrides.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_providers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace korvane::test {
namespace {

using core_next::CoreAppDatabase;
using core_next::DatabaseRoutingResolver;
using core_next::DatabaseRoutingResult;
using core_next::DualDatabaseRoutingCoordinator;
using core_next::RoutingDecision;

// Each test gets its own temporary directory with two file names in it. Neither file exists at
// first, and a test that needs the Core Next one writes it itself; the legacy file is never
// created, since the tests only compare its path.
class DatabaseRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        legacyPath = dir.filePath(QStringLiteral("korvane_pos.db"));
        corePath = dir.filePath(QStringLiteral("korvane_core_v2.db"));
    }

    // A Core Next file of the current schema, then `edit` on a plain connection to it.
    void writeCoreFile(const QString &tenant = QStringLiteral("company-42"),
                       const std::function<void(SQLite::Database &)> &edit = {})
    {
        {
            // The inner block drops this handle before the edit, so the plain connection does not
            // compete with it for the file. Opening also creates the file when it is absent, and
            // REPLACE lets a test call the helper again on an existing one.
            auto db = CoreAppDatabase::open(corePath);
            db->executor().rawInsert(
                    QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES "
                                   "('tenant_id', ?, 1000)"),
                    { tenant });
        }
        if (edit) {
            // A plain connection makes it possible to damage the file, for example by dropping a
            // table or changing its version, without going through the Core Next class. The file
            // must already exist, as the flags do not ask for its creation.
            SQLite::Database db(corePath.toStdString(), SQLite::OPEN_READWRITE);
            edit(db);
        }
    }

    // Fills in the fixture's two paths; the default tenant is the one that writeCoreFile stores by
    // default, so calling both without arguments gives a match.
    DatabaseRoutingResult resolve(const QString &tenant = QStringLiteral("company-42"),
                                  const core_next::DatabaseRoutingCheckOptions &options = {})
    {
        return DatabaseRoutingResolver::resolve(legacyPath, tenant, corePath, options);
    }

    QTemporaryDir dir;
    QString legacyPath;
    QString corePath;
};

TEST_F(DatabaseRoutingTest, answersEachCheckOfTheCoreNextFile)
{
    // One row describes a file by its stored tenant and an optional edit, the tenant asked for,
    // and the exact answer expected.
    struct Case
    {
        const char *name;
        QString storedTenant;
        std::function<void(SQLite::Database &)> edit;
        QString requested;
        RoutingDecision decision;
        QString reason;
    };
    // Wraps one statement as an edit to run later. Only the pointer is captured, which is enough
    // because the statements are string literals.
    const auto exec = [](const char *sql) {
        return [sql](SQLite::Database &db) { db.exec(sql); };
    };
    const QString selected = QStringLiteral("Triple-Check ve Tenant doğrulaması başarılı.");
    const QString noTenant = QStringLiteral("Hedef DB kiracı kimliği (tenant_id) kaydı içermiyor.");
    // Three outcomes are told apart: the target is selected, the target is blocked, or legacy is
    // kept because reconciliation is "blocked" or "diverged". That status is matched exactly, so
    // "Blocked" with a capital does not hold the file back, whereas tenant ids are compared
    // trimmed and without regard to case. The accepted schema versions are 3 to 7 with both ends
    // included, hence the cases at 2 and 8 just outside. A stored id of blanks trims to nothing
    // and is reported as an empty name.
    const std::vector<Case> cases {
        { "all checks pass", QStringLiteral("company-42"), {}, QStringLiteral("company-42"),
          RoutingDecision::targetSelected, selected },
        { "ids compare trimmed and without capitals", QStringLiteral("ABC "), {}, QStringLiteral("abc"),
          RoutingDecision::targetSelected, selected },
        { "no known company on both sides", QStringLiteral("default_tenant"), {},
          QStringLiteral("default_tenant"), RoutingDecision::targetSelected, selected },
        { "another company's file", QStringLiteral("legacy_store"), {}, QStringLiteral("default_tenant"),
          RoutingDecision::blockedFailClosed,
          QStringLiteral("Tenant ID uyuşmazlığı: İstenen \"default_tenant\" != DB \"legacy_store\".") },
        { "an empty stored id matches nothing", QStringLiteral("  "), {}, QStringLiteral("company-42"),
          RoutingDecision::blockedFailClosed,
          QStringLiteral("Tenant ID uyuşmazlığı: İstenen \"company-42\" != DB \"\".") },
        { "no tenant record at all", QStringLiteral("company-42"),
          exec("DELETE FROM app_settings WHERE key = 'tenant_id'"), QStringLiteral("company-42"),
          RoutingDecision::blockedFailClosed, noTenant },
        { "no settings table", QStringLiteral("company-42"), exec("DROP TABLE app_settings"),
          QStringLiteral("company-42"), RoutingDecision::blockedFailClosed, noTenant },
        { "schema version 3 passes", QStringLiteral("company-42"), exec("PRAGMA user_version = 3"),
          QStringLiteral("company-42"), RoutingDecision::targetSelected, selected },
        { "schema version 2 blocks", QStringLiteral("company-42"), exec("PRAGMA user_version = 2"),
          QStringLiteral("company-42"), RoutingDecision::blockedFailClosed,
          QStringLiteral("Hedef DB şema sürümü uyumsuz (2 not in 3..7).") },
        { "schema version 8 blocks", QStringLiteral("company-42"), exec("PRAGMA user_version = 8"),
          QStringLiteral("company-42"), RoutingDecision::blockedFailClosed,
          QStringLiteral("Hedef DB şema sürümü uyumsuz (8 not in 3..7).") },
        { "reconciliation blocked keeps legacy", QStringLiteral("company-42"),
          exec("INSERT INTO app_settings VALUES ('cutover_reconciliation_status', 'blocked', 1)"),
          QStringLiteral("company-42"), RoutingDecision::legacyFallback,
          QStringLiteral("Canlı işlem mutabakatı engellendi (durum: blocked). Güvenlik gereği Legacy "
                         "veritabanı korunuyor.") },
        { "reconciliation diverged keeps legacy", QStringLiteral("company-42"),
          exec("INSERT INTO app_settings VALUES ('cutover_reconciliation_status', 'diverged', 1)"),
          QStringLiteral("company-42"), RoutingDecision::legacyFallback,
          QStringLiteral("Canlı işlem mutabakatı engellendi (durum: diverged). Güvenlik gereği Legacy "
                         "veritabanı korunuyor.") },
        { "reconciliation status in other capitals passes", QStringLiteral("company-42"),
          exec("INSERT INTO app_settings VALUES ('cutover_reconciliation_status', 'Blocked', 1)"),
          QStringLiteral("company-42"), RoutingDecision::targetSelected, selected },
        { "a missing sync table blocks", QStringLiteral("company-42"), exec("DROP TABLE sync_events"),
          QStringLiteral("company-42"), RoutingDecision::blockedFailClosed,
          QStringLiteral("Hedef DB kritik Core Next tablolarını içermiyor.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new file; otherwise a table dropped or a version set by the previous
        // case would still be there and decide the answer.
        QFile::remove(corePath);
        writeCoreFile(c.storedTenant, c.edit);
        const DatabaseRoutingResult result = resolve(c.requested);
        EXPECT_EQ(result.decision, c.decision);
        EXPECT_EQ(result.reason, c.reason);
        // Both ways of not selecting the target hand back the legacy path, so a caller that uses
        // only the path never receives a rejected file.
        EXPECT_EQ(result.path, c.decision == RoutingDecision::targetSelected ? corePath : legacyPath);
    }
}

// Goes from no path to no file, an empty file and a file of junk. The first two fall back to
// legacy, while a file that is present but unusable blocks.
TEST_F(DatabaseRoutingTest, neverMakesOrTrustsAFileThatIsNotThere)
{
    // Called directly because the helper always passes the fixture's path. A path of blanks counts
    // as not defined.
    DatabaseRoutingResult blank = DatabaseRoutingResolver::resolve(legacyPath, QStringLiteral("x"),
                                                                   QStringLiteral("   "));
    EXPECT_EQ(blank.toString(),
              QStringLiteral("DatabaseRoutingResult(decision: RoutingDecision.legacyFallback, path: ")
                      + legacyPath + QStringLiteral(", reason: Hedef Core Next dosya yolu tanımlı değil.)"));

    // Nothing has been written yet, so the file is absent. SQLite can create a database on
    // opening, and the check after this one proves that the resolver leaves no new file behind.
    const DatabaseRoutingResult missing = resolve();
    EXPECT_EQ(missing.decision, RoutingDecision::legacyFallback);
    EXPECT_EQ(missing.reason, QStringLiteral("Hedef dosya diskte bulunamadı. Boş DB oluşturulması engellendi."));
    EXPECT_FALSE(QFile::exists(corePath));

    // Opening for writing and closing again leaves a file of 0 bytes. SQLite would take that for a
    // new, empty database, so it has to be recognised by its size, and it must still be empty
    // afterwards.
    QFile empty(corePath);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const DatabaseRoutingResult zero = resolve();
    EXPECT_EQ(zero.decision, RoutingDecision::blockedFailClosed);
    EXPECT_EQ(zero.reason, QStringLiteral("Hedef dosya bozuk veya 0 bayt."));
    EXPECT_EQ(QFileInfo(corePath).size(), 0);

    // 4096 bytes of one letter have a size but no SQLite header, so the failure arises only when
    // the file is read. Just the start of the reason is compared, as the rest depends on the error
    // raised.
    QFile junk(corePath);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const DatabaseRoutingResult garbage = resolve();
    EXPECT_EQ(garbage.decision, RoutingDecision::blockedFailClosed);
    EXPECT_TRUE(garbage.reason.startsWith(QStringLiteral("Hedef DB doğrulama hatası: "))) << garbage.reason.toStdString();
}

TEST_F(DatabaseRoutingTest, comparesConfiguredCompanyIdsAsTheirTenant)
{
    QProcessEnvironment env;
    // The alias maps company-42 to korvane, the tenant stored in the file, so asking for
    // company-42 matches. company-43 has no alias, is compared as it stands and is blocked.
    env.insert(QStringLiteral("KORVANE_TENANT_ALIASES"), QStringLiteral("company-42=korvane"));
    const ScopedEnvironmentConfig config(EnvironmentConfig::fromEnvironment(env));
    writeCoreFile(QStringLiteral("korvane"));
    EXPECT_EQ(resolve(QStringLiteral("company-42")).decision, RoutingDecision::targetSelected);
    EXPECT_EQ(resolve(QStringLiteral("company-43")).decision, RoutingDecision::blockedFailClosed);
}

TEST_F(DatabaseRoutingTest, stopsAtTheStartsLimitAndReusesTheStartsIntegrityCheck)
{
    writeCoreFile();
    // A limit of zero milliseconds has run out before the resolver starts. Running out of time
    // must count as a failed check and not as a pass, although the file itself is good.
    const core_next::RoutingDeadline passed(std::chrono::milliseconds(0));
    core_next::DatabaseRoutingCheckOptions options;
    // The options hold only a pointer, so the deadline object has to live until the call returns.
    options.deadline = &passed;
    const DatabaseRoutingResult late = resolve(QStringLiteral("company-42"), options);
    EXPECT_EQ(late.decision, RoutingDecision::blockedFailClosed);
    EXPECT_TRUE(late.reason.startsWith(QStringLiteral("Hedef DB doğrulama hatası: "))) << late.reason.toStdString();

    // The integrity check is the only statement that takes many steps here; without it a
    // connection that counts its steps sees next to none.
    int ticks = 0;
    // An hour is far more than the check needs, so this deadline never stops it; its callback
    // serves only to count.
    const core_next::RoutingDeadline counting(std::chrono::hours(1), [&] { ++ticks; });
    options.deadline = &counting;
    EXPECT_EQ(resolve(QStringLiteral("company-42"), options).decision, RoutingDecision::targetSelected);
    const int withCheck = ticks;
    ticks = 0;
    // Tells the resolver that the integrity check was already done, so it is not repeated. The
    // counter is set back to zero first, which makes the two runs comparable, and the other checks
    // must still select the file.
    options.integrityVerified = true;
    EXPECT_EQ(resolve(QStringLiteral("company-42"), options).decision, RoutingDecision::targetSelected);
    EXPECT_LT(ticks, withCheck);
}

// Covers a file that opens, a file refused by the routing check, and a file that passes the check
// but is refused on opening.
TEST_F(DatabaseRoutingTest, opensTheSelectedFileOrKeepsLegacy)
{
    writeCoreFile();
    const core_next::DualDatabaseRoutingResult opened
            = DualDatabaseRoutingCoordinator::resolveAndOpen(legacyPath, QStringLiteral("company-42"), corePath);
    ASSERT_TRUE(opened.isSuccess());
    EXPECT_EQ(opened.path, corePath);
    EXPECT_EQ(opened.toString(),
              QStringLiteral("DualDatabaseRoutingResult(decision: RoutingDecision.targetSelected, path: ")
                      + corePath + QStringLiteral(", isTargetSelected: true, hasTargetDb: true)"));

    // The file is the same good one; only the requested tenant differs, and that is enough for the
    // answer to carry the legacy path.
    const core_next::DualDatabaseRoutingResult refused
            = DualDatabaseRoutingCoordinator::resolveAndOpen(legacyPath, QStringLiteral("other"), corePath);
    EXPECT_FALSE(refused.isSuccess());
    EXPECT_EQ(refused.decision, RoutingDecision::blockedFailClosed);
    EXPECT_EQ(refused.path, legacyPath);

    // The routing check passes a file that also holds a legacy table; the opening refuses it.
    writeCoreFile(QStringLiteral("company-42"), [](SQLite::Database &db) {
        db.exec("CREATE TABLE financial_transactions (id TEXT)");
    });
    // Establishes that the resolver alone accepts this file, so the refusal below can only come
    // from the opening step.
    ASSERT_EQ(resolve().decision, RoutingDecision::targetSelected);
    const core_next::DualDatabaseRoutingResult mixed
            = DualDatabaseRoutingCoordinator::resolveAndOpen(legacyPath, QStringLiteral("company-42"), corePath);
    // A failed opening must take back the earlier selection completely: the decision, the path and
    // the flag all change, and no database handle is left for a caller to use by mistake.
    EXPECT_EQ(mixed.decision, RoutingDecision::blockedFailClosed);
    EXPECT_EQ(mixed.path, legacyPath);
    EXPECT_FALSE(mixed.isTargetSelected);
    EXPECT_EQ(mixed.database, nullptr);
}

// Version 3 is the oldest that the routing check accepts, so this covers the longest upgrade a
// selected file can need.
TEST_F(DatabaseRoutingTest, opensAnOlderCoreNextFileUpgradedToTheCurrentSchema)
{
    writeCoreNextFileOfVersion(corePath, 3);
    {
        // The tenant is added over a plain connection because writeCoreFile opens the file through
        // CoreAppDatabase, which could upgrade it before the test begins. Without the record the
        // routing check would block the file.
        SQLite::Database db(corePath.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO app_settings (key, value, updated_at) VALUES ('tenant_id', 'company-42', 1)");
    }
    const core_next::DualDatabaseRoutingResult opened
            = DualDatabaseRoutingCoordinator::resolveAndOpen(legacyPath, QStringLiteral("company-42"), corePath);
    ASSERT_TRUE(opened.isSuccess());
    // The version is read through the connection that the coordinator returned, so the upgrade
    // must be complete by the time a caller receives the database.
    SQLite::Statement version(opened.database->targetDb(), "PRAGMA user_version");
    ASSERT_TRUE(version.executeStep());
    EXPECT_EQ(version.getColumn(0).getInt(), CoreAppDatabase::kSchemaVersion);
}

// Follows the overrides from the list that is built, through a container, to a row in the opened
// file.
TEST_F(DatabaseRoutingTest, overridesPutTheScreensAndTheSalesOnCoreNext)
{
    writeCoreFile();
    const auto opened
            = DualDatabaseRoutingCoordinator::resolveAndOpen(legacyPath, QStringLiteral("company-42"), corePath);
    ASSERT_TRUE(opened.isSuccess());
    // The flag decides whether the sales engine moves too: without it there are 3 overrides, with
    // it 8. The size is asserted before the loop below indexes the list.
    EXPECT_EQ(CoreNextRoutingOverrides::createRepositoryOverrides(opened.database, false).size(), 3u);
    const std::vector<ProviderOverride> all
            = CoreNextRoutingOverrides::createRepositoryOverrides(opened.database, true);
    ASSERT_EQ(all.size(), 8u);

    // The targets are compared by address and position, so adding, removing or reordering an
    // override means changing this list as well.
    const std::vector<const void *> expected {
        &coreNextCustomerRepositoryProvider, &coreNextProductRepositoryProvider,
        &coreNextFinancialTransactionRepositoryProvider, &coreNextSaleRepositoryProvider,
        &coreNextSalesEngineEnabledProvider, &coreNextSaleExecutorProvider,
        &coreNextRefundExecutorProvider, &coreNextSyncExecutorProvider,
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(all[i].target(), expected[i]) << i;

    // The container receives the full set, so the engine switch must read as on and the sale and
    // refund executors and the sale repository must exist.
    Container container(all);
    EXPECT_TRUE(container.read(coreNextSalesEngineEnabledProvider)->state());
    EXPECT_NE(container.read(coreNextSaleExecutorProvider), nullptr);
    EXPECT_NE(container.read(coreNextRefundExecutorProvider), nullptr);
    EXPECT_NE(container.read(coreNextSaleRepositoryProvider), nullptr);
    // A customer written through the screens' repository lands in the opened Core Next file.
    CustomerEntity customer;
    customer.id = QStringLiteral("cust-1");
    customer.name = QStringLiteral("Ayşe Yılmaz");
    // The customer goes in through the general provider and not the Core Next one, which shows
    // that the general provider follows the override.
    container.read(customerRepositoryProvider)->create(customer);
    // Reading with plain SQL on the opened database bypasses the repository, so the name is proven
    // to be stored there, Turkish letters included. The row count is asserted before the first row
    // is used.
    const Rows rows = opened.database->executor().rawQuery(
            QStringLiteral("SELECT name FROM customers WHERE id = 'cust-1'"), {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["name"].get<QString>(), customer.name);
}

} // namespace
} // namespace korvane::test
