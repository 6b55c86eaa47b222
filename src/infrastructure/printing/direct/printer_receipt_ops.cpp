/*
 * Composes the ESC/POS byte streams of an order receipt and a customer payment receipt and hands
 * them to the printer service. Each print method awaits its builder, then passes the bytes with
 * the same settings to PrinterService::sendBytes. A builder first demands a receipt printer, then
 * resets the device, selects the code page, awaits the logo and appends text through ReceiptBytes,
 * one growing buffer. Columns are counted in characters, so strings must be measured in the form
 * textToBytes will print. Bold, alignment and size stay on until changed, so the order of the
 * commands matters.
 */
#include "infrastructure/printing/direct/printer_receipt_ops.h"

#include "infrastructure/printing/direct/printer_image_helpers.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "platform/clock/clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korvane {
namespace {

// Builds a receipt as ESC/POS bytes, one text line at a time.
class ReceiptBytes
{
public:
    // The width serves rule() alone; receiptTypography passes 0 because it draws no rule.
    explicit ReceiptBytes(int width)
        : m_width(width)
    { }

    // Takes ints so that byte values above 127, such as 250, can be listed without a narrowing
    // error; char() keeps the low eight bits. Returning *this lets commands and text be chained in
    // the order they print.
    ReceiptBytes &command(std::initializer_list<int> values)
    {
        for (const int value : values)
            m_bytes.append(char(value));
        return *this;
    }
    // For bytes that are already in printer form, such as the logo raster and the QR code, which
    // the text encoding would alter.
    ReceiptBytes &raw(const QByteArray &bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    // A newline inside the text passes through textToBytes as byte 10, so a wrapped footer prints
    // as several lines from one call.
    ReceiptBytes &line(const QString &text)
    {
        m_bytes.append(PrinterReceiptOps::textToBytes(text));
        m_bytes.append('\n');
        return *this;
    }
    ReceiptBytes &rule() { return line(QString(m_width, QLatin1Char('_'))); }
    QByteArray bytes() const { return m_bytes; }

private:
    int m_width;
    QByteArray m_bytes;
};

QString receiptCurrency(const Settings &settings)
{
    return settings.currency == QStringLiteral("₺") ? QStringLiteral("TL") : settings.currency;
}

// The same swap for item names, on a by-value copy, so the caller's string stays as it was.
QString receiptLira(QString text)
{
    return text.replace(QStringLiteral("₺"), QStringLiteral("TL"));
}

// Prints one item either on a single line with its total at the right, or as a name line followed
// by the figures. "single" forces the first form, "auto" takes it when everything fits, and
// another value gives the second.
void receiptItemBlock(ReceiptBytes &out, const Json &item, const Settings &settings, int width)
{
    const QString name = PrinterReceiptOps::itemName(item, QStringLiteral("Ürün"));
    const double quantity = PrinterReceiptOps::itemNumber(item, "quantity", 0);
    const double price = PrinterReceiptOps::itemNumber(item, "unit_price", 0);
    const QString quantityPrice = PrinterReceiptOps::quantityText(quantity) + QStringLiteral(" x ")
            + PrinterReceiptOps::amountText(price);
    const QString left
            = receiptLira(name + QStringLiteral(" (") + quantityPrice + QLatin1Char(')'));
    const QString right = PrinterReceiptOps::amountText(quantity * price) + QLatin1Char(' ')
            + receiptCurrency(settings);
    // At width 32, "Çay (2 x 15.00)" is 15 characters and "30.00 TL" is 8; with one space between
    // them that makes 24, so "auto" chooses the single line.
    const bool single = settings.receiptItemLayout == QStringLiteral("single")
            || (settings.receiptItemLayout == QStringLiteral("auto")
                && left.size() + right.size() + 1 <= width);
    // Only the name is ever cut: a quantity or unit price cut short ("(2", "1 x 3") reads as
    // another figure.
    if (single) {
        // With a total of 8 characters at width 32, 23 columns remain; " (2 x 15.00)" takes 12 of
        // them and the name is cut to 11. If fewer than 4 would be left for the name, the
        // bracketed figures are dropped whole and formatLine cuts the name alone where needed.
        const QString figures = QStringLiteral(" (") + quantityPrice + QLatin1Char(')');
        const qsizetype room = width - right.size() - 1;
        QString shown = left;
        if (left.size() > room)
            shown = room - figures.size() >= 4
                    ? receiptLira(name).left(room - figures.size()) + figures
                    : receiptLira(name);
        out.line(PrinterReceiptOps::formatLine(shown, right, width));
        return;
    }
    // A name of 40 characters at width 32 becomes its first 29 plus three dots.
    out.line(receiptLira(name.size() > width ? QString(name.left(width - 3) + QStringLiteral("..."))
                                             : name));
    const QString figures = QStringLiteral("  ") + quantityPrice;
    // When the figures and the total cannot share a line, the total moves to a line of its own.
    // The empty left side makes formatLine pad it to the right edge, so no digit is lost.
    if (figures.size() + 1 + right.size() > width) {
        out.line(figures);
        out.line(PrinterReceiptOps::formatLine(QString(), right, width));
        return;
    }
    out.line(PrinterReceiptOps::formatLine(figures, right, width));
}

// Converts to the local zone of the printing machine before formatting, so a time held in UTC does
// not print hours off.
QString receiptMinute(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The logo's raster, when the settings print one and it loads.
QCoro::Task<> receiptLogo(ReceiptBytes &out, const Settings &settings)
{
    // Both parameters are references held across a suspension, so the caller must keep them alive
    // until this task ends; the builders do so by awaiting it straight away.
    if (!settings.printLogo)
        co_return;
    auto loading = PrinterImageHelpers::getLogoBytes(settings.businessLogo,
                                                     settings.paperWidth > 58 ? 448 : 320);
    // An empty raster adds nothing at all, so a logo that fails to load does not stop the receipt.
    // After a printed logo the alignment stays centred, and the builders set it again themselves.
    const QByteArray raster = co_await std::move(loading);
    if (!raster.isEmpty())
        out.command({ 27, 97, 1 }).raw(raster).command({ 10 });
}

// The shop's name is printed under its logo too: a logo alone does not name the shop.
void receiptBusinessBlock(ReceiptBytes &out, const Settings &settings)
{
    // A blank name is skipped together with its bold on and off commands.
    if (!settings.businessName.trimmed().isEmpty())
        out.command({ 27, 69, 1 }).line(settings.businessName).command({ 27, 69, 0 });
    // Address and phone lines are written even when their settings are empty, leaving a blank line
    // and a bare "Tel: "; only the tax number line depends on having a value.
    out.line(settings.businessAddress);
    out.line(QStringLiteral("Tel: ") + settings.businessPhone);
    if (settings.businessTaxId && !settings.businessTaxId->isEmpty())
        out.line(QStringLiteral("Vergi No: ") + *settings.businessTaxId);
    out.rule();
}

} // namespace

// Columns that fit one line for the paper, font and text size. Paper above 58 holds 64 in font "b"
// or 48 otherwise, narrower paper 42 or 32. "large" halves the count, so 80 mm paper in font "b"
// drops from 64 to 32.
int PrinterReceiptOps::receiptWidth(const Settings &settings)
{
    const bool wide = settings.paperWidth > 58;
    const bool fontB = settings.receiptFont == QStringLiteral("b");
    const int columns = wide ? (fontB ? 64 : 48) : (fontB ? 42 : 32);
    return settings.receiptTextSize == QStringLiteral("large") ? columns / 2 : columns;
}

// 27 77 selects the font and 29 33 the character size. Size 17 is 16 + 1, double width plus double
// height, which matches receiptWidth halving the columns for "large".
QByteArray PrinterReceiptOps::receiptTypography(const Settings &settings)
{
    ReceiptBytes bytes(0);
    bytes.command({ 27, 77, settings.receiptFont == QStringLiteral("b") ? 1 : 0 });
    bytes.command({ 29, 33, settings.receiptTextSize == QStringLiteral("large") ? 17 : 0 });
    return bytes.bytes();
}

// Puts `left` and `right` at the two edges of a line. On overflow the left side is cut and the
// right side, normally an amount, stays whole.
QString PrinterReceiptOps::formatLine(const QString &left, const QString &right, int width)
{
    const qsizetype gap = width - left.size() - right.size();
    if (gap > 0)
        return left + QString(gap, QLatin1Char(' ')) + right;
    // At width 32, a left side of 30 and a right side of 8 leave room for 23, so the line is 23 +
    // 1 + 8 = 32. If the right side alone fills the width there is no room to cut to, and the left
    // is kept whole on an overlong line.
    const qsizetype room = width - right.size() - 1;
    const QString cut = room > 0 && left.size() >= room ? left.left(room) : left;
    return cut + QLatin1Char(' ') + right;
}

// Splitting on runs of whitespace collapses them, and blank text gives an empty list. At width 12,
// "Bizi tercih ettiğiniz için" becomes "Bizi tercih", "ettiğiniz" and "için", since the last two
// would need 14 columns together.
QStringList PrinterReceiptOps::wrapWords(const QString &text, int width)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList lines;
    QString current;
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts)) {
        if (current.isEmpty())
            current = word;
        else if (current.size() + 1 + word.size() <= width)
            current += QLatin1Char(' ') + word;
        else {
            lines.append(current);
            current = word;
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

// Wraps each line of the text separately, so line breaks typed by the user survive. An empty line
// yields no words and disappears: "A", a blank line and "B" come back as two lines. The result has
// no trailing newline; ReceiptBytes::line adds it.
QString PrinterReceiptOps::wrapText(const QString &text, int width)
{
    QStringList lines;
    for (const QString &part : text.split(QLatin1Char('\n')))
        lines.append(wrapWords(part, width));
    return lines.join(QLatin1Char('\n'));
}

// A string is returned without JSON quotes, while another kind is dumped, so the number 5 gives
// "5". An item that is not an object counts as having no value.
QString PrinterReceiptOps::itemText(const Json &item, const char *key)
{
    if (!item.is_object() || !item.contains(key) || item[key].is_null())
        return {};
    const Json &value = item[key];
    return value.is_string() ? value.get<QString>() : QString::fromStdString(value.dump());
}

double PrinterReceiptOps::itemNumber(const Json &item, const char *key, double fallback)
{
    if (!item.is_object() || !item.contains(key))
        return fallback;
    const Json &value = item[key];
    if (value.is_number())
        return value.get<double>();
    // Numbers stored as text are accepted, so " 2.5 " reads as 2.5. Text that does not parse gives
    // 0, not `fallback`.
    if (value.is_string())
        return value.get<QString>().trimmed().toDouble();
    return fallback;
}

// The name is returned untrimmed; trimming only decides whether it is blank. A numeric id works
// too, because itemText turns it into digits.
QString PrinterReceiptOps::itemName(const Json &item, const QString &fallback)
{
    const QString name = itemText(item, "product_name");
    if (!name.trimmed().isEmpty())
        return name;
    const QString id = itemText(item, "product_id");
    return id.isEmpty() ? fallback : id;
}

// Works per UTF-16 unit and writes one byte for each, except the lira sign, which becomes two.
// That is why column counts taken from QString sizes hold once the sign has been replaced.
QByteArray PrinterReceiptOps::textToBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'ğ':
            bytes.append(char(167));
            break;
        case u'Ğ':
            bytes.append(char(166));
            break;
        case u'ş':
            bytes.append(char(159));
            break;
        case u'Ş':
            bytes.append(char(158));
            break;
        case u'ı':
            bytes.append(char(141));
            break;
        case u'İ':
            bytes.append(char(152));
            break;
        case u'ç':
            bytes.append(char(135));
            break;
        case u'Ç':
            bytes.append(char(128));
            break;
        case u'ö':
            bytes.append(char(148));
            break;
        case u'Ö':
            bytes.append(char(153));
            break;
        case u'ü':
            bytes.append(char(129));
            break;
        case u'Ü':
            bytes.append(char(154));
            break;
        case u'₺':
            bytes.append("TL");
            break;
        default:
            // ASCII passes unchanged, control characters included, which keeps the newlines of
            // wrapped text. A character stored as a surrogate pair prints as two question marks.
            bytes.append(c.unicode() <= 127 ? char(c.unicode()) : '?');
        }
    }
    return bytes;
}

