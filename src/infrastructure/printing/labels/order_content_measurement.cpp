/*
 * Works out how much room an order label's content takes as one long page, without drawing it. It
 * walks down the label with a running position: header, item rows, then a footer with text on the
 * left and the QR code on the right. Each section starts where the previous one ended, so their
 * order is part of the result. Every measured piece is also recorded as a box, and the boxes give
 * the lowest edge and the overflow message. All positions are in dots until the final conversion
 * to millimetres.
 */
#include "infrastructure/printing/labels/order_content_measurement.h"

#include "domain/utils/checked_clamp.h"
#include "infrastructure/printing/labels/canvas_label_engine.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// This model measures with its own sizes, which differ from those the page painter draws with:
// its answer only picks the page, and the painter fits the content to that page itself.
struct OrderContentSizes
{
    // The primary size sets order number, customer, item names and payment; the secondary one sets
    // phone, debt and item details; the last is for the total line alone.
    double primary;
    double secondary;
    double total;
};

// Height matters only on wide media: a narrow label gets 18, 15 and 19 whether tall or not. A
// wide, short label at scale 1.15 gets 24.15, 20.7 and 27.6.
OrderContentSizes orderContentSizes(bool wide, bool tall, double scale)
{
    if (wide && tall)
        return {26 * scale, 22 * scale, 28 * scale};
    if (wide)
        return {21 * scale, 18 * scale, 24 * scale};
    return {18 * scale, 15 * scale, 19 * scale};
}

double orderContentNoteSize(bool wide, bool tall, qsizetype length, double scale)
{
    // Longer notes get smaller type: up to 45 characters use the first column, 46 to 90 the
    // second, more the third. A 60 character note on narrow, tall media at scale 0.88 is set at 18
    // × 0.88 = 15.84.
    const int band = length > 90 ? 2 : (length > 45 ? 1 : 0);
    static const double narrowShort[3] = {19.5, 16, 14};
    static const double narrowTall[3] = {22, 18, 16};
    static const double wideShort[3] = {23, 18, 18};
    static const double wideTall[3] = {28, 23, 20};
    const double *row = wide ? (tall ? wideTall : wideShort) : (tall ? narrowTall : narrowShort);
    return row[band] * scale;
}

} // namespace

