#pragma once

#include "domain/hardware/hardware_device_repository.h"

#include <memory>

namespace korvane {

class Preferences;

// The device list as one JSON array under "hardware_device_registry_v1". The preference store
// writes atomically, so a text that does not decode is damage from outside, and reading it fails
// rather than guessing.
class SharedPreferencesHardwareDeviceRepository final : public HardwareDeviceRepository
{
public:
    explicit SharedPreferencesHardwareDeviceRepository(std::shared_ptr<Preferences> prefs);

    QList<HardwareDevice> getAll() const override;
    void save(const HardwareDevice &device) override;
    void remove(const QString &id) override;

    static QString registryKey();
    static QString migratedKey();

private:
    void write(const QList<HardwareDevice> &devices);

    std::shared_ptr<Preferences> m_prefs;
};

} // namespace korvane
