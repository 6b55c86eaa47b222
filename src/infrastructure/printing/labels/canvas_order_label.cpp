/*
 * Turns an order into printer bytes in two steps: measuring decides the geometry, font sizes, QR
 * size and page split in dots, and drawing then works from the resulting parameters alone. The
 * parameter object is filled in first, because the line, header and footer measurements read its
 * widths, sizes and flags. Their heights decide whether the order stays on one page, stretches
 * continuous media or goes through the page splitter. The spacing added here for lines and headers
 * repeats what the page painter adds, so a change on one side needs the same change on the other.
 * The asynchronous entry settles the font before measuring, since text widths depend on it.
 */
#include "infrastructure/printing/labels/canvas_order_label.h"

#include "domain/utils/checked_clamp.h"
#include "platform/async/async.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <numeric>

namespace korvane {

namespace {

// Picks the note's size before the font scale is applied: the longer the note, the smaller its
// text. A 60-character note on a wide, tall label falls in band 1 of row 0 and gets 23.
double orderNoteSize(bool wide, bool tall, qsizetype length)
{
    // The limits are inclusive: 45 characters still take the largest size, 46 the middle one, and
    // 91 the smallest.
    const int band = length <= 45 ? 0 : (length <= 90 ? 1 : 2);
    static const double table[4][3] = {
            {28, 23, 20},   // wide and tall
            {23, 18, 18},   // wide, not tall
            {22, 18, 16},   // not wide, tall
            {19.5, 16, 14}, // not wide, not tall
    };
    const int row = wide ? (tall ? 0 : 1) : (tall ? 2 : 3);
    return table[row][band];
}

// Lays out the detail before the name, because on a wide label the name gets what the detail
// leaves. With 500 dots of content and a detail 180 wide, the name may use 500 - 180 - 12 = 308.
// The detail is held to one line of at most 65 % there, or two full-width lines on a narrow label.
CanvasMeasuredItem measureOrderItem(const CanvasOrderPageParams &p, const CanvasOrderLine &line)
{
    CanvasMeasuredItem item;
    item.sideBySide = p.isWide;
    item.detailLayout = CanvasTextBlock(line.detailText(), p.textStyle(p.smallFontSize, 600),
                                        canvasWithin(p.isWide ? 0.65 * p.contentWidth
                                                             : p.contentWidth,
                                                    p.isWide ? 1 : 2));
    // The floor of 60 matters when little content width is left: 60 dots with a 39-dot detail
    // would leave 9 for the name. The content width is itself kept at 60 or more, so the two
    // bounds stay in order.
    const double nameWidth = p.isWide ? checkedClamp(p.contentWidth - item.detailLayout.width() - 12,
                                                     60.0, p.contentWidth)
                                      : p.contentWidth;
    item.nameLayout = CanvasTextBlock(line.name, p.textStyle(p.itemFontSize, 700),
                                      canvasWithin(nameWidth, 2));
    // Has to equal the distance the painter moves down for the line. Side by side that is the
    // taller block plus the gap; stacked it is both blocks plus 2.5, which the painter spends as
    // 0.5 between them and 2 below.
    item.height = p.isWide ? std::max(item.nameLayout.height(), item.detailLayout.height())
                                     + (p.isTall ? 5 : 2.5)
                           : item.nameLayout.height() + item.detailLayout.height() + 2.5;
    return item;
}

// Returns where the first page's lines start, counted from the top of the page and so including
// the top margin. The page count is not known until the lines are split, so the header is laid out
// with a one-digit counter.
double measureFirstHeader(const CanvasOrderPageParams &p)
{
    double height = p.topMargin + p.firstHeader(QStringLiteral(" (1/9)")).height() + 2;
    // Debts of up to 0.001 count as none. The painter tests the same threshold; if the two
    // differed, the lines would start at another height than measured.
    if (p.previousDebt > 0.001)
        height += CanvasTextBlock(QStringLiteral("Geçmiş Borç: ") + canvasAmountText(p.previousDebt)
                                          + QStringLiteral(" TL"),
                                  p.textStyle(p.smallFontSize, 700), canvasWithin(p.contentWidth))
                          .height()
                  + 1.5;
    return height + p.strokeWidth() + 1.5;
}

// Counted from the page top like the first header. Without a date the text may use the full width;
// with one it is held to 55 %, leaving room for the date on the right. The item font size is the
// least height the header row takes.
double measureContinuationHeader(const CanvasOrderPageParams &p)
{
    const bool noDate = p.dateText.isEmpty();
    const CanvasTextBlock text(QStringLiteral("Sip #") + p.orderNo
                                       + (noDate ? QStringLiteral(" (9/9) - Devam")
                                                 : QStringLiteral(" (9/9)")),
                               p.textStyle(p.itemFontSize, 700),
                               canvasWithin(noDate ? p.contentWidth : 0.55 * p.contentWidth));
    return p.topMargin + std::max(text.height(), p.itemFontSize) + 2 + 2.5;
}

double measureClosingFooter(const CanvasOrderPageParams &p)
{
    // The QR code stands to the right of the footer texts, so its size plus 4 dots, and 8 more as
    // a gap, come off the width in which they wrap. Narrower text can mean more lines, so this has
    // to be settled before any height is added.
    const double qrReserve = p.qrSizeDots + 4;
    const double width = p.showQr ? checkedClamp(p.rightEdge - p.leftMargin - qrReserve - 8, 60.0,
                                                 p.contentWidth)
                                  : p.contentWidth;
    double sum = 0;
    const QString note = p.note.value_or(QString()).trimmed();
    if (!note.isEmpty())
        sum += CanvasTextBlock(QStringLiteral("Not: ") + note, p.textStyle(p.noteFontSize, 600, true),
                               canvasWithin(width, 6))
                       .height()
               + 1.5;
    sum += CanvasTextBlock(QStringLiteral("Ödeme: ") + p.paymentStatus,
                           p.textStyle(p.itemFontSize, 600), canvasWithin(width))
                   .height()
           + 1.5;
    if (p.showTotalAmount && p.totalAmount)
        sum += CanvasTextBlock(canvasOrderTotalText(*p.totalAmount, p.discountAmount),
                               p.textStyle(p.totalFontSize, 700), canvasWithin(width))
                       .height()
               + 1.5;
    // Texts and QR code share the same rows, so the taller of the two counts, not their sum. On a
    // tall label, 90 dots of text beside a 116-dot code give max(90, 120) + 3 = 123.
    if (p.showQr)
        sum = std::max(sum, qrReserve);
    return sum + (p.isTall ? 3 : 1);
}

double orderHeightSum(const QList<CanvasMeasuredItem> &items)
{
    // The start value has to be 0.0: with an integer 0 the running sum would be an int and lose
    // the fractions of the heights.
    return std::accumulate(items.cbegin(), items.cend(), 0.0,
                           [](double sum, const CanvasMeasuredItem &item) { return sum + item.height; });
}

// Splits the lines into pages so that every page keeps room for its header and the last page for
// the footer. A line taller than a page stays alone on its page.
QList<QList<CanvasMeasuredItem>> paginateOrderItems(QList<CanvasMeasuredItem> items, double usable,
                                                    double firstHeader, double nextHeader,
                                                    double footer)
{
    // Expects at least one line, and an order already found too tall for a single page. For
    // example, with 300 usable dots, headers of 80 and 40, a footer of 120 and three lines of 60,
    // the lines fit page one (180 <= 218) but the footer does not. The third line therefore moves
    // to page two, where 60 <= 300 - 40 - 120.
    QList<QList<CanvasMeasuredItem>> pages;
    // The first line is taken without a height test, so a line taller than the page still gets
    // placed and the split moves on.
    QList<CanvasMeasuredItem> page{items.takeFirst()};
    double sum = page.first().height;
    while (!items.isEmpty() && sum + items.first().height <= usable - firstHeader - 2) {
        sum += items.first().height;
        page.append(items.takeFirst());
    }
    if (items.isEmpty()) {
        // The lines fit but the footer does not.
        if (page.size() == 1) {
            // A lone line cannot be moved without leaving page one empty, so the footer gets a
            // page without lines.
            pages.append(page);
            pages.append(QList<CanvasMeasuredItem>());
            return pages;
        }
        // Hands the last line on, so that the closing page shows a line above the footer and the
        // loop below has something to place.
        items.prepend(page.takeLast());
    }
    pages.append(page);
    while (!items.isEmpty()) {
        // What is left ends the label once it fits together with the footer. Otherwise the page is
        // filled without footer room, and the footer comes on a later one.
        if (orderHeightSum(items) <= usable - nextHeader - footer) {
            pages.append(items);
            break;
        }
        QList<CanvasMeasuredItem> next{items.takeFirst()};
        double nextSum = next.first().height;
        while (!items.isEmpty() && nextSum + items.first().height <= usable - nextHeader) {
            nextSum += items.first().height;
            next.append(items.takeFirst());
        }
        if (items.isEmpty()) {
            if (next.size() < 2) {
                pages.append(next);
                pages.append(QList<CanvasMeasuredItem>());
                break;
            }
            // At least one line stays in this page because it held two or more, so each round
            // places a line and the loop ends.
            items.prepend(next.takeLast());
        }
        pages.append(next);
    }
    return pages;
}

} // namespace

CanvasTextStyle CanvasOrderPageParams::textStyle(double size, int weight, bool italic) const
{
    CanvasTextStyle style;
    style.fontSize = size;
    style.fontWeight = weight;
    style.italic = italic;
    style.family = fontFamily;
    return style;
}

std::optional<CanvasTextBlock>
CanvasOrderPageParams::fittedCustomerName(double nameWidth, double columnHeight, bool whole) const
{
    const QString name = canvasOrderCustomerName(customerName);
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // The size drops in whole steps, so a fractional start can end just under 22: a narrow label
    // at scale 0.88 starts at 31.68 and stops at 21.68 at the latest.
    double size = (isWide && isTall ? 54 : (isWide ? 46 : 36)) * fontScale;
    // The name may stand 10 dots taller than the column beside it, and 68 dots in any case, which
    // is also the limit when there is no column.
    const double limit = std::max(columnHeight + 10, 68.0);
    // Reads the size by reference, so calling it again after a step lays the name out at the
    // smaller size.
    const auto layout = [&] {
        return CanvasTextBlock(name, textStyle(size, 900),
                               canvasWithin(nameWidth, 2, QStringLiteral("…")));
    };
    // A word wider than the line is broken between its letters, which nobody reads as a name.
    const auto wordsFit = [&] {
        return std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
            return CanvasTextBlock(word, textStyle(size, 900)).width() <= nameWidth;
        });
    };
    CanvasTextBlock block = layout();
    while ((block.height() > limit || block.didExceedMaxLines() || !wordsFit()) && size > 22) {
        size -= 1;
        block = layout();
    }
    // Only a caller that can still move the column below the name asks for whole words. For a name
    // already given the full width, a broken word is accepted.
    if (whole && !wordsFit())
        return std::nullopt;
    return block;
}

