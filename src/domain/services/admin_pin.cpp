#include "domain/services/admin_pin.h"

#include "domain/repositories/i_settings_repository.h"
#include "domain/services/password_hash_service.h"
#include "platform/crypto/digest.h"

#include <QRegularExpression>

namespace korvane {

QString AdminPin::hash(const QString &pin)
{
    return PasswordHashService::hashPassword(pin);
}

bool AdminPin::isOlderDigest(const QString &stored)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(stored).hasMatch();
}

bool AdminPin::verify(const QString &pin, const QString &stored)
{
    if (pin.isEmpty() || stored.isEmpty())
        return false;
    if (!isOlderDigest(stored))
        return PasswordHashService::verifyPassword(pin, stored);
    const QByteArray typed = crypto::toHex(crypto::sha256(pin.toUtf8())).toLower().toLatin1();
    const QByteArray kept = stored.toLatin1().toLower();
    unsigned char difference = 0;
    for (qsizetype i = 0; i < typed.size(); ++i)
        difference |= static_cast<unsigned char>(typed[i] ^ kept[i]);
    return difference == 0;
}

bool AdminPin::verifyAndUpgrade(ISettingsRepository &settings, const QString &pin)
{
    const Settings current = settings.getSettings();
    if (!current.adminPinCode || !verify(pin, *current.adminPinCode))
        return false;
    if (isOlderDigest(*current.adminPinCode)) {
        try {
            settings.updateSettings(current.copyWith({ .adminPinCode = hash(pin) }));
        } catch (...) {
            // The PIN was right; the older digest stays until a later check can replace it.
        }
    }
    return true;
}

} // namespace korvane
