/*
 * Runs the program's start-up against a temporary home folder and checks both what it returns, the
 * overrides and observers for a container, and what it leaves in process-wide objects: the
 * database, the preferences and the session lock. Those objects outlive a test, so the fixture
 * redirects them before the body runs and puts them back afterwards. One test follows a successful
 * start and its repetition, the other a start refused because the session lock is already held.
 */
#include "infrastructure/database/file/crash_recovery_manager.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "platform/container/container.h"
#include "platform/lifecycle/session_lock.h"
#include "platform/prefs/json_file_preferences.h"
#include "providers/app/app_bootstrap.h"
#include "providers/app/core_next_migration_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/catalog/dataset_providers.h"
#include "support/await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class AppBootstrapTest : public ::testing::Test
{
protected:
    AppBootstrapTest()
    {
        // Both redirections have to be in place before anything opens the database or the
        // preferences, hence the constructor and not the test bodies.
        qputenv("KORVANE_HOME", m_home.path().toUtf8());
        DatabaseManager::instance().setDatabasesPathOverride(m_home.filePath(QStringLiteral("db")));
    }
    ~AppBootstrapTest() override
    {
        // The marker path is asked for while KORVANE_HOME is still set, as it was during the
        // start-up, so this has to come before the variable is removed. The temporary folder is a
        // member and is deleted after this body has run.
        SessionLock::forPath(CrashRecoveryManager::defaultMarkerPath())->release();
        DatabaseManager::instance().database().setCutoffLock(nullptr);
        Preferences::setInstance(nullptr);
        DatabaseManager::instance().setDatabasesPathOverride(QString());
        qunsetenv("KORVANE_HOME");
    }

    QVariant adminPin()
    {
        // Reads through a fresh gateway, so the answer comes from the database at the time of the
        // call. An SQL null becomes an empty QVariant, and a missing settings row makes at(0)
        // throw.
        DbGatewayImpl gateway(DatabaseManager::instance().database());
        const Json value = gateway.rawQuery(QStringLiteral("SELECT admin_pin_code FROM settings"))
                                   .at(0)["admin_pin_code"];
        return value.is_null() ? QVariant()
                               : QVariant(QString::fromStdString(value.get<std::string>()));
    }

    test::TempDir m_home;
};

TEST_F(AppBootstrapTest, BuildsTheOverridesAndClearsThePinOfAnInstallationWithoutUsers)
{
    DbGatewayImpl(DatabaseManager::instance().database())
            .rawUpdate(QStringLiteral("UPDATE settings SET admin_pin_code = ?"), { "digest" });
    // Proves that the PIN was really stored; otherwise the null check after the start-up would
    // pass without anything having been cleared.
    ASSERT_EQ(adminPin(), QVariant(QStringLiteral("digest")));

    BootstrapResult result = test::awaitTask(AppBootstrap::initPreApp());
    // The four objects built here and the migration runner; the gate adds nothing while the
    // pilot is off.
    EXPECT_EQ(result.overrides.size(), 5u);
    EXPECT_EQ(result.observers.size(), 1u);
    EXPECT_TRUE(adminPin().isNull()) << "no local user: not onboarded";
    EXPECT_TRUE(DatabaseManager::instance().database().cutoffLock());

    auto *stored = dynamic_cast<JsonFilePreferences *>(&Preferences::instance());
    ASSERT_TRUE(stored);
    // A path inside the temporary home shows that the redirection reached the preferences too.
    EXPECT_TRUE(stored->filePath().startsWith(m_home.path()));
    // The lists are moved into the container, so their sizes had to be checked before this line.
    Container container(std::move(result.overrides), std::move(result.observers));
    EXPECT_EQ(container.read(sharedPreferencesProvider).get(), stored);
    EXPECT_EQ(container.read(apiClientProvider).get(), container.read(apiClientProvider).get());
    // The dataset loader read at start-up is the one every reader gets; none is selected yet.
    const auto datasets = container.read(datasetLoaderServiceProvider);
    EXPECT_EQ(container.read(datasetLoaderServiceProvider).get(), datasets.get());
    EXPECT_EQ(datasets->activeVersion(), DatasetLoaderService::kNoVersion);
    EXPECT_TRUE(*container.read(coreNextMigrationRunnerProvider)) << "the copy is installed";

    // A retry after a failure runs the whole bootstrap again.
    EXPECT_NO_THROW(test::awaitTask(AppBootstrap::initPreApp()));
}

TEST_F(AppBootstrapTest, ASecondInstanceDoesNotStartAndTheFirstKeepsItsLock)
{
    const QString path = CrashRecoveryManager::defaultMarkerPath();
    // A second lock object on the same path plays the other instance, although both live in one
    // process.
    SessionLock running(path);
    ASSERT_EQ(running.acquire().state, SessionLock::State::Acquired);

    EXPECT_THROW(test::awaitTask(AppBootstrap::initPreApp()), AnotherInstanceRunningError);
    // The refused start must not release or take over the lock it ran into.
    EXPECT_TRUE(running.isHeld());

    running.release();
    // Declared outside the macro, because the statement given to EXPECT_NO_THROW runs in a block
    // of its own.
    BootstrapResult result;
    EXPECT_NO_THROW(result = test::awaitTask(AppBootstrap::initPreApp()))
            << "once the other instance ended, a retry starts";
    EXPECT_FALSE(SessionLock::forPath(path)->outcome().previousSessionEnded) << "it ended cleanly";
}

} // namespace
} // namespace korvane
