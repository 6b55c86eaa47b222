/*
 * Builds the ESC/POS byte stream of one label from top to bottom. Each part sets the alignment,
 * weight and size it needs before its text and undoes bold and double size afterwards, because the
 * printer keeps a mode until told otherwise. Widths are counted in columns of normal size, so
 * double-size text is measured at twice its length, and the barcode is measured in dots before it
 * is let in.
 */
#include "infrastructure/printing/direct/label_layout_engine.h"

#include "infrastructure/printing/direct/printer_receipt_ops.h"

namespace korvane {
namespace {

void labelLayoutLine(QByteArray &bytes, const QString &text)
{
    bytes.append(PrinterReceiptOps::textToBytes(text));
    bytes.append('\n');
}

void labelLayoutCommand(QByteArray &bytes, std::initializer_list<int> values)
{
    for (const int value : values)
        bytes.append(char(value));
}

} // namespace

int LabelLayoutEngine::barcodeModuleWidth(const QString &barcode, int lineWidth)
{
    // Code 128: start, one symbol a character, check symbol (11 modules each), stop (13), and a
    // quiet zone of 10 modules on either side.
    const qsizetype modules = 11 * (barcode.size() + 2) + 13 + 2 * 10;
    // With 32 columns there are 384 dots. A 13-character code needs 11 * 15 + 13 + 20 = 198
    // modules, or 396 dots at width 2, so it gets width 1; at 48 columns (576 dots) it gets 2. On
    // 32 columns 29 characters still fit (374), while 30 need 385 and give 0.
    const qsizetype lineDots = qsizetype(lineWidth) * 12;
    if (2 * modules <= lineDots)
        return 2;
    if (modules <= lineDots)
        return 1;
    return 0;
}

QStringList LabelLayoutEngine::wrapText(const QString &text, int width)
{
    return PrinterReceiptOps::wrapWords(text, width);
}

QByteArray LabelLayoutEngine::generateLabelBytes(const LabelModel &label,
                                                 bool showBarcode,
                                                 bool showBusinessName,
                                                 bool showPrice,
                                                 int lineWidth)
{
    QByteArray bytes;
    // ESC @ resets the printer, FS . leaves its multi-byte character mode and ESC t picks
    // character table 13. This has to come before any text, since the printer reads the text bytes
    // through that table.
    labelLayoutCommand(bytes, { 27, 64, 28, 46, 27, 116, 13 });
    if (showBusinessName && label.businessName && !label.businessName->trimmed().isEmpty()) {
        labelLayoutCommand(bytes, { 27, 97, 1, 27, 69, 1 });
        labelLayoutLine(bytes, *label.businessName);
        labelLayoutCommand(bytes, { 27, 69, 0 });
    }
    labelLayoutCommand(bytes, { 27, 97, 1, 27, 69, 1 });
    if (label.brand && !label.brand->trimmed().isEmpty()) {
        labelLayoutCommand(bytes, { 29, 33, 0 });
        labelLayoutLine(bytes, *label.brand);
    }
    // At 32 columns a name of 16 characters fills the line in double size; one of 17 is wrapped at
    // normal size instead.
    if (label.productName.size() * 2 > lineWidth) {
        labelLayoutCommand(bytes, { 29, 33, 0 });
        for (const QString &line : wrapText(label.productName, lineWidth))
            labelLayoutLine(bytes, line);
    } else {
        labelLayoutCommand(bytes, { 29, 33, 17 });
        labelLayoutLine(bytes, label.productName);
        labelLayoutCommand(bytes, { 29, 33, 0 });
    }
    labelLayoutCommand(bytes, { 27, 69, 0 });
    labelLayoutLine(bytes, QString(lineWidth, QLatin1Char('_')));
    if (showPrice) {
        // Double size holds half the columns; the printer would break the price where the
        // line ends, so the note goes to a line of its own first, then the size goes.
        const QString amount = PrinterReceiptOps::amountText(label.price) + QStringLiteral(" TL");
        const QString note = QStringLiteral("(KDV Dahil)");
        labelLayoutCommand(bytes, { 27, 97, 2, 27, 69, 1 });
        // The note has 11 characters. With an 8-character amount one line takes (8 + 1 + 11) * 2 =
        // 40 columns: it fits 48 but not 32, where the amount alone (16) still prints double.
        if ((amount.size() + 1 + note.size()) * 2 <= lineWidth) {
            labelLayoutCommand(bytes, { 29, 33, 17 });
            labelLayoutLine(bytes, amount + QLatin1Char(' ') + note);
        } else {
            labelLayoutCommand(bytes, { 29, 33, amount.size() * 2 <= lineWidth ? 17 : 0 });
            labelLayoutLine(bytes, amount);
            labelLayoutCommand(bytes, { 29, 33, 0 });
            labelLayoutLine(bytes, note);
        }
        labelLayoutCommand(bytes, { 29, 33, 0, 27, 69, 0 });
    }
    const QString barcode = label.barcode.value_or(QString()).trimmed();
    // An empty code and one too wide both give 0, so a single test below leaves the barcode out.
    const int module = barcode.isEmpty() ? 0 : barcodeModuleWidth(barcode, lineWidth);
    if (showBarcode && module > 0) {
        // In the data of GS k function B "{" starts a code-set switch; the character itself is
        // "{{".
        QByteArray data;
        for (const QChar c : barcode) {
            data.append(char(c.unicode()));
            if (c == QLatin1Char('{'))
                data.append('{');
        }
        // In order: centred, 32 dots high, no printed digits, the module width, then GS k with
        // type 73 (Code 128) and its length. The length also counts the leading "{B" (123, 66):
        // "AB{1" becomes 5 data bytes and a length of 7. A wrong count would make the printer take
        // label bytes for barcode data or the reverse.
        labelLayoutCommand(bytes,
                           { 27,
                             97,
                             1,
                             29,
                             104,
                             32,
                             29,
                             72,
                             0,
                             29,
                             119,
                             module,
                             29,
                             107,
                             73,
                             int(data.size() + 2),
                             123,
                             66 });
        bytes.append(data);
        bytes.append('\n');
    }
    // Feeds the paper past the cutter with 8 units to spare and then cuts, so the last line is not
    // cut through.
    labelLayoutCommand(bytes, { 29, 86, 65, 8 });
    return bytes;
}

} // namespace korvane
