#pragma once

#include <QString>

namespace korvane {

class ISettingsRepository;

// The administrator PIN of the settings row, kept as a salted, slow hash in the form the local
// passwords use: a PIN has 4 or 6 digits, so an unsalted digest of it is read back from any copy
// of the database by trying all million of them. Older installations stored the SHA-256 digest
// in hex; it still verifies, and is replaced by the salted form on the first successful check.
class AdminPin
{
public:
    static QString hash(const QString &pin);
    // Never throws; false for an empty or malformed stored text.
    static bool verify(const QString &pin, const QString &stored);
    // The unsalted digest of older versions.
    static bool isOlderDigest(const QString &stored);
    // Checks `pin` against the stored PIN; on success over an older digest the row gets the
    // salted form. False when no PIN is set. A failed rewrite leaves the older digest (checked
    // again next time) and does not fail the check.
    static bool verifyAndUpgrade(ISettingsRepository &settings, const QString &pin);
};

} // namespace korvane
