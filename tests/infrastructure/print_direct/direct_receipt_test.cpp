/*
 * Checks printed receipts at two levels: whole documents sent through PrinterService to a local
 * sink and compared with golden files, and the text helpers beneath them, called directly without
 * a printer. In the golden tests a case table varies the Settings, printedAt runs the print and
 * collects the bytes the sink stored, and expectEscPosGolden compares both the bytes and their
 * transcript. One sink serves all cases of a test, so each print has to be collected before the
 * next one starts. The order and its items are fixed data, and changing them changes the order
 * goldens.
 */
#include "infrastructure/printing/direct/printer_image_helpers.h"
#include "infrastructure/printing/direct/printer_receipt_ops.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "platform/clock/clock.h"

#include "infrastructure/print_direct/direct_print_support.h"
#include "support/await_task.h"

#include <QStandardPaths>

#include <functional>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// Id, number and dates are fixed so that the goldens repeat from run to run. The QR check in the
// order test spells this id out, so the two must change together.
OrderEntity receiptOrder()
{
    OrderEntity order;
    order.id = u"3f2b8c1e-5d47-4a9b-9e21-7c0d5a6b4f10"_s;
    order.orderNumber = u"SP-1042-ord-3f2b8c1e"_s;
    order.status = u"ready"_s;
    order.createdAt = QDateTime(QDate(2026, 12, 15), QTime(14, 30, 45));
    order.expectedDeliveryDate = QDateTime(QDate(2026, 12, 18), QTime(9, 0));
    return order;
}

// Covers a whole quantity, a fractional one with a long name, a blank name beside a product id,
// and an item with neither name nor quantity. The missing quantity is expected to print as 0,
// hence the "0 x 10.00" looked for in the order test.
QList<Json> receiptItems()
{
    return {
        { { "product_name", "Fındık Ezmesi 350 g" }, { "quantity", 2 }, { "unit_price", 125.5 } },
        { { "product_name", "Kavrulmuş İç Fındık Premium Paket 1 kg" }, { "quantity", 1.5 }, { "unit_price", 420 } },
        { { "product_name", "  " }, { "product_id", "P-17" }, { "quantity", 1 }, { "unit_price", 35 } },
        { { "unit_price", 10 } },
    };
}

// Prints through the direct service to a sink and answers the bytes the sink stored.
QByteArray printedAt(PrinterSinkProcess &sink, const std::function<QCoro::Task<>(const PrinterService &)> &print)
{
    const PrinterService service;
    // awaitTask passes on an exception thrown by the print, so a failed print leaves here before
    // the sink is asked for a job.
    awaitTask(print(service), 30000);
    return sink.nextJob();
}

