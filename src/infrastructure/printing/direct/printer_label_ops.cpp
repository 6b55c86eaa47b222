/*
 * Builds the label for an order and sends it as one label job. The configured printer language
 * decides the path: TSPL gets a detailed text label filled from the order, its items, the customer
 * and the label settings, and any other language gets a simpler label model laid out by column
 * width. The printer check comes first, so without a label printer nothing is built or sent.
 */
#include "infrastructure/printing/direct/printer_label_ops.h"

#include "infrastructure/printing/direct/label_layout_engine.h"
#include "infrastructure/printing/direct/printer_receipt_ops.h"
#include "infrastructure/printing/direct/printer_service.h"

#include <algorithm>

namespace korvane {
namespace {

// Only a single item is named; otherwise the count is printed, so three items give "3 Urun /
// Paket" and an empty list gives "0 Urun / Paket".
QString labelOpsProductText(const QList<Json> &items)
{
    if (items.size() != 1)
        return QString::number(items.size()) + QStringLiteral(" Urun / Paket");
    return PrinterReceiptOps::itemName(items.first(), QStringLiteral("Urun"));
}

// Matches the product text: a lone item shows its own quantity, while a package of several counts
// as 1.
double labelOpsQuantity(const QList<Json> &items)
{
    return items.size() == 1 ? PrinterReceiptOps::itemNumber(items.first(), "quantity", 1) : 1;
}

} // namespace

OrderLabelTextInput PrinterLabelOps::textLabelInput(const OrderEntity &order,
                                                    const QList<Json> &items,
                                                    const Settings &settings,
                                                    const std::optional<CustomerEntity> &customer)
{
    OrderLabelTextInput input;
    input.widthMm = settings.labelWidthMm;
    input.heightMm = settings.labelHeightMm;
    input.gapMm = settings.labelGapMm;
    input.autoDetectGap = settings.labelAutoDetectGap;
    input.dpi = settings.labelDpi;
    input.copies = settings.labelPrinterCopies;

    const QString customerName = customer ? customer->name.trimmed() : QString();
    const QString orderName = order.customerName.value_or(QString()).trimmed();
    // The first non-blank value wins: the customer record, the name stored on the order, the
    // customer id, then the general customer text.
    input.customerName = !customerName.isEmpty() ? customerName
            : !orderName.isEmpty()               ? orderName
            : !order.customerId.isEmpty()        ? order.customerId
                                                 : QStringLiteral("Genel Müşteri");
    const QString customerPhone = customer ? customer->phone.trimmed() : QString();
    const QString orderPhone = order.customerPhone.value_or(QString()).trimmed();
    // With neither phone present the field keeps its default.
    if (!customerPhone.isEmpty())
        input.customerPhone = customerPhone;
    else if (!orderPhone.isEmpty())
        input.customerPhone = orderPhone;

    // The customer's debt beyond what this order still owes.
    const bool settled
            = order.status == QStringLiteral("completed") || order.status == QStringLiteral("paid");
    // A negative balance is debt. With a balance of -500 and an open order of 200, the label shows
    // 300 as earlier debt; once the order is completed or paid it shows all 500. An order larger
    // than the debt gives 0, not a negative amount.
    const double open = settled ? 0 : order.totalAmount();
    const double debt = customer && customer->balance < 0 ? -customer->balance : 0;
    input.debtAmount = std::max(0.0, debt - open);

    input.quantity = labelOpsQuantity(items);
    input.productName = labelOpsProductText(items);
    // Just the first item is looked at. Its note wins whenever it is present and not null, even if
    // empty; otherwise the order's notes are used.
    if (!items.isEmpty() && items.first().is_object() && items.first().contains("note")
        && !items.first()["note"].is_null())
        input.note = PrinterReceiptOps::itemText(items.first(), "note");
    else
        input.note = order.notes;
    input.orderNo = order.id.size() > 8 ? order.id.left(8) : order.id;
    input.createdAt = order.createdAt;
    input.totalAmount = order.totalAmount();
    input.paymentStatus = PrinterService::statusLabel(order.status);
    input.itemsCount = int(items.size());
    input.items = items;
    input.showCustomerName = settings.labelOrderShowCustomerName;
    input.showOrderNo = settings.labelOrderShowOrderNo;
    input.showDate = settings.labelOrderShowDate;
    input.showTotalAmount = settings.labelOrderShowTotalAmount;
    input.showItemsCount = settings.labelOrderShowItemsCount;
    input.paginate = true;
    return input;
}

// The barcode and the QR code carry the full order id, while the text label shows at most its
// first eight characters.
LabelModel PrinterLabelOps::plainLabelModel(const OrderEntity &order,
                                            const QList<Json> &items,
                                            const Settings &settings)
{
    LabelModel label;
    label.productName = labelOpsProductText(items);
    label.weight = labelOpsQuantity(items);
    label.price = order.totalAmount();
    label.barcode = order.id;
    label.qrData = QStringLiteral("order|") + order.id;
    label.timestamp = order.createdAt;
    label.unit = QStringLiteral("adet");
    label.businessName = settings.businessName;
    label.origin = QStringLiteral("TÜRKİYE");
    return label;
}

QByteArray PrinterLabelOps::orderLabelBytes(const OrderEntity &order,
                                            const QList<Json> &items,
                                            const Settings &settings,
                                            const std::optional<CustomerEntity> &customer)
{
    PrinterService::requirePrinter(settings, PrinterPurpose::label);
    if (settings.labelPrinterLanguage == QStringLiteral("tspl"))
        return OrderLabelTextEngine::generateOrderLabelBytes(
                textLabelInput(order, items, settings, customer));
    // Paper wider than 58 is laid out in 48 columns, narrower paper in 32.
    return LabelLayoutEngine::generateLabelBytes(plainLabelModel(order, items, settings),
                                                 settings.labelOrderShowOrderNo,
                                                 settings.labelOrderShowBusinessName,
                                                 settings.labelOrderShowTotalAmount,
                                                 settings.paperWidth > 58 ? 48 : 32);
}

QCoro::Task<> PrinterLabelOps::printOrderLabelsImpl(const PrinterService &service,
                                                    OrderEntity order,
                                                    QList<Json> items,
                                                    Settings settings,
                                                    std::optional<CustomerEntity> customer)
{
    // The bytes must be built before the settings are moved into the send call, which leaves them
    // unusable here.
    const QByteArray bytes = orderLabelBytes(order, items, settings, customer);
    auto sending = service.sendBytes(bytes, std::move(settings), PrintJobKind::orderLabel);
    co_await std::move(sending);
}

} // namespace korvane
