/*
 * Follows an order label from its data to the bytes a printer receives. The first tests compare
 * laid-out text labels with stored goldens and check the barcode and wrapping rules at their
 * limits. The next ones check which order and customer fields end up on a label, and what happens
 * when they are missing. The last sends labels and a receipt through the printer service to two
 * sink processes and inspects what arrived. Barcodes and QR codes are also read back from the
 * rendered pictures, provided the zbarimg tool is installed.
 */
#include "infrastructure/printing/direct/label_layout_engine.h"
#include "infrastructure/printing/direct/printer_label_ops.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "providers/printing/printing_providers.h"

#include "infrastructure/print_direct/direct_print_support.h"
#include "support/await_task.h"

#include <QStandardPaths>

namespace korvane::test {
namespace {

using namespace Qt::StringLiterals;

// Its 36 characters matter for the barcode cases, and its first eight, 3f2b8c1e, are the short
// number expected on the text label.
const QString kLabelOrderId = u"3f2b8c1e-5d47-4a9b-9e21-7c0d5a6b4f10"_s;

LabelModel plainLabel(const QString &name)
{
    LabelModel label;
    label.productName = name;
    label.price = 12.5;
    // The surrounding blanks are deliberate: the scans expect plain 8690001, so the engine has to
    // trim the code.
    label.barcode = u" 8690001 "_s;
    label.brand = u"Karadeniz"_s;
    label.businessName = u"Korvane Fındık"_s;
    return label;
}

TEST(PlainTextLabel, Goldens)
{
    struct Case
    {
        QString golden;
        LabelModel label;
        bool showBarcode;
        bool showBusinessName;
        bool showPrice;
        int width;
        // Empty when the label must carry no readable barcode.
        QStringList scanned;
        // A barcode of one-dot modules is read off a picture enlarged twice.
        int scanScale = 1;
    };
    // Fields made of blanks must count as missing: the switches are on, yet no barcode may be
    // printed.
    LabelModel blanks = plainLabel(u"Fındık İçi 500 gr"_s);
    blanks.brand = u"  "_s;
    blanks.businessName = u" "_s;
    blanks.barcode = u"   "_s;
    // In ESC/POS Code 128 data an opening brace introduces a control code, so a literal one has to
    // be escaped to scan back as AB{12}.
    LabelModel brace = plainLabel(u"Kuruyemiş"_s);
    brace.barcode = u"AB{12}"_s;
    LabelModel orderId = plainLabel(u"3 Urun / Paket"_s);
    orderId.barcode = kLabelOrderId;
    const QStringList plainCode { u"CODE-128:8690001"_s };
    const QList<Case> cases {
        // Sixteen characters still print double size at 32 columns; seventeen wrap at normal size.
        { u"label_32_short_name"_s, plainLabel(u"Fındık Ezmesi 1k"_s), true, true, true, 32, plainCode },
        { u"label_32_wrapped_name"_s, plainLabel(u"Fındık Ezmesi 1kg Kavrulmuş Çifte Kavrulmuş Lezzet"_s), true, true, true, 32, plainCode },
        { u"label_48_no_price"_s, plainLabel(u"Fındık Ezmesi"_s), true, false, false, 48, plainCode },
        { u"label_32_blanks"_s, blanks, true, true, true, 32, {} },
        { u"label_32_brace"_s, brace, true, true, true, 32, { u"CODE-128:AB{12}"_s } },
        // A whole order id fits 80 mm paper only at module width 1, and 58 mm paper not at all.
        { u"label_48_order_id"_s, orderId, true, true, true, 48, { u"CODE-128:"_s + kLabelOrderId }, 2 },
        { u"label_32_order_id"_s, orderId, true, true, true, 32, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden.toStdString());
        const QByteArray bytes = LabelLayoutEngine::generateLabelBytes(c.label, c.showBarcode, c.showBusinessName,
                                                                       c.showPrice, c.width);
        // A column is 12 dots wide, so 32 columns make a picture of 384 dots and 48 columns one of
        // 576.
        const QString picture = expectEscPosGolden(c.golden, bytes, c.width * 12);
        // What a scanner reads off the picture: nothing where the barcode was left out.
        if (!QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty()) {
            EXPECT_EQ(directScanned(picture, c.scanScale), c.scanned);
        }
    }
}

TEST(PlainTextLabel, BarcodeCommandAndItsWidth)
{
    const QByteArray bytes = LabelLayoutEngine::generateLabelBytes(plainLabel(u"Fındık"_s), true, false, false, 32);
    // The length byte 0x09 covers the {B prefix and the seven digits that remain once the blanks
    // are trimmed.
    EXPECT_TRUE(bytes.contains(QByteArray("\x1b\x61\x01\x1dh\x20\x1dH\x00\x1dw\x02\x1dk\x49\x09{B8690001\n", 24)));
    EXPECT_TRUE(bytes.endsWith("\x1dV\x41\x08"));
    EXPECT_TRUE(bytes.contains(QByteArray(QByteArray(32, '_') + '\n')));
    // Twice as wide, the price and its note fill 48 columns but not 32.
    const auto priced = [](int width) {
        return LabelLayoutEngine::generateLabelBytes(
                plainLabel(u"Fındık"_s), true, false, true, width);
    };
    // Price and note are 20 characters, which take 40 columns at double width: within 48, but too
    // many for 32, where the note moves to its own line at normal size. The literal is split after
    // \x11 because a hex escape would otherwise swallow the digits of 12.50.
    EXPECT_TRUE(priced(48).contains(QByteArray("\x1d!\x11"
                                               "12.50 TL (KDV Dahil)\n")));
    // The explicit length of 27 keeps the zero byte, at which a plain C string would end.
    EXPECT_TRUE(priced(32).contains(QByteArray("\x1d!\x11"
                                               "12.50 TL\n\x1d!\x00(KDV Dahil)\n",
                                               27)));
    // Code 128 modules: 11 per character plus start, check and stop, and two quiet zones of 10.
    struct Case
    {
        int length;
        int width;
        // Dots per module, or 0 when the code does not fit even at one dot and is left out.
        int module;
    };
    // With a 13-module stop, n characters need 11n + 55 modules. On 384 dots, 12 characters take
    // 187 × 2 = 374 and fit at width 2, while 13 take 396 and drop to 1; 29 need 374 at width 1,
    // and 30 need 385, one dot too many. On 576 dots the same sum puts the limits at 21 and 47.
    for (const Case &c : { Case { 7, 32, 2 }, Case { 12, 32, 2 }, Case { 13, 32, 1 }, Case { 29, 32, 1 },
                           Case { 30, 32, 0 }, Case { 21, 48, 2 }, Case { 22, 48, 1 }, Case { 36, 48, 1 },
                           Case { 47, 48, 1 }, Case { 48, 48, 0 } })
        EXPECT_EQ(LabelLayoutEngine::barcodeModuleWidth(QString(c.length, u'7'), c.width), c.module)
                << c.length << " characters at " << c.width;
    // A word longer than the line is not broken; it stays whole and overruns the width.
    EXPECT_EQ(LabelLayoutEngine::wrapText(QString(40, u'w'), 32), QStringList { QString(40, u'w') });
    // Runs of blanks and tabs count as one separator. Both resulting lines are exactly seven
    // characters long, so a full line must be accepted, and width is counted in characters and not
    // in UTF-8 bytes.
    EXPECT_EQ(LabelLayoutEngine::wrapText(u"  bir iki\tüç  dört "_s, 7), (QStringList { u"bir iki"_s, u"üç dört"_s }));
    EXPECT_TRUE(LabelLayoutEngine::wrapText(u""_s, 7).isEmpty());
}

OrderEntity labelOrder(const QString &status)
{
    // Has a customer id but no name or phone, so the tests can see where those are taken from. Its
    // single line makes the total 120.
    OrderEntity order;
    order.id = kLabelOrderId;
    order.customerId = u"cus-77"_s;
    order.status = status;
    order.createdAt = QDateTime(QDate(2026, 12, 15), QTime(14, 30));
    order.items = { { { "product_name", "Fındık" }, { "quantity", 1 }, { "unit_price", 120 } } };
    order.notes = u"Sipariş notu"_s;
    return order;
}

TEST(DirectOrderLabel, WhatTheTextEngineIsGiven)
{
    Settings settings = directSettingsAt(9100);
    settings.labelPrinterIp = u"127.0.0.1"_s;
    const OrderEntity order = labelOrder(u"ready"_s);
    const QList<Json> three { Json::object(), Json::object(), Json::object() };

    const OrderLabelTextInput input = PrinterLabelOps::textLabelInput(order, order.items, settings, directCustomer(-300, u" "_s));
    EXPECT_EQ(input.customerName, u"Ayşe Demir"_s);
    EXPECT_EQ(input.customerPhone, u"05551234567"_s);
    // A negative balance is money owed. The order is not paid yet, so its own 120 is taken out of
    // the 300 and 180 remains as older debt.
    EXPECT_EQ(input.debtAmount, 180);
    EXPECT_EQ(input.orderNo, u"3f2b8c1e"_s);
    EXPECT_EQ(input.paymentStatus, u"Hazir"_s);
    EXPECT_EQ(input.productName, u"Fındık"_s);
    EXPECT_EQ(input.note, u"Sipariş notu"_s);
    EXPECT_EQ(input.totalAmount, 120);
    EXPECT_EQ(input.itemsCount, 1);
    EXPECT_TRUE(input.paginate);

    struct DebtCase
    {
        QString status;
        double balance;
        double debt;
    };
    // For a paid or completed order the whole 300 counts as debt. For an open one the order's
    // total is subtracted first and the result stops at zero, so a balance of -100 against 120
    // shows none, and neither does a credit of 50.
    for (const DebtCase &c : { DebtCase { u"paid"_s, -300, 300 }, DebtCase { u"completed"_s, -300, 300 },
                               DebtCase { u"ready"_s, -100, 0 }, DebtCase { u"ready"_s, 50, 0 } })
        EXPECT_EQ(PrinterLabelOps::textLabelInput(labelOrder(c.status), order.items, settings, directCustomer(c.balance, u" "_s))
                          .debtAmount, c.debt) << c.status.toStdString() << " " << c.balance;

    struct ProductCase
    {
        QList<Json> items;
        QString product;
        double quantity;
    };
    // Unless there is exactly one line, the label shows the number of lines and a quantity of 1. A
    // single line gives its name, then its product id if the name is empty, then a general word,
    // and its own quantity where it has one.
    const QList<ProductCase> products {
        { three, u"3 Urun / Paket"_s, 1 },
        { {}, u"0 Urun / Paket"_s, 1 },
        { { { { "product_name", "" }, { "product_id", "P-17" }, { "quantity", 4 } } }, u"P-17"_s, 4 },
        { { Json::object() }, u"Urun"_s, 1 },
    };
    for (const ProductCase &c : products) {
        const OrderLabelTextInput given = PrinterLabelOps::textLabelInput(order, c.items, settings, std::nullopt);
        EXPECT_EQ(given.productName, c.product);
        EXPECT_EQ(given.quantity, c.quantity);
    }

    // The first line's note wins over the order's, even an empty one.
    EXPECT_EQ(PrinterLabelOps::textLabelInput(order, { { { "note", "" } } }, settings, std::nullopt).note, u""_s);
    // A null note counts as absent, unlike the empty text above, so the order's note is used.
    EXPECT_EQ(PrinterLabelOps::textLabelInput(order, { { { "note", nullptr } } }, settings, std::nullopt).note,
              u"Sipariş notu"_s);

    // Without a customer record or a name on the order, the customer id is printed; once that is
    // cleared too, the general customer text takes its place. A phone of blanks becomes no value
    // at all.
    OrderEntity anonymous = labelOrder(u"created"_s);
    EXPECT_EQ(PrinterLabelOps::textLabelInput(anonymous, {}, settings, std::nullopt).customerName, u"cus-77"_s);
    anonymous.customerId.clear();
    anonymous.customerPhone = u"  "_s;
    const OrderLabelTextInput general = PrinterLabelOps::textLabelInput(anonymous, {}, settings, std::nullopt);
    EXPECT_EQ(general.customerName, u"Genel Müşteri"_s);
    EXPECT_EQ(general.customerPhone, std::nullopt);
    // A name on the order is used with its outer blanks removed.
    anonymous.customerName = u" Mehmet "_s;
    EXPECT_EQ(PrinterLabelOps::textLabelInput(anonymous, {}, settings, std::nullopt).customerName, u"Mehmet"_s);

    // The plain label carries the whole order id in its barcode and QR data, not the short number.
    // The three empty lines passed in set the product text, while the price of 120 still comes
    // from the order.
    const LabelModel plain = PrinterLabelOps::plainLabelModel(order, three, settings);
    EXPECT_EQ(plain.barcode, kLabelOrderId);
    EXPECT_EQ(plain.qrData, u"order|"_s + kLabelOrderId);
    EXPECT_EQ(plain.price, 120);
    EXPECT_EQ(plain.productName, u"3 Urun / Paket"_s);
}

TEST(DirectOrderLabel, NoLabelPrinterFailsBeforeAnythingIsBuilt)
{
    Settings settings = directSettingsAt(9100);
    // Switched on, but with no label printer address set, so the error has to come from the
    // missing printer and not from the switch.
    settings.labelPrinterEnabled = true;
    try {
        awaitTask(PrinterService().printOrderLabels(labelOrder(u"ready"_s), {}, settings));
        // Reached only when the call returns without an error.
        ADD_FAILURE() << "printed without a label printer";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), u"Etiket yazıcısı tanımlı değil."_s);
    }
}

