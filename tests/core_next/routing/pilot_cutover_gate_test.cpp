/*
 * Checks which status, reason and provider overrides the cut-over gate returns for a pair of
 * legacy and Core Next files and a set of preferences. The fixture builds both files in a
 * temporary directory, ready() stores the preferences that let the gate pass, and a test then
 * changes an input and calls evaluate(). The override generator is static state of the gate, so it
 * is installed before and cleared after each test. Later tests cover the time limit, records that
 * Core Next already holds as its own, legacy data that keeps a shop off, and the stored stamp of a
 * passed check.
 */
#include "config/environment_config.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/routing/pilot_cutover_gate.h"
#include "infrastructure/database/file/checked_file.h"
#include "infrastructure/database/schema/database_schema.h"
#include "platform/prefs/in_memory_preferences.h"
#include "providers/app/core_next_routing_overrides.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace korvane::test {
namespace {

using core_next::PilotCutoverGate;
using core_next::PilotGateResult;
using core_next::PilotGateStatus;

// The migration's completion record; copied events carry older times, events written on Core
// Next newer ones.
constexpr qint64 kGateTestCompletedAt = 1'000'000;

// GoogleTest builds a new fixture for each test, so files and preferences start afresh there.
// Within one test they are shared, and the table-driven tests have to reset them at the top of
// each loop pass.
class PilotCutoverGateTest : public ::testing::Test
{
protected:
    // The files alone are good enough for approval: a backup of 512 bytes, three customers on both
    // sides and the tenant company-42. The preferences stay empty, so a test that leaves out
    // ready() gets disabledByDefault.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        legacyPath = dir.filePath(QStringLiteral("korvane_pos.db"));
        corePath = dir.filePath(QStringLiteral("korvane_core_v2.db"));
        backupPath = dir.filePath(QStringLiteral("backup.db"));
        writeFile(backupPath, 512);
        writeLegacy(3);
        writeCore(3);
        CoreNextRoutingOverrides::installRuntimeOverrideGenerator();
    }
    // The generator would outlive the fixture and reach the next test, including the ones that
    // replace it with an empty or incomplete one.
    void TearDown() override { PilotCutoverGate::setRuntimeOverrideGenerator(std::nullopt); }

