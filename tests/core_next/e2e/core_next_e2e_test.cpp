#include "config/environment_config.h"
#include "core_next/infrastructure/database/core_app_database.h"
#include "core_next/infrastructure/migration/core_next_bootstrap_coordinator.h"
#include "core_next/infrastructure/sync/core_next_sync_run.h"
#include "domain/models/customer_entity.h"
#include "domain/models/product_entity.h"
#include "domain/models/sale_item_input.h"
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/sales/payment_service.h"
#include "platform/async/timer_source.h"
#include "platform/container/container.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/paths/app_paths.h"
#include "platform/prefs/json_file_preferences.h"
#include "platform/prefs/preferences.h"
#include "presentation/app_entry.h"
#include "presentation/app_fonts.h"
#include "presentation/main_window.h"
#include "presentation/my_app.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/pages/auth/login_form_page.h"
#include "presentation/pages/auth/login_page.h"
#include "presentation/router_view.h"
#include "providers/app/app_bootstrap.h"
#include "providers/app/core_next_migration_providers.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sync/sync_providers.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace korvane::test {
namespace {

// The sync period on fake time, so only the test starts cycles; the migration's progress in a
// holder the test keeps, so it sees every stage the splash is given.
QCoro::Task<BootstrapResult> coreNextE2eBootstrap(
        std::function<QCoro::Task<BootstrapResult>()> inner,
        ManualTimerSource *syncTimers,
        std::shared_ptr<StateNotifier<std::optional<core_next::MigrationProgress>>> progress)
{
    BootstrapResult result = co_await inner();
    result.overrides.push_back(syncProvider.overrideWith([syncTimers](Ref &ref) {
        return std::make_shared<SyncNotifier>(ref, SyncNotifierOptions { .timers = syncTimers });
    }));
    result.overrides.push_back(coreNextMigrationProgressProvider.overrideWithValue(progress));
    co_return result;
}

// One value of a query on a file, through a read-only connection of its own (the program keeps
// its connections open meanwhile).
std::string coreNextE2eValue(const QString &path, const std::string &sql)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, sql);
    return query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getString()
                                                               : std::string("<null>");
}
qint64 coreNextE2eNumber(const QString &path, const std::string &sql)
{
    return QString::fromStdString(coreNextE2eValue(path, sql)).toLongLong();
}

// The whole program, started as scripts/run starts it, on the machine of a shop that has sold
// on the legacy database and is signed in as the loopback cloud's demo company, whose id is
// mapped onto the Korvane tenant.
class CoreNextEndToEnd : public ::testing::Test
{
protected:
    CoreNextEndToEnd()
    {
        registerEmbeddedFonts();
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        DatabaseManager::instance().setDatabasesPathOverride(m_home.filePath(QStringLiteral("db")));
        const QRegularExpressionMatch match
                = QRegularExpression(QStringLiteral("email=(\\S+) password=(\\S+) company_id=(\\S+)"))
                          .match(m_cloud.readLine(60000));
        m_email = match.captured(1);
        m_password = match.captured(2);
        m_companyId = match.captured(3);
        useEnvironment(Allowed::byTheDeployment);
        QObject::connect(m_progress.get(), &StateNotifierBase::changed, [this] {
            if (const auto &p = m_progress->state()) {
                if (m_stages.isEmpty() || m_stages.back() != core_next::migrationStageName(p->stage))
                    m_stages << core_next::migrationStageName(p->stage);
            }
        });
    }
    ~CoreNextEndToEnd() override
    {
        closeProgram();
        DatabaseManager::instance().setDatabasesPathOverride(QString());
        qunsetenv("KORVANE_HOME");
    }

