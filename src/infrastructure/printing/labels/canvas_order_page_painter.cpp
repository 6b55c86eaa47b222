/*
 * Draws a measured order page by page and joins the pages' TSPL into one byte string. On each page
 * a cursor moves down from the header through the lines to the footer, which only the last page
 * has, so the drawing calls have to come in that order. Drawing also collects the box of each
 * placed element, and the page's boxes go to the layout check before its bitmap is framed. A page
 * that yields no image or no bitmap throws, so the caller gets the whole label or nothing.
 */
#include "infrastructure/printing/labels/canvas_order_label.h"

#include "domain/utils/checked_clamp.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Paints one order page and records where each element went, for the layout check.
class OrderPagePainter
{
public:
    // Keeps a reference to the parameters and paints straight into the image, so both have to
    // outlive this object.
    OrderPagePainter(const CanvasOrderPageParams &params, QImage &page, int pageNo)
        : m_p(params)
        , m_painter(&page)
        , m_pageNo(pageNo)
    {
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    }

    QList<ElementBoundingBox> boxes;
    // Top of the next free row in dots. The two headers set it from the top margin; the lines and
    // the footer continue from where it stands.
    double y = 0;

    // Records the block's laid-out size, not the width it was allowed, at the very position it is
    // painted.
    void text(const QString &name, const CanvasTextBlock &block, double x, double top)
    {
        block.paint(m_painter, x, top);
        boxes.append({name, x, top, block.width(), block.height()});
    }

    void divider(const QString &name, double at)
    {
        const double stroke = m_p.strokeWidth();
        const double width = m_p.rightEdge - m_p.leftMargin;
        // The given height is the middle of the rule: a stroke of 2 at 100 covers 99 to 101.
        m_painter.fillRect(QRectF(m_p.leftMargin, at - stroke / 2, width, stroke), Qt::black);
        boxes.append({name, m_p.leftMargin, at, width, stroke});
    }

    // Lays the header out again, now with the real page count; a single page shows no counter. The
    // distances added from here on are those of the first header's measurement, on which the page
    // split relies.
    void firstHeader(int pageCount)
    {
        const QString counter = pageCount >= 2 ? QStringLiteral(" (1/%1)").arg(pageCount) : QString();
        const CanvasOrderHeader header = m_p.firstHeader(counter);
        if (header.name)
            text(QStringLiteral("CustomerName"), *header.name, m_p.leftMargin, m_p.topMargin);
        double columnY = m_p.topMargin + header.columnTop();
        for (const auto &[element, block] : header.column) {
            // Entries are aligned to the right edge one by one, so short ones do not line up on
            // the left. The extra dot below each is the one counted in the column's height.
            text(element, block, m_p.rightEdge - block.width(), columnY);
            columnY += block.height() + 1;
        }
        y = m_p.topMargin + header.height() + 2;
        if (m_p.previousDebt > 0.001) {
            const CanvasTextBlock debt(QStringLiteral("Geçmiş Borç: ")
                                               + canvasAmountText(m_p.previousDebt)
                                               + QStringLiteral(" TL"),
                                       m_p.textStyle(m_p.smallFontSize, 700),
                                       canvasWithin(m_p.contentWidth));
            text(QStringLiteral("CustomerDebt"), debt, m_p.leftMargin, y);
            y += debt.height() + 1.5;
        }
        divider(QStringLiteral("HeaderDivider"), y);
        y += m_p.strokeWidth() + 1.5;
    }

