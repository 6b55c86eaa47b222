#include "config/device_manager.h"

#include "platform/prefs/preferences.h"

#include <QUuid>

namespace korvane {

DeviceManager::DeviceManager(Preferences &prefs)
    : m_prefs(prefs)
{ }

QString DeviceManager::getDeviceId() const
{
    return resolveDeviceId(m_prefs);
}

QString DeviceManager::getDeviceActivationId() const
{
    return m_prefs.getString(deviceActivationIdKey()).value_or(QString()).trimmed();
}

QString DeviceManager::deviceActivationCompanyId() const
{
    return m_prefs.getString(deviceActivationCompanyIdKey()).value_or(QString());
}

void DeviceManager::setDeviceActivationId(const QString &companyId, const QString &activationId)
{
    PreferencesBatch batch;
    batch.setString(deviceActivationIdKey(), activationId.trimmed());
    batch.setString(deviceActivationCompanyIdKey(), companyId);
    m_prefs.apply(batch);
}

QString DeviceManager::deviceActivationIdKey()
{
    return QStringLiteral("device_activation_id");
}

QString DeviceManager::deviceActivationCompanyIdKey()
{
    return QStringLiteral("device_activation_company_id");
}

QString DeviceManager::deviceIdKey()
{
    return QStringLiteral("korvane_device_id");
}

QStringList DeviceManager::legacyDeviceIdKeys()
{
    return { QStringLiteral("device_uuid"),
             QStringLiteral("bristamol_device_id"),
             QStringLiteral("sync_v4_device_id") };
}

QString DeviceManager::resolveDeviceId(Preferences &prefs)
{
    const QString current = prefs.getString(deviceIdKey()).value_or(QString()).trimmed();
    if (!current.isEmpty())
        return current;

    // The first older key that holds a value decides, even a blank one: the later keys belonged
    // to versions that came before it.
    QString id;
    const QStringList legacyKeys = legacyDeviceIdKeys();
    for (const QString &key : legacyKeys) {
        if (const auto value = prefs.getString(key)) {
            id = value->trimmed();
            break;
        }
    }
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);

    prefs.setString(deviceIdKey(), id);
    for (const QString &key : legacyKeys)
        prefs.remove(key);
    return id;
}

} // namespace korvane