    enum class Allowed { byTheDeployment, byThePilotSetting, notAtAll };
    // The program's environment as scripts/run gives it, pointed at the loopback cloud, with the
    // demo company allowed onto Core Next by the deployment's allow-list (its id mapped onto the
    // Korvane tenant), by KORVANE_CORE_NEXT_PILOT, or not at all.
    void useEnvironment(Allowed allowed)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVANE_API_BASE"), m_cloud.baseUrl());
        env.remove(QStringLiteral("KORVANE_TENANT_ALIASES"));
        env.remove(QStringLiteral("KORVANE_CORE_NEXT_PILOT"));
        if (allowed == Allowed::byTheDeployment)
            env.insert(QStringLiteral("KORVANE_TENANT_ALIASES"), m_companyId + QStringLiteral("=korvane"));
        if (allowed == Allowed::byThePilotSetting)
            env.insert(QStringLiteral("KORVANE_CORE_NEXT_PILOT"), QStringLiteral("1"));
        m_environment.reset();
        m_environment = std::make_unique<ScopedEnvironmentConfig>(EnvironmentConfig::fromEnvironment(env));
    }

    // Starts the program and turns the event loop until the start-up has ended on a screen; none
    // of its checks is left running.
    void start()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1366, 768);
        AppEntry::Steps steps = AppEntry::programSteps();
        steps.bootstrap = [inner = steps.bootstrap, this] {
            return coreNextE2eBootstrap(inner, &m_syncTimers, m_progress);
        };
        m_entry = std::make_unique<AppEntry>(*m_window, steps);
        m_window->show();
        m_entry->start();
    }
    void waitForScreen()
    {
        waitForState([&] {
            return (page<LoginPage>() || (routed() && routed()->shell())) && !app()->isRunningDiagnostics();
        });
    }
    void signInOnTheForm()
    {
        for (QPushButton *b : m_window->findChildren<QPushButton *>(QStringLiteral("Giriş Yap")))
            if (b->isVisible()) {
                b->click();
                break;
            }
        processEvents();
        LoginFormPage *form = page<LoginFormPage>();
        ASSERT_TRUE(form);
        QTest::keyClicks(form->userField()->edit(), m_email);
        QTest::keyClicks(form->passwordField()->edit(), m_password);
        QTest::mouseClick(form->signInButton()->button(), Qt::LeftButton);
        waitForState([&] { return routed() && routed()->shell() != nullptr; });
    }
    // Quits the program: its windows, its session lock and its database connections go.
    void closeProgram()
    {
        m_entry.reset();
        m_window.reset();
        processEvents();
        SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath())->release();
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        DatabaseManager::instance().database().reset();
        core_next::CoreAppDatabase::forgetDefaultHandle();
        Preferences::setInstance(nullptr);
    }

    MyApp *app() const { return m_window ? qobject_cast<MyApp *>(m_window->centralWidget()) : nullptr; }
    RouterView *routed() const { return app() ? app()->routedApplication() : nullptr; }
    Container &container() const { return *m_entry->container(); }
    template<typename P>
    P *page() const
    {
        return routed() ? qobject_cast<P *>(routed()->currentPage()) : nullptr;
    }
    // Starts the program, signs in where it asks, and waits for the first sync to settle with
    // the shell shown on the legacy core.
    void startSignedInOnLegacy()
    {
        start();
        waitForScreen();
        if (page<LoginPage>())
            signInOnTheForm();
        ASSERT_TRUE(routed() && routed()->shell());
        ASSERT_FALSE(onCoreNext());
        waitForState([&] { return syncState().status != SyncStatus::syncing; });
    }

    bool onCoreNext() const { return container().read(coreNextSalesEngineEnabledProvider)->state(); }
    SyncState syncState() const { return container().read(syncProvider)->state(); }
    void syncOnce()
    {
        waitForState([&] { return syncState().status != SyncStatus::syncing; });
        awaitTask(container().read(syncProvider)->triggerSync(), 120000);
        waitForState([&] { return syncState().status != SyncStatus::syncing; });
    }

    Json control(const char *name, const Json &args = Json::object())
    {
        return awaitTask(m_control.post(QStringLiteral("/__control/") + QLatin1String(name), args), 60000)
                .json();
    }

    static SaleItemInput line(const QString &product, const QString &name, qint64 count, double price)
    {
        SaleItemInput item;
        item.productId = product;
        item.productName = name;
        item.quantity = count;
        item.saleQuantity = double(count);
        item.unitPrice = price;
        return item;
    }

    // The shop's days on the legacy database, through the program's own repositories and sales
    // controller: its name, two products, a credit customer who bought twice on account and paid
    // part of it, and a cash sale. None of it is pushed yet.
    void sellOnLegacy()
    {
        container().read(dbGatewayProvider)->rawUpdate(
                QStringLiteral("UPDATE settings SET business_name = 'Korvane Demo Market'"), {});
        const auto products = container().read(productRepositoryProvider);
        for (const auto &[id, name, price] : { std::tuple { "8690000000011", "Ayran", 15.0 },
                                               std::tuple { "8690000000028", "Simit", 12.5 } }) {
            ProductEntity product;
            product.id = QString::fromLatin1(id);
            product.name = QString::fromUtf8(name);
            product.price = price;
            product.quantity = 100;
            products->create(product);
        }
        CustomerEntity customer;
        customer.id = QStringLiteral("c-veresiye");
        customer.name = QStringLiteral("Ayşe Yılmaz");
        customer.phone = QStringLiteral("05321112233");
        customer.creditLimit = 5000.0;
        container().read(customerRepositoryProvider)->create(customer);

        const auto sales = container().read(salesControllerProvider);
        sales->createSale({}, QStringLiteral("legacy-cash-1"),
                          { line(QStringLiteral("8690000000011"), QStringLiteral("Ayran"), 2, 15.0) },
                          QStringLiteral("cash"), std::nullopt, 0, 30.0);
        sales->createSale(customer.id, QStringLiteral("legacy-debt-1"),
                          { line(QStringLiteral("8690000000028"), QStringLiteral("Simit"), 4, 12.5),
                            line(QStringLiteral("8690000000011"), QStringLiteral("Ayran"), 1, 15.0) },
                          QStringLiteral("debt"), std::nullopt, 0, 0.0);
        sales->createSale(customer.id, QStringLiteral("legacy-debt-2"),
                          { line(QStringLiteral("8690000000028"), QStringLiteral("Simit"), 2, 12.5) },
                          QStringLiteral("debt"), std::nullopt, 0, 0.0);
        container().read(paymentServiceProvider)
                ->recordCollection(customer.id, QStringLiteral("cash"), QStringLiteral("Elden tahsilat"),
                                   std::nullopt, 10);
    }

    // Takes away what this program version's first start left of a move (the Core Next file, the
    // migration's backups and its records in the preferences), so the files are those of a shop
    // that has sold on the legacy database only.
    void asBeforeTheMove()
    {
        for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") })
            QFile::remove(core_next::CoreAppDatabase::defaultPath() + suffix);
        QDir(QDir(AppPaths::documents()).filePath(QStringLiteral("KorvaneBackups"))).removeRecursively();
        JsonFilePreferences prefs;
        for (const QString &key : prefs.keys())
            if (key.startsWith(QLatin1String("core_next_")))
                prefs.remove(key);
    }

    QString legacyPath() const { return DatabaseManager::instance().getLegacyDatabasePath(); }
    QString coreNextPath() const { return core_next::CoreAppDatabase::defaultPath(); }

    TempDir m_home;
    TempDir m_otherWorkstation;
    CloudDoubleProcess m_cloud { QStringList { "--seed-demo" } };
    ApiClient m_control { m_cloud.origin() };
    std::unique_ptr<ScopedEnvironmentConfig> m_environment;
    ManualTimerSource m_syncTimers;
    std::shared_ptr<StateNotifier<std::optional<core_next::MigrationProgress>>> m_progress
            = std::make_shared<StateNotifier<std::optional<core_next::MigrationProgress>>>(std::nullopt);
    QStringList m_stages;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<AppEntry> m_entry;
    QString m_email;
    QString m_password;
    QString m_companyId;
};

