#pragma once

#include <QString>

namespace korvane {

class Preferences;

// The installation's identity: a generated id kept in the preference store, which sync, updates,
// shared hardware, tokens and audit records use to tell this workstation from the company's
// others. Ids written by older versions under other keys are taken over once.
class DeviceManager
{
public:
    explicit DeviceManager(Preferences &prefs);

    // Resolved again on every call, so a blank stored id heals itself.
    QString getDeviceId() const;

    // The same resolution for code that has the store but no DeviceManager. Never fails and never
    // answers an empty id.
    static QString resolveDeviceId(Preferences &prefs);

    // The id the cloud service issued to this installation for the signed-in company; empty
    // when none is stored. The one place every cloud call reads it from.
    QString getDeviceActivationId() const;
    // The company the stored activation id was issued for; empty when none is stored.
    QString deviceActivationCompanyId() const;
    // Stores the id with the company it belongs to, together (another company asks again).
    void setDeviceActivationId(const QString &companyId, const QString &activationId);

    static QString deviceIdKey();
    static QString deviceActivationIdKey();
    static QString deviceActivationCompanyIdKey();
    // The keys older versions used, in the order they are consulted.
    static QStringList legacyDeviceIdKeys();

private:
    Preferences &m_prefs;
};

} // namespace korvane