// Accepts the English code or the Turkish word in any case, so "CASH" and "nakit" both give
// "Nakit". An unknown method is returned exactly as it came.
QString PrinterReceiptOps::getPaymentLabel(const QString &method)
{
    const QString key = method.toLower();
    if (key == QStringLiteral("cash") || key == QStringLiteral("nakit"))
        return QStringLiteral("Nakit");
    if (key == QStringLiteral("card") || key == QStringLiteral("kart"))
        return QStringLiteral("Kart");
    if (key == QStringLiteral("debt") || key == QStringLiteral("vadeli"))
        return QStringLiteral("Vadeli");
    return method;
}

QString PrinterReceiptOps::amountText(double amount)
{
    return QString::number(amount, 'f', 2);
}

// 3.0 prints as "3" and 2.5 as "2.5".
QString PrinterReceiptOps::quantityText(double quantity)
{
    // The finite check and the 1e15 limit come before the cast because converting NaN, infinity or
    // a value beyond qint64 would be undefined.
    if (std::isfinite(quantity) && quantity == std::trunc(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    char buffer[32];
    // to_chars writes no terminating zero, so the length comes from the returned end pointer. The
    // shortest form of a double fits well within 32 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, quantity);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Parameters are taken by value because the coroutine suspends while the logo loads, and
// references could dangle by then. A missing printer throws before any byte is built and reaches
// the caller when the task is awaited.
QCoro::Task<QByteArray> PrinterReceiptOps::orderReceiptBytes(OrderEntity order,
                                                             QList<Json> items,
                                                             std::optional<CustomerEntity> customer,
                                                             Settings settings,
                                                             std::optional<QString> notes,
                                                             std::optional<double> paidAmount)
{
    PrinterService::requirePrinter(settings, PrinterPurpose::receipt);
    const int width = receiptWidth(settings);
    const QString currency = receiptCurrency(settings);
    ReceiptBytes out(width);
    // The reset (27 64) must come first, as it would clear whatever was set before it. 28 46
    // leaves the double-byte character mode, in which Turkish letters above 127 would be read as
    // pairs, and 27 116 13 selects the code table for textToBytes.
    out.command({ 27, 64, 28, 46, 27, 116, 13 }).raw(receiptTypography(settings));
    auto logo = receiptLogo(out, settings);
    co_await std::move(logo);
    // Cancels the typography's size for the whole receipt: "large" only narrows the columns.
    out.command({ 27, 97, 1, 29, 33, 0 });
    receiptBusinessBlock(out, settings);

    out.command({ 27, 97, 0, 27, 69, 1 })
            .line(QStringLiteral("*** SİPARİŞ FİŞİ ***"))
            .command({ 27, 69, 0 });
    out.line(QStringLiteral("Sipariş No: #") + order.displayNumber());
    out.line(QStringLiteral("Tarih: ") + receiptMinute(order.createdAt));
    if (order.expectedDeliveryDate)
        out.line(
                QStringLiteral("Teslim Tarihi: ")
                + order.expectedDeliveryDate->toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    if (customer) {
        out.line(QStringLiteral("Müşteri: ") + customer->name);
        if (!customer->phone.isEmpty())
            out.line(QStringLiteral("Tel: ") + customer->phone);
        if (settings.printCustomerBalance) {
            // A positive balance is the customer's credit and a negative one is debt, printed
            // without its sign: -50 gives "Geçmiş Borç: 50.00".
            const double balance = customer->balance;
            if (balance > 0)
                out.line(QStringLiteral("Alacak: ") + amountText(balance) + QLatin1Char(' ')
                         + currency);
            else if (balance < 0)
                out.line(QStringLiteral("Geçmiş Borç: ") + amountText(-balance) + QLatin1Char(' ')
                         + currency);
            else
                out.line(QStringLiteral("Borç Durumu: Yok"));
        }
    }
    if (notes && !notes->isEmpty())
        out.line(QStringLiteral("Not: ") + *notes);
    out.rule();

    // The total is summed from the items here, not read from the order, and counts them even when
    // product details are not printed. Two at 15 plus one at 12.50 gives 42.50; an item without a
    // price or quantity adds 0.
    double total = 0;
    for (const Json &item : items) {
        total += PrinterReceiptOps::itemNumber(item, "quantity", 0)
                * PrinterReceiptOps::itemNumber(item, "unit_price", 0);
        if (settings.printProductDetails)
            receiptItemBlock(out, item, settings, width);
    }
    out.rule();

    out.command({ 27, 97, 2, 27, 69, 1 })
            .line(QStringLiteral("TOPLAM: ") + amountText(total) + QLatin1Char(' ') + currency)
            .command({ 27, 69, 0 });
    if (paidAmount) {
        out.line(QStringLiteral("Ödenen: ") + amountText(*paidAmount) + QLatin1Char(' ')
                 + currency);
        // The remaining debt appears only when positive: 100 with 60 paid prints 40.00, while an
        // exact or excess payment prints just the paid amount.
        if (total - *paidAmount > 0)
            out.line(QStringLiteral("Kalan Borç: ") + amountText(total - *paidAmount)
                     + QLatin1Char(' ') + currency);
    }
    out.command({ 27, 97, 1 }).rule();
    if (settings.printQRCode)
        out.raw(PrinterImageHelpers::generateQrCodeBytes(QStringLiteral("order|") + order.id))
                .command({ 10 });
    out.line(wrapText(settings.receiptFooterText.trimmed(), width));
    // Clamped so that a negative setting feeds nothing and a huge one cannot run out metres of
    // paper.
    for (int feed = 0; feed < std::clamp(settings.receiptFeedLines, 0, 8); ++feed)
        out.command({ 10 });
    // 29 86 65 8 feeds the paper on to the cutter before cutting, so the last lines are not cut
    // through.
    if (settings.autoCutReceipt)
        out.command({ 29, 86, 65, 8 });
    co_return out.bytes();
}

// Neither `amount` nor the balance is adjusted here, so the caller must pass the customer with the
// balance that should be printed.
QCoro::Task<QByteArray> PrinterReceiptOps::collectionReceiptBytes(CustomerEntity customer,
                                                                  QString paymentMethod,
                                                                  QString note,
                                                                  Settings settings,
                                                                  double amount)
{
    PrinterService::requirePrinter(settings, PrinterPurpose::receipt);
    // Font and text size settings play no part: no typography is sent, so after the reset the
    // device prints in its default font at 48 or 32 columns.
    const int width = settings.paperWidth > 58 ? 48 : 32;
    const QString currency = receiptCurrency(settings);
    ReceiptBytes out(width);
    out.command({ 27, 64 });
    // The drawer pulse goes out ahead of the logo and text, so the drawer need not wait for the
    // paper. It depends on the exact code "cash", not on the label getPaymentLabel would give.
    if (paymentMethod == QStringLiteral("cash") && settings.openCashDrawer)
        out.command({ 27, 112, 0, 25, 250 });
    out.command({ 28, 46, 27, 116, 13 });
    auto logo = receiptLogo(out, settings);
    co_await std::move(logo);
    out.command({ 27, 97, 1, 29, 33, 0 });
    receiptBusinessBlock(out, settings);

    // At double width the 16-character title fills 32 columns, exactly the narrow paper. Size
    // returns to normal before the rule, which would otherwise take twice the width and wrap.
    out.command({ 27, 97, 1, 29, 33, 17, 27, 69, 1 })
            .line(QStringLiteral("TAHSİLAT MAKBUZU"))
            .command({ 29, 33, 0, 27, 69, 0 })
            .rule();
    out.command({ 27, 97, 0 });
    // Dated by the application clock at the moment of building, as no payment time is passed in.
    out.line(QStringLiteral("Tarih: ") + receiptMinute(Clock::instance().now()));
    out.line(QStringLiteral("Müşteri: ") + customer.name);
    out.line(QStringLiteral("Ödeme Yöntemi: ") + getPaymentLabel(paymentMethod));
    if (!note.trimmed().isEmpty())
        out.line(QStringLiteral("Not: ") + note.trimmed());
    out.rule();

    out.command({ 27, 97, 0, 27, 69, 1 })
            .line(formatLine(QStringLiteral("Tahsil Edilen Tutar:"),
                             amountText(amount) + QLatin1Char(' ') + currency,
                             width))
            .command({ 27, 69, 0 });
    const double balance = customer.balance;
    const QString balanceText = balance < 0
            ? QString(QStringLiteral("Kalan Borç: ") + amountText(-balance))
            : balance > 0 ? QString(QStringLiteral("Alacak: ") + amountText(balance))
                          : QStringLiteral("Bakiye: 0.00");
    // On 32 columns "Kalan Borç: 1250.00 TL" takes 22, so formatLine shortens the 14-character
    // label to 9 and keeps the figure whole.
    out.line(formatLine(QStringLiteral("Güncel Bakiye:"),
                        balanceText + QLatin1Char(' ') + currency,
                        width))
            .rule();
    out.command({ 27, 97, 1 }).line(QStringLiteral("Tahsilat başarıyla kaydedildi."));
    // Two feeds and the cut are fixed for this receipt; the feed and auto-cut settings apply to
    // the order receipt.
    out.command({ 10, 10, 29, 86, 65, 8 });
    co_return out.bytes();
}

// `settings` is copied into the builder because sendBytes needs it afterwards; the other arguments
// are finished with and moved. `service` is a reference and must outlive the task.
QCoro::Task<> PrinterReceiptOps::printOrderReceiptImpl(const PrinterService &service,
                                                       OrderEntity order,
                                                       QList<Json> items,
                                                       std::optional<CustomerEntity> customer,
                                                       Settings settings,
                                                       std::optional<QString> notes,
                                                       std::optional<double> paidAmount)
{
    auto building = orderReceiptBytes(std::move(order),
                                      std::move(items),
                                      std::move(customer),
                                      settings,
                                      std::move(notes),
                                      paidAmount);
    const QByteArray bytes = co_await std::move(building);
    auto sending = service.sendBytes(bytes, std::move(settings), PrintJobKind::receipt);
    co_await std::move(sending);
}

// Same two steps as the order receipt: build fully, then send, so an error while building leaves
// the printer untouched.
QCoro::Task<> PrinterReceiptOps::printCollectionReceiptImpl(const PrinterService &service,
                                                            CustomerEntity customer,
                                                            QString paymentMethod,
                                                            QString note,
                                                            Settings settings,
                                                            double amount)
{
    auto building = collectionReceiptBytes(
            std::move(customer), std::move(paymentMethod), std::move(note), settings, amount);
    const QByteArray bytes = co_await std::move(building);
    auto sending = service.sendBytes(bytes, std::move(settings), PrintJobKind::receipt);
    co_await std::move(sending);
}

} // namespace korvane
