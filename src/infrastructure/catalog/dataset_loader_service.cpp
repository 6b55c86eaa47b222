/*
 * Keeps at most one price dataset open and remembers its version name in the preferences. The
 * constructor only reads the stored names; init() then mounts the stored version through
 * mountVersion(), which turns the name into a path, opens the file, checks its columns and swaps
 * it in last. Until that swap the new file lives in a local handle, so a refused version touches
 * no member. database() hands out a bare pointer, which the next successful mount or an unmount
 * leaves dangling.
 */
#include "infrastructure/catalog/dataset_loader_service.h"

#include "infrastructure/database/file/database_manager.h"
#include "platform/logging/log_categories.h"
#include "platform/paths/app_paths.h"
#include "platform/prefs/preferences.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace korvane {
namespace {

void catalogConsole(const QString &line)
{
    qCInfo(lcCatalog).noquote() << line;
}

// A version names one folder right under "datasets": a stored name must not reach another
// folder ("..", separators, a drive) nor stand for "nothing mounted".
bool isPlainFolderName(const QString &version)
{
    // "None" is refused because the store uses it for no dataset: a folder of that name could be
    // mounted, but init() would not mount it again at the next start.
    if (version.trimmed().isEmpty() || version == DatasetLoaderService::kNoVersion
        || version == u"." || version == u"..")
        return false;
    for (const QChar c : version) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QSet<QString> columnsOf(SQLite::Database &db, const char *table)
{
    QSet<QString> columns;
    SQLite::Statement statement(db, std::string("PRAGMA table_info(") + table + ')');
    while (statement.executeStep())
        columns.insert(QString::fromStdString(statement.getColumn("name").getString()));
    return columns;
}

// Why the file cannot serve the product lists; empty when it can. (A file that is not SQLite or
// was cut short already fails to open.)
QString unusableBecause(SQLite::Database &db)
{
    const QSet<QString> products = columnsOf(db, "products");
    for (const char *column : { "barcode", "name", "brand", "category", "vat_rate" }) {
        if (!products.contains(QLatin1String(column)))
            return QStringLiteral("products has no column ") + QLatin1String(column);
    }
    const QSet<QString> prices = columnsOf(db, "prices");
    for (const char *column : { "barcode", "market_name", "price" }) {
        if (!prices.contains(QLatin1String(column)))
            return QStringLiteral("prices has no column ") + QLatin1String(column);
    }
    return {};
}

} // namespace

DatasetLoaderService::DatasetLoaderService(Preferences &prefs, QString datasetsFolder)
    : m_prefs(prefs)
    , m_activeVersion(prefs.getString(kActiveVersionKey).value_or(kNoVersion))
    , m_selectedMarket(prefs.getString(kSelectedMarketKey).value_or(kDefaultMarket))
    , m_datasetsFolder(std::move(datasetsFolder))
{ }

DatasetLoaderService::~DatasetLoaderService() = default;

void DatasetLoaderService::init()
{
    // The result is not needed: after a failure database() stays null, while the stored name is
    // kept and tried again at the next start.
    if (m_activeVersion != kNoVersion)
        mountVersion(m_activeVersion);
}

QString DatasetLoaderService::datasetsFolder() const
{
    const QString folder = m_datasetsFolder.isEmpty()
            ? QDir(AppPaths::documents()).filePath(QStringLiteral("datasets"))
            : m_datasetsFolder;
    QDir().mkpath(folder);
    return folder;
}

QString DatasetLoaderService::databasePath(const QString &version) const
{
    if (!isPlainFolderName(version))
        return {};
    return QDir(QDir(datasetsFolder()).filePath(version)).filePath(kDatabaseFileName);
}

bool DatasetLoaderService::mountVersion(const QString &version)
{
    try {
        const QString path = databasePath(version);
        if (path.isEmpty()) {
            catalogConsole(QStringLiteral("refused the version name \"%1\"").arg(version));
            return false;
        }
        if (!QFileInfo(path).isFile())
            return false;
        // The new file is opened and checked before the mounted one is let go, so a bad
        // version leaves the lists on the dataset they had.
        std::unique_ptr<SQLite::Database> opened = DatabaseManager::openDatabaseConnection(path);
        const QString problem = unusableBecause(*opened);
        if (!problem.isEmpty()) {
            catalogConsole(QStringLiteral("not mounting %1: %2").arg(version, problem));
            return false;
        }
        // The store is written first: if that throws, the handle and m_activeVersion are still the
        // old ones. After the swap `opened` holds the previous database and closes it on leaving
        // the block.
        m_prefs.setString(kActiveVersionKey, version);
        std::swap(m_database, opened);
        m_activeVersion = version;
        return true;
    } catch (const std::exception &e) {
        catalogConsole(
                QStringLiteral("not mounting %1: %2").arg(version, QString::fromUtf8(e.what())));
        return false;
    }
}

void DatasetLoaderService::unmountActiveVersion()
{
    // Moved out first, so database() gives null even if the store then throws; the local handle
    // closes the file on that path too.
    std::unique_ptr<SQLite::Database> closing = std::move(m_database);
    m_activeVersion = kNoVersion;
    m_prefs.setString(kActiveVersionKey, kNoVersion);
    closing.reset();
}

} // namespace korvane
