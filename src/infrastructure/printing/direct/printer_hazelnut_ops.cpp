/*
 * Builds ESC/POS receipts for hazelnut escrow deliveries, price cuts and advances, plus sack
 * labels in ESC/POS or TSPL, and hands the bytes to the printer service. A receipt starts in
 * hazelnutReceiptHead, which checks the printer and returns a HazelnutTicket; the builder then
 * appends its rows, the optional QR code and the closing feeds and cut. The print coroutines wait
 * for the finished bytes before sending, so an error while building sends nothing. Alignment and
 * bold are printer state that lasts until changed, so what one helper sets carries over to the
 * rows after it.
 */
#include "infrastructure/printing/direct/printer_hazelnut_ops.h"

#include "domain/printing/printing_models.h"
#include "domain/utils/fixed_decimals.h"
#include "infrastructure/printing/direct/printer_image_helpers.h"
#include "infrastructure/printing/direct/printer_receipt_ops.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "infrastructure/printing/labels/sack_label_canvas.h"
#include "platform/clock/clock.h"

#include <algorithm>
#include <initializer_list>

namespace korvane {
namespace {

// The bytes of one hazelnut document, W columns wide.
class HazelnutTicket
{
public:
    // The width counts text columns, not dots or millimetres; pair() and both rules lay out their
    // rows by it.
    explicit HazelnutTicket(int width)
        : m_width(width)
    { }