TEST(DirectReceipt, OrderReceiptGoldens)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    struct Case
    {
        QString golden;
        int paper;
        QString font;
        QString size;
        QString layout;
        // Runs after the paper, font, size and layout of the case are set, so it has the last word
        // on every setting.
        std::function<void(Settings &)> change;
        std::optional<CustomerEntity> customer;
        // Here no value and an empty text are separate inputs, and so are no payment and a payment
        // of 0.0; the table holds each of them.
        std::optional<QString> notes;
        std::optional<double> paid;
    };
    const QList<Case> cases {
        { u"order_80_a_normal_auto"_s, 80, u"a"_s, u"normal"_s, u"auto"_s,
          [](Settings &s) { s.printLogo = true; s.businessTaxId = u"1234567890"_s; },
          directCustomer(-150), u"Kapıya bırakın"_s, 500.0 },
        { u"order_80_b_large_single"_s, 80, u"b"_s, u"large"_s, u"single"_s,
          [](Settings &s) { s.receiptFeedLines = 12; s.autoCutReceipt = false; s.currency = u"€"_s; },
          std::nullopt, std::nullopt, std::nullopt },
        { u"order_58_a_large_auto"_s, 58, u"a"_s, u"large"_s, u"auto"_s,
          [](Settings &s) { s.receiptFeedLines = -1; s.printCustomerBalance = false; },
          directCustomer(20), u""_s, 100.0 },
        { u"order_58_b_normal_single"_s, 58, u"b"_s, u"normal"_s, u"single"_s,
          [](Settings &s) { s.receiptFooterText = u"  İyi günler!\n\nYine bekleriz, Trabzon'un en taze fındığı burada  "_s; },
          directCustomer(0), std::nullopt, 0.0 },
        { u"order_58_a_normal_two_lines"_s, 58, u"a"_s, u"normal"_s, u"stacked"_s,
          [](Settings &s) { s.printQRCode = false; s.receiptFooterText = u""_s; },
          std::nullopt, std::nullopt, std::nullopt },
        // A logo that cannot load is left out; the name stands alone.
        { u"order_80_a_normal_without_details"_s, 80, u"a"_s, u"normal"_s, u"auto"_s,
          [](Settings &s) { s.printProductDetails = false; s.printLogo = true; s.businessLogo = u"data:image/png"_s; },
          std::nullopt, std::nullopt, 1014.0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden.toStdString());
        // Settings are built anew for each case, so what one case's change sets cannot reach the
        // next.
        Settings settings = directSettingsAt(sink.port());
        settings.paperWidth = c.paper;
        settings.receiptFont = c.font;
        settings.receiptTextSize = c.size;
        settings.receiptItemLayout = c.layout;
        c.change(settings);
        const QByteArray bytes = printedAt(sink, [&](const PrinterService &service) {
            return service.printOrderReceipt(receiptOrder(), receiptItems(), c.customer, settings, c.notes, c.paid);
        });
        // The picture width matches the columns of font a: 576 dots over 48 columns and 384 over
        // 32 both give 12 dots a column.
        const QString picture = expectEscPosGolden(c.golden, bytes, c.paper > 58 ? 576 : 384);
        // Only a name may be cut: "1 x 3" or "(2" would read as other figures.
        const QString transcript
                = QString::fromUtf8(directReadAll(directGoldenPath(c.golden + u".txt"_s)));
        // One comparison checks both directions: with product details on, each figure must stand
        // whole, and with them off none may appear. The text searched is the golden's; if the
        // fresh transcript differs from it, expectEscPosGolden has already reported that.
        for (const QString &figures :
             { u"2 x 125.50"_s, u"1.5 x 420.00"_s, u"1 x 35.00"_s, u"0 x 10.00"_s })
            EXPECT_EQ(transcript.contains(figures), settings.printProductDetails)
                    << figures.toStdString();
        // Reading the code back needs zbarimg. Without it only this check is left out, and the
        // goldens are still compared.
        if (settings.printQRCode && !QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty()) {
            EXPECT_TRUE(directScanned(picture).contains(u"QR-Code:order|3f2b8c1e-5d47-4a9b-9e21-7c0d5a6b4f10"_s));
        }
    }
}

// The cases pair a negative, a positive and a zero balance with a note that is padded, blank or
// empty, so the goldens fix how each of these prints.
TEST(DirectReceipt, CollectionReceiptGoldens)
{
    PrinterSinkProcess sink;
    ASSERT_TRUE(sink.isRunning()) << sink.errorString().toStdString();
    // The print call takes no date, so the clock is held at a fixed time to keep the goldens
    // independent of when the test runs.
    const ScopedClock clock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(16, 5, 59))));
    struct Case
    {
        QString golden;
        int paper;
        QString method;
        QString note;
        double balance;
    };
    const QList<Case> cases {
        // The drawer opens for cash only; the font does not change the 32 columns.
        { u"collection_58_cash"_s, 58, u"cash"_s, u"  Ekim taksiti  "_s, -150 },
        { u"collection_80_card"_s, 80, u"CARD"_s, u"   "_s, 40 },
        { u"collection_80_havale"_s, 80, u"havale"_s, u""_s, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden.toStdString());
        Settings settings = directSettingsAt(sink.port());
        settings.paperWidth = c.paper;
        // For an order receipt these settings would give 21 columns on 58 paper and 32 on 80, as
        // ColumnsAndTypography shows. The 58 case is therefore the one that would change if
        // collection receipts took their width from the font settings.
        settings.receiptFont = u"b"_s;
        settings.receiptTextSize = u"large"_s;
        const QByteArray bytes = printedAt(sink, [&](const PrinterService &service) {
            return service.printCollectionReceipt(directCustomer(c.balance), c.method, c.note, settings, 250);
        });
        expectEscPosGolden(c.golden, bytes, c.paper > 58 ? 576 : 384);
        // ESC @ followed at once by ESC p, the drawer pulse, must open the cash receipt and no
        // other. The length 7 is spelled out because the bytes contain a zero, where a length
        // measured from the literal would stop.
        EXPECT_EQ(bytes.startsWith(QByteArray("\x1b@\x1bp\x00\x19\xfa", 7)), c.method == u"cash"_s);
    }
}

