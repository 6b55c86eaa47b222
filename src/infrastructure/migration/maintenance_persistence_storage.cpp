#include "infrastructure/migration/maintenance_persistence_storage.h"

#include "platform/prefs/preferences.h"

namespace korvane {

const QString SharedPreferencesMaintenanceStorage::kUnreadableMessage = QStringLiteral(
        "Kalıcı bakım durumu bozuk veya okunamadı. Güvenlik nedeniyle kilitli modda açıldı.");

SharedPreferencesMaintenanceStorage
SharedPreferencesMaintenanceStorage::withInstance(Preferences &prefs)
{
    return SharedPreferencesMaintenanceStorage(prefs);
}

std::optional<CutoffMaintenanceState> SharedPreferencesMaintenanceStorage::loadState()
{
    const auto text = m_prefs->getString(QString::fromLatin1(kStorageKey));
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const auto json = json::parse(text->toUtf8());
    try {
        if (json)
            return CutoffMaintenanceState::fromJson(*json);
    } catch (const std::exception &) { }
    CutoffMaintenanceState unreadable;
    unreadable.phase = CutoffMaintenancePhase::locked;
    unreadable.errorMessage = kUnreadableMessage;
    return unreadable;
}

} // namespace korvane
