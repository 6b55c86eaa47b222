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

    static QString deviceIdKey();
    // The keys older versions used, in the order they are consulted.
    static QStringList legacyDeviceIdKeys();

private:
    Preferences &m_prefs;
};

} // namespace korvane
