#include "infrastructure/printing/printing_renderers_codecs.h"

#include <array>

namespace korvane {
namespace {

struct EscPosLetter
{
    char16_t character;
    char ascii;
    unsigned char cp857;
    unsigned char cp1254;
};

// The byte columns are the letters' positions in the published code pages 857 and 1254.
constexpr std::array<EscPosLetter, 12> kEscPosLetters { {
        { u'ğ', 'g', 167, 240 },
        { u'Ğ', 'G', 166, 208 },
        { u'ş', 's', 159, 254 },
        { u'Ş', 'S', 158, 222 },
        { u'ı', 'i', 141, 253 },
        { u'İ', 'I', 152, 221 },
        { u'ç', 'c', 135, 231 },
        { u'Ç', 'C', 128, 199 },
        { u'ö', 'o', 148, 246 },
        { u'Ö', 'O', 153, 214 },
        { u'ü', 'u', 129, 252 },
        { u'Ü', 'U', 154, 220 },
} };

constexpr char32_t kEscPosTurkishLira = 0x20BA;

enum class EscPosTable { ascii, cp857, cp1254 };

QByteArray encodeEscPosText(const QString &text, EscPosTable table)
{
    QByteArray out;
    out.reserve(text.size());
    const char replacement = table == EscPosTable::ascii ? ' ' : '?';
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t point = text.at(i).unicode();
        if (QChar::isHighSurrogate(point) && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (point <= 127) {
            out.append(char(point));
            continue;
        }
        if (point == kEscPosTurkishLira) {
            out.append("TL");
            continue;
        }
        bool mapped = false;
        for (const EscPosLetter &letter : kEscPosLetters) {
            if (letter.character != point)
                continue;
            out.append(table == EscPosTable::ascii           ? letter.ascii
                               : table == EscPosTable::cp857 ? char(letter.cp857)
                                                             : char(letter.cp1254));
            mapped = true;
            break;
        }
        if (!mapped)
            out.append(replacement);
    }
    return out;
}

bool escposNamesXprinter(const Json &design, const char *key)
{
    const auto it = design.find(key);
    if (it == design.end() || it->is_null())
        return false;
    const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                         : QString::fromStdString(it->dump());
    return text.toLower().contains(QLatin1String("xprinter"));
}

} // namespace

QByteArray EscPosCodecs::universalTurkish(const QString &text)
{
    return encodeEscPosText(text, EscPosTable::ascii);
}

QByteArray EscPosCodecs::cp857(const QString &text)
{
    return encodeEscPosText(text, EscPosTable::cp857);
}

QByteArray EscPosCodecs::cp1254(const QString &text)
{
    return encodeEscPosText(text, EscPosTable::cp1254);
}

QByteArray EscPosCodecs::qr(const QString &text)
{
    QByteArray data = text.toUtf8();
    constexpr qsizetype kMaxData = 0xFFFF - 3;
    if (data.size() > kMaxData) {
        qsizetype cut = kMaxData;
        // Step back over continuation bytes so no character is cut in half.
        while (cut > 0 && (uchar(data.at(cut)) & 0xC0) == 0x80)
            --cut;
        data.truncate(cut);
    }
    const qsizetype stored = data.size() + 3;
    QByteArray out;
    out.reserve(data.size() + 32);
    out.append("\x1d\x28\x6b\x03\x00\x31\x43\x04", 8);
    out.append("\x1d\x28\x6b\x03\x00\x31\x45\x30", 8);
    out.append("\x1d\x28\x6b", 3);
    out.append(char(stored & 0xFF));
    out.append(char((stored >> 8) & 0xFF));
    out.append("\x31\x50\x30", 3);
    out.append(data);
    out.append("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8);
    return out;
}

EscPosTextMode EscPosTextMode::fromDesign(const Json &design)
{
    EscPosTextMode mode;
    const auto it = design.is_object() ? design.find("turkishMode") : design.end();
    if (!design.is_object() || it == design.end() || !it->is_string())
        return mode;
    const std::string &name = it->get_ref<const std::string &>();
    if (name == "cp857") {
        const bool xprinter = escposNamesXprinter(design, "printerBrand")
                || escposNamesXprinter(design, "model") || escposNamesXprinter(design, "driver");
        mode.codePage = EscPosCodePage::cp857;
        mode.codeTable = xprinter ? 24 : 13;
    } else if (name == "cp857_xprinter") {
        mode.codePage = EscPosCodePage::cp857Xprinter;
        mode.codeTable = 24;
    } else if (name == "cp1254") {
        mode.codePage = EscPosCodePage::cp1254;
        mode.codeTable = 70;
    }
    return mode;
}

EscPosTextMode EscPosTextMode::fromJob(const Json &design, const Json &capabilities)
{
    const auto own = capabilities.is_object() ? capabilities.find("turkishMode") : capabilities.end();
    if (!capabilities.is_object() || own == capabilities.end() || !own->is_string())
        return fromDesign(design);
    Json chosen = design.is_object() ? design : Json::object();
    chosen["turkishMode"] = *own;
    return fromDesign(chosen);
}

QByteArray EscPosTextMode::encode(const QString &text) const
{
    switch (codePage) {
    case EscPosCodePage::cp857:
    case EscPosCodePage::cp857Xprinter:
        return EscPosCodecs::cp857(text);
    case EscPosCodePage::cp1254:
        return EscPosCodecs::cp1254(text);
    case EscPosCodePage::universal:
        break;
    }
    return EscPosCodecs::universalTurkish(text);
}

QByteArray EscPosTextMode::selectTable() const
{
    if (codeTable < 0)
        return {};
    QByteArray out("\x1b\x74", 2);
    out.append(char(codeTable));
    return out;
}

} // namespace korvane