    // The bytes are plain filler without an SQLite header. A "database" of 4096 such bytes
    // therefore passes the size check and fails only when it is opened, while one of 100 bytes is
    // refused for its size.
    static void writeFile(const QString &path, int bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(bytes, 'b'));
    }

    // Removes the old file first, so a test can call this again with another count without meeting
    // an existing table. The table has an id and nothing else, which is enough because the gate
    // compares the number of customers.
    void writeLegacy(int customers)
    {
        QFile::remove(legacyPath);
        SQLite::Database db(legacyPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE customers (id TEXT PRIMARY KEY)");
        for (int i = 0; i < customers; ++i)
            db.exec("INSERT INTO customers VALUES ('c" + std::to_string(i) + "')");
    }

    // Opening through CoreAppDatabase lets the program create the schema, so the tests follow it
    // when it changes. Calling this again also drops whatever a test did to the file: missing
    // tables, another schema version, added events.
    void writeCore(int customers)
    {
        QFile::remove(corePath);
        auto core = core_next::CoreAppDatabase::open(corePath);
        // The tenant is what the gate compares with the requested company. The time of the
        // completion record is the dividing line for events: a sync event with a later time counts
        // as Core Next's own record.
        core->executor().execute(QStringLiteral(
                "INSERT INTO app_settings (key, value, updated_at) VALUES ('tenant_id', 'company-42', 1), "
                "('legacy_migration_completed', 'true', %1)").arg(kGateTestCompletedAt));
        for (int i = 0; i < customers; ++i) {
            core->executor().rawInsert(QStringLiteral("INSERT INTO customers (id, name, updated_at) VALUES (?, ?, 1)"),
                                       { QStringLiteral("c%1").arg(i), QStringLiteral("Müşteri %1").arg(i) });
        }
    }

    // Goes to the file directly, so a test can bring about states the program would not write,
    // such as user_version 8 or a dropped table. Without OPEN_CREATE a missing file throws instead
    // of turning into an empty database. The connection closes on return, before the gate opens
    // the file.
    void editCore(const std::string &sql)
    {
        SQLite::Database db(corePath.toStdString(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }

    // A legacy file as the program creates it.
    void writeShopLegacy()
    {
        QFile::remove(legacyPath);
        SQLite::Database db(legacyPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // SQLite keeps WAL mode in the file itself, so later connections find it set without
        // asking for it again.
        db.exec("PRAGMA journal_mode = WAL");
        DatabaseSchema::createAll(db);
    }

    // One row of `table` with `values`; every other required column gets a plain value of its type.
    void putLegacyRow(const std::string &table, const std::map<std::string, std::string> &values)
    {
        // Reads the columns from the table itself, so a test names only the values it cares about
        // and a new required column needs no change here. A name in `values` that is not a column
        // of the table is ignored.
        SQLite::Database db(legacyPath.toStdString(), SQLite::OPEN_READWRITE);
        std::vector<std::string> names;
        std::vector<std::string> texts;
        SQLite::Statement columns(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
        columns.bind(1, table);
        while (columns.executeStep()) {
            const std::string name = columns.getColumn(0).getString();
            const std::string type = columns.getColumn(1).getString();
            // A given value is used for nullable columns too. Otherwise a column is filled only
            // when it is NOT NULL and has no default; an INTEGER key is left out so that SQLite
            // assigns it. Nullable columns and those with a default stay out of the statement.
            if (const auto given = values.find(name); given != values.end()) {
                names.push_back(name);
                texts.push_back(given->second);
            } else if (columns.getColumn(2).getInt() != 0 && columns.getColumn(3).isNull()
                       && !(columns.getColumn(4).getInt() != 0 && type == "INTEGER")) {
                names.push_back(name);
                // A TEXT column `unit` would get "x-unit", a column of another type "1".
                // Everything is bound as text, and the affinity of a numeric column turns the "1"
                // into a number.
                texts.push_back(type == "TEXT" ? "x-" + name : "1");
            }
        }
        // For the columns id and name this builds "INSERT INTO t (id, name) VALUES (?, ?)". Names
        // cannot be bound, so they are joined into the text; the values are bound.
        std::string sql = "INSERT INTO " + table + " (";
        std::string marks;
        for (std::size_t i = 0; i < names.size(); ++i) {
            sql += (i ? ", " : "") + names[i];
            marks += i ? ", ?" : "?";
        }
        SQLite::Statement insert(db, sql + ") VALUES (" + marks + ")");
        // SQLite counts parameters from 1, the vector from 0.
        for (std::size_t i = 0; i < texts.size(); ++i)
            insert.bind(int(i) + 1, texts[i]);
        insert.exec();
    }

    // An event written at `at`: after the completion record it is Core Next's own.
    void addCoreEvent(qint64 at)
    {
        // The time is part of the event id as well, so events of different times never share one.
        // The gate reads client_timestamp: one past the completion record is an own record, five
        // before it is a copied one.
        editCore("INSERT INTO sync_events (event_id, entity_type, entity_id, operation, payload_json, "
                 "client_timestamp) VALUES ('evt-" + std::to_string(at) + "', 'sale', 's1', 'create', '{}', "
                 + std::to_string(at) + ")");
    }

    // Writes only these four keys, so a kill switch, a rollback state or a backup date set earlier
    // stays in force. Call it again after the gate has switched the pilot off, and before any
    // change that is meant to replace one of its values.
    void ready(bool salesEngine = false)
    {
        prefs.setBool(QStringLiteral("core_next_pilot_enabled"), true);
        prefs.setString(QStringLiteral("core_next_bootstrap_migration_state"), QStringLiteral("completed"));
        prefs.setString(QStringLiteral("core_next_migration_backup_path"), backupPath);
        prefs.setBool(QStringLiteral("core_next_sales_engine_enabled"), salesEngine);
    }

    // The limit and the clock keep their defaults here; the tests of slow files set their own on
    // the returned copy.
    core_next::PilotGateOptions options() const
    {
        core_next::PilotGateOptions o;
        o.legacyDbPath = legacyPath;
        o.targetDbPath = corePath;
        return o;
    }

    // The default tenant is the one writeCore() stores; std::nullopt means that no company is
    // known. A call can change `prefs`: a parity mismatch may clear the pilot flag and a passed
    // integrity check leaves its stamp, so two calls in a row need not answer the same.
    PilotGateResult evaluate(const std::optional<QString> &tenant = QStringLiteral("company-42"))
    {
        return PilotCutoverGate::evaluate(prefs, tenant, options());
    }

    QTemporaryDir dir;
    QString legacyPath;
    QString corePath;
    QString backupPath;
    InMemoryPreferences prefs;
};

// Each row is expected to end at one particular check, with everything that is asked before it in
// order. The reasons are compared word for word, so a changed message has to be changed here as
// well.
TEST_F(PilotCutoverGateTest, answersTheFirstCheckThatFails)
{
    struct Case
    {
        // `arrange` runs in the loop after the reset, not while the table is built. `tenant` comes
        // last because it has a default, so most rows can leave it out.
        const char *name;
        std::function<void()> arrange;
        PilotGateStatus status;
        QString reason; // the whole reason, or its start when it ends with "…"
        std::optional<QString> tenant = QStringLiteral("company-42");
    };
    // Returns a function that first makes everything ready and then writes one preference. The
    // order matters: "half-done" has to replace the "completed" that ready() stores, and the other
    // way round ready() would win.
    const auto set = [this](const char *key, auto value) {
        return [this, key, value] {
            ready();
            // The value is a bool or a C string. Without `constexpr` both branches would have to
            // compile for both types, and QString::fromUtf8 takes no bool. Values are read as
            // UTF-8 because one of them holds Turkish letters; the keys are plain ASCII.
            if constexpr (std::is_same_v<decltype(value), bool>)
                prefs.setBool(QLatin1String(key), value);
            else
                prefs.setString(QLatin1String(key), QString::fromUtf8(value));
        };
    };
    // Where a reason quotes a value, the row pins how the gate reads it: "half-done" is reported
    // as not_started, schema version 8 is held against 3..7, and a stored tenant of two spaces is
    // shown as "", so it is trimmed before the comparison.
    const std::vector<Case> cases {
        { "no preferences at all", [] {}, PilotGateStatus::disabledByDefault,
          QStringLiteral("Pilot cutover bayrağı kapalı (core_next_pilot_enabled = false). Legacy akış aktif.") },
        { "the rollback comes before the flag and the kill switch",
          [this] {
              // The kill switch is on as well, and without ready() the migration state and the
              // backup are missing, yet the answer must name the unfinished rollback. Any other
              // order of checks would hide the records still waiting to be carried back.
              prefs.setBool(QStringLiteral("core_next_kill_switch"), true);
              prefs.setString(QStringLiteral("core_next_rollback_state"), QStringLiteral("in_progress"));
              prefs.setBool(QStringLiteral("core_next_pilot_enabled"), true);
          },
          PilotGateStatus::blockedUnsafeRollback,
          QStringLiteral("Geri dönüş aktarımı tamamlanmamış (durum: in_progress). Yeni Core Next kayıtlarının "
                         "kaybolmaması için işlem fail-closed durduruldu.") },
        { "kill switch", set("core_next_kill_switch", true), PilotGateStatus::blockedKillSwitch,
          QStringLiteral("Acil durum devre kesici (core_next_kill_switch) aktif. Geçiş derhal engellendi.") },
        { "a state that names nothing reads as not started",
          set("core_next_bootstrap_migration_state", "half-done"), PilotGateStatus::blockedMigrationNotCompleted,
          QStringLiteral("Core Next migration tamamlanmamış (durum: not_started). Pilot geçiş engellendi.") },
        { "a failed migration", set("core_next_bootstrap_migration_state", "failed_recoverable"),
          PilotGateStatus::blockedMigrationNotCompleted,
          QStringLiteral("Core Next migration tamamlanmamış (durum: failed_recoverable). Pilot geçiş engellendi.") },
        { "a backup of 511 bytes, whatever the backup date",
          [this, set] {
              set("last_backup_date", "2026-12-15T10:00:00.000")();
              // One byte short of the 512 that SetUp writes. The backup date is valid here, but it
              // does not make up for a stored path whose file is too small.
              writeFile(backupPath, 511);
          },
          PilotGateStatus::blockedMissingBackupProof,
          QStringLiteral("Pilot geçiş öncesinde doğrulanmış yedekleme kanıtı bulunamadı. Veri güvenliği gereği "
                         "durduruldu.") },
        { "no backup path and a backup date that is no date",
          [this, set] {
              set("last_backup_date", "dün akşam")();
              // With no path stored the gate turns to the date, and a text that does not parse as
              // one proves nothing. The approval test has the counterpart: no path, but a real
              // date, and the gate passes.
              prefs.remove(QStringLiteral("core_next_migration_backup_path"));
          },
          PilotGateStatus::blockedMissingBackupProof, QStringLiteral("Pilot geçiş öncesinde…") },
        { "no Core Next file", [this] { ready(); QFile::remove(corePath); },
          PilotGateStatus::blockedTargetDatabaseNotFound,
          QStringLiteral("Hedef Core Next veritabanı dosyası bulunamadı: ") + corePath },
        { "a Core Next file of 100 bytes", [this] { ready(); writeFile(corePath, 100); },
          PilotGateStatus::blockedTargetDatabaseCorrupt,
          QStringLiteral("Hedef Core Next veritabanı dosyası 0 bayt veya bozuk header (< 512B).") },
        { "a Core Next file that is no database", [this] { ready(); writeFile(corePath, 4096); },
          PilotGateStatus::blockedTargetDatabaseCorrupt,
          QStringLiteral("Hedef veritabanı açılış/doğrulama hatası: …") },
        { "schema version 8", [this] { ready(); editCore("PRAGMA user_version = 8"); },
          PilotGateStatus::blockedTargetSchemaMismatch,
          QStringLiteral("Hedef veritabanı şema sürümü uyumsuz (8 not in 3..7).") },
        { "no ledger", [this] { ready(); editCore("DROP TABLE ledger_entries"); },
          PilotGateStatus::blockedTargetMissingTables,
          QStringLiteral("Hedef veritabanında kritik Core Next tabloları eksik.") },
        { "the sales engine without payment rows",
          [this] { ready(true); editCore("DROP TABLE sale_payments"); },
          PilotGateStatus::blockedTargetMissingTables,
          QStringLiteral("Hedef veritabanında Core Next satış motoru için gereken tablolar (sale_items, "
                         "sale_payments, cash_transactions) eksik.") },
        { "an empty stored tenant", [this] { ready(); editCore("UPDATE app_settings SET value = '  ' WHERE key = 'tenant_id'"); },
          PilotGateStatus::blockedTenantMismatch,
          QStringLiteral("Tenant ID uyuşmazlığı: İstenen \"company-42\" != DB \"\".") },
        { "another company", [this] { ready(); }, PilotGateStatus::blockedTenantMismatch,
          QStringLiteral("Tenant ID uyuşmazlığı: İstenen \"company-7\" != DB \"company-42\"."),
          QStringLiteral("company-7") },
        { "no company known: the routing check compares default_tenant", [this] { ready(); },
          PilotGateStatus::blockedResolverRejection,
          QStringLiteral("Koordinatör veya resolver hedef geçişi reddetti (overrides boş döndü)."), std::nullopt },
        { "no tenant record: the gate skips it, the routing check refuses the file",
          [this] { ready(); editCore("DROP TABLE app_settings"); }, PilotGateStatus::blockedResolverRejection,
          QStringLiteral("Koordinatör veya resolver hedef geçişi reddetti (overrides boş döndü).") },
        { "no generator installed",
          [this] { ready(); PilotCutoverGate::setRuntimeOverrideGenerator(std::nullopt); },
          PilotGateStatus::blockedMissingConfiguration,
          QStringLiteral("Pilot cutover güvenlik onayları tamamlandı; ancak runtime override generator "
                         "enjekte edilmedi (fail-closed korundu).") },
        { "a generator answering no overrides",
          [this] {
              ready();
              core_next::RuntimeOverrideGenerator empty;
              // The optional holds a value, only the list in it is empty. The gate has to treat
              // that as a refusal, since an approval without overrides would claim a switch that
              // changes nothing.
              empty.generate = [](const core_next::RuntimeOverrideRequest &) {
                  return std::optional<std::vector<ProviderOverride>>(std::vector<ProviderOverride> {});
              };
              PilotCutoverGate::setRuntimeOverrideGenerator(empty);
          },
          PilotGateStatus::blockedResolverRejection, QStringLiteral("Koordinatör veya resolver…") },
        { "sales engine providers missing",
          [this] {
              ready(true);
              // Starts from the real generator, so the overrides are still produced, and replaces
              // only the inspection of the sales engine.
              core_next::RuntimeOverrideGenerator half = CoreNextRoutingOverrides::runtimeOverrideGenerator();
              half.inspectSalesEngine = [](const std::vector<ProviderOverride> &) {
                  core_next::SalesEngineBindings b;
                  // Three of the bindings are reported and the others keep their defaults. The
                  // gate must refuse such a part of the set, or sales would run on Core Next
                  // without everything they depend on.
                  b.engineEnabled = b.saleExecutor = b.saleRepository = true;
                  return b;
              };
              PilotCutoverGate::setRuntimeOverrideGenerator(half);
          },
          PilotGateStatus::blockedMissingConfiguration,
          QStringLiteral("Core Next satış motoru talep edildi ancak çalışma zamanı executor bağlantıları "
                         "eksik veya başarısız oldu.") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case left: its preferences, the small backup, the deleted or
        // damaged Core Next file and a replaced generator. The legacy file is not rewritten
        // because no case here changes it.
        prefs.clear();
        writeFile(backupPath, 512);
        writeCore(3);
        CoreNextRoutingOverrides::installRuntimeOverrideGenerator();
        c.arrange();
        const PilotGateResult result = evaluate(c.tenant);
        // Comparing the texts makes a failure show the names of both statuses rather than numbers.
        EXPECT_EQ(pilotGateStatusText(result.status), pilotGateStatusText(c.status));
        // "Pilot geçiş öncesinde…" accepts any reason that begins with the words before the mark.
        // The mark is a single QChar, so chopped(1) removes exactly that. It also serves where the
        // rest of the reason is the database's own error message.
        if (c.reason.endsWith(QChar(u'…')))
            EXPECT_TRUE(result.reason.startsWith(c.reason.chopped(1))) << result.reason.toStdString();
        else
            EXPECT_EQ(result.reason, c.reason);
        EXPECT_FALSE(result.isPilotActive);
        EXPECT_FALSE(result.isSalesEngineActive);
        EXPECT_TRUE(result.overrides.empty());
        // writeCore() adds no sync events, so Core Next holds nothing of its own and the shop can
        // open on legacy whatever the refusal was.
        EXPECT_FALSE(result.stopsStartup);
    }
}

TEST_F(PilotCutoverGateTest, approvesWithTheOverridesOfTheRequestedEngine)
{
    ready(false);
    // A finished rollback does not block the pilot; "in_progress" in the test above does.
    prefs.setString(QStringLiteral("core_next_rollback_state"), QStringLiteral("completed"));
    const PilotGateResult screens = evaluate();
    EXPECT_EQ(screens.status, PilotGateStatus::pilotActiveApproved);
    EXPECT_TRUE(screens.isPilotActive);
    EXPECT_FALSE(screens.isSalesEngineActive);
    EXPECT_EQ(screens.overrides.size(), 4u); // three repositories and the engine's flag
    EXPECT_EQ(screens.reason,
              QStringLiteral("Tüm pilot cutover kontrolleri (%100 bütünlük, şema v3, yedekleme kanıtı, tenant "
                             "eşleşmesi) doğrulandı (Satış motoru legacy modda)."));
    EXPECT_EQ(PilotCutoverGate::logLine(screens),
              QStringLiteral("[AppBootstrap] 🚀 Core Next Pilot Yönlendirmesi AKTİF: ") + screens.reason);

    // ready() stores the backup path again, so it has to run before the path is removed. What is
    // left as proof is the date alone.
    ready(true);
    prefs.remove(QStringLiteral("core_next_migration_backup_path"));
    prefs.setString(QStringLiteral("last_backup_date"), QStringLiteral("2026-12-15T10:00:00.000"));
    const PilotGateResult sales = evaluate();
    EXPECT_EQ(sales.status, PilotGateStatus::pilotActiveApproved);
    EXPECT_TRUE(sales.isSalesEngineActive);
    // Five more than without the sales engine. toString() below repeats the number as
    // overridesCount, so a provider added to the set changes both expectations.
    EXPECT_EQ(sales.overrides.size(), 9u);
    EXPECT_EQ(sales.toString(),
              QStringLiteral("PilotGateResult(isPilotActive: true, status: PilotGateStatus.pilotActiveApproved, "
                             "reason: Tüm pilot cutover kontrolleri ve Core Next satış motoru bağlantıları "
                             "başarıyla doğrulandı ve bağlandı., overridesCount: 9, isSalesEngineActive: true)"));

    // Without a legacy file there is nothing to compare the customers with.
    QFile::remove(legacyPath);
    EXPECT_EQ(evaluate().status, PilotGateStatus::pilotActiveApproved);
}

// The migrated file names its tenant by the business ("korvane", "vindara", else "legacy_store");
// only a company configured as one of those firms is switched.
TEST_F(PilotCutoverGateTest, onlyAConfiguredFirmIsSwitched)
{
    QProcessEnvironment env;
    // The company id stands on the left, the tenant name found in the migrated file on the right.
    env.insert(QStringLiteral("KORVANE_TENANT_ALIASES"), QStringLiteral("company-42=korvane"));
    const ScopedEnvironmentConfig config(EnvironmentConfig::fromEnvironment(env));
    ready();
    // "korvane" is not equal to the requested "company-42", so the approval can come only from the
    // alias.
    editCore("UPDATE app_settings SET value = 'korvane' WHERE key = 'tenant_id'");
    EXPECT_EQ(evaluate(QStringLiteral("company-42")).status, PilotGateStatus::pilotActiveApproved);

    // No alias leads from company-42 to this name. The shop is refused but not stopped: it opens
    // on the legacy file as before.
    editCore("UPDATE app_settings SET value = 'legacy_store' WHERE key = 'tenant_id'");
    const PilotGateResult ordinary = evaluate(QStringLiteral("company-42"));
    EXPECT_EQ(ordinary.status, PilotGateStatus::blockedTenantMismatch);
    EXPECT_FALSE(ordinary.stopsStartup);
    EXPECT_EQ(PilotCutoverGate::logLine(ordinary),
              QStringLiteral("[AppBootstrap] 🛡️ Core Next Pilot Kapalı (Legacy Aktif): ") + ordinary.reason);
}

TEST_F(PilotCutoverGateTest, moreLegacyCustomersSwitchThePilotOff)
{
    ready();
    // One customer more on the legacy side is enough, there is no tolerance. Equal counts pass, as
    // the three against three of SetUp show.
    writeLegacy(120);
    writeCore(119);
    const PilotGateResult result = evaluate();
    EXPECT_EQ(result.status, PilotGateStatus::blockedParityMismatch);
    EXPECT_EQ(result.reason,
              QStringLiteral("Legacy veritabanında hedef veritabanından daha fazla müşteri var (120 > 119). Veri "
                             "kaybını önlemek için Core Next pilot geçişi engellendi (fail-closed)."));
    // The gate itself has cleared the flag, so the next call already ends at the flag and does not
    // compare the files again. A shop with records of its own in Core Next keeps the flag instead,
    // as a later test checks.
    EXPECT_EQ(prefs.getBool(QStringLiteral("core_next_pilot_enabled")), false);
    EXPECT_EQ(evaluate().status, PilotGateStatus::disabledByDefault);

    // A legacy file without the table: the comparison is skipped.
    ready();
    QFile::remove(legacyPath);
    {
        // The inner block closes the connection before the gate reads the file. The `other` table
        // makes it a real database that merely lacks customers.
        SQLite::Database db(legacyPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE other (id TEXT)");
    }
    EXPECT_EQ(evaluate().status, PilotGateStatus::pilotActiveApproved);
}

TEST_F(PilotCutoverGateTest, aSlowFileEndsAtTheLimit)
{
    // Enough rows for the integrity check to take many steps; every thousand steps move the
    // gate's clock on by 2 ms.
    editCore("CREATE TABLE filler (a TEXT); CREATE INDEX idx_filler ON filler (a);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
             "INSERT INTO filler SELECT hex(randomblob(16)) FROM n;");
    // No real time is involved: only progress ticks move the gate's clock, so the outcome does not
    // depend on the speed of the machine. It does depend on the size of `filler`: with far fewer
    // rows the check would end before the limit and the first call would pass.
    ready();
    core_next::PilotGateOptions slow = options();
    slow.limit = std::chrono::milliseconds(100);
    int ticks = 0;
    // Both callbacks hold this by reference, so a tick inside the integrity check shows up the
    // next time the gate reads its clock.
    std::chrono::steady_clock::time_point now {};
    slow.clock = [&] { return now; };
    // At 2 ms a tick the limit of 100 ms is used up after 50 ticks.
    slow.progressTick = [&] {
        ++ticks;
        now += std::chrono::milliseconds(2);
    };
    const PilotGateResult late = PilotCutoverGate::evaluate(prefs, QStringLiteral("company-42"), slow);
    EXPECT_EQ(late.status, PilotGateStatus::blockedTimeout);
    EXPECT_EQ(late.reason, QStringLiteral("Pilot cutover kapısı zaman aşımına uğradı (100ms). Legacy akış korundu."));
    EXPECT_TRUE(late.overrides.empty());
    EXPECT_FALSE(late.stopsStartup);
    const int interruptedAfter = ticks;

    // Core Next holds a sale of its own: the legacy core is no option, so the checks run to
    // their end however long they take.
    addCoreEvent(kGateTestCompletedAt + 1);
    // Counts the second run by itself, so it can be compared with the point at which the first one
    // was broken off.
    ticks = 0;
    const PilotGateResult finished = PilotCutoverGate::evaluate(prefs, QStringLiteral("company-42"), slow);
    EXPECT_EQ(finished.status, PilotGateStatus::pilotActiveApproved);
    EXPECT_TRUE(finished.coreNextHoldsOwnRecords);
    EXPECT_FALSE(finished.stopsStartup);
    // If the first run ended after 50 ticks, this one needs more than 100, which is over 200 ms on
    // the gate's clock. That shows the check ran on well past the limit and was not simply left
    // out.
    EXPECT_GT(ticks, interruptedAfter * 2) << interruptedAfter << " " << ticks;
}

TEST_F(PilotCutoverGateTest, aShopWritingToCoreNextIsNeverPutBackOnLegacy)
{
    // Events copied from the legacy outbox are older than the completion record.
    addCoreEvent(kGateTestCompletedAt - 5);
    ready();
    // The kill switch refuses the pilot in both calls below. What differs is whether Core Next has
    // own records, which the gate therefore has to find out even when it refuses.
    prefs.setBool(QStringLiteral("core_next_kill_switch"), true);
    const PilotGateResult copiedOnly = evaluate();
    EXPECT_EQ(copiedOnly.status, PilotGateStatus::blockedKillSwitch);
    EXPECT_FALSE(copiedOnly.coreNextHoldsOwnRecords);
    EXPECT_FALSE(copiedOnly.stopsStartup);

    addCoreEvent(kGateTestCompletedAt + 60'000);
    const PilotGateResult own = evaluate();
    EXPECT_EQ(own.status, PilotGateStatus::blockedKillSwitch);
    EXPECT_TRUE(own.coreNextHoldsOwnRecords);
    // Opening on legacy would leave the records in Core Next behind, and Core Next is refused, so
    // the start has to stop.
    EXPECT_TRUE(own.stopsStartup);
    // The stop message may have its own opening words but must end with the reason of the check
    // that failed.
    EXPECT_TRUE(own.stopReason.endsWith(own.reason));
    // "ERR-" and six upper-case hex digits, with nothing before or after them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ERR-[0-9A-F]{6}$")).match(own.errorReference).hasMatch())
            << own.errorReference.toStdString();
    EXPECT_TRUE(own.overrides.empty());

    // A parity failure stops the start but leaves the pilot on, so the next start tries again.
    prefs.remove(QStringLiteral("core_next_kill_switch"));
    // Five legacy customers against the three in the Core Next file.
    writeLegacy(5);
    const PilotGateResult parity = evaluate();
    EXPECT_EQ(parity.status, PilotGateStatus::blockedParityMismatch);
    EXPECT_TRUE(parity.stopsStartup);
    EXPECT_EQ(prefs.getBool(QStringLiteral("core_next_pilot_enabled")), true);

    // A completed rollback carried Core Next's records back to legacy.
    prefs.setString(QStringLiteral("core_next_rollback_state"), QStringLiteral("completed"));
    // The counts still differ, five to three, and the own event is still in the file. Only the
    // stop is checked: with the records carried back, legacy is an option again.
    const PilotGateResult rolledBack = evaluate();
    EXPECT_FALSE(rolledBack.stopsStartup);
}


// Orders, hazelnut lots and day-end counts stay on the legacy tables, whose screens would go on
// writing there after a switch; sales, customers and their outbox move with the copy.
TEST_F(PilotCutoverGateTest, aShopWithDataLeftOnTheLegacyTablesStaysOff)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("KORVANE_TENANT_ALIASES"), QStringLiteral("company-42=korvane"));
    // The alias belongs to the environment configuration and not to the preferences, so
    // prefs.clear() in the loop leaves it in force.
    const ScopedEnvironmentConfig config(EnvironmentConfig::fromEnvironment(env));
    // A shop whose rows must not hold it back: a customer, a sale with its line, a waiting outbox
    // row and a deleted order. The single customer stays below the three in Core Next, so the
    // parity check passes. The deleted order is there in each case, so a reason that names orders
    // must come from a live one.
    const auto sellingShop = [this] {
        writeShopLegacy();
        putLegacyRow("customers", { { "id", "c0" }, { "name", "Veresiye Müşteri" } });
        putLegacyRow("sales", { { "id", "s1" }, { "customer_id", "c0" }, { "total_amount", "120" } });
        putLegacyRow("sale_items", { { "id", "si1" }, { "sale_id", "s1" } });
        putLegacyRow("sync_outbox_v4", { { "mutation_id", "m1" }, { "state", "PENDING" } });
        putLegacyRow("orders", { { "id", "o-gone" }, { "order_number", "SP-1" }, { "is_deleted", "1" } });
    };
    // These are the words the reason shows to the shop. The second stands for three tables in the
    // cases below: the escrow lots, the warehouse movements and the price cuts.
    const QString orders = QStringLiteral("siparişler");
    const QString hazelnut = QStringLiteral("fındık emanet ve depo kayıtları");
    const QString dayEnd = QStringLiteral("gün sonu kasa sayımları");
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        QStringList kinds; // none: the shop is switched
    };
    const std::vector<Case> cases {
        { "sales, a credit customer, an outbox row and a deleted order", [] {}, {} },
        { "a live order", [this] { putLegacyRow("orders", { { "id", "o1" }, { "order_number", "SP-2" }, { "is_deleted", "0" } }); },
          { orders } },
        { "a farmer's lot", [this] { putLegacyRow("customer_hazelnut_escrow", { { "id", "e1" } }); }, { hazelnut } },
        { "a warehouse stock movement",
          [this] { putLegacyRow("warehouse_hazelnut_movements", { { "id", "w1" } }); }, { hazelnut } },
        { "a price cut", [this] { putLegacyRow("hazelnut_price_cuts", { { "id", "p1" } }); }, { hazelnut } },
        { "a drawer count", [this] { putLegacyRow("cash_counts", { { "id", "k1" }, { "date", "2026-12-15" } }); },
          { dayEnd } },
        { "an order and a drawer count",
          [this] {
              // Both kinds must be named, joined by a comma: "(siparişler, gün sonu kasa
              // sayımları)".
              putLegacyRow("orders", { { "id", "o1" }, { "order_number", "SP-2" }, { "is_deleted", "0" } });
              putLegacyRow("cash_counts", { { "id", "k1" }, { "date", "2026-12-15" } });
          },
          { orders, dayEnd } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prefs.clear();
        // Also removes the event that the previous case added at its end. With it still there the
        // gate would see own records and approve, whatever the legacy file holds.
        writeCore(3);
        editCore("UPDATE app_settings SET value = 'korvane' WHERE key = 'tenant_id'");
        sellingShop();
        c.arrange();
        ready(true);
        const PilotGateResult result = evaluate();
        EXPECT_FALSE(result.stopsStartup);
        if (c.kinds.isEmpty()) {
            EXPECT_EQ(result.status, PilotGateStatus::pilotActiveApproved) << result.reason.toStdString();
            EXPECT_TRUE(result.isSalesEngineActive);
            continue;
        }
        // The status is the same as for a pilot that was never switched on; only the reason tells
        // the two apart.
        EXPECT_EQ(pilotGateStatusText(result.status), pilotGateStatusText(PilotGateStatus::disabledByDefault));
        EXPECT_EQ(result.reason,
                  QStringLiteral("Bu işletmede Core Next'e henüz taşınmayan veriler var (") + c.kinds.join(u", ")
                          + QStringLiteral("); işletme mevcut veritabanında kalıyor."));
        EXPECT_TRUE(result.overrides.empty());
        // Nothing is switched off for good: the shop is asked again at its next start.
        EXPECT_EQ(prefs.getBool(QStringLiteral("core_next_pilot_enabled")), true);

        // Once Core Next holds records of its own the shop stays there whatever legacy holds.
        addCoreEvent(kGateTestCompletedAt + 1);
        // The legacy rows are still the ones that led to the refusal a moment ago; the only thing
        // that changed is the new event.
        const PilotGateResult own = evaluate();
        EXPECT_EQ(own.status, PilotGateStatus::pilotActiveApproved) << own.reason.toStdString();
        EXPECT_TRUE(own.coreNextHoldsOwnRecords);
    }
}

// The full integrity check of a shop's file does not fit the start's limit: a check that passed
// on the file as it still is stands in for it. Every step of the slow file moves the clock on, so
// a full check ends at the limit and a trusted one does not.
TEST_F(PilotCutoverGateTest, aPassedCheckIsTrustedOnlyForTheUnchangedFile)
{
    editCore("CREATE TABLE filler (a TEXT); CREATE INDEX idx_filler ON filler (a);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
             "INSERT INTO filler SELECT hex(randomblob(16)) FROM n;");
    core_next::PilotGateOptions slow = options();
    // The same slow file and clock as in the test of the limit: a full check needs more than the
    // 50 ticks that fit into 100 ms. An approval thus means the stamp was accepted, a timeout that
    // the full check was started.
    slow.limit = std::chrono::milliseconds(100);
    std::chrono::steady_clock::time_point now {};
    slow.clock = [&] { return now; };
    slow.progressTick = [&] { now += std::chrono::milliseconds(2); };
    const QString otherPath = dir.filePath(QStringLiteral("other.db"));

    struct Case
    {
        const char *name;
        // Runs between the recording of the stamp and the call of the gate, so it stands for what
        // happens to the file between two starts.
        std::function<void()> afterStamp;
        PilotGateStatus status;
    };
    // Lives outside the cases because the connection must still be open when the gate runs. If it
    // closed with the lambda, SQLite would move its log into the main file and the case would
    // become the same as the one before it.
    std::optional<SQLite::Database> writer;
    const std::vector<Case> cases {
        { "unchanged", [] {}, PilotGateStatus::pilotActiveApproved },
        { "opened and closed again without a write",
          [this] { SQLite::Database(corePath.toStdString(), SQLite::OPEN_READWRITE).exec("SELECT 1"); },
          PilotGateStatus::pilotActiveApproved },
        { "one row written since", [this] { editCore("INSERT INTO filler VALUES ('late')"); },
          PilotGateStatus::blockedTimeout },
        { "one row still in the log of an open connection",
          [this, &writer] {
              writer.emplace(corePath.toStdString(), SQLite::OPEN_READWRITE);
              writer->exec("INSERT INTO filler VALUES ('late')");
          },
          PilotGateStatus::blockedTimeout },
        { "the stamp of another file",
          [this, otherPath] {
              // QFile::copy does not overwrite, so an earlier copy has to go first. The copy holds
              // the same bytes, yet its stamp must not vouch for the original.
              QFile::remove(otherPath);
              ASSERT_TRUE(QFile::copy(corePath, otherPath));
              prefs.setString(PilotCutoverGate::kCheckedTargetKey, CheckedFile::describe(otherPath).toText());
          },
          PilotGateStatus::blockedTimeout },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Closes the connection of an earlier case before the file is stamped again. The rows that
        // cases add stay in the file, which does no harm because each pass makes a new stamp;
        // writeCore() is not called, as it would remove `filler`.
        writer.reset();
        prefs.clear();
        ready();
        // The check of the coordinator (or of a gate without a limit) that passed.
        CheckedFile::foldLog(corePath);
        // The log was folded in first, so the stamp describes a main file that holds all rows.
        ASSERT_TRUE(CheckedFile::describe(corePath).recordIfUnchanged(prefs, PilotCutoverGate::kCheckedTargetKey));
        c.afterStamp();
        // Each pass gets the full 100 ms from zero.
        now = {};
        const PilotGateResult result = PilotCutoverGate::evaluate(prefs, QStringLiteral("company-42"), slow);
        EXPECT_EQ(pilotGateStatusText(result.status), pilotGateStatusText(c.status)) << result.reason.toStdString();
    }

    // A full check that passes within the limit is recorded for the next start.
    writer.reset();
    prefs.clear();
    ready();
    // Uses the default options, so the full check runs and the gate stores the stamp itself;
    // prefs.clear() has just removed the one recorded by hand.
    ASSERT_EQ(evaluate().status, PilotGateStatus::pilotActiveApproved);
    EXPECT_EQ(prefs.getString(PilotCutoverGate::kCheckedTargetKey), CheckedFile::describe(corePath).toText());
    // The slow clock again, but now with the gate's own stamp in place, which closes the circle
    // from one start to the next.
    now = {};
    EXPECT_EQ(PilotCutoverGate::evaluate(prefs, QStringLiteral("company-42"), slow).status,
              PilotGateStatus::pilotActiveApproved);
}

} // namespace
} // namespace korvane::test
