#pragma once

#include "http.h"
#include "request_context.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace korvane::cloud_double {

// The link between a company and its own WhatsApp account, as the service's gateway keeps it:
// a pairing QR code while the account is not linked (a PNG drawn from a fresh pairing text on
// every request, sent as a data URI), the link's status, and cutting the link. Held in memory
// only. The control links a company at once or lets its status turn "open" after a number of
// polls.
class WhatsappPairingApi
{
public:
    // {"already_connected": true, "phone", "name"} once linked, else {"qrcode": "data:…"}.
    HttpResponse qr(const RequestContext &context);
    // {"status": "open", "phone", "name"} once linked; before, "connecting" once a QR code was
    // handed out and "close" until then.
    HttpResponse status(const RequestContext &context);
    // Cuts the link: {"success": true}.
    HttpResponse disconnect(const RequestContext &context);

    // The control "whatsapp/pairing"; nullopt for other names.
    std::optional<HttpResponse> handleControl(const QString &name, const Json &args);
    void reset();

    // A PNG of `text` as a QR code with a quiet zone of four modules, `moduleSize` pixels each.
    static QByteArray qrPng(const QByteArray &text, int moduleSize = 6);

private:
    struct Link
    {
        bool connected = false;
        QString phone;
        QString name;
        QString pairingText; // the last one handed out
        int statusPolls = 0;
        // Polls still to come before the status turns "open" (0 at that poll).
        std::optional<int> pollsBeforeOpen;
    };

    // The company's link; a company seen for the first time starts from the control's wishes
    // for every company.
    Link &linkOf(const QString &companyId);
    static Json describe(const Link &link);

    QHash<QString, Link> m_links;
    Link m_everyCompany;
    QString m_lastPairingText; // of any company
    QString m_lastCompany; // the last one that called
    quint64 m_issued = 0;
};

} // namespace korvane::cloud_double