// The receipt printer and the label printer are two sinks; each document goes to its own, once.
TEST(DirectOrderLabel, ReceiptAndLabelEachArriveOnceAtTheirPrinter)
{
    // Each sink listens on its own port, so a document sent to the wrong printer shows up at the
    // other one.
    PrinterSinkProcess receipts;
    PrinterSinkProcess labels;
    ASSERT_TRUE(receipts.isRunning() && labels.isRunning());
    Settings settings = directSettingsAt(receipts.port());
    settings.printQRCode = true;
    settings.labelPrinterIp = u"127.0.0.1"_s;
    settings.labelPrinterPort = labels.port();
    // Switched off, yet this path still prints: it only runs when queueing the label failed.
    settings.labelPrinterEnabled = false;
    settings.labelWidthMm = 50;
    settings.labelHeightMm = 40;
    settings.labelPrinterCopies = 2;
    const OrderEntity order = labelOrder(u"ready"_s);
    // The order screens' own instance, as the application container hands it out.
    Container container;
    const std::shared_ptr<PrinterService> provided = container.read(printerServiceProvider);
    // Reading the provider a second time must give the same instance, not a new service.
    ASSERT_EQ(container.read(printerServiceProvider), provided);
    const PrinterService &service = *provided;

    struct Case
    {
        QString golden;
        QString language;
        int paper;
    };
    for (const Case &c : { Case { u"order_label_tspl"_s, u"tspl"_s, 80 },
                           // Only the exact "tspl" picks the label's own language.
                           Case { u"order_label_plain_80"_s, u"TSPL"_s, 80 },
                           Case { u"order_label_plain_58"_s, u"escpos"_s, 58 } }) {
        SCOPED_TRACE(c.golden.toStdString());
        settings.labelPrinterLanguage = c.language;
        settings.paperWidth = c.paper;
        awaitTask(service.printOrderLabels(order, order.items, settings, directCustomer(-300, u" "_s)), 30000);
        // Each round takes its own job from the sink. A job left unread would turn up in the next
        // round or in the last check, which expects silence.
        const QByteArray bytes = labels.nextJob();
        if (c.language == u"tspl"_s) {
            const QString golden = directGoldenPath(c.golden + u".tspl"_s);
            // With the variable set to 1 the golden is rewritten from the current output before
            // the comparison, so such a run records new goldens and proves nothing about the old
            // ones.
            if (qEnvironmentVariableIntValue("KORVANE_UPDATE_GOLDENS") == 1)
                directWriteAll(golden, bytes);
            EXPECT_TRUE(bytes == directReadAll(golden)) << "the TSPL label differs from its golden";
            // The service must send the engine's bytes unchanged; input built separately from the
            // same order has to give the same result.
            EXPECT_EQ(bytes, OrderLabelTextEngine::generateOrderLabelBytes(
                                     PrinterLabelOps::textLabelInput(order, order.items, settings, directCustomer(-300, u" "_s))));
            const QString transcript = tsplTranscript(c.golden, bytes);
            const QString transcriptGolden = directGoldenPath(c.golden + u".txt"_s);
            if (qEnvironmentVariableIntValue("KORVANE_UPDATE_GOLDENS") == 1)
                directWriteAll(transcriptGolden, transcript.toUtf8());
            EXPECT_EQ(transcript.toStdString(), QString::fromUtf8(directReadAll(transcriptGolden)).toStdString());
            // Two copies of one label, its QR code carrying the short order number.
            EXPECT_TRUE(transcript.contains(u"[PRINT 2,1]"_s));
            if (!QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty()) {
                EXPECT_EQ(directScanned(directPicturePath(c.golden + u"-1.png"_s), 2),
                          QStringList { u"QR-Code:3f2b8c1e"_s });
            }
        } else {
            // 80 mm paper is 576 dots wide and 58 mm paper 384, the same as 48 and 32 columns of
            // 12 dots.
            expectEscPosGolden(c.golden, bytes, c.paper > 58 ? 576 : 384);
        }
    }

    // The loop ended on 58 mm, so the width is set back for the receipt.
    settings.paperWidth = 80;
    awaitTask(service.printOrderReceipt(order, order.items, directCustomer(-300, u" "_s), settings), 30000);
    const QByteArray receipt = receipts.nextJob();
    // The receipt must carry the whole order id behind the order| prefix, the same text as the
    // plain label's QR data.
    EXPECT_TRUE(receipt.contains(QByteArray("order|" + kLabelOrderId.toLatin1())));
    // Nothing more reached either printer.
    EXPECT_TRUE(receipts.readLine(300).isEmpty());
    EXPECT_TRUE(labels.readLine(300).isEmpty());
}

} // namespace
} // namespace korvane::test
