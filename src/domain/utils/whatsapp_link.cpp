#include "domain/utils/whatsapp_link.h"

#include "config/environment_config.h"

#include <cstring>

namespace korvane {

QString encodeUriComponent(const QString &text)
{
    // QUrl's percent-encoding keeps a different set (it also leaves ! * ' ( ) and ~ to callers'
    // choice in ways that differ by version), so the kept set is spelled out here.
    static constexpr char kKept[] = "-_.!~*'()";
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString encoded;
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
                || (byte >= '0' && byte <= '9');
        if (alphanumeric || (byte != 0 && std::strchr(kKept, byte))) {
            encoded.append(QLatin1Char(c));
        } else {
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(kHex[byte >> 4]));
            encoded.append(QLatin1Char(kHex[byte & 0x0F]));
        }
    }
    return encoded;
}

QString whatsappChatUrl(const QString &digits, const QString &message)
{
    return whatsappChatUrl(EnvironmentConfig::current().whatsAppClickToChatHost, digits, message);
}

QString whatsappChatUrl(const QString &host, const QString &digits, const QString &message)
{
    // The number is encoded too: whatever a caller passes cannot change the path or the query.
    return QStringLiteral("https://") + host + QLatin1Char('/') + encodeUriComponent(digits)
            + QStringLiteral("?text=") + encodeUriComponent(message);
}

} // namespace korvane