double CanvasOrderHeader::height() const
{
    const double nameHeight = name ? name->height() : 0;
    // Stacked, the heights add up with 2 dots between them: a 40-dot name over a 47-dot column is
    // 89 high. Side by side the same header is 47.
    return stacked ? columnTop() + columnHeight : std::max(nameHeight, columnHeight);
}

// Lays out the right column first, since its widest entry decides how much width the name gets.
// Entries are held to 52 % of the content: with 400 dots the column takes at most 208, and the
// name has at least 400 - 208 - 8 = 184.
CanvasOrderHeader CanvasOrderPageParams::firstHeader(const QString &pageCounter) const
{
    CanvasOrderHeader header;
    const QString phone = customerPhone
            ? TsplCanvasLabelEngine::formatCompactPhone(customerPhone->trimmed())
            : QString();
    // Empty text adds no entry, so a hidden or missing value leaves no gap in the column.
    const auto add = [&](const QString &element, const QString &text, int weight) {
        if (!text.isEmpty())
            header.column.append({ element,
                                   CanvasTextBlock(text, textStyle(smallFontSize, weight),
                                                   canvasWithin(0.52 * contentWidth)) });
    };
    // The page counter is part of this entry and disappears with the order number when that is
    // hidden.
    add(QStringLiteral("OrderNo"), showOrderNo ? u'#' + orderNo + pageCounter : QString(), 700);
    add(QStringLiteral("Date"), showDate ? dateText : QString(), 600);
    add(QStringLiteral("CustomerPhone"), phone, 600);
    double columnWidth = 0;
    for (const auto &[element, block] : std::as_const(header.column)) {
        columnWidth = std::max(columnWidth, block.width());
        header.columnHeight += block.height();
    }
    // One dot separates neighbouring entries: three blocks of 18 make 56. The emptiness test keeps
    // an empty column from getting a height of -1.
    if (!header.column.isEmpty())
        header.columnHeight += double(header.column.size() - 1);
    if (!showCustomerName)
        return header;
    if (columnWidth <= 0) {
        header.name = fittedCustomerName(contentWidth, 0);
        return header;
    }
    // No result here means that a word would be broken even at the smallest size; the name then
    // takes the full width and the column goes below it.
    header.name = fittedCustomerName(checkedClamp(contentWidth - columnWidth - 8, 60.0, contentWidth),
                                     header.columnHeight, true);
    if (!header.name) {
        header.stacked = true;
        header.name = fittedCustomerName(contentWidth, 0);
    }
    return header;
}

