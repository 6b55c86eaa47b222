#include "infrastructure/repositories/shared_preferences_hardware_device_repository.h"

#include "platform/prefs/preferences.h"

namespace korvane {

SharedPreferencesHardwareDeviceRepository::SharedPreferencesHardwareDeviceRepository(
        std::shared_ptr<Preferences> prefs)
    : m_prefs(std::move(prefs))
{ }

QString SharedPreferencesHardwareDeviceRepository::registryKey()
{
    return QStringLiteral("hardware_device_registry_v1");
}

QString SharedPreferencesHardwareDeviceRepository::migratedKey()
{
    return QStringLiteral("hardware_device_registry_migrated_v1");
}

QList<HardwareDevice> SharedPreferencesHardwareDeviceRepository::getAll() const
{
    const QString text = m_prefs->getString(registryKey()).value_or(QString());
    if (text.isEmpty())
        return {};
    const auto decoded = json::parse(text.toUtf8());
    if (!decoded || !decoded->is_array())
        throw HardwareDeviceFormatError(
                QStringLiteral("Cihaz kayıtları okunamadı: kayıt bir JSON listesi değil."));
    QList<HardwareDevice> devices;
    devices.reserve(qsizetype(decoded->size()));
    for (const Json &item : *decoded)
        devices.append(HardwareDevice::fromJson(item));
    return devices;
}

void SharedPreferencesHardwareDeviceRepository::save(const HardwareDevice &device)
{
    QList<HardwareDevice> devices = getAll();
    const auto existing = std::find_if(devices.begin(), devices.end(), [&](const auto &stored) {
        return stored.id == device.id;
    });
    if (existing != devices.end())
        *existing = device;
    else
        devices.append(device);
    write(devices);
}

void SharedPreferencesHardwareDeviceRepository::remove(const QString &id)
{
    QList<HardwareDevice> devices = getAll();
    devices.removeIf([&](const HardwareDevice &stored) { return stored.id == id; });
    write(devices);
}

void SharedPreferencesHardwareDeviceRepository::write(const QList<HardwareDevice> &devices)
{
    Json array = Json::array();
    for (const HardwareDevice &device : devices)
        array.push_back(device.toJson());
    m_prefs->setString(registryKey(), QString::fromStdString(json::dump(array)));
}

} // namespace korvane