    // Without a date the header takes the full width and says that the order continues. With one
    // it gets 55 % and the date 40 %, so the two cannot meet when the date is aligned right.
    void continuationHeader(int pageCount)
    {
        const bool noDate = m_p.dateText.isEmpty();
        const CanvasTextBlock header(QStringLiteral("#%1 (%2/%3)").arg(m_p.orderNo).arg(m_pageNo).arg(pageCount)
                                             + (noDate ? QStringLiteral(" - Devam") : QString()),
                                     m_p.textStyle(m_p.itemFontSize, 700),
                                     canvasWithin(noDate ? m_p.contentWidth : 0.55 * m_p.contentWidth));
        text(QStringLiteral("ContinuationHeader"), header, m_p.leftMargin, m_p.topMargin);
        if (!noDate) {
            const CanvasTextBlock date(m_p.dateText, m_p.textStyle(0.88 * m_p.itemFontSize, 500),
                                       canvasWithin(0.4 * m_p.contentWidth));
            double x = m_p.rightEdge - date.width();
            // On a narrow label the date moves closer, to 14 dots after the header, if that lies
            // further left. With a right edge of 300, a 70-dot date, a left margin of 32 and a
            // 120-dot header, it starts at 166 instead of 230.
            if (!m_p.isWide)
                x = std::min(x, m_p.leftMargin + header.width() + 14);
            text(QStringLiteral("Date"), date, x, m_p.topMargin);
        }
        // The same sum as in the continuation header's measurement: the divider 2 dots below the
        // row, and the lines another 2.5 below that.
        const double at = m_p.topMargin + std::max(header.height(), m_p.itemFontSize) + 2;
        divider(QStringLiteral("HeaderDivider"), at);
        y = at + 2.5;
    }

    void items(const QList<CanvasMeasuredItem> &items)
    {
        // Counts within the page, so the second page's first line is named with 2_1. A page
        // without lines still gets its divider.
        int n = 0;
        for (const CanvasMeasuredItem &item : items) {
            ++n;
            const QString suffix = QStringLiteral("%1_%2").arg(m_pageNo).arg(n);
            text(QStringLiteral("ItemName_") + suffix, item.nameLayout, m_p.leftMargin, y);
            if (item.sideBySide) {
                // Aligns the detail with the right edge; one wider than the space between the
                // edges starts at the left margin.
                const double x = checkedClamp(m_p.rightEdge - item.detailLayout.width(),
                                              m_p.leftMargin, m_p.rightEdge);
                text(QStringLiteral("ItemDetail_") + suffix, item.detailLayout, x, y);
                y += std::max(item.nameLayout.height(), item.detailLayout.height())
                     + (m_p.isTall ? 5 : 2.5);
            } else {
                // 0.5 here and 2 after the detail make up the 2.5 in the measured height of a
                // stacked line.
                y += item.nameLayout.height() + 0.5;
                text(QStringLiteral("ItemDetail_") + suffix, item.detailLayout, m_p.leftMargin, y);
                y += item.detailLayout.height() + 2;
            }
        }
        y += 1.5;
        divider(QStringLiteral("ItemsDivider"), y);
    }

    // The QR code's top left corner when it is shown; the printer draws the code itself.
    std::optional<QPoint> footer()
    {
        y += 2.5;
        std::optional<QPoint> qr;
        double width = m_p.contentWidth;
        if (m_p.showQr) {
            // Placed from the canvas edge but kept inside the right edge. A 116-dot code on a
            // 576-dot canvas with an inset of 20 would start at 440; a right edge of 546 pulls it
            // back to 430. The position is a whole number because it goes into the printer's own
            // QR command.
            const int x = int(checkedClamp(std::round(m_p.canvasWidthDots - m_p.qrSizeDots - m_p.qrRightInset),
                                           std::round(m_p.leftMargin),
                                           std::round(m_p.rightEdge - m_p.qrSizeDots)));
            // The code starts level with the footer text unless it would run past the bottom
            // inset. On a 400-dot page with a 116-dot code and an inset of 16 it starts no lower
            // than 268.
            const int top = int(checkedClamp(std::round(y), std::round(m_p.topMargin),
                                             std::round(m_p.pageHeightDots - m_p.qrSizeDots
                                                        - m_p.qrBottomInset)));
            qr = QPoint(x, top);
            // Nothing is painted here, but the area is recorded so that the layout check takes the
            // code into account.
            boxes.append({QStringLiteral("QRCode"), double(x), double(top), m_p.qrSizeDots,
                          m_p.qrSizeDots});
            // The texts wrap 8 dots before the code: with the code at 430 and a left margin of 40
            // they get 382 dots.
            width = checkedClamp(x - m_p.leftMargin - 8, 60.0, m_p.contentWidth);
        }
        const QString note = m_p.note.value_or(QString()).trimmed();
        if (!note.isEmpty()) {
            const CanvasTextBlock block(QStringLiteral("Not: ") + note,
                                        m_p.textStyle(m_p.noteFontSize, 600, true),
                                        canvasWithin(width, 6));
            text(QStringLiteral("FooterNote"), block, m_p.leftMargin, y);
            y += block.height() + 1.5;
        }
        const CanvasTextBlock payment(QStringLiteral("Ödeme: ") + m_p.paymentStatus,
                                      m_p.textStyle(m_p.itemFontSize, 600), canvasWithin(width));
        text(QStringLiteral("FooterPayment"), payment, m_p.leftMargin, y);
        if (m_p.showTotalAmount && m_p.totalAmount) {
            y += payment.height() + 1.5;
            const CanvasTextBlock total(canvasOrderTotalText(*m_p.totalAmount, m_p.discountAmount),
                                        m_p.textStyle(m_p.totalFontSize, 700), canvasWithin(width));
            text(QStringLiteral("FooterTotal"), total, m_p.leftMargin, y);
        }
        return qr;
    }