TEST(DirectReceipt, NoReceiptPrinterFailsBeforeAnyByteIsBuilt)
{
    Settings settings = directSettingsAt(9100);
    // directSettingsAt fills in an address, so it is cleared here to leave the receipt without a
    // printer.
    settings.printerIp = std::nullopt;
    // A logo that would have to be loaded first: the check comes before it.
    settings.printLogo = true;
    settings.businessLogo = u"data:image/png;base64"_s;
    const PrinterService service;
    for (const auto &print : std::initializer_list<std::function<QCoro::Task<>()>> {
                 [&] { return service.printOrderReceipt(receiptOrder(), receiptItems(), std::nullopt, settings); },
                 [&] { return service.printCollectionReceipt(directCustomer(0), u"cash"_s, u""_s, settings, 1); } }) {
        // The exception comes out of awaitTask, not out of the print call that makes the task, so
        // the wait has to stand inside the try.
        try {
            awaitTask(print());
            ADD_FAILURE() << "printed without a printer";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), u"Fiş yazıcısı tanımlı değil."_s);
        }
    }
}

// Large text doubles the character width and so halves the columns: 48 becomes 24 and 42 becomes
// 21. The last case shows the fallbacks: 57 counts as the narrow paper, and "B" and "Large" are
// not matched in capitals, so font a at normal size gives 32.
TEST(DirectReceiptText, ColumnsAndTypography)
{
    struct Case
    {
        int paper;
        QString font;
        QString size;
        int columns;
        // ESC M with the font, then GS ! with the size, where 0x11 doubles width and height. The
        // explicit length 6 keeps the zero bytes.
        QByteArray typography;
    };
    const QList<Case> cases {
        { 80, u"a"_s, u"normal"_s, 48, QByteArray("\x1bM\x00\x1d!\x00", 6) },
        { 80, u"b"_s, u"normal"_s, 64, QByteArray("\x1bM\x01\x1d!\x00", 6) },
        { 80, u"a"_s, u"large"_s, 24, QByteArray("\x1bM\x00\x1d!\x11", 6) },
        { 80, u"b"_s, u"large"_s, 32, QByteArray("\x1bM\x01\x1d!\x11", 6) },
        { 58, u"a"_s, u"normal"_s, 32, QByteArray("\x1bM\x00\x1d!\x00", 6) },
        { 58, u"b"_s, u"normal"_s, 42, QByteArray("\x1bM\x01\x1d!\x00", 6) },
        { 58, u"b"_s, u"large"_s, 21, QByteArray("\x1bM\x01\x1d!\x11", 6) },
        { 57, u"B"_s, u"Large"_s, 32, QByteArray("\x1bM\x00\x1d!\x00", 6) },
    };
    for (const Case &c : cases) {
        Settings settings = directSettingsAt(9100);
        settings.paperWidth = c.paper;
        settings.receiptFont = c.font;
        settings.receiptTextSize = c.size;
        EXPECT_EQ(PrinterReceiptOps::receiptWidth(settings), c.columns) << c.paper << c.font.toStdString();
        EXPECT_EQ(PrinterReceiptOps::receiptTypography(settings), c.typography) << c.paper << c.font.toStdString();
    }
}