TEST_F(CoreNextEndToEnd, ALegacyShopMovesAtStartSellsOnCoreNextAndStaysThere)
{
    ASSERT_TRUE(m_cloud.isRunning()) << m_cloud.errorString().toStdString();
    ASSERT_FALSE(m_companyId.isEmpty());

    // The shop as it stood: signed in, a few days of sales on the legacy database, their
    // changes still waiting in the outbox.
    ASSERT_NO_FATAL_FAILURE(startSignedInOnLegacy());
    // The cloud cannot take the shop's changes these days, so they wait in the outbox.
    control("script", Json { { "path", "/api/v4/sync/push" }, { "status", 503 }, { "count", 1000 },
                             { "body", Json { { "message", "Bakımda" } } } });
    sellOnLegacy();
    syncOnce();
    closeProgram();
    asBeforeTheMove();
    control("reset");
    const qint64 waiting = coreNextE2eNumber(legacyPath(), "SELECT COUNT(*) FROM sync_outbox_v4");
    ASSERT_GT(waiting, 0);
    ASSERT_EQ(coreNextE2eNumber(legacyPath(),
                                "SELECT COUNT(*) FROM sync_outbox_v4 WHERE state IN ('PENDING', 'SENDING')"),
              waiting)
            << coreNextE2eValue(legacyPath(), "SELECT group_concat(state || ':' || entity_type, ' ') FROM sync_outbox_v4");
    ASSERT_EQ(coreNextE2eNumber(legacyPath(), "SELECT COUNT(*) FROM sales"), 3);
    ASSERT_LT(std::stod(coreNextE2eValue(legacyPath(), "SELECT balance FROM customers WHERE id = 'c-veresiye'")),
              0.0);

    // The next start moves the shop. The splash shows each stage while it does.
    m_stages.clear();
    start();
    waitForState([&] { return m_progress->state().has_value(); });
    QDir().mkpath(screenshotDir() + QStringLiteral("/mige2e"));
    grabToPng(m_window.get(), QSize(1366, 768), QStringLiteral("mige2e/migration_splash_1366"));
    grabToPng(m_window.get(), QSize(800, 600), QStringLiteral("mige2e/migration_splash_800"));
    m_window->resize(1366, 768);

    // The same start ends in the shell on Core Next.
    waitForState([&] { return routed() && routed()->shell() && !app()->isRunningDiagnostics() && onCoreNext(); });
    EXPECT_FALSE(m_progress->state().has_value());
    EXPECT_EQ(m_stages,
              (QStringList { "sourceVerifying", "backupPreparing", "dataMigrating", "reconciliation",
                             "integrityChecking", "completed" }));
    JsonFilePreferences prefsNow;
    EXPECT_EQ(prefsNow.getString(core_next::CoreNextBootstrapCoordinator::kStateKey), QStringLiteral("completed"));
    EXPECT_EQ(coreNextE2eNumber(coreNextPath(), "SELECT COUNT(*) FROM sales"), 3);
    EXPECT_EQ(coreNextE2eValue(coreNextPath(), "SELECT balance_cents FROM customers WHERE id = 'c-veresiye'"),
              "-8000");
    EXPECT_GE(coreNextE2eNumber(coreNextPath(), "SELECT COUNT(*) FROM sync_events"), waiting)
            << "the legacy outbox's waiting rows are carried over as Core Next events";

    // A sale at the counter goes into the Core Next file, not the legacy one.
    const qint64 legacySales = coreNextE2eNumber(legacyPath(), "SELECT COUNT(*) FROM sales");
    const std::optional<SaleEntity> sale = container().read(salesControllerProvider)->createSale(
            {}, QStringLiteral("counter-next-1"),
            { line(QStringLiteral("8690000000028"), QStringLiteral("Simit"), 3, 12.5) },
            QStringLiteral("cash"), std::nullopt, 0, 37.5);
    ASSERT_TRUE(sale.has_value());
    const std::string saleId = sale->id.toStdString();
    EXPECT_EQ(coreNextE2eValue(coreNextPath(), "SELECT total_cents FROM sales WHERE id = '" + saleId + "'"),
              "3750");
    EXPECT_EQ(coreNextE2eNumber(legacyPath(), "SELECT COUNT(*) FROM sales"), legacySales);

    // It reaches the cloud with the shop's waiting changes, and from there another workstation
    // of the company.
    syncOnce();
    ASSERT_EQ(syncState().status, SyncStatus::success) << syncState().lastError.value_or(QString()).toStdString();
    EXPECT_EQ(coreNextE2eNumber(coreNextPath(),
                                "SELECT COUNT(*) FROM sync_events WHERE sync_state NOT IN ('SYNCED')"),
              0);
    const QString otherFile = m_otherWorkstation.filePath(QStringLiteral("korvane_core_v2.db"));
    {
        core_next::CoreNextSyncRunSetup other;
        other.apiBase = m_cloud.baseUrl();
        other.deviceActivationId = QStringLiteral("act-kasa-2");
        other.deviceId = QStringLiteral("kasa-2");
        const std::optional<QString> token = container().read(apiClientProvider)->jwtToken();
        other.accessToken = [token] { return token; };
        other.database = core_next::CoreAppDatabase::open(otherFile);
        other.legacyCursor = [] { return qint64(0); };
        awaitTask(core_next::runCoreNextSync(other), 120000);
    }
    EXPECT_EQ(coreNextE2eNumber(otherFile, "SELECT COUNT(*) FROM sync_applied_events WHERE id = 'sale:"
                                                   + saleId + "'"),
              1);
    EXPECT_EQ(coreNextE2eValue(otherFile, "SELECT TOTAL(quantity_delta) FROM sync_applied_events WHERE "
                                          "entity_id = '" + saleId + "' AND product_id = '8690000000028'"),
              "-3.0");
    EXPECT_EQ(coreNextE2eValue(otherFile, "SELECT name FROM products WHERE id = '8690000000028'"), "Simit");
    closeProgram();

    // The next start stays on Core Next and moves nothing again.
    const QString backups = QDir(AppPaths::documents()).filePath(QStringLiteral("KorvaneBackups"));
    const QStringList backupsBefore = QDir(backups).entryList(QDir::Files);
    m_stages.clear();
    start();
    waitForScreen();
    ASSERT_TRUE(routed() && routed()->shell());
    EXPECT_TRUE(onCoreNext());
    EXPECT_TRUE(m_stages.isEmpty()) << m_stages.join(u' ').toStdString();
    EXPECT_EQ(QDir(backups).entryList(QDir::Files), backupsBefore);
    EXPECT_EQ(coreNextE2eNumber(coreNextPath(), "SELECT COUNT(*) FROM sales"), 4);
}

