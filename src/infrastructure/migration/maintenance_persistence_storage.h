#pragma once

#include "infrastructure/migration/cutoff_maintenance_state.h"

#include <optional>

namespace korvane {

class Preferences;

class IMaintenancePersistenceStorage
{
public:
    virtual ~IMaintenancePersistenceStorage() = default;
    // The stored state, or nullopt when none is stored. A stored text that cannot be read gives
    // a locked state, so a damaged record never unlocks writes.
    virtual std::optional<CutoffMaintenanceState> loadState() = 0;
};

// Reads the lock's state from the preference store; the program never writes it.
class SharedPreferencesMaintenanceStorage final : public IMaintenancePersistenceStorage
{
public:
    static constexpr const char *kStorageKey = "korvane_cutoff_maintenance_state_v1";
    static const QString kUnreadableMessage;

    static SharedPreferencesMaintenanceStorage withInstance(Preferences &prefs);

    std::optional<CutoffMaintenanceState> loadState() override;

private:
    explicit SharedPreferencesMaintenanceStorage(Preferences &prefs)
        : m_prefs(&prefs)
    { }

    Preferences *m_prefs;
};

} // namespace korvane
