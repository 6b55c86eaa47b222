/*
 * Decides which database file the application should use: the Core Next target or the legacy one.
 * resolve screens the path and the file's size, opens the file through a read-only factory and
 * hands the connection to routingChecks, which stops at the first failing test. A target that is
 * not configured or not there leads to legacyFallback, while one that is present but unfit leads
 * to blockedFailClosed. Exceptions raised while opening or checking also become a blocked answer.
 */
#include "core_next/infrastructure/routing/database_routing_resolver.h"

#include "domain/services/tenant_identity_resolver.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFileInfo>
#include <QSet>

#include <optional>

namespace korvane::core_next {

namespace {

// A file of exactly this size passes; a smaller one is refused before it is opened.
constexpr qint64 kRoutingMinimumFileBytes = 512;
// Both bounds are inclusive: versions 3 and 7 pass, 2 and 8 are blocked.
constexpr int kRoutingMinSchemaVersion = 3;
constexpr int kRoutingMaxSchemaVersion = 7;

DatabaseRoutingResult routingAnswer(RoutingDecision decision, QString path, QString reason)
{
    return { decision, std::move(path), std::move(reason) };
}

// Keeps two cases apart: nullopt means there is no row for the key, a null QString means the row
// exists but holds SQL NULL. The app_settings table must exist, otherwise preparing the statement
// throws.
std::optional<QString> routingSetting(SQLite::Database &db, const char *key, bool trimmed)
{
    SQLite::Statement row(db, "SELECT value FROM app_settings WHERE key = ? LIMIT 1");
    row.bind(1, key);
    if (!row.executeStep())
        return std::nullopt;
    if (row.getColumn(0).isNull())
        return QString();
    const QString value = QString::fromStdString(row.getColumn(0).getString());
    return trimmed ? value.trimmed() : value;
}

// Closes its connection on every way out, before the answer is handed back.
class RoutingConnection
{
public:
    RoutingConnection(std::unique_ptr<SQLite::Database> db, const RoutingDeadline *deadline)
        : m_db(std::move(db))
        , m_deadline(deadline)
    {
        if (m_deadline)
            m_deadline->watch(*m_db);
    }
    ~RoutingConnection()
    {
        // The destructor body runs before the members are destroyed, so the deadline is detached
        // while the connection is still open.
        if (m_deadline)
            RoutingDeadline::unwatch(*m_db);
    }
    SQLite::Database &db() { return *m_db; }

private:
    std::unique_ptr<SQLite::Database> m_db;
    const RoutingDeadline *m_deadline;
};

DatabaseRoutingResult routingChecks(SQLite::Database &db,
                                    const QString &legacyDbPath,
                                    const QString &requestedTenantId,
                                    const QString &coreNextPath,
                                    const DatabaseRoutingCheckOptions &options)
{
    // Even a refusal carries the legacy path, so callers have to look at the decision, not the
    // path, to tell it from a fallback.
    const auto blocked = [&](QString reason) {
        return routingAnswer(RoutingDecision::blockedFailClosed, legacyDbPath, std::move(reason));
    };
    // Called between the stages; an exception from the deadline check ends up in resolve's catch
    // and blocks the target.
    const auto step = [&] {
        if (options.deadline)
            options.deadline->check();
    };

    if (!options.integrityVerified) {
        SQLite::Statement integrity(db, "PRAGMA integrity_check;");
        // SQLite reports a sound file as a single "ok" row and problems as other text, so the
        // first row is enough.
        if (!integrity.executeStep() || integrity.getColumn(0).getString() != "ok")
            return blocked(QStringLiteral("Hedef DB PRAGMA integrity_check bütünlük testini geçemedi."));
    }
    step();

    SQLite::Statement versionRow(db, "PRAGMA user_version;");
    // A missing row counts as version 0, which lies outside the accepted range.
    const int version = versionRow.executeStep() ? versionRow.getColumn(0).getInt() : 0;
    if (version < kRoutingMinSchemaVersion || version > kRoutingMaxSchemaVersion) {
        return blocked(QStringLiteral("Hedef DB şema sürümü uyumsuz (%1 not in %2..%3).")
                               .arg(version)
                               .arg(kRoutingMinSchemaVersion)
                               .arg(kRoutingMaxSchemaVersion));
    }
    step();

    // Collected once for two uses: to know that app_settings can be queried at all, and for the
    // required tables at the end.
    QSet<QString> tables;
    {
        SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type='table'");
        while (names.executeStep())
            tables.insert(QString::fromStdString(names.getColumn(0).getString()));
    }
    // Every migrated file names the company it belongs to; a file without that record could be
    // any shop's, so it never serves this one.
    const std::optional<QString> stored = tables.contains(QStringLiteral("app_settings"))
            ? routingSetting(db, "tenant_id", true)
            : std::nullopt;
    if (!stored)
        return blocked(QStringLiteral("Hedef DB kiracı kimliği (tenant_id) kaydı içermiyor."));
    // A tenant row holding NULL gets past the test above, so it is turned into nullopt here and
    // the matcher decides on it.
    const std::optional<QString> storedId = stored->isNull() ? std::nullopt : stored;
    if (!TenantIdentityResolver::matches(storedId, requestedTenantId)) {
        return blocked(QStringLiteral("Tenant ID uyuşmazlığı: İstenen \"%1\" != DB \"%2\".")
                               .arg(requestedTenantId, storedId.value_or(QString())));
    }
    // Comes after the tenant check, so another company's file is blocked whatever its status says.
    // A missing row or another status lets the checks go on; the value is compared untrimmed and
    // case-sensitively.
    if (const std::optional<QString> status
        = routingSetting(db, "cutover_reconciliation_status", false)) {
        if (*status == QLatin1String("blocked") || *status == QLatin1String("diverged")) {
            // The one test in this function that answers with a fallback instead of a block.
            return routingAnswer(RoutingDecision::legacyFallback, legacyDbPath,
                                 QStringLiteral("Canlı işlem mutabakatı engellendi (durum: ") + *status
                                         + QStringLiteral("). Güvenlik gereği Legacy veritabanı korunuyor."));
        }
    }
    step();

    for (const QString &table : DatabaseRoutingResolver::kRequiredTables) {
        if (!tables.contains(table))
            return blocked(QStringLiteral("Hedef DB kritik Core Next tablolarını içermiyor."));
    }
    return routingAnswer(RoutingDecision::targetSelected, coreNextPath,
                         QStringLiteral("Triple-Check ve Tenant doğrulaması başarılı."));
}

} // namespace

QString routingDecisionName(RoutingDecision decision)
{
    switch (decision) {
    case RoutingDecision::targetSelected:
        return QStringLiteral("targetSelected");
    case RoutingDecision::legacyFallback:
        return QStringLiteral("legacyFallback");
    case RoutingDecision::blockedFailClosed:
        return QStringLiteral("blockedFailClosed");
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

QString DatabaseRoutingResult::toString() const
{
    return QStringLiteral("DatabaseRoutingResult(decision: RoutingDecision.") + routingDecisionName(decision)
            + QStringLiteral(", path: ") + path + QStringLiteral(", reason: ") + reason
            + QStringLiteral(")");
}

DatabaseRoutingResult DatabaseRoutingResolver::resolve(const QString &legacyDbPath,
                                                       const QString &requestedTenantId,
                                                       const QString &coreNextPath,
                                                       const DatabaseRoutingCheckOptions &options)
{
    // The trimmed path is the one tested, opened and returned on success.
    const QString path = coreNextPath.trimmed();
    if (path.isEmpty()) {
        return routingAnswer(RoutingDecision::legacyFallback, legacyDbPath,
                             QStringLiteral("Hedef Core Next dosya yolu tanımlı değil."));
    }
    const QFileInfo file(path);
    // Tested before opening, and kept apart from the size test below because absence means
    // fallback while a stunted file means blocked.
    if (!file.exists()) {
        return routingAnswer(RoutingDecision::legacyFallback, legacyDbPath,
                             QStringLiteral("Hedef dosya diskte bulunamadı. Boş DB oluşturulması engellendi."));
    }
    if (file.size() < kRoutingMinimumFileBytes) {
        return routingAnswer(RoutingDecision::blockedFailClosed, legacyDbPath,
                             QStringLiteral("Hedef dosya bozuk veya 0 bayt."));
    }
    try {
        // The conditional yields a temporary, which the const reference keeps alive until the try
        // block ends.
        const ReadOnlyDatabaseFactory &factory
                = options.dbFactory ? options.dbFactory : ReadOnlyDatabaseFactory(openReadOnlyDatabase);
        RoutingConnection connection(factory(path), options.deadline);
        // The answer is built first, then the connection is closed as the block is left.
        return routingChecks(connection.db(), legacyDbPath, requestedTenantId, path, options);
    } catch (const std::exception &error) {
        return routingAnswer(RoutingDecision::blockedFailClosed, legacyDbPath,
                             QStringLiteral("Hedef DB doğrulama hatası: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        return routingAnswer(RoutingDecision::blockedFailClosed, legacyDbPath,
                             QStringLiteral("Hedef DB doğrulama hatası: bilinmeyen hata"));
    }
}

} // namespace korvane::core_next