TEST(DirectReceiptText, LinesWrappingAndCodePage)
{
    const QString sixteen = u"Fındık ezmesi 1k"_s;
    // 16 and 8 characters leave 8 of the 32 columns, and all of them go into the gap, so the
    // amount ends on the last column.
    EXPECT_EQ(PrinterReceiptOps::formatLine(sixteen, u"12.50 TL"_s, 32), sixteen + QString(8, u' ') + u"12.50 TL"_s);
    const QString forty(40, u'x');
    // The right text is never shortened here: 32 less 8 less one space leaves 23 columns for the
    // left text, so 17 of its 40 characters are dropped.
    EXPECT_EQ(PrinterReceiptOps::formatLine(forty, u"12.50 TL"_s, 32), QString(23, u'x') + u" 12.50 TL"_s);
    // No room left for the left text: it stays whole and the line runs long.
    EXPECT_EQ(PrinterReceiptOps::formatLine(u"ab"_s, QString(31, u'r'), 32), u"ab "_s + QString(31, u'r'));
    // No gap left: the left text gives up a column for the one space.
    EXPECT_EQ(PrinterReceiptOps::formatLine(u"abc"_s, u"de"_s, 5), u"ab de"_s);

    EXPECT_EQ(PrinterReceiptOps::wrapText(u""_s, 10), u""_s);
    // Doubled blanks and the empty line disappear. "yine bekleriz" is exactly 13 characters and
    // still fits, so the limit is inclusive.
    EXPECT_EQ(PrinterReceiptOps::wrapText(u"İyi  günler\n\n  yine bekleriz dostlar"_s, 13),
              u"İyi günler\nyine bekleriz\ndostlar"_s);
    // A word longer than the width is not broken: it keeps a line of its own and runs past the 32
    // columns.
    EXPECT_EQ(PrinterReceiptOps::wrapText(QString(40, u'w') + u" son"_s, 32), QString(40, u'w') + u"\nson"_s);

    // The letter a is written as \x61 because a plain a after \x80 would be read as one more digit
    // of that escape.
    EXPECT_EQ(PrinterReceiptOps::textToBytes(u"Çağ"_s), QByteArray("\x80\x61\xa7", 3));
    EXPECT_EQ(PrinterReceiptOps::textToBytes(u"ğĞşŞıİçÇöÖüÜ"_s),
              QByteArray("\xa7\xa6\x9f\x9e\x8d\x98\x87\x80\x94\x99\x81\x9a", 12));
    // The lira sign turns into two letters, so four characters give five bytes: columns have to be
    // counted after this replacement, not before. The é comes out as a question mark.
    EXPECT_EQ(PrinterReceiptOps::textToBytes(u"5₺ é"_s), QByteArray("5TL ?"));

    // English and Turkish words are matched whatever their case; a method outside the known ones,
    // such as havale, is printed as it was given.
    const QList<std::pair<QString, QString>> methods {
        { u"CASH"_s, u"Nakit"_s }, { u"nakit"_s, u"Nakit"_s }, { u"Card"_s, u"Kart"_s }, { u"kart"_s, u"Kart"_s },
        { u"debt"_s, u"Vadeli"_s }, { u"VADELI"_s, u"Vadeli"_s }, { u"havale"_s, u"havale"_s },
    };
    for (const auto &[method, label] : methods)
        EXPECT_EQ(PrinterReceiptOps::getPaymentLabel(method), label) << method.toStdString();

    // Quantities drop needless decimals, while amounts always show two, as in 1250.50.
    EXPECT_EQ(PrinterReceiptOps::quantityText(2), u"2"_s);
    EXPECT_EQ(PrinterReceiptOps::quantityText(1.5), u"1.5"_s);
    EXPECT_EQ(PrinterReceiptOps::quantityText(0.1), u"0.1"_s);
    EXPECT_EQ(PrinterReceiptOps::amountText(1250.5), u"1250.50"_s);
}

TEST(DirectReceiptText, QrCommandCarriesTheTextLength)
{
    const QByteArray qr = PrinterImageHelpers::generateQrCodeBytes(u"order|abc"_s);
    // The stored length counts the three bytes "1P0" as well as the text: 9 + 3 is 12, or 0x0c.
    // The literals are split after \x00 because the digit 1 would otherwise be taken into the
    // escape.
    EXPECT_EQ(qr, QByteArray("\x1d(k\x03\x00" "1C\x04" "\x1d(k\x03\x00" "1E0"
                             "\x1d(k\x0c\x00" "1P0" "order|abc"
                             "\x1d(k\x03\x00" "1Q0", 41));
    const QByteArray longer = PrinterImageHelpers::generateQrCodeBytes(QString(300, u'q'));
    // Two commands of 8 bytes and the three bytes of GS ( k put the length at 19 and 20, low byte
    // first: 303 is 1 * 256 + 47.
    EXPECT_EQ(uchar(longer[19]), (300 + 3) % 256);
    EXPECT_EQ(uchar(longer[20]), 1);
}

} // namespace
} // namespace korvane::test
