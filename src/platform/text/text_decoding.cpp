#include "platform/text/text_decoding.h"

#include <QStringDecoder>

#include <optional>

namespace korvane {
namespace {

// Where code page 1254 differs from Latin-1. 0x80–0x9F holds punctuation and a few letters
// instead of the C1 controls; the bytes it leaves unassigned (0x81, 0x8D–0x90, 0x9D, 0x9E) stay
// the controls, as Windows itself decodes them. Above 0xA0 only the six Turkish letters differ;
// they are all that ISO-8859-9 changes in Latin-1.
// One row per eight bytes, from 0x80.
// clang-format off
constexpr char16_t kCp1254High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,
};
// clang-format on

constexpr char16_t turkishLatin(unsigned char byte)
{
    switch (byte) {
    case 0xD0:
        return u'Ğ';
    case 0xDD:
        return u'İ';
    case 0xDE:
        return u'Ş';
    case 0xF0:
        return u'ğ';
    case 0xFD:
        return u'ı';
    case 0xFE:
        return u'ş';
    default:
        return byte;
    }
}

QString fromTurkishLatin(const QByteArray &bytes, bool windows)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *to++ = QChar(windows && byte >= 0x80 && byte < 0xA0 ? kCp1254High[byte - 0x80]
                                                             : turkishLatin(byte));
    }
    return out;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

// UTF-16 without a mark: text in it has NULs in the high bytes of its ASCII letters, and no
// 8-bit text has NULs at all.
std::optional<QStringConverter::Encoding> unmarkedUtf16(const QByteArray &bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype evenNuls = 0;
    qsizetype oddNuls = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\0')
            ++(i % 2 == 0 ? evenNuls : oddNuls);
    }
    if (oddNuls > 0 && evenNuls == 0)
        return QStringConverter::Utf16LE;
    if (evenNuls > 0 && oddNuls == 0)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

} // namespace

QString TextDecoding::decodeFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (const auto utf16 = unmarkedUtf16(bytes))
        return decodeWith(*utf16, bytes);
    if (std::optional<QString> text = strictUtf8(bytes))
        return std::move(*text);
    return fromWindows1254(bytes);
}

QString TextDecoding::decode(const QByteArray &bytes, QByteArrayView charset)
{
    const QByteArray name = charset.toByteArray().trimmed().toLower();
    if (name == "windows-1254" || name == "cp1254" || name == "x-cp1254")
        return fromWindows1254(bytes);
    if (name == "iso-8859-9" || name == "iso8859-9" || name == "latin5")
        return fromTurkishLatin(bytes, false);
    if (!name.isEmpty()) {
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

QString TextDecoding::fromWindows1254(const QByteArray &bytes)
{
    return fromTurkishLatin(bytes, true);
}

} // namespace korvane
