#include "core_next/infrastructure/routing/pilot_cutover_gate.h"

#include "domain/services/error_boundary.h"
#include "domain/services/tenant_identity_resolver.h"
#include "domain/utils/flexible_date_time.h"
#include "infrastructure/database/file/checked_file.h"
#include "infrastructure/database/file/database_manager.h"
#include "platform/errors/diagnostics.h"
#include "platform/prefs/preferences.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <mutex>
#include <string_view>

Q_LOGGING_CATEGORY(lcPilotGate, "korvane.cutover.gate")

namespace korvane::core_next {

namespace {

const QString kGateRollbackKey = QStringLiteral("core_next_rollback_state");
const QString kGatePilotKey = QStringLiteral("core_next_pilot_enabled");
const QString kGateKillSwitchKey = QStringLiteral("core_next_kill_switch");
const QString kGateMigrationStateKey = QStringLiteral("core_next_bootstrap_migration_state");
const QString kGateBackupPathKey = QStringLiteral("core_next_migration_backup_path");
const QString kGateLastBackupKey = QStringLiteral("last_backup_date");
const QString kGateSalesEngineKey = QStringLiteral("core_next_sales_engine_enabled");

std::mutex gateGeneratorMutex;
std::optional<RuntimeOverrideGenerator> &gateGeneratorSlot()
{
    static std::optional<RuntimeOverrideGenerator> slot;
    return slot;
}

// The stored names of the migration's persisted states; any other text reads as not started.
QString gateMigrationStateName(const std::optional<QString> &stored)
{
    static const QSet<QString> known {
        QStringLiteral("not_started"),          QStringLiteral("backup_in_progress"),
        QStringLiteral("migration_in_progress"), QStringLiteral("verification_in_progress"),
        QStringLiteral("completed"),            QStringLiteral("failed_recoverable"),
        QStringLiteral("failed_blocked"),
    };
    return stored && known.contains(*stored) ? *stored : QStringLiteral("not_started");
}

PilotGateResult gateBlocked(PilotGateStatus status, QString reason)
{
    PilotGateResult result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

bool gateFileAtLeast(const QString &path, qint64 bytes)
{
    const QFileInfo file(path);
    return file.exists() && file.isFile() && file.size() >= bytes;
}

QSet<QString> gateTableNames(SQLite::Database &db)
{
    QSet<QString> tables;
    SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type='table'");
    while (names.executeStep())
        tables.insert(QString::fromStdString(names.getColumn(0).getString()));
    return tables;
}

qint64 gateCustomerCount(SQLite::Database &db)
{
    SQLite::Statement count(db, "SELECT COUNT(*) FROM customers WHERE id != ''");
    return count.executeStep() ? count.getColumn(0).getInt64() : 0;
}

// A read-only connection of the gate's own, watched by the start's deadline and closed on every
// way out.
class GateConnection
{
public:
    GateConnection(const ReadOnlyDatabaseFactory &factory, const QString &path,
                   const RoutingDeadline &deadline)
        : m_db(factory(path))
    {
        deadline.watch(*m_db);
    }
    ~GateConnection() { RoutingDeadline::unwatch(*m_db); }
    SQLite::Database &db() { return *m_db; }

private:
    std::unique_ptr<SQLite::Database> m_db;
};

struct GateContext
{
    Preferences &prefs;
    const std::optional<QString> &requestedTenantId;
    QString legacyPath;
    QString targetPath;
    const ReadOnlyDatabaseFactory &factory;
    const RoutingDeadline &deadline;
    bool coreNextHoldsOwnRecords = false;
};

// The target's checks on one connection (integrity, version, tables, tenant, parity); nothing
// when they pass.
std::optional<PilotGateResult> gateTargetChecks(GateContext &gate, bool salesEngine)
{
    std::optional<GateConnection> target;
    try {
        target.emplace(gate.factory, gate.targetPath, gate.deadline);
        SQLite::Database &db = target->db();
        if (CheckedFile::isRecorded(gate.prefs, PilotCutoverGate::kCheckedTargetKey, gate.targetPath)) {
            qCInfo(lcPilotGate).noquote()
                    << QStringLiteral("[PilotCutoverGate] Hedef veritabanı son tam bütünlük kontrolünden bu "
                                      "yana değişmedi; o kontrolün sonucu geçerli sayıldı.");
        } else {
            const CheckedFile before = CheckedFile::describe(gate.targetPath);
            SQLite::Statement integrity(db, "PRAGMA integrity_check;");
            if (!integrity.executeStep() || integrity.getColumn(0).getString() != "ok") {
                return gateBlocked(PilotGateStatus::blockedTargetDatabaseCorrupt,
                                   QStringLiteral("Hedef veritabanı PRAGMA integrity_check kontrolünden geçemedi."));
            }
            before.recordIfUnchanged(gate.prefs, PilotCutoverGate::kCheckedTargetKey);
        }
        gate.deadline.check();
        SQLite::Statement versionRow(db, "PRAGMA user_version;");
        const int version = versionRow.executeStep() ? versionRow.getColumn(0).getInt() : 0;
        if (version < PilotCutoverGate::kMinSchemaVersion || version > PilotCutoverGate::kMaxSchemaVersion) {
            return gateBlocked(PilotGateStatus::blockedTargetSchemaMismatch,
                               QStringLiteral("Hedef veritabanı şema sürümü uyumsuz (%1 not in %2..%3).")
                                       .arg(version)
                                       .arg(PilotCutoverGate::kMinSchemaVersion)
                                       .arg(PilotCutoverGate::kMaxSchemaVersion));
        }
        const QSet<QString> tables = gateTableNames(db);
        for (const char *name : { "products", "customers", "sales", "ledger_entries", "sync_events" }) {
            if (!tables.contains(QLatin1String(name))) {
                return gateBlocked(PilotGateStatus::blockedTargetMissingTables,
                                   QStringLiteral("Hedef veritabanında kritik Core Next tabloları eksik."));
            }
        }
        if (salesEngine) {
            for (const char *name : { "sale_items", "sale_payments", "cash_transactions" }) {
                if (!tables.contains(QLatin1String(name))) {
                    return gateBlocked(PilotGateStatus::blockedTargetMissingTables,
                                       QStringLiteral("Hedef veritabanında Core Next satış motoru için "
                                                      "gereken tablolar (sale_items, sale_payments, "
                                                      "cash_transactions) eksik."));
                }
            }
        }
        if (tables.contains(QStringLiteral("app_settings")) && gate.requestedTenantId) {
            SQLite::Statement row(db, "SELECT value FROM app_settings WHERE key = 'tenant_id' LIMIT 1");
            if (row.executeStep() && !row.getColumn(0).isNull()) {
                const QString stored = QString::fromStdString(row.getColumn(0).getString()).trimmed();
                if (!TenantIdentityResolver::matches(stored, *gate.requestedTenantId)) {
                    return gateBlocked(PilotGateStatus::blockedTenantMismatch,
                                       QStringLiteral("Tenant ID uyuşmazlığı: İstenen \"%1\" != DB \"%2\".")
                                               .arg(*gate.requestedTenantId, stored));
                }
            }
        }
        gate.deadline.check();
    } catch (const std::exception &error) {
        if (RoutingDeadline::isInterruption(error))
            throw;
        return gateBlocked(PilotGateStatus::blockedTargetDatabaseCorrupt,
                           QStringLiteral("Hedef veritabanı açılış/doğrulama hatası: ")
                                   + QString::fromUtf8(error.what()));
    }

    if (!gateFileAtLeast(gate.legacyPath, PilotCutoverGate::kMinimumFileBytes))
        return std::nullopt;
    qint64 legacyCount = 0;
    qint64 coreCount = 0;
    try {
        GateConnection legacy(gate.factory, gate.legacyPath, gate.deadline);
        legacyCount = gateCustomerCount(legacy.db());
        coreCount = gateCustomerCount(target->db());
    } catch (const std::exception &error) {
        if (RoutingDeadline::isInterruption(error))
            throw;
        qCWarning(lcPilotGate).noquote()
                << QStringLiteral("[PilotCutoverGate] Parite kontrolü uyarısı: ") + QString::fromUtf8(error.what());
        return std::nullopt;
    }
    if (coreCount >= legacyCount)
        return std::nullopt;
    // A shop already writing to Core Next is stopped rather than switched off for good: once the
    // cause is mended the next start goes on where it was.
    if (!gate.coreNextHoldsOwnRecords) {
        try {
            gate.prefs.setBool(kGatePilotKey, false);
        } catch (const std::exception &error) {
            qCWarning(lcPilotGate).noquote() << "[PilotCutoverGate] Pilot flag not reset:" << error.what();
        }
    }
    return gateBlocked(PilotGateStatus::blockedParityMismatch,
                       QStringLiteral("Legacy veritabanında hedef veritabanından daha fazla müşteri var "
                                      "(%1 > %2). Veri kaybını önlemek için Core Next pilot geçişi "
                                      "engellendi (fail-closed).")
                               .arg(legacyCount)
                               .arg(coreCount));
}

// What the legacy file holds that the screens left on the legacy tables would go on reading and
// writing after a switch (orders, hazelnut lots and warehouse stock, day-end counts): the names
// of those kinds, none when the shop has none. A missing table holds nothing.
QStringList gateLegacyOnlyData(GateContext &gate)
{
    struct Kind
    {
        const char *name;
        std::vector<const char *> tables;
    };
    static const std::vector<Kind> kinds {
        { "siparişler", { "orders" } },
        { "fındık emanet ve depo kayıtları",
          { "customer_hazelnut_escrow", "warehouse_hazelnut_movements", "hazelnut_price_cuts" } },
        { "gün sonu kasa sayımları", { "cash_counts" } },
    };
    if (!gateFileAtLeast(gate.legacyPath, PilotCutoverGate::kMinimumFileBytes))
        return {};
    GateConnection legacy(gate.factory, gate.legacyPath, gate.deadline);
    SQLite::Database &db = legacy.db();
    const QSet<QString> tables = gateTableNames(db);
    QStringList found;
    for (const Kind &kind : kinds) {
        bool holds = false;
        for (const char *table : kind.tables) {
            if (holds || !tables.contains(QLatin1String(table)))
                continue;
            std::string sql = std::string("SELECT EXISTS(SELECT 1 FROM ") + table;
            if (std::string_view(table) == "orders") {
                // Deleted orders are not shown; a file older than the deletion columns has none.
                SQLite::Statement columns(db, "SELECT 1 FROM pragma_table_info('orders') WHERE name = 'is_deleted'");
                if (columns.executeStep())
                    sql += " WHERE is_deleted = 0 OR is_deleted IS NULL";
            }
            SQLite::Statement any(db, sql + ")");
            holds = any.executeStep() && any.getColumn(0).getInt() != 0;
        }
        if (holds)
            found << QString::fromUtf8(kind.name);
    }
    return found;
}

PilotGateResult gateEvaluate(GateContext &gate)
{
    Preferences &prefs = gate.prefs;
    if (const std::optional<QString> rollback = prefs.getString(kGateRollbackKey);
        rollback && (*rollback == QLatin1String("in_progress") || *rollback == QLatin1String("failed_blocked"))) {
        return gateBlocked(PilotGateStatus::blockedUnsafeRollback,
                           QStringLiteral("Geri dönüş aktarımı tamamlanmamış (durum: ") + *rollback
                                   + QStringLiteral("). Yeni Core Next kayıtlarının kaybolmaması için "
                                                    "işlem fail-closed durduruldu."));
    }
    if (prefs.getBool(kGatePilotKey) != true) {
        return gateBlocked(PilotGateStatus::disabledByDefault,
                           QStringLiteral("Pilot cutover bayrağı kapalı (core_next_pilot_enabled = false). "
                                          "Legacy akış aktif."));
    }
    if (prefs.getBool(kGateKillSwitchKey) == true) {
        return gateBlocked(PilotGateStatus::blockedKillSwitch,
                           QStringLiteral("Acil durum devre kesici (core_next_kill_switch) aktif. Geçiş "
                                          "derhal engellendi."));
    }
    // A shop already writing to Core Next keeps going there: its own records would otherwise be
    // left behind.
    if (!gate.coreNextHoldsOwnRecords) {
        if (const QStringList kinds = gateLegacyOnlyData(gate); !kinds.isEmpty()) {
            qCInfo(lcPilotGate).noquote()
                    << QStringLiteral("[PilotCutoverGate] Legacy veritabanında Core Next ekranlarının "
                                      "okumadığı veriler var (%1); pilot bu işletme için kapalı.")
                               .arg(kinds.join(QStringLiteral(", ")));
            return gateBlocked(PilotGateStatus::disabledByDefault,
                               QStringLiteral("Bu işletmede Core Next'e henüz taşınmayan veriler var (%1); "
                                              "işletme mevcut veritabanında kalıyor.")
                                       .arg(kinds.join(QStringLiteral(", "))));
        }
    }
    const QString state = gateMigrationStateName(prefs.getString(kGateMigrationStateKey));
    if (state != QLatin1String("completed")) {
        return gateBlocked(PilotGateStatus::blockedMigrationNotCompleted,
                           QStringLiteral("Core Next migration tamamlanmamış (durum: ") + state
                                   + QStringLiteral("). Pilot geçiş engellendi."));
    }
    const std::optional<QString> backupPath = prefs.getString(kGateBackupPathKey);
    const bool backupProven = backupPath && !backupPath->isEmpty()
            ? gateFileAtLeast(*backupPath, PilotCutoverGate::kMinimumFileBytes)
            : [&] {
                  const std::optional<QString> date = prefs.getString(kGateLastBackupKey);
                  return date && !date->isEmpty() && parseIsoDateTimeText(*date).has_value();
              }();
    if (!backupProven) {
        return gateBlocked(PilotGateStatus::blockedMissingBackupProof,
                           QStringLiteral("Pilot geçiş öncesinde doğrulanmış yedekleme kanıtı bulunamadı. "
                                          "Veri güvenliği gereği durduruldu."));
    }
    const QFileInfo target(gate.targetPath);
    if (!target.exists()) {
        return gateBlocked(PilotGateStatus::blockedTargetDatabaseNotFound,
                           QStringLiteral("Hedef Core Next veritabanı dosyası bulunamadı: ") + gate.targetPath);
    }
    if (target.size() < PilotCutoverGate::kMinimumFileBytes) {
        return gateBlocked(PilotGateStatus::blockedTargetDatabaseCorrupt,
                           QStringLiteral("Hedef Core Next veritabanı dosyası 0 bayt veya bozuk header (< 512B)."));
    }
    gate.deadline.check();
    const bool salesEngine = prefs.getBool(kGateSalesEngineKey) == true;
    if (std::optional<PilotGateResult> refused = gateTargetChecks(gate, salesEngine))
        return std::move(*refused);

    std::optional<RuntimeOverrideGenerator> generator;
    {
        const std::lock_guard lock(gateGeneratorMutex);
        generator = gateGeneratorSlot();
    }
    if (!generator || !generator->generate) {
        return gateBlocked(PilotGateStatus::blockedMissingConfiguration,
                           QStringLiteral("Pilot cutover güvenlik onayları tamamlandı; ancak runtime override "
                                          "generator enjekte edilmedi (fail-closed korundu)."));
    }
    RuntimeOverrideRequest request;
    request.requestedTenantId = gate.requestedTenantId.value_or(QStringLiteral("default_tenant"));
    request.legacyDbPath = gate.legacyPath;
    request.targetDbPath = gate.targetPath;
    request.enableSalesEngine = salesEngine;
    request.targetIntegrityVerified = true;
    request.deadline = &gate.deadline;
    std::optional<std::vector<ProviderOverride>> overrides = generator->generate(request);
    gate.deadline.check();
    if (!overrides || overrides->empty()) {
        return gateBlocked(PilotGateStatus::blockedResolverRejection,
                           QStringLiteral("Koordinatör veya resolver hedef geçişi reddetti (overrides boş döndü)."));
    }
    if (salesEngine) {
        SalesEngineBindings bindings;
        try {
            if (!generator->inspectSalesEngine)
                throw std::runtime_error("no sales engine inspection");
            bindings = generator->inspectSalesEngine(*overrides);
        } catch (const std::exception &error) {
            return gateBlocked(PilotGateStatus::blockedMissingConfiguration,
                               QStringLiteral("Core Next satış motoru sağlayıcıları doğrulanırken hata oluştu: ")
                                       + QString::fromUtf8(error.what()));
        }
        if (!bindings.engineEnabled || !bindings.saleExecutor || !bindings.refundExecutor
            || !bindings.saleRepository) {
            return gateBlocked(PilotGateStatus::blockedMissingConfiguration,
                               QStringLiteral("Core Next satış motoru talep edildi ancak çalışma zamanı "
                                              "executor bağlantıları eksik veya başarısız oldu."));
        }
    }
    PilotGateResult result;
    result.isPilotActive = true;
    result.status = PilotGateStatus::pilotActiveApproved;
    result.overrides = std::move(*overrides);
    result.isSalesEngineActive = salesEngine;
    result.reason = salesEngine
            ? QStringLiteral("Tüm pilot cutover kontrolleri ve Core Next satış motoru bağlantıları "
                             "başarıyla doğrulandı ve bağlandı.")
            : QStringLiteral("Tüm pilot cutover kontrolleri (%100 bütünlük, şema v3, yedekleme kanıtı, "
                             "tenant eşleşmesi) doğrulandı (Satış motoru legacy modda).");
    return result;
}

} // namespace

QString pilotGateStatusText(PilotGateStatus status)
{
    static const char *const names[] = {
        "pilotActiveApproved",        "disabledByDefault",         "blockedUnsafeRollback",
        "blockedKillSwitch",          "blockedMigrationNotCompleted", "blockedMissingBackupProof",
        "blockedTargetDatabaseNotFound", "blockedTargetDatabaseCorrupt", "blockedTargetSchemaMismatch",
        "blockedTargetMissingTables", "blockedTenantMismatch",     "blockedParityMismatch",
        "blockedMissingConfiguration", "blockedResolverRejection", "blockedTimeout",
        "blockedUnknownError",
    };
    return QStringLiteral("PilotGateStatus.") + QLatin1String(names[static_cast<int>(status)]);
}

QString PilotGateResult::toString() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("PilotGateResult(isPilotActive: ") + flag(isPilotActive)
            + QStringLiteral(", status: ") + pilotGateStatusText(status) + QStringLiteral(", reason: ")
            + reason + QStringLiteral(", overridesCount: ") + QString::number(overrides.size())
            + QStringLiteral(", isSalesEngineActive: ") + flag(isSalesEngineActive) + QStringLiteral(")");
}

QString PilotCutoverGate::logLine(const PilotGateResult &result)
{
    return (result.isPilotActive ? QStringLiteral("[AppBootstrap] 🚀 Core Next Pilot Yönlendirmesi AKTİF: ")
                                 : QStringLiteral("[AppBootstrap] 🛡️ Core Next Pilot Kapalı (Legacy Aktif): "))
            + result.reason;
}

void PilotCutoverGate::setRuntimeOverrideGenerator(std::optional<RuntimeOverrideGenerator> generator)
{
    const std::lock_guard lock(gateGeneratorMutex);
    gateGeneratorSlot() = std::move(generator);
}

bool PilotCutoverGate::hasRuntimeOverrideGenerator()
{
    const std::lock_guard lock(gateGeneratorMutex);
    return gateGeneratorSlot().has_value();
}

bool PilotCutoverGate::holdsOwnRecords(const QString &path, const ReadOnlyDatabaseFactory &factory)
{
    if (!gateFileAtLeast(path, kMinimumFileBytes))
        return false;
    try {
        const std::unique_ptr<SQLite::Database> db = (factory ? factory : openReadOnlyDatabase)(path);
        const QSet<QString> tables = gateTableNames(*db);
        if (!tables.contains(QStringLiteral("app_settings")) || !tables.contains(QStringLiteral("sync_events")))
            return false;
        // Copied events carry their legacy times, all older than the completion record the same
        // copy wrote last; anything newer was written on Core Next.
        SQLite::Statement completed(
                *db, "SELECT updated_at FROM app_settings WHERE key = 'legacy_migration_completed' LIMIT 1");
        if (!completed.executeStep() || completed.getColumn(0).isNull())
            return false;
        const qint64 completedAt = completed.getColumn(0).getInt64();
        SQLite::Statement newer(*db, "SELECT EXISTS(SELECT 1 FROM sync_events WHERE client_timestamp > ?)");
        newer.bind(1, static_cast<int64_t>(completedAt));
        return newer.executeStep() && newer.getColumn(0).getInt() != 0;
    } catch (const std::exception &error) {
        qCWarning(lcPilotGate).noquote() << "[PilotCutoverGate] Core Next records not inspected:" << error.what();
        return false;
    }
}

PilotGateResult PilotCutoverGate::evaluate(Preferences &prefs,
                                           const std::optional<QString> &requestedTenantId,
                                           const PilotGateOptions &options)
{
    const qint64 limitMs = options.limit.count();
    RoutingDeadline deadline(options.limit, options.progressTick, options.clock);
    const ReadOnlyDatabaseFactory factory
            = options.dbFactory ? options.dbFactory : ReadOnlyDatabaseFactory(openReadOnlyDatabase);
    bool ownRecords = false;
    PilotGateResult result;
    try {
        GateContext gate { prefs,
                           requestedTenantId,
                           options.legacyDbPath ? *options.legacyDbPath
                                                : DatabaseManager::instance().getLegacyDatabasePath(),
                           options.targetDbPath ? *options.targetDbPath
                                                : DatabaseManager::instance().getCoreNextDatabasePath(),
                           factory,
                           deadline };
        // A completed rollback has carried Core Next's records back; anything else would lose them.
        ownRecords = prefs.getString(kGateRollbackKey) != QStringLiteral("completed")
                && holdsOwnRecords(gate.targetPath, factory);
        gate.coreNextHoldsOwnRecords = ownRecords;
        if (ownRecords)
            deadline.lift();
        result = gateEvaluate(gate);
    } catch (const std::exception &error) {
        if (RoutingDeadline::isInterruption(error) && deadline.expired()) {
            qCWarning(lcPilotGate).noquote()
                    << QStringLiteral("[PilotCutoverGate] ⏱️ Değerlendirme zaman aşımına uğradı (%1ms). "
                                      "Fail-closed devreye girdi.")
                               .arg(limitMs);
            result = gateBlocked(PilotGateStatus::blockedTimeout,
                                 QStringLiteral("Pilot cutover kapısı zaman aşımına uğradı (%1ms). Legacy akış korundu.")
                                         .arg(limitMs));
        } else {
            const QString text = QString::fromUtf8(error.what());
            qCWarning(lcPilotGate).noquote() << QStringLiteral("[PilotCutoverGate] ❌ Beklenmeyen hata: ") + text
                            + QLatin1Char('\n') + currentStackTrace();
            result = gateBlocked(PilotGateStatus::blockedUnknownError,
                                 QStringLiteral("Pilot cutover değerlendirmesinde beklenmeyen hata (fail-closed): ")
                                         + text);
        }
    } catch (...) {
        result = gateBlocked(PilotGateStatus::blockedUnknownError,
                             QStringLiteral("Pilot cutover değerlendirmesinde beklenmeyen hata (fail-closed): "
                                            "bilinmeyen hata"));
    }
    result.coreNextHoldsOwnRecords = ownRecords;
    if (ownRecords && !result.isPilotActive) {
        result.stopsStartup = true;
        result.stopReason = QStringLiteral("Core Next veritabanında Legacy veritabanında bulunmayan kayıtlar var; "
                                           "program Legacy veritabanıyla açılamaz. ")
                + result.reason;
        result.errorReference = ErrorBoundary::generateErrorReference(result.stopReason);
    }
    return result;
}

} // namespace korvane::core_next