    int width() const { return m_width; }
    // Takes ints so that command bytes can be written in decimal or computed, as the barcode
    // length is; each value is cut to one byte. Returning the ticket lets calls be chained in
    // print order.
    HazelnutTicket &command(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_bytes.append(char(b));
        return *this;
    }
    // Appends the bytes as they are, for logo, QR, typography and barcode data that must not go
    // through the text encoding again.
    HazelnutTicket &raw(const QByteArray &bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    // Adds no line feed, so a caller can switch a style off before the row ends.
    HazelnutTicket &text(const QString &text)
    {
        m_bytes.append(PrinterReceiptOps::textToBytes(text));
        return *this;
    }
    // Byte 10 is the line feed, which makes the printer print the buffered row and move to the
    // next one.
    HazelnutTicket &line(const QString &text) { return this->text(text).command({ 10 }); }
    HazelnutTicket &pair(const QString &left, const QString &right)
    {
        return line(PrinterReceiptOps::formatLine(left, right, m_width));
    }
    // Bold has to be switched off again here, because the printer would otherwise keep it for the
    // rows that follow.
    HazelnutTicket &boldPair(const QString &left, const QString &right)
    {
        command({ 27, 69, 1 });
        pair(left, right);
        return command({ 27, 69, 0 });
    }
    HazelnutTicket &rule() { return line(QString(m_width, QLatin1Char('_'))); }
    HazelnutTicket &dashRule() { return line(QString(m_width, QLatin1Char('-'))); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    int m_width;
    QByteArray m_bytes;
};

QString hazelnutKg(double kg)
{
    return fixedDecimals(kg, 1) + QStringLiteral(" kg");
}

QString hazelnutLira(double amount)
{
    return fixedDecimals(amount, 2) + QStringLiteral(" TL");
}

// Converts to the machine's time zone first, so a timestamp held in UTC prints as local wall-clock
// time.
QString hazelnutMinute(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Unset, empty and whitespace-only all count as blank. The trimming serves the test alone, so
// callers that want trimmed output trim the text again when printing it.
bool hazelnutBlankText(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// The default name stands in only for an unset warehouse; a name that is set but empty is printed
// as it is.
QString hazelnutWarehouse(const CustomerHazelnutEscrowEntity &escrow)
{
    return escrow.warehouseName.value_or(QStringLiteral("Ana Depo"));
}

// An id shorter than eight characters is used whole, since left() does not pad or fail.
QString hazelnutIdPrefix(const CustomerHazelnutEscrowEntity &escrow)
{
    return escrow.id.left(8).toUpper();
}

// Head, logo and business block of the three receipts, up to and including the title.
QCoro::Task<HazelnutTicket> hazelnutReceiptHead(Settings settings, QString title)
{
    // Runs before anything is built. In a coroutine the error is held in the task and comes out
    // where the caller awaits it, so it passes through the byte builder to the print call.
    PrinterService::requirePrinter(settings, PrinterPurpose::receipt);
    HazelnutTicket out(PrinterReceiptOps::receiptWidth(settings));
    // Resets the printer so that no bold or alignment from an earlier job remains, then leaves
    // multi-byte character mode and selects the code page. The page has to suit the bytes
    // textToBytes produces, or non-ASCII Turkish letters print as other characters. Typography
    // follows the reset because the reset would undo it.
    out.command({ 27, 64, 28, 46, 27, 116, 13 })
            .raw(PrinterReceiptOps::receiptTypography(settings));
    if (settings.printLogo) {
        // Paper width 80 allows a logo of up to 448 dots, width 58 or less up to 320.
        auto loading = PrinterImageHelpers::getLogoBytes(settings.businessLogo,
                                                         settings.paperWidth > 58 ? 448 : 320);
        const QByteArray logo = co_await loading;
        // An empty result means there is no image to print; the centring and the line feed are
        // then skipped too, so no blank row is left.
        if (!logo.isEmpty())
            out.command({ 27, 97, 1 }).raw(logo).command({ 10 });
    }
    // Set again outside the logo branch, so the business block is centred at normal size whether
    // or not a logo was printed.
    out.command({ 27, 97, 1, 29, 33, 0 });
    // Under the logo too, as on every receipt.
    if (!settings.businessName.trimmed().isEmpty())
        out.command({ 27, 69, 1 }).line(settings.businessName).command({ 27, 69, 0 });
    if (!settings.businessAddress.trimmed().isEmpty())
        out.line(settings.businessAddress);
    if (!settings.businessPhone.trimmed().isEmpty())
        out.line(QStringLiteral("Tel: ") + settings.businessPhone);
    if (settings.businessTaxId && !settings.businessTaxId->isEmpty())
        out.line(QStringLiteral("Vergi No: ") + *settings.businessTaxId);
    // The rule still prints centred, the title left-aligned and bold. The head ends left-aligned
    // with bold off, which is the state the three receipt builders start their rows from.
    out.rule().command({ 27, 97, 0, 27, 69, 1 }).line(title).command({ 27, 69, 0 });
    co_return out;
}

// Centres the code and does not restore the alignment, so rows after it stay centred until a
// builder sets something else. With QR printing off, neither the alignment nor the ticket changes.
void hazelnutQr(HazelnutTicket &out, const Settings &settings, const QString &text)
{
    if (settings.printQRCode)
        out.command({ 27, 97, 1 })
                .raw(PrinterImageHelpers::generateQrCodeBytes(text))
                .command({ 10 });
}

// Must come last in a receipt, since the cut ends the paper. It sets no alignment, so the footer
// takes the one the builder left, which is centred for all three receipts.
void hazelnutClosing(HazelnutTicket &out, const Settings &settings)
{
    const QString footer = settings.receiptFooterText.trimmed();
    if (!footer.isEmpty())
        out.line(PrinterReceiptOps::wrapText(footer, out.width()));
    // Clamped so that a bad setting cannot waste paper: -3 gives no feed, 20 gives 8.
    const int feeds = std::clamp(settings.receiptFeedLines, 0, 8);
    for (int i = 0; i < feeds; ++i)
        out.command({ 10 });
    // This form of the cut command first feeds the paper to the cutter, so the last printed rows
    // stay on the receipt.
    if (settings.autoCutReceipt)
        out.command({ 29, 86, 65, 8 });
}

// The name is added with text() so that bold ends before the line feed, which is the final 10 in
// the second command. The phone row needs both the flag and a non-blank number; the price-cut
// receipt passes false.
void hazelnutCustomerLines(HazelnutTicket &out, const CustomerEntity &customer, bool phone)
{
    out.command({ 27, 69, 1 })
            .text(QStringLiteral("Müşteri: ") + customer.name)
            .command({ 27, 69, 0, 10 });
    if (phone && !customer.phone.trimmed().isEmpty())
        out.line(QStringLiteral("Tel: ") + customer.phone.trimmed());
}

} // namespace

// Both values are trimmed first, so whitespace counts as unset. The name "network" says nothing
// about where the printer is, so it counts only together with an address: "network" with no
// address gives false, "network" with an address gives true. The comparison is case-sensitive.
bool PrinterHazelnutOps::hasLabelPrinter(const Settings &labelSettings)
{
    const QString address = labelSettings.printerIp.value_or(QString()).trimmed();
    const QString name = labelSettings.printerName.value_or(QString()).trimmed();
    return !address.isEmpty() || (!name.isEmpty() && name != QStringLiteral("network"));
}

// The parameters are taken by value because the coroutine may suspend while the logo loads, and
// its copies must outlive the caller's statement.
QCoro::Task<QByteArray> PrinterHazelnutOps::escrowReceiptBytes(CustomerHazelnutEscrowEntity escrow,
                                                               CustomerEntity customer,
                                                               Settings settings,
                                                               double totalEscrowKg)
{
    auto head = hazelnutReceiptHead(settings, QStringLiteral("*** EMANET FINDIK TESLİM FİŞİ ***"));
    HazelnutTicket out = co_await head;
    // Without a receipt number one is derived from the id: "ab12cd34-ef" gives "EM-AB12CD34". The
    // row below and the QR code both use this variable, so they agree.
    const QString receiptNo = hazelnutBlankText(escrow.receiptNo)
            ? QString(QStringLiteral("EM-") + hazelnutIdPrefix(escrow))
            : *escrow.receiptNo;
    out.line(QStringLiteral("Fiş No: #") + receiptNo);
    out.line(QStringLiteral("Tarih: ") + hazelnutMinute(escrow.createdAt));
    hazelnutCustomerLines(out, customer, true);
    out.line(QStringLiteral("Depo / Silo: ") + hazelnutWarehouse(escrow));
    out.rule()
            .pair(QStringLiteral("Çuval Sayısı:"),
                  QString::number(escrow.sackCount) + QStringLiteral(" Adet"))
            .pair(QStringLiteral("Dara:"), hazelnutKg(escrow.tareKg))
            .pair(QStringLiteral("Brüt Kilo:"), hazelnutKg(escrow.grossKg))
            .rule();
    // One bold span covers the three rows, so they use pair() rather than boldPair(). The last row
    // converts the net weight to its equivalent at rendiment 50: 1000 kg at 52 is 1000 * (52 / 50)
    // = 1040 kg, and at 45 it is 900 kg.
    out.command({ 27, 69, 1 })
            .pair(QStringLiteral("NET FINDIK:"), hazelnutKg(escrow.netKg))
            .pair(QStringLiteral("RANDIMAN:"),
                  fixedDecimals(escrow.rendiment, 1) + QStringLiteral(" R"))
            .pair(QStringLiteral("50 BAZ KARŞILIĞI:"),
                  hazelnutKg(escrow.netKg * (escrow.rendiment / 50.0)))
            .command({ 27, 69, 0 })
            .rule();
    // The threshold drops the row when the total is zero or just a rounding residue; its closing
    // rule goes with it, so two rules do not follow each other.
    if (totalEscrowKg > 0.01)
        out.boldPair(QStringLiteral("TOPLAM EMANET STOK:"), hazelnutKg(totalEscrowKg)).rule();
    if (!hazelnutBlankText(escrow.notes))
        out.line(QStringLiteral("Not: ") + escrow.notes->trimmed()).rule();
    // The payload fields are the word escrow, receipt number, net weight and rendiment, separated
    // by "|". The first field tells the kinds of receipt apart, as pricecut and advance do on the
    // others. Changing the order or the rounding changes what a reader of the code gets.
    hazelnutQr(out,
               settings,
               QStringLiteral("escrow|") + receiptNo + QLatin1Char('|')
                       + fixedDecimals(escrow.netKg, 1) + QLatin1Char('|')
                       + fixedDecimals(escrow.rendiment, 1));
    // Centres here as well, because with QR printing off nothing has done so yet. It holds through
    // the signature rows and the footer.
    out.command({ 27, 97, 1 }).rule();
    out.line(QStringLiteral("Fındığınız tartılarak emanete alınmıştır.")).command({ 10 });
    const QString dots(17, QLatin1Char('.'));
    out.pair(QStringLiteral("Teslim Eden"), QStringLiteral("Teslim Alan"))
            .pair(QStringLiteral("(Müşteri)"), QStringLiteral("(Yetkili)"))
            .pair(dots, dots)
            .command({ 10 });
    hazelnutClosing(out, settings);
    co_return out.bytes();
}

// Prints the amounts it is given and calculates none: the total, the effective price, the
// remaining stock and the customer's balance must already be worked out by the caller, and the cut
// is not applied to the balance here.
QCoro::Task<QByteArray>
PrinterHazelnutOps::priceCutReceiptBytes(HazelnutPriceCutEntity cut,
                                         CustomerHazelnutEscrowEntity escrow,
                                         CustomerEntity customer,
                                         Settings settings,
                                         double remainingEscrowKg)
{
    auto head = hazelnutReceiptHead(settings, QStringLiteral("*** FİYAT KESİM & MAHSUP FİŞİ ***"));
    HazelnutTicket out = co_await head;
    out.line(QStringLiteral("Tarih: ") + hazelnutMinute(cut.createdAt));
    hazelnutCustomerLines(out, customer, false);
    // Unlike the delivery receipt, no number is derived from the id; the row is left out when the
    // escrow has none.
    if (escrow.receiptNo && !escrow.receiptNo->isEmpty())
        out.line(QStringLiteral("Emanet Fiş No: #") + *escrow.receiptNo);
    out.line(QStringLiteral("Depo: ") + hazelnutWarehouse(escrow));
    out.rule()
            .pair(QStringLiteral("Kesilen Miktar:"), hazelnutKg(cut.cutKg))
            .pair(QStringLiteral("Randıman:"),
                  fixedDecimals(cut.rendiment, 1) + QStringLiteral(" R"))
            .pair(QStringLiteral("50 Baz Fiyat:"), hazelnutLira(cut.basePrice50))
            .pair(QStringLiteral("Net Birim Fiyat:"), hazelnutLira(cut.effectivePrice))
            .rule();
    out.boldPair(QStringLiteral("TOPLAM TUTAR:"), hazelnutLira(cut.totalAmount)).rule();
    // Any settlement other than debt offset or cash prints as credited to the customer's account,
    // so a new settlement type would get that text unless a case is added here.
    const QString kind = cut.settlementType == HazelnutSettlement::offsetDebt
            ? QStringLiteral("Müşteri Borcuna Mahsup")
            : cut.settlementType == HazelnutSettlement::cashPaid
            ? QStringLiteral("Kasadan Nakit Ödendi")
            : QStringLiteral("Cariye Alacak Kaydedildi");
    out.pair(QStringLiteral("İşlem Türü:"), kind);
    out.pair(QStringLiteral("Kalan Emanet Fındık:"), hazelnutKg(remainingEscrowKg));
    // A negative balance is the customer's debt and is printed with the sign removed: -250 appears
    // as a debt of 250. A positive balance is the customer's credit. Anything within 0.01 of zero
    // prints as a fixed zero, so rounding residue such as -0.004 does not show as a debt.
    const double balance = customer.balance;
    if (balance < -0.01)
        out.pair(QStringLiteral("Güncel Borç:"), hazelnutLira(-balance));
    else if (balance > 0.01)
        out.pair(QStringLiteral("Güncel Alacak:"), hazelnutLira(balance));
    else
        out.pair(QStringLiteral("Cari Bakiye:"), QStringLiteral("0.00 TL"));
    out.rule();
    if (!hazelnutBlankText(cut.notes))
        out.line(QStringLiteral("Not: ") + cut.notes->trimmed()).dashRule();
    hazelnutQr(out,
               settings,
               QStringLiteral("pricecut|") + cut.id + QLatin1Char('|') + fixedDecimals(cut.cutKg, 1)
                       + QLatin1Char('|') + fixedDecimals(cut.totalAmount, 2));
    out.command({ 27, 97, 1 });
    out.line(QStringLiteral("İşlem mutabakatı yapılmıştır.")).command({ 10 });
    const QString dots(17, QLatin1Char('.'));
    out.pair(QStringLiteral("Müşteri Onayı"), QStringLiteral("Yetkili İmza"))
            .pair(dots, dots)
            .command({ 10 });
    hazelnutClosing(out, settings);
    co_return out.bytes();
}

// The notes and the season have the same type, and the payment method converts to it as well, so
// arguments passed in the wrong order can still compile. Check the order at each call.
QCoro::Task<QByteArray> PrinterHazelnutOps::advanceReceiptBytes(std::optional<double> commitmentKg,
                                                                CustomerEntity customer,
                                                                std::optional<QString> notes,
                                                                QString paymentMethod,
                                                                std::optional<QString> season,
                                                                double amount,
                                                                Settings settings)
{
    auto head = hazelnutReceiptHead(settings, QStringLiteral("*** FINDIK AVANS MAKBUZU ***"));
    HazelnutTicket out = co_await head;
    // Read once, so that the printed date, the default season and the QR timestamp come from the
    // same moment.
    const QDateTime now = Clock::instance().now();
    out.line(QStringLiteral("Tarih: ") + hazelnutMinute(now));
    hazelnutCustomerLines(out, customer, true);
    // An unset season is named after the current year, so 2024 gives "2024 Hasat Sezonu". A season
    // that is set but empty is kept.
    const QString seasonText
            = season.value_or(QString::number(now.date().year()) + QStringLiteral(" Hasat Sezonu"));
    out.line(QStringLiteral("Sezon: ") + seasonText).rule();
    out.boldPair(QStringLiteral("ÖDENEN AVANS:"), hazelnutLira(amount));
    // Any method other than exactly "cash" prints as a bank transfer.
    out.pair(QStringLiteral("Ödeme Şekli:"),
             paymentMethod == QStringLiteral("cash") ? QStringLiteral("Kasadan Nakit")
                                                     : QStringLiteral("Banka / Havale"));
    // An unset, zero or negative commitment leaves the row out.
    if (commitmentKg && *commitmentKg > 0)
        out.boldPair(QStringLiteral("Taahhüt Edilen Fındık:"), hazelnutKg(*commitmentKg));
    out.rule().command({ 27, 97, 0 });
    out.line(QStringLiteral("İşbu avans, müşterinin hasat döneminde"))
            .line(QStringLiteral("teslim edeceği fındık bedelinden güncel"))
            .line(QStringLiteral("piyasa fiyatı üzerinden mahsup edilecektir."));
    if (!hazelnutBlankText(notes))
        out.rule().line(QStringLiteral("Açıklama: ") + notes->trimmed());
    out.rule();
    // The milliseconds let the codes of two advances with the same customer and amount differ.
    hazelnutQr(out,
               settings,
               QStringLiteral("advance|") + customer.id + QLatin1Char('|')
                       + fixedDecimals(amount, 2) + QLatin1Char('|')
                       + QString::number(now.toMSecsSinceEpoch()));
    out.command({ 27, 97, 1 });
    const QString dots(20, QLatin1Char('.'));
    out.pair(QStringLiteral("Taahhüt Eden (Müşteri)"), QStringLiteral("Yetkili (İşletme)"))
            .pair(dots, dots)
            .command({ 10 });
    hazelnutClosing(out, settings);
    co_return out.bytes();
}

// Appends one complete ticket per sack to a single byte array, which is empty when the count is
// below one. It checks no printer; the caller does that first. The settings decide the column
// width and typography, so they must be those of the printer that gets the bytes.
QByteArray PrinterHazelnutOps::sackTicketBytes(const CustomerHazelnutEscrowEntity &escrow,
                                               const CustomerEntity &customer,
                                               const Settings &settings,
                                               int count)
{
    // Falls back to the bare id prefix here, without the "EM-" that the delivery receipt puts
    // before it.
    const QString receiptNo = escrow.receiptNo && !escrow.receiptNo->isEmpty()
            ? *escrow.receiptNo
            : hazelnutIdPrefix(escrow);
    HazelnutTicket out(PrinterReceiptOps::receiptWidth(settings));
    const QString business = settings.businessName.isEmpty() ? QStringLiteral("KORVANE FINDIK")
                                                             : settings.businessName;
    for (int i = 1; i <= count; ++i) {
        // The setup is repeated for each sack, so every ticket starts from a reset printer and
        // does not depend on the one before it.
        out.command({ 27, 64, 28, 46, 27, 116, 13 })
                .raw(PrinterReceiptOps::receiptTypography(settings));
        out.command({ 27, 97, 1, 29, 33, 0 }).line(business);
        out.command({ 27, 69, 1 })
                .text(QStringLiteral("Müşteri: ") + customer.name)
                .command({ 27, 69, 0 });
        out.command({ 10 }).rule();
        out.command({ 27, 69, 1 })
                .text(QStringLiteral("ÇUVAL %1 / %2").arg(i).arg(count))
                .command({ 27, 69, 0, 10 })
                .rule();
        out.command({ 27, 97, 0 })
                .pair(QStringLiteral("Randıman:"),
                      fixedDecimals(escrow.rendiment, 1) + QStringLiteral(" R"))
                .pair(QStringLiteral("Parti Net:"), hazelnutKg(escrow.netKg))
                .pair(QStringLiteral("Depo:"), hazelnutWarehouse(escrow))
                .pair(QStringLiteral("Fiş No:"), QStringLiteral("#") + receiptNo)
                .pair(QStringLiteral("Tarih:"), hazelnutMinute(escrow.createdAt))
                .rule();
        // The sack number makes each barcode in the batch different: receipt AB12CD34 gives
        // AB12CD34-1, AB12CD34-2 and so on.
        const QByteArray data
                = PrinterReceiptOps::textToBytes(receiptNo + QLatin1Char('-') + QString::number(i));
        // Height, readable text below the bars and bar width are set first, because the final 29,
        // 107, 73 starts a CODE128 barcode and must be followed directly by its length and data.
        // The length includes the two bytes 123, 66 that select code set B: AB12CD34-3 has 10
        // bytes, so 12 is sent.
        out.command({ 27, 97, 1, 29, 104, 40, 29, 72, 2, 29, 119, 2, 29, 107, 73 })
                .command({ int(data.size()) + 2, 123, 66 })
                .raw(data);
        // Each ticket is cut by itself so that it can go on its own sack.
        out.command({ 10, 10, 29, 86, 65, 8 });
    }
    return out.bytes();
}

// The service is held by reference across the awaits, so it must live until the task has finished;
// the other arguments are copies. The same holds for the three print coroutines below.
QCoro::Task<>
PrinterHazelnutOps::printHazelnutEscrowReceiptImpl(const PrinterService &service,
                                                   CustomerHazelnutEscrowEntity escrow,
                                                   CustomerEntity customer,
                                                   Settings settings,
                                                   double totalEscrowKg)
{
    auto building = escrowReceiptBytes(escrow, customer, settings, totalEscrowKg);
    const QByteArray bytes = co_await building;
    auto sending = service.sendBytes(bytes, settings, PrintJobKind::receipt);
    co_await sending;
}

QCoro::Task<>
PrinterHazelnutOps::printHazelnutPriceCutReceiptImpl(const PrinterService &service,
                                                     HazelnutPriceCutEntity cut,
                                                     CustomerHazelnutEscrowEntity escrow,
                                                     CustomerEntity customer,
                                                     Settings settings,
                                                     double remainingEscrowKg)
{
    auto building = priceCutReceiptBytes(cut, escrow, customer, settings, remainingEscrowKg);
    const QByteArray bytes = co_await building;
    auto sending = service.sendBytes(bytes, settings, PrintJobKind::receipt);
    co_await sending;
}

QCoro::Task<>
PrinterHazelnutOps::printHazelnutAdvanceReceiptImpl(const PrinterService &service,
                                                    std::optional<double> commitmentKg,
                                                    CustomerEntity customer,
                                                    std::optional<QString> notes,
                                                    QString paymentMethod,
                                                    std::optional<QString> season,
                                                    double amount,
                                                    Settings settings)
{
    // The build has its own argument order, with the amount near the end, just before the
    // settings.
    auto building = advanceReceiptBytes(
            commitmentKg, customer, notes, paymentMethod, season, amount, settings);
    const QByteArray bytes = co_await building;
    auto sending = service.sendBytes(bytes, settings, PrintJobKind::receipt);
    co_await sending;
}

// Chooses between three routes: TSPL labels on a TSPL label printer, ESC/POS tickets on another
// label printer, and ESC/POS tickets on the receipt printer when no label printer is set.
QCoro::Task<> PrinterHazelnutOps::printHazelnutSackLabelsImpl(const PrinterService &service,
                                                              CustomerHazelnutEscrowEntity escrow,
                                                              CustomerEntity customer,
                                                              Settings settings,
                                                              std::optional<int> customSackCount)
{
    // A given count replaces the escrow's own even when it is zero, which then prints nothing. The
    // return comes before the printer checks, so an empty request raises no printer error.
    const int count = customSackCount ? *customSackCount : int(escrow.sackCount);
    if (count <= 0)
        co_return;
    const Settings labelSettings
            = PrinterService::getSettingsForPurpose(settings, PrinterPurpose::label);
    const bool labelPrinter = hasLabelPrinter(labelSettings);
    if (labelPrinter && settings.labelPrinterLanguage == QStringLiteral("tspl")) {
        const QString receiptNo = escrow.receiptNo && !escrow.receiptNo->isEmpty()
                ? *escrow.receiptNo
                : hazelnutIdPrefix(escrow);
        // Labels are rendered one after another and collected, so the sacks stay in order and an
        // error at a later label means none are sent.
        QByteArray all;
        for (int i = 1; i <= count; ++i) {
            HazelnutSackLabelRequest request;
            request.businessName = settings.businessName;
            request.copies = settings.labelPrinterCopies;
            request.customerName = customer.name;
            request.dpi = settings.labelDpi;
            request.gapMm = settings.labelGapMm;
            request.grossKg = escrow.grossKg;
            request.netKg = escrow.netKg;
            request.rendiment = escrow.rendiment;
            request.tareKg = escrow.tareKg;
            // A height below 1 becomes 30 mm and, further down, a width of zero or less becomes 50
            // mm, so unset dimensions still give a usable label.
            request.heightMm = settings.labelHeightMm < 1 ? 30 : settings.labelHeightMm;
            // The limit is set just for narrow paper; otherwise the request keeps its own default.
            if (labelSettings.paperWidth <= 58)
                request.printableWidthDots = 384;
            request.receiptNo = receiptNo;
            request.sackNo = i;
            request.timestamp = escrow.createdAt;
            request.sackCount = count;
            request.warehouseName = escrow.warehouseName;
            request.widthMm = settings.labelWidthMm > 0 ? settings.labelWidthMm : 50;
            auto rendering = generateHazelnutSackLabelBytesAsync(request);
            all.append(co_await rendering);
        }
        auto sending = service.sendBytes(all, settings, PrintJobKind::orderLabel);
        co_await sending;
        co_return;
    }
    // The tickets are laid out for the printer that will print them, while the check and the send
    // below get the full settings together with the purpose or job kind.
    const Settings used = labelPrinter ? labelSettings : settings;
    PrinterService::requirePrinter(settings,
                                   labelPrinter ? PrinterPurpose::label : PrinterPurpose::receipt);
    const QByteArray bytes = sackTicketBytes(escrow, customer, used, count);
    // The sender takes the label printer's fields itself for a label job.
    auto sending = service.sendBytes(
            bytes, settings, labelPrinter ? PrintJobKind::orderLabel : PrintJobKind::receipt);
    co_await sending;
}

} // namespace korvane