CanvasOrderPageParams measureCanvasOrderLabel(const CanvasOrderLabelRequest &request)
{
    using Engine = TsplCanvasLabelEngine;
    CanvasOrderPageParams p;
    // Either sign is enough: media without a gap is treated as continuous whatever its mode says.
    p.continuousMedia = request.gapMm <= 0 || request.targetPage.mode == MediaMode::continuous;
    const int widthMm = std::clamp(int(std::round(request.targetPage.widthMm)), 20, 150);
    const int targetHeightMm = std::clamp(int(std::round(request.targetPage.heightMm)), 15, 300);
    const CanvasPageGeometry geometry = Engine::pageGeometry(widthMm, targetHeightMm, request.dpi,
                                                             request.printableWidthDots, 300);
    // Dots per millimetre, about 7.99 at 203 dpi. It uses the geometry's resolution because a
    // requested one below 100 is replaced there.
    const double t = geometry.dpi / 25.4;
    p.canvasWidthDots = geometry.canvasWidthDots;
    p.bytesPerRow = geometry.bytesPerRow;
    p.pageHeightDots = geometry.heightDots;
    p.widthMm = geometry.widthMm;
    p.heightMm = geometry.heightMm;
    p.gapMm = request.gapMm;
    p.direction = request.direction;
    p.leftMargin = std::round((widthMm > 54 ? 5 : 4) * t);
    const double rightMargin = std::round((widthMm > 54 ? 3.5 : 5.5) * t);
    // At 203 dpi on a label over 54 mm wide, a 576-dot canvas gives 576 - 28 - 2 = 546. With a
    // left margin of 40 that leaves 506 dots of content.
    p.rightEdge = std::round(p.canvasWidthDots - rightMargin - 2);
    p.contentWidth = std::clamp(p.rightEdge - p.leftMargin, 60.0, 1000.0);
    p.topMargin = std::round((targetHeightMm > 30 ? 2.5 : 1) * t);
    p.bottomMargin = (targetHeightMm > 30 ? 2 : 2.5) * t;
    p.usableBottom = p.pageHeightDots - p.bottomMargin - 2;
    p.isWide = widthMm >= 70;
    // Exactly 40 mm is not tall. The choice follows the requested height and stays as it is when
    // continuous media is resized below.
    p.isTall = targetHeightMm > 40;
    p.fontScale = request.fontSize == QStringLiteral("Küçük")
                          ? 0.88
                          : (request.fontSize == QStringLiteral("Büyük") ? 1.15 : 1.0);
    const double item = p.isWide ? (p.isTall ? 26 : 21) : 18;
    const double small = p.isWide ? (p.isTall ? 22 : 18) : 15;
    const double total = p.isWide ? (p.isTall ? 32 : 26) : 23;
    p.itemFontSize = item * p.fontScale;
    p.smallFontSize = small * p.fontScale;
    p.totalFontSize = total * p.fontScale;
    p.qrText = canvasOrderQrText(request.qrData, request.orderNo);
    p.showQr = request.showQrCode && !p.qrText.isEmpty();
    // On a narrow label the total shares its row with the QR code and shrinks: 23 becomes 16.1,
    // while the large font's 26.45 would give 18.5 and is held at 16.5.
    if (p.showQr && !p.isWide)
        p.totalFontSize = std::clamp(0.7 * p.totalFontSize, 14.0, 16.5);
    p.note = request.note;
    p.noteFontSize = orderNoteSize(p.isWide, p.isTall, request.note.value_or(QString()).trimmed().size())
                     * p.fontScale;
    // Stays empty when the date is hidden or no timestamp is given; the continuation header reads
    // that emptiness as having no date.
    if (request.showDate && request.timestamp)
        p.dateText = request.timestamp->toString(QStringLiteral("dd.MM HH:mm"));
    const bool fineHead = geometry.dpi >= 300;
    if (p.isWide && p.isTall)
        p.qrCellDots = fineHead ? 5 : 4;
    else if (p.isWide && targetHeightMm > 30)
        p.qrCellDots = fineHead ? 4 : 3;
    else if (p.isWide)
        p.qrCellDots = 2;
    else
        p.qrCellDots = fineHead ? 3 : 2;
    // A text of up to 25 characters reserves 29 cells a side, a longer one 35: at 4 dots a cell,
    // 116 or 140 dots.
    p.qrSizeDots = (p.qrText.size() <= 25 ? 29 : 35) * p.qrCellDots;
    p.qrRightInset = (widthMm > 54 ? 2.5 : 7) * t;
    p.qrBottomInset = (targetHeightMm <= 30 ? 3 : (targetHeightMm > 40 ? 2 : 1.5)) * t;
    p.orderNo = request.orderNo;
    p.customerName = request.customerName;
    p.customerPhone = request.customerPhone;
    p.previousDebt = request.previousDebt;
    p.paymentStatus = request.paymentStatus;
    p.totalAmount = request.totalAmount;
    p.discountAmount = request.discountAmount;
    p.showCustomerName = request.showCustomerName;
    p.showOrderNo = request.showOrderNo;
    p.showDate = request.showDate;
    p.showTotalAmount = request.showTotalAmount;
    p.fontFamily = request.fontFamily;

    QList<CanvasMeasuredItem> items;
    for (const CanvasOrderLine &line : canvasOrderLines(request.items, request.productName,
                                                        request.quantity, request.totalAmount))
        items.append(measureOrderItem(p, line));
    const double firstHeader = measureFirstHeader(p);
    const double nextHeader = measureContinuationHeader(p);
    const double footer = measureClosingFooter(p);
    // The header height includes the top margin, so this sum is the position of the content's
    // lower end and can be compared directly with the usable bottom.
    const double content = firstHeader + orderHeightSum(items) + footer;

    if (p.continuousMedia) {
        // The page is made as long as its content, rounded up to a whole millimetre so that
        // nothing is cut. At 203 dpi, 400 dots of content with a bottom margin of 16 give 52.5 and
        // so 53 mm.
        const double mm = std::clamp((content + p.bottomMargin + 4) * 25.4 / geometry.dpi, 15.0, 300.0);
        p.heightMm = int(std::ceil(mm));
        p.pageHeightDots = Engine::mmToDots(p.heightMm, geometry.dpi);
        // Has to be worked out again, because the earlier value belongs to the requested height.
        p.usableBottom = p.pageHeightDots - p.bottomMargin - 2;
        p.pages = {items};
    } else if (content <= p.usableBottom || !request.paginateOnOverflow) {
        p.pages = {items};
    } else {
        p.pages = paginateOrderItems(items, p.usableBottom, firstHeader, nextHeader, footer);
    }
    return p;
}

QByteArray generateOrderLabelBytes(const CanvasOrderLabelRequest &request)
{
    return renderCanvasOrderPages(measureCanvasOrderLabel(request));
}

// Takes the request by value, so the coroutine keeps its own copy while it is suspended. A font
// family already named skips the load.
QCoro::Task<QByteArray> generateOrderLabelBytesAsync(CanvasOrderLabelRequest request)
{
    if (!request.fontFamily)
        request.fontFamily = co_await TsplCanvasLabelEngine::ensureFontLoaded();
    // A named callable, not a lambda written inside the co_await expression: GCC 12 destroys
    // such a temporary's captures twice (its coroutine bug 100611, fixed in GCC 13; seen as an
    // ASan double-free under GCC 12.2, while clang runs the same code clean).
    std::function<QByteArray()> work = [request] { return generateOrderLabelBytes(request); };
    QCoro::Task<QByteArray> rendering = runInWorker(std::move(work));
    const QByteArray bytes = co_await std::move(rendering);
    co_return bytes;
}

} // namespace korvane
