#include "platform/sms/sms_pdu.h"

#include "platform/errors/app_error.h"

#include <iterator>
#include <optional>

namespace korvane {
namespace {

// The GSM 03.38 default alphabet; its position is the septet. The escape position (27) holds
// a character no text carries, so it is never matched.
constexpr char16_t kGsmDefaultAlphabet[] = u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞ\uFFFFÆæßÉ !\"#¤%&'()*+,-./"
                                              u"0123456789:;<=>?¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§"
                                              u"¿abcdefghijklmnopqrstuvwxyzäöñüà";
static_assert(std::size(kGsmDefaultAlphabet) == 128 + 1);

constexpr int kSingleSeptets = 160;
constexpr int kPartSeptets = 153;
constexpr int kSingleUnits = 70;
constexpr int kPartUnits = 67;
constexpr int kConcatHeaderOctets = 6;

std::optional<QList<quint8>> smsPduSeptets(const QString &text)
{
    QList<quint8> septets;
    septets.reserve(text.size());
    for (const QChar c : text) {
        int found = -1;
        for (int i = 0; i < 128; ++i) {
            if (kGsmDefaultAlphabet[i] == c.unicode()) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return std::nullopt;
        septets.append(quint8(found));
    }
    return septets;
}

void smsPduAppendByte(QByteArray &pdu, int value)
{
    pdu.append(QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper());
}

// The destination address: digit count, type, the digits in swapped nibbles padded with F.
QByteArray smsPduAddress(const QString &phone)
{
    const bool international = phone.startsWith(QLatin1Char('+'));
    QByteArray digits;
    for (const QChar c : phone) {
        if (c.isDigit())
            digits.append(char(c.toLatin1()));
    }
    if (digits.isEmpty())
        throw AppError(QStringLiteral("SMS alıcısının numarası yok."));
    QByteArray address;
    smsPduAppendByte(address, int(digits.size()));
    smsPduAppendByte(address, international ? 0x91 : 0x81);
    if (digits.size() % 2)
        digits.append('F');
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        address.append(digits[i + 1]);
        address.append(digits[i]);
    }
    return address;
}

// Septets packed low bit first after `fillBits` zero bits, so a part's text starts on a
// septet boundary behind its header.
QByteArray smsPduPack(const QList<quint8> &septets, int fillBits)
{
    QByteArray octets;
    int bits = fillBits;
    quint32 buffer = 0;
    for (const quint8 septet : septets) {
        buffer |= quint32(septet) << bits;
        bits += 7;
        while (bits >= 8) {
            octets.append(char(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        octets.append(char(buffer & 0xFF));
    return octets;
}

SmsSubmitPdu smsPduSubmit(const QByteArray &address, bool sevenBit, bool concatenated,
                          int userDataLength, const QByteArray &userData)
{
    QByteArray tpdu;
    // SMS-SUBMIT, asking for a status report; the header flag when the parts carry one.
    smsPduAppendByte(tpdu, 0x01 | 0x20 | (concatenated ? 0x40 : 0));
    smsPduAppendByte(tpdu, 0x00); // the modem sets the message reference
    tpdu.append(address);
    smsPduAppendByte(tpdu, 0x00); // protocol identifier
    smsPduAppendByte(tpdu, sevenBit ? 0x00 : 0x08);
    smsPduAppendByte(tpdu, userDataLength);
    tpdu.append(userData.toHex().toUpper());
    return SmsSubmitPdu { QByteArray("00") + tpdu, int(tpdu.size() / 2) };
}

// Code unit by code unit rather than through a codec, so a lone surrogate is sent as it is
// instead of becoming a replacement character.
void smsPduAppendUcs2(QByteArray &userData, const QString &text)
{
    for (const QChar c : text) {
        userData.append(char(c.unicode() >> 8));
        userData.append(char(c.unicode() & 0xFF));
    }
}

QByteArray smsPduConcatHeader(quint8 reference, int total, int sequence)
{
    QByteArray header;
    for (const int octet : { kConcatHeaderOctets - 1, 0x00, 0x03, int(reference), total, sequence })
        header.append(char(octet));
    return header;
}

} // namespace

QList<SmsSubmitPdu> smsSubmitPdus(const QString &phone, const QString &text, quint8 reference)
{
    const QByteArray address = smsPduAddress(phone);
    QList<SmsSubmitPdu> pdus;
    if (const std::optional<QList<quint8>> septets = smsPduSeptets(text)) {
        if (septets->size() <= kSingleSeptets)
            return { smsPduSubmit(address, true, false, int(septets->size()),
                                  smsPduPack(*septets, 0)) };
        const int total = int((septets->size() + kPartSeptets - 1) / kPartSeptets);
        for (int part = 0; part < total; ++part) {
            const QList<quint8> slice = septets->mid(qsizetype(part) * kPartSeptets, kPartSeptets);
            // The six header octets take 48 bits; one fill bit makes them seven septets.
            QByteArray userData = smsPduConcatHeader(reference, total, part + 1);
            userData.append(smsPduPack(slice, 1));
            pdus.append(smsPduSubmit(address, true, true, 7 + int(slice.size()), userData));
        }
        return pdus;
    }
    if (text.size() <= kSingleUnits) {
        QByteArray bigEndian;
        smsPduAppendUcs2(bigEndian, text);
        return { smsPduSubmit(address, false, false, int(bigEndian.size()), bigEndian) };
    }
    // A surrogate pair is never cut between two parts.
    QList<QString> slices;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = qMin<qsizetype>(kPartUnits, text.size() - at);
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate())
            --length;
        slices.append(text.mid(at, length));
        at += length;
    }
    for (int part = 0; part < slices.size(); ++part) {
        QByteArray userData = smsPduConcatHeader(reference, int(slices.size()), part + 1);
        smsPduAppendUcs2(userData, slices[part]);
        pdus.append(smsPduSubmit(address, false, true, int(userData.size()), userData));
    }
    return pdus;
}

} // namespace korvane
