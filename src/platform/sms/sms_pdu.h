#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace korvane {

// One SMS-SUBMIT as a modem takes it in PDU mode.
struct SmsSubmitPdu
{
    // Upper-case hex of the whole PDU, the empty service-centre field first, so the SIM's own
    // centre is used.
    QByteArray hex;
    // Octets after the service-centre field: the length AT+CMGS is given.
    int tpduLength = 0;
};

// The PDUs of one text to `phone` ("+" and digits for an international number). A text of the
// GSM default alphabet goes as 7-bit characters, any other (Turkish ş, ğ, ı, İ) as UCS-2; a text
// longer than one SMS is cut into concatenated parts under `reference`, each asking for a
// delivery report. Throws AppError for a number without digits.
QList<SmsSubmitPdu> smsSubmitPdus(const QString &phone, const QString &text, quint8 reference);

} // namespace korvane
