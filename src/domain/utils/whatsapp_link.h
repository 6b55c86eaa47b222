#pragma once

#include <QString>

namespace korvane {

// A text as a URI component: letters, digits and - _ . ! ~ * ' ( ) stay, every other character
// becomes its UTF-8 bytes in %XX form (upper-case hex), as browsers' encodeURIComponent does.
QString encodeUriComponent(const QString &text);

// The click-to-chat address that opens WhatsApp with `message` typed to `digits` (the number as
// normalizeForWhatsApp gives it): https://<host>/<digits>?text=<message as a URI component>.
// The host is the configured one (EnvironmentConfig::whatsAppClickToChatHost).
QString whatsappChatUrl(const QString &digits, const QString &message);
QString whatsappChatUrl(const QString &host, const QString &digits, const QString &message);

} // namespace korvane