    // Has to be called before the image is read, so that the painter has finished its work on the
    // pixels.
    void end() { m_painter.end(); }

private:
    const CanvasOrderPageParams &m_p;
    QPainter m_painter;
    int m_pageNo;
};

// The QR text goes inside a quoted argument on one line; a text the printer's code page cannot
// carry fails the label rather than printing a code that scans as something else.
CanvasPageQr orderPageQr(const CanvasOrderPageParams &p, QPoint at)
{
    QString text = p.qrText;
    text.remove(u'\r');
    text.remove(u'\n');
    return {at.x(), at.y(), p.qrCellDots, text};
}

} // namespace

QByteArray renderCanvasOrderPages(const CanvasOrderPageParams &params)
{
    using Engine = TsplCanvasLabelEngine;
    const int pageCount = int(params.pages.size());
    // One area serves the whole label, since the pages share the same size and margins.
    UsablePrintArea area{params.leftMargin, params.topMargin, params.rightEdge,
                         params.continuousMedia
                                 ? std::round(params.pageHeightDots - params.bottomMargin - 2)
                                 : params.usableBottom};
    QByteArray out;
    for (int index = 0; index < pageCount; ++index) {
        const int pageNo = index + 1;
        // A single page is first and last at once and gets both the full header and the footer.
        const bool last = pageNo == pageCount;
        QImage image = Engine::newPage(params.canvasWidthDots, params.pageHeightDots);
        // Checked before a painter is opened on the image, because a null image has no pixels to
        // draw on.
        if (image.isNull())
            throw StateError(QStringLiteral("Canvas rasterization failed for order label page %1")
                                     .arg(pageNo));
        OrderPagePainter page(params, image, pageNo);
        if (pageNo == 1)
            page.firstHeader(pageCount);
        else
            page.continuationHeader(pageCount);
        page.items(params.pages[index]);
        const std::optional<QPoint> qr = last ? page.footer() : std::nullopt;
        // Closes the painter before the rows are taken from the image further down.
        page.end();
        DynamicLabelSizeEngine::validatePageLayout(page.boxes, index, area);

        CanvasPageFrame frame;
        frame.widthMm = params.widthMm;
        frame.heightMm = params.heightMm;
        // Continuous media is framed with no gap, even where its mode made it continuous and the
        // request named one.
        frame.gapMm = params.continuousMedia ? 0 : params.gapMm;
        frame.direction = params.direction;
        frame.bytesPerRow = params.bytesPerRow;
        frame.heightDots = params.pageHeightDots;
        frame.bitmap = Engine::monochromeRows(image, CanvasDarkRule::orderPage);
        // A page missing from the printout would be reported as delivered: fail the label instead.
        if (frame.bitmap.isEmpty())
            throw StateError(QStringLiteral("Canvas rasterization failed for order label page %1")
                                     .arg(pageNo));
        // Set on the last page only, since the position comes from the footer; the code is sent as
        // a command next to the bitmap, not as part of it.
        if (qr)
            frame.qr = orderPageQr(params, *qr);
        out += Engine::framePage(frame);
    }
    return out;
}

} // namespace korvane
