#include "sms_pdu_reader.h"

namespace korvane::modem_sim {
namespace {

// GSM 03.38 default alphabet by septet, written out here on its own so the program's encoder is
// checked against a second reading of the standard.
const QString kAlphabet = QString::fromUtf8(
        "@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\x1BÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
        "¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà");

} // namespace

std::optional<SubmitRead> readSubmit(const QByteArray &hex, QString *error)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    const auto fail = [error](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    if (bytes.toHex().toUpper() != hex.toUpper() || bytes.isEmpty())
        return fail(QStringLiteral("not hex"));
    int at = 0;
    const auto octet = [&](bool &ok) -> int {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        return quint8(bytes[at++]);
    };
    bool ok = true;
    const int scaLength = octet(ok);
    at += scaLength;
    SubmitRead read;
    read.tpduLength = int(bytes.size()) - 1 - scaLength;
    const int first = octet(ok);
    if ((first & 0x03) != 0x01)
        return fail(QStringLiteral("not an SMS-SUBMIT"));
    read.statusReportRequested = first & 0x20;
    const bool header = first & 0x40;
    const int validity = (first >> 3) & 0x03;
    octet(ok); // message reference
    const int digits = octet(ok);
    const int type = octet(ok);
    QString number = type == 0x91 ? QStringLiteral("+") : QString();
    for (int i = 0; i < (digits + 1) / 2; ++i) {
        const int pair = octet(ok);
        number += QChar(u'0' + (pair & 0x0F));
        if ((pair >> 4) != 0x0F)
            number += QChar(u'0' + (pair >> 4));
    }
    read.to = number;
    octet(ok); // protocol identifier
    const int scheme = octet(ok);
    if (validity == 2)
        octet(ok);
    else if (validity != 0)
        at += 7;
    const int dataLength = octet(ok);
    if (!ok)
        return fail(QStringLiteral("cut short"));
    const QByteArray data = bytes.mid(at);
    int headerOctets = 0;
    if (header) {
        headerOctets = data.isEmpty() ? 0 : 1 + quint8(data[0]);
        const QByteArray udh = data.mid(1, headerOctets - 1);
        if (udh.size() >= 5 && udh[0] == 0x00 && udh[1] == 0x03) {
            read.reference = quint8(udh[2]);
            read.total = quint8(udh[3]);
            read.sequence = quint8(udh[4]);
        }
    }
    if (scheme == 0x08) {
        read.encoding = QStringLiteral("ucs2");
        if (dataLength != data.size())
            return fail(QStringLiteral("user data length %1, %2 octets").arg(dataLength).arg(data.size()));
        for (int i = headerOctets; i + 1 < data.size(); i += 2)
            read.text += QChar(char16_t((quint8(data[i]) << 8) | quint8(data[i + 1])));
    } else if (scheme == 0x00) {
        read.encoding = QStringLiteral("gsm7");
        const int expectedOctets = (dataLength * 7 + 7) / 8;
        if (expectedOctets != data.size())
            return fail(QStringLiteral("user data length %1 septets, %2 octets")
                                .arg(dataLength)
                                .arg(data.size()));
        const int skipSeptets = (headerOctets * 8 + 6) / 7;
        for (int septet = skipSeptets; septet < dataLength; ++septet) {
            const int bit = septet * 7;
            const int value = ((quint8(data[bit / 8]) | (bit / 8 + 1 < data.size()
                                                                ? quint8(data[bit / 8 + 1]) << 8
                                                                : 0))
                               >> (bit % 8))
                    & 0x7F;
            read.text += kAlphabet.at(value);
        }
    } else {
        return fail(QStringLiteral("data coding scheme %1").arg(scheme));
    }
    return read;
}

} // namespace korvane::modem_sim