ContentSize DynamicLabelSizeEngine::measureOrderContent(const OrderContentRequest &request)
{
    const MediaProfile &media = request.media;
    const double d = media.dotsPerMm();
    const double w = media.effectivePrintableDots();
    const bool narrowMedia = media.widthMm <= 54;
    // On 50 × 30 mm media at 203 dpi w is 384, left 32 and the right margin 44, so usableRight is
    // 338 and the text width 306.
    const double left = std::round((narrowMedia ? 4 : 5) * d);
    const double rightMargin = std::round((narrowMedia ? 5.5 : 3.5) * d);
    const double usableRight = std::round(w - rightMargin - 2);
    const double textWidth = std::clamp(usableRight - left, 60.0, 1000.0);
    // Media between 54 and 70 mm take the margins of larger media but still the stacked, narrow
    // layout.
    const bool wide = media.widthMm >= 70;
    const bool tall = media.heightMm > 40;
    // The size is matched by its exact Turkish name; any other text counts as the normal scale of
    // 1.0.
    const double scale = request.fontSize == QStringLiteral("Küçük")
                                 ? 0.88
                                 : (request.fontSize == QStringLiteral("Büyük") ? 1.15 : 1.0);
    const OrderContentSizes sizes = orderContentSizes(wide, tall, scale);

    QList<ElementBoundingBox> elements;
    const auto block = [&](const QString &text, double size, int weight, double maxWidth,
                           int maxLines = 0, bool italic = false) {
        CanvasTextStyle style;
        style.fontSize = size;
        style.fontWeight = weight;
        style.italic = italic;
        style.family = request.fontFamily;
        return CanvasTextBlock(text, style, canvasWithin(maxWidth, maxLines));
    };
    const auto place = [&](const QString &name, const CanvasTextBlock &b, double x, double y) {
        elements.append({name, x, y, b.width(), b.height()});
    };
    const double rule = wide ? 2 : 1.2;

    // The top margin is 20 dots on a 50 mm high label at 203 dpi but only 8 on a 30 mm one.
    double y = std::round((media.heightMm > 30 ? 2.5 : 1) * d);
    // When only the date is shown, the order number block is measured with empty text, and the row
    // still advances by at least the primary size.
    if (request.showOrderNo || request.showDate) {
        const CanvasTextBlock orderNo(block(request.showOrderNo ? QStringLiteral("Sip #") + request.orderNo
                                                                : QString(),
                                            sizes.primary, 700, 0.55 * textWidth));
        place(QStringLiteral("OrderNo"), orderNo, left, y);
        if (request.showDate && request.timestamp) {
            const CanvasTextBlock date = block(request.timestamp->toString(QStringLiteral("dd.MM HH:mm")),
                                               0.88 * sizes.primary, 500, 0.4 * textWidth);
            // Wide labels align the date to the right edge. Others put it 16 dots behind the order
            // number unless it would pass that edge: with left at 32, a number 100 wide and a date
            // 90 wide, it starts at 148.
            const double x = wide ? usableRight - date.width()
                                  : checkedClamp(std::min(left + orderNo.width() + 16,
                                                          usableRight - date.width()),
                                                 left, usableRight - date.width());
            place(QStringLiteral("Date"), date, x, y);
        }
        y += std::max(orderNo.height(), sizes.primary) + 2;
    }
    if (request.showCustomerName) {
        const QString name = QStringLiteral("Müş: ") + canvasOrderCustomerName(request.customerName);
        // A phone of blanks only is treated as missing after trimming.
        const QString phone = request.customerPhone.value_or(QString()).trimmed();
        // Name and phone share a row only on wide media, where 0.58 and 0.4 of the text width keep
        // them apart; the taller one sets the row height.
        if (wide && !phone.isEmpty()) {
            const CanvasTextBlock nameBlock = block(name, sizes.primary, 700, 0.58 * textWidth);
            const CanvasTextBlock phoneBlock = block(QStringLiteral("Tel: ") + phone, sizes.secondary,
                                                     600, 0.4 * textWidth);
            place(QStringLiteral("CustomerName"), nameBlock, left, y);
            place(QStringLiteral("CustomerPhone"), phoneBlock, usableRight - phoneBlock.width(), y);
            y += std::max(nameBlock.height(), phoneBlock.height()) + 2;
        } else {
            const CanvasTextBlock nameBlock = block(name, sizes.primary, 700, textWidth);
            place(QStringLiteral("CustomerName"), nameBlock, left, y);
            y += nameBlock.height() + 1;
            if (!phone.isEmpty()) {
                const CanvasTextBlock phoneBlock = block(QStringLiteral("Tel: ") + phone,
                                                         sizes.secondary, 400, textWidth);
                place(QStringLiteral("CustomerPhone"), phoneBlock, left, y);
                y += phoneBlock.height() + 1;
            }
        }
    }
    // Zero, tiny rounding remainders and negative balances produce no debt line.
    if (request.previousDebt > 0.001) {
        const CanvasTextBlock debt = block(QStringLiteral("Geçmiş Borç: ")
                                                   + canvasAmountText(request.previousDebt)
                                                   + QStringLiteral(" TL"),
                                           sizes.secondary, 700, textWidth);
        place(QStringLiteral("PreviousDebt"), debt, left, y);
        y += debt.height() + 1;
    }
    elements.append({QStringLiteral("HeaderDivider"), left, y + 2, usableRight - left, rule});

    // The divider starts 2 below y and is at most 2 thick, so the first row begins just under it.
    double rowY = y + 4.5;
    // Only item rows feed this value, and with it the reported content width.
    double widestRow = 0;
    int number = 0;
    for (const CanvasOrderLine &line : canvasOrderLines(request.items, request.productName,
                                                        request.quantity, request.totalAmount)) {
        ++number;
        // The detail is measured before the name because on wide media the name gets what is left.
        // With a text width of 569 and a detail of 200, the name may use 569 - 200 - 12 = 357.
        const CanvasTextBlock detail = block(line.detailText(), sizes.secondary, 600,
                                             wide ? 0.65 * textWidth : textWidth, wide ? 1 : 2);
        const double nameWidth = wide ? checkedClamp(textWidth - detail.width() - 12, 60.0, textWidth)
                                      : textWidth;
        const CanvasTextBlock name = block(line.name, sizes.primary, 700, nameWidth, 2);
        place(QStringLiteral("ItemName_%1").arg(number), name, left, rowY);
        if (wide) {
            place(QStringLiteral("ItemDetail_%1").arg(number), detail,
                  checkedClamp(usableRight - detail.width(), left, usableRight), rowY);
            widestRow = std::max(widestRow, name.width() + detail.width() + 12);
            rowY += std::max(name.height(), detail.height()) + (tall ? 5 : 2.5);
        } else {
            // On narrower media the detail goes under the name, so the row's width is the wider of
            // the two instead of their sum.
            rowY += name.height() + 0.5;
            place(QStringLiteral("ItemDetail_%1").arg(number), detail, left, rowY);
            widestRow = std::max({widestRow, name.width(), detail.width()});
            rowY += detail.height() + 2;
        }
    }
    elements.append({QStringLiteral("ItemsDivider"), left, rowY + 1.5, usableRight - left, rule});
    const double footerTop = rowY + 1.5 + 2.5;

    const QString qrText = canvasOrderQrText(request.qrData, request.orderNo);
    double footerWidth = textWidth;
    double qrX = 0;
    double qrSide = 0;
    if (request.showQrCode) {
        // The code's side is a whole number of dots per module: a text of up to 25 characters on a
        // narrow 203 dpi label gives 29 × 2 = 58 dots.
        const int module = (wide && tall) ? (media.dpi < 300 ? 3 : 4) : (media.dpi < 300 ? 2 : 3);
        qrSide = (qrText.size() <= 25 ? 29 : 35) * module;
        // On the 50 mm example this gives 384 - 58 - 56 = 270, within the allowed 32 to 280. The
        // footer text then gets 270 - 32 - 8 = 230 dots, so it stays left of the code.
        qrX = checkedClamp(std::round(w - qrSide - (narrowMedia ? 7 : 2.5) * d), std::round(left),
                           std::round(usableRight - qrSide));
        footerWidth = checkedClamp(qrX - left - 8, 60.0, textWidth);
    }
    double n = footerTop;
    const QString note = request.note.value_or(QString()).trimmed();
    if (!note.isEmpty()) {
        // The size depends on the trimmed note alone, without the "Not: " prefix. The note may
        // fill up to six lines.
        const CanvasTextBlock noteBlock = block(QStringLiteral("Not: ") + note,
                                                orderContentNoteSize(wide, tall, note.size(), scale),
                                                600, footerWidth, 6, true);
        place(QStringLiteral("FooterNote"), noteBlock, left, n);
        n = footerTop + noteBlock.height() + 1.5;
    }
    const CanvasTextBlock payment = block(QStringLiteral("Ödeme: ") + request.paymentStatus,
                                          sizes.primary, 600, footerWidth);
    place(QStringLiteral("FooterPayment"), payment, left, n);
    n += payment.height() + 1.5;
    // The total needs both the switch and an amount; the payment line above is placed in any case.
    if (request.showTotalAmount && request.totalAmount) {
        const CanvasTextBlock total = block(canvasOrderTotalText(*request.totalAmount,
                                                                 request.discountAmount),
                                            sizes.total, 700, footerWidth);
        place(QStringLiteral("FooterTotal"), total, left, n);
        n += total.height() + 1.5;
    }
    if (request.showQrCode) {
        elements.append({QStringLiteral("QRCode"), qrX, footerTop, qrSide, qrSide});
        if (wide)
            elements.append({QStringLiteral("QRCaption"), qrX, footerTop + qrSide + 1, qrSide, 12});
        // Text and code stand side by side, so the taller column decides. The 14 dots cover the
        // caption, which starts 1 below the code and is 12 high.
        n = std::max(n, footerTop + qrSide + (wide ? 14 : 0));
    }

    double unionRight = 0;
    double unionBottom = 0;
    for (const ElementBoundingBox &e : elements) {
        unionRight = std::max(unionRight, e.right());
        unionBottom = std::max(unionBottom, e.bottom());
    }
    // Too wide content is only logged; the measurement carries on and leaves any rejection to
    // determineTargetSize.
    if (unionRight > usableRight)
        qCInfo(lcDynamicLabelEngine).noquote()
                << QStringLiteral("WIDTH OVERFLOW DETECTED during measurement: content right %1 > usableRight %2")
                           .arg(unionRight, 0, 'f', 1)
                           .arg(usableRight, 0, 'f', 1);
    ContentSize size;
    size.heightDots = std::max(n, unionBottom);
    // A widest row of 300 on the 50 mm example gives 32 + 300 + 44 = 376 dots, about 47 mm. A long
    // header or footer line does not widen this figure.
    size.widthDots = left + widestRow + rightMargin;
    size.widthMm = size.widthDots / d;
    size.heightMm = size.heightDots / d;
    return size;
}

} // namespace korvane
