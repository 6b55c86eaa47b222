#include "infrastructure/sync_v4/bootstrap_sync_service.h"

#include "platform/errors/app_error.h"
#include "platform/json/json.h"
#include "platform/prefs/preferences.h"

namespace korvane {

const QString BootstrapSyncService::kCompletedKey
        = QStringLiteral("korvane_v4_bootstrap_completed");
const QString BootstrapSyncService::kIndexKey = QStringLiteral("korvane_v4_bootstrap_index");
const QString BootstrapSyncService::kFailedText
        = QStringLiteral("İlk senkronizasyon tamamlanamadı.");

BootstrapSyncService::BootstrapSyncService(Preferences &prefs,
                                           CycleRunner runCycle,
                                           std::optional<QString> companyId)
    : m_prefs(prefs)
    , m_runCycle(std::move(runCycle))
    , m_companyId(std::move(companyId))
{ }

QCoro::Task<> BootstrapSyncService::runBootstrap(Progress progress)
{
    const auto report = [&](double percent, const QString &message) {
        if (progress)
            progress(percent, message);
    };
    report(10.0, QStringLiteral("Yetkili ilk senkronizasyon başlatılıyor..."));
    const SyncCycleOutcome result = co_await m_runCycle();
    if (result.failed > 0 || !result.errors.isEmpty())
        throw AppError(result.errors.isEmpty() ? kFailedText
                                               : result.errors.join(QLatin1Char('\n')));
    m_prefs.setBool(scopedKey(kCompletedKey), true);
    m_prefs.setInt(scopedKey(kIndexKey), 0);
    report(100.0, QStringLiteral("Tüm veriler güvenli olarak eşitlendi"));
}

QString BootstrapSyncService::scopedKey(const QString &base) const
{
    QString company = m_companyId.value_or(QString()).trimmed();
    if (company.isEmpty()) {
        const std::optional<QString> stored = m_prefs.getString(QStringLiteral("auth_user_json"));
        if (stored && !stored->isEmpty()) {
            const std::optional<Json> user = json::parse(stored->toUtf8());
            if (user && user->is_object()) {
                const Json &camel = user->contains("companyId") ? (*user)["companyId"] : Json();
                const Json &snake = user->contains("company_id") ? (*user)["company_id"] : Json();
                const Json &id = camel.is_null() ? snake : camel;
                if (id.is_string())
                    company = QString::fromStdString(id.get<std::string>()).trimmed();
                else if (id.is_number_integer())
                    company = QString::number(id.get<qint64>());
            }
        }
    }
    return company.isEmpty() ? base : base + QLatin1Char('_') + company;
}

} // namespace korvane