// A shop is copied at its first start, before it has signed in and been named, so that copy
// carries a nameless shop's tenant. Once the name gives the tenant its company is allowed as,
// the next start copies again and switches.
TEST_F(CoreNextEndToEnd, AShopNamedAfterItsFirstCopyIsCopiedAgainAndSwitches)
{
    ASSERT_TRUE(m_cloud.isRunning()) << m_cloud.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(startSignedInOnLegacy());
    ASSERT_EQ(coreNextE2eValue(coreNextPath(), "SELECT value FROM app_settings WHERE key = 'tenant_id'"),
              "legacy_store");
    container().read(dbGatewayProvider)->rawUpdate(
            QStringLiteral("UPDATE settings SET business_name = 'Korvane Demo Market'"), {});
    closeProgram();

    m_stages.clear();
    start();
    waitForState([&] { return routed() && routed()->shell() && !app()->isRunningDiagnostics() && onCoreNext(); });
    EXPECT_FALSE(m_stages.isEmpty());
    EXPECT_EQ(coreNextE2eValue(coreNextPath(), "SELECT value FROM app_settings WHERE key = 'tenant_id'"),
              "korvane");
    closeProgram();

    // Copied once more only: the next start stays on Core Next without moving again.
    m_stages.clear();
    start();
    waitForScreen();
    ASSERT_TRUE(routed() && routed()->shell());
    EXPECT_TRUE(onCoreNext());
    EXPECT_TRUE(m_stages.isEmpty()) << m_stages.join(u' ').toStdString();
}

