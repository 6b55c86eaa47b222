/*
 * Prepares the one home folder that the timed starts copy. The constructor starts the cloud
 * double, takes the demo sign-in from its output, points the environment configuration at it, puts
 * the large shop where the program looks for its database, then signs in and runs one start.
 * KORVANE_HOME names this home only while the constructor runs, whereas the configuration stays
 * overridden as long as the StartupHome lives. Failures surface as std::runtime_error.
 */
#include "startup_home.h"

#include "program_start.h"

#include "config/environment_config.h"
#include "domain/services/password_hash_service_impl.h"
#include "infrastructure/auth/auth_service.h"
#include "infrastructure/database/file/database_manager.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/repositories/sqlite_user_repository.h"
#include "infrastructure/security/keychain_secret_store.h"
#include "legacy_workload.h"
#include "platform/paths/app_paths.h"
#include "platform/prefs/json_file_preferences.h"
#include "platform/prefs/preferences.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace korvane::bench {
namespace {

// Applies to each awaited task on its own, so initialize and login can each take this long.
constexpr int kSignInLimitMs = 60'000;

void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// Lists files only and makes their parent folders on the way, so an empty folder is not carried
// over. QFile::copy does not overwrite, so `to` must not hold any of these files yet.
void copyFolder(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            fail(QStringLiteral("cannot copy ") + source);
    }
}

QString text(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

ScopedHome::ScopedHome(const QString &folder)
{
    qputenv("KORVANE_HOME", folder.toUtf8());
}

// Removes the variable instead of putting an earlier value back, so two ScopedHome objects must
// not overlap.
ScopedHome::~ScopedHome()
{
    qunsetenv("KORVANE_HOME");
}

StartupHome &StartupHome::shared()
{
    return runInstance<StartupHome>();
}

StartupHome::StartupHome()
    : m_cloud(std::make_unique<test::CloudDoubleProcess>(QStringList { "--seed-demo" }))
{
    if (!m_cloud->isRunning())
        fail(m_cloud->errorString());
    // Takes one line of output; neither value may contain a space. "email=x password=y" gives x
    // and y.
    const QRegularExpressionMatch demo
            = QRegularExpression(QStringLiteral("email=(\\S+) password=(\\S+)"))
                      .match(m_cloud->readLine());
    if (!demo.hasMatch())
        fail(QStringLiteral("the cloud double printed no demo sign-in"));
    m_email = demo.captured(1);
    m_password = demo.captured(2);
    // Keeps the rest of the configuration and replaces the address alone. This has to come before
    // signIn, which builds its ApiClient from the current configuration.
    EnvironmentConfig config = EnvironmentConfig::current();
    config.apiBaseUrl = m_cloud->baseUrl();
    m_environment = std::make_unique<ScopedEnvironmentConfig>(config);

    const QString shop = largeShopFile();
    ScopedHome scoped(m_home.path());
    DatabaseManager::instance().setDatabasesPathOverride(QString());
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    if (!QFile::copy(shop, databasePath()))
        fail(QStringLiteral("cannot copy the large shop"));
    // The order matters: startOnce reaches the shell only with the session that signIn leaves in
    // the preferences.
    signIn();
    startOnce();
}

// Defaulted here because the header only forward-declares the types its unique_ptrs delete.
// Members go in reverse order: the folder, then the configuration, then the cloud process.
StartupHome::~StartupHome() = default;

QString StartupHome::databasePath() const
{
    // Where the program's database manager looks, as AppPaths and DatabaseManager lay it out.
    return QDir(m_home.path()).filePath(QStringLiteral("support/databases/korvane_pos.db"));
}

// The caller owns the folder, which is deleted with the returned object.
std::unique_ptr<QTemporaryDir> StartupHome::copy() const
{
    auto folder = std::make_unique<QTemporaryDir>();
    copyFolder(m_home.path(), folder->path());
    return folder;
}

void StartupHome::signIn()
{
    // The sign-in service as the bootstrap builds it, over the process-wide preference store.
    auto prefs = std::make_shared<JsonFilePreferences>();
    ScopedPreferences scopedPrefs(prefs);
    auto users = std::make_shared<SqliteUserRepository>(
            std::make_shared<DbGatewayImpl>(DatabaseManager::instance().database()));
    auto api = std::make_shared<ApiClient>(EnvironmentConfig::current().apiBaseUrl);
    AuthService::Options options;
    options.secretStore = KeychainSecretStore::createDefault();
    auto auth = std::make_shared<AuthService>(
            users, std::make_shared<PasswordHashServiceImpl>(), api, std::move(options));
    // The tasks' results are not looked at; an exception is what counts as failure here.
    try {
        test::awaitTask(auth->initialize(), kSignInLimitMs);
        test::awaitTask(auth->login(m_email, m_password), kSignInLimitMs);
    } catch (const std::exception &error) {
        fail(QStringLiteral("the sign-in failed: ") + text(error));
    }
    // The service goes first, then the client and repository it was built from, before startOnce
    // opens the same home.
    auth.reset();
    api.reset();
    users.reset();
    DatabaseManager::instance().database().reset();
}

void StartupHome::startOnce()
{
    // The timed starts are later starts: what one start leaves on disk for the next is
    // already in the home.
    ProgramStart start;
    // The start is destroyed when this function returns, so copies are made from a home no start
    // is using.
    const ProgramStart::Outcome outcome = start.run();
    if (outcome != ProgramStart::Outcome::Shell)
        fail(QStringLiteral("the prepared start did not reach the shell: ") + start.detail());
}

} // namespace korvane::bench
