#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QString>

namespace korvane {

// The byte encoders of queued receipts: the text codecs of the Turkish code-page modes and the
// QR command block. Each codec maps only the thirteen characters of its letter table (the Turkish
// letters and "₺" as "TL"); anything else above 127 becomes one replacement byte, so a receipt
// never carries bytes its printer would read as a command or as another letter.
class EscPosCodecs
{
public:
    // Turkish letters folded to ASCII; other characters above 127 become a space.
    static QByteArray universalTurkish(const QString &text);
    // Code page 857; other characters above 127 become "?".
    static QByteArray cp857(const QString &text);
    // Windows-1254; other characters above 127 become "?".
    static QByteArray cp1254(const QString &text);
    // GS ( k: module size 4, error correction L, the UTF-8 text stored and printed. No line feed.
    // A text too long for the store command's 16-bit length is cut at the last whole character
    // that fits, so the length bytes always describe the data that follows.
    static QByteArray qr(const QString &text);
};

// A design's `turkishMode`: which character table the printer selects and which codec its text
// goes through. Compared exactly as stored; an unknown mode is `universal`.
enum class EscPosCodePage { universal, cp857, cp857Xprinter, cp1254 };

struct EscPosTextMode
{
    EscPosCodePage codePage = EscPosCodePage::universal;
    // ESC t n sent after initialising the printer; -1 sends none.
    int codeTable = -1;

    // Mode "cp857" selects table 24 in place of 13 when `printerBrand`, `model` or `driver`
    // names an Xprinter.
    static EscPosTextMode fromDesign(const Json &design);
    // The mode the receipt printer itself was set to (its capabilities' `turkishMode`, frozen
    // with the job) wins over the design profile's, which every printer of the kind shares.
    static EscPosTextMode fromJob(const Json &design, const Json &capabilities);

    QByteArray encode(const QString &text) const;
    // The code-table selection, empty in universal mode.
    QByteArray selectTable() const;
};

} // namespace korvane