// What a tester or a support engineer does to run a shop on Core Next: KORVANE_CORE_NEXT_PILOT,
// with no allow-list of the deployment. The demo shop signed in at its first start is on Core
// Next from its next start; without the setting it is back on the legacy core, as long as it has
// sold nothing on Core Next.
TEST_F(CoreNextEndToEnd, ThePilotSettingPutsAFreshDemoShopOnCoreNextAndOffAgainBeforeItsFirstSale)
{
    ASSERT_TRUE(m_cloud.isRunning()) << m_cloud.errorString().toStdString();
    useEnvironment(Allowed::byThePilotSetting);
    ASSERT_NO_FATAL_FAILURE(startSignedInOnLegacy());
    closeProgram();

    start();
    waitForState([&] { return routed() && routed()->shell() && !app()->isRunningDiagnostics() && onCoreNext(); });
    closeProgram();

    useEnvironment(Allowed::notAtAll);
    start();
    waitForScreen();
    ASSERT_TRUE(routed() && routed()->shell());
    EXPECT_FALSE(onCoreNext());
    ProductEntity simit;
    simit.id = QStringLiteral("8690000000028");
    simit.name = QStringLiteral("Simit");
    simit.price = 12.5;
    simit.quantity = 100;
    container().read(productRepositoryProvider)->create(simit);
    ASSERT_TRUE(container().read(salesControllerProvider)->createSale(
            {}, QStringLiteral("back-on-legacy-1"), { line(simit.id, simit.name, 2, 12.5) },
            QStringLiteral("cash"), std::nullopt, 0, 25.0));
    EXPECT_EQ(coreNextE2eNumber(legacyPath(), "SELECT COUNT(*) FROM sales"), 1);
    EXPECT_EQ(coreNextE2eNumber(coreNextPath(), "SELECT COUNT(*) FROM sales"), 0);
}

// The copy's first rules wrote a weighed line's kilograms where Core Next keeps grams. A shop whose
// file was copied so, and which has written nothing on Core Next yet, is copied again by the next
// start before it is switched to, and its line holds grams from then on.
TEST_F(CoreNextEndToEnd, AShopCopiedWithWeighedLinesInKilogramsIsCopiedAgainAtTheNextStart)
{
    ASSERT_TRUE(m_cloud.isRunning()) << m_cloud.errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(startSignedInOnLegacy());
    container().read(dbGatewayProvider)->rawUpdate(
            QStringLiteral("UPDATE settings SET business_name = 'Korvane Demo Market'"), {});
    ProductEntity nuts;
    nuts.id = QStringLiteral("8690000000035");
    nuts.name = QStringLiteral("Fındık");
    nuts.price = 80.0;
    nuts.quantity = 10.0;
    nuts.unit = QStringLiteral("kg");
    nuts.saleType = QStringLiteral("weighed");
    container().read(productRepositoryProvider)->create(nuts);
    SaleItemInput weighed = line(nuts.id, nuts.name, 750, 80.0);
    weighed.saleQuantity = 0.75;
    ASSERT_TRUE(container().read(salesControllerProvider)->createSale(
            {}, QStringLiteral("legacy-weighed-1"), { weighed }, QStringLiteral("cash"), std::nullopt, 0, 60.0));
    // The sale's round trip through the cloud rewrites its lines here; it is over before the move.
    syncOnce();
    closeProgram();
    asBeforeTheMove();
    start();
    waitForState([&] { return routed() && routed()->shell() && !app()->isRunningDiagnostics() && onCoreNext(); });
    closeProgram();

    // The file as the first rules left it: the line in kilograms and no rules recorded.
    const std::string quantity = "SELECT quantity FROM sale_items WHERE product_id = '8690000000035'";
    ASSERT_EQ(coreNextE2eValue(coreNextPath(), quantity), "750.0");
    {
        SQLite::Database file(coreNextPath().toStdString(), SQLite::OPEN_READWRITE);
        file.exec("UPDATE sale_items SET quantity = 0.75 WHERE product_id = '8690000000035'");
        file.exec("DELETE FROM app_settings WHERE key = 'legacy_migration_rules'");
    }

    m_stages.clear();
    start();
    waitForState([&] { return routed() && routed()->shell() && !app()->isRunningDiagnostics() && onCoreNext(); });
    EXPECT_TRUE(m_stages.contains(QStringLiteral("dataMigrating"))) << m_stages.join(u' ').toStdString();
    EXPECT_EQ(JsonFilePreferences().getString(core_next::CoreNextBootstrapCoordinator::kLastErrorKey),
              QStringLiteral("Core Next kopyası aktarımın eski kurallarıyla alınmış; aktarım yeniden yapılacak."));
    EXPECT_EQ(coreNextE2eValue(coreNextPath(), quantity), "750.0");
    EXPECT_EQ(coreNextE2eValue(coreNextPath(), "SELECT value FROM app_settings WHERE key = 'legacy_migration_rules'"),
              "2");
}

} // namespace
} // namespace korvane::test
