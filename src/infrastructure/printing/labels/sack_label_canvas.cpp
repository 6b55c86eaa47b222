#include "infrastructure/printing/labels/sack_label_canvas.h"

#include "domain/utils/checked_clamp.h"
#include "infrastructure/printing/labels/canvas_label_engine.h"
#include "infrastructure/printing/labels/label_barcode.h"
#include "platform/clock/clock.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// A size that grows with the label's scale, within its own bounds.
double sackScaled(double factor, double scale, double lo, double hi)
{
    return checkedClamp(factor * scale, lo, hi);
}

QString sackOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

QByteArray generateHazelnutSackLabelBytes(const HazelnutSackLabelRequest &request)
{
    using Engine = TsplCanvasLabelEngine;
    const int dpi = Engine::effectiveDpi(request.dpi);
    const int widthMm = std::clamp(request.widthMm, 20, 150);
    const int heightMm = std::clamp(request.heightMm, 15, 120);
    int printable = Engine::mmToDots(widthMm, dpi);
    if (widthMm <= 54)
        printable = std::min(printable, Engine::mmToDots(48, dpi));
    // The hazelnut screen passes 384 for any printer on 58 mm paper; on wider labels that value is
    // its default, not a limit.
    if (request.printableWidthDots && *request.printableWidthDots > 100
        && !(*request.printableWidthDots == 384 && widthMm > 54))
        printable = std::min(printable, *request.printableWidthDots);
    const int heightDots = Engine::mmToDots(heightMm, dpi);
    const int bytesPerRow = (printable + 7) / 8;
    const int pageWidth = bytesPerRow * 8;
    const double scale = std::min(pageWidth / 384.0, heightDots / 240.0);
    const double sideMm = widthMm <= 54 ? 2.5 : (widthMm < 80 ? 3 : 4);
    const double side = Engine::mmToDots(sideMm, dpi);
    const double content = pageWidth - 2 * side;
    const double topMargin = Engine::mmToDots(heightMm > 30 ? 2.5 : 1.5, dpi);
    const double bottomMargin = Engine::mmToDots(heightMm > 30 ? 3 : 2, dpi);
    const bool wide = widthMm >= 70;
    const bool tall = heightMm >= 45;

    const double headerSize = sackScaled(13.5, scale, 11, 26);
    const double dateSize = sackScaled(10, scale, 8.5, 18);
    const double badgeSize = sackScaled(14.5, scale, 12, 32);
    const double nameSize = sackScaled(16, scale, 13, 34);
    const double weightsSize = sackScaled(10.5, scale, 9, 18);
    const double warehouseSize = sackScaled(10, scale, 8.5, 16);
    const double captionSize = sackScaled(11, scale, 9, 20);
    const double rule = sackScaled(1.2, scale, 1, 2.5);
    const double gapBelowFirstRow = sackScaled(2, scale, 2, 6);
    const double gapBeforeBadge = sackScaled(3.5, scale, 3, 8);
    const double badgeInsetX = sackScaled(6, scale, 5, 14);
    const double badgeInsetY = sackScaled(2.5, scale, 2, 7);
    const double badgeRadius = sackScaled(5, scale, 4, 10);
    const double nameBadgeGap = sackScaled(8, scale, 6, 16);
    const double gapAfterBadge = sackScaled(3, scale, 3, 8);
    const double lineGap = sackScaled(2, scale, 2, 5);
    const double gapBeforeBarcode = sackScaled(3, scale, 3, 6);

    const auto ts = [&](double size, int weight, QColor color = Qt::black) {
        CanvasTextStyle style;
        style.fontSize = size;
        style.fontWeight = weight;
        style.color = color;
        style.family = request.fontFamily;
        return style;
    };

    QImage page = Engine::newPage(pageWidth, heightDots);
    if (page.isNull())
        throw StateError(QStringLiteral("Canvas rasterization failed for sack label"));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const auto drawRule = [&](double y) {
        painter.fillRect(QRectF(side, y - rule / 2, pageWidth - 2 * side, rule), Qt::black);
    };

    double y = topMargin;
    const QString business = request.businessName.value_or(QString()).trimmed();
    const CanvasTextBlock name(business.isEmpty() ? QStringLiteral("KORVANE FINDIK") : business,
                               ts(headerSize, 800), canvasWithin((wide ? 0.68 : 0.6) * content));
    const QDateTime when = request.timestamp.value_or(Clock::instance().now());
    const CanvasTextBlock date(when.toString(QStringLiteral("dd.MM.yy HH:mm")), ts(dateSize, 600),
                               canvasWithin((wide ? 0.32 : 0.4) * content));
    name.paint(painter, side, y);
    date.paint(painter, pageWidth - side - date.width(), y + (name.height() - date.height()) / 2);
    y += std::max(name.height(), date.height()) + gapBelowFirstRow;
    drawRule(y);

    y += gapBeforeBadge;
    const CanvasTextBlock badgeText(
            QStringLiteral("ÇUVAL %1 / %2").arg(request.sackNo).arg(request.sackCount),
            ts(badgeSize, 900, Qt::white));
    const double badgeWidth = badgeText.width() + 2 * badgeInsetX;
    const double badgeHeight = badgeText.height() + 2 * badgeInsetY;
    const double badgeLeft = pageWidth - side - badgeWidth;
    QPainterPath badge;
    badge.addRoundedRect(QRectF(badgeLeft, y, badgeWidth, badgeHeight), badgeRadius, badgeRadius);
    painter.fillPath(badge, Qt::black);
    badgeText.paint(painter, badgeLeft + badgeInsetX, y + badgeInsetY);
    const CanvasTextBlock customer(request.customerName, ts(nameSize, 800),
                                   canvasWithin(content - badgeWidth - nameBadgeGap, tall ? 2 : 1,
                                          QStringLiteral("…")));
    customer.paint(painter, side, y + (badgeHeight - customer.height()) / 2);
    y += std::max(customer.height(), badgeHeight) + gapAfterBadge;

    const CanvasTextBlock rendiment(
            QStringLiteral("Randıman: ") + sackOneDecimal(request.rendiment) + QStringLiteral(" R"),
            ts(headerSize, 800));
    const CanvasTextBlock net(
            QStringLiteral("Parti Net: ") + sackOneDecimal(request.netKg) + QStringLiteral(" kg"),
            ts(headerSize, 800));
    rendiment.paint(painter, side, y);
    net.paint(painter, pageWidth - side - net.width(), y);
    y += std::max(rendiment.height(), net.height()) + lineGap;

    if (tall && (request.grossKg > 0.01 || request.tareKg > 0.01)) {
        const CanvasTextBlock weights(QStringLiteral("Dara: ") + sackOneDecimal(request.tareKg)
                                              + QStringLiteral(" kg  |  Brüt: ")
                                              + sackOneDecimal(request.grossKg)
                                              + QStringLiteral(" kg"),
                                      ts(weightsSize, 600), canvasWithin(content));
        weights.paint(painter, side, y);
        y += weights.height() + lineGap;
    }
    const QString warehouse = request.warehouseName.value_or(QString()).trimmed();
    if (tall && !warehouse.isEmpty()) {
        const CanvasTextBlock depot(QStringLiteral("Depo: ") + warehouse, ts(warehouseSize, 600),
                                    canvasWithin(content));
        depot.paint(painter, side, y);
        y += depot.height() + lineGap;
    }
    drawRule(y);

    const QString receipt = request.receiptNo.trimmed();
    const QString code = receipt.isEmpty() ? QStringLiteral("EM-%1").arg(request.sackNo) : receipt;
    const CanvasTextBlock caption(QStringLiteral("#%1  (Çuval %2/%3)")
                                          .arg(code)
                                          .arg(request.sackNo)
                                          .arg(request.sackCount),
                                  ts(captionSize, 700));
    y += gapBeforeBarcode;
    const double maxBarcodeHeight = tall ? 130 : (heightMm < 38 ? 42 : 65);
    const double barcodeHeight = checkedClamp(
            heightDots - bottomMargin - y - caption.height() - 4 * scale, 18.0, maxBarcodeHeight);
    const double barcodeWidth = checkedClamp(0.82 * content, 180.0, content - 10);
    // Whole-dot modules as wide as the design's width allows, centred with their quiet zones on
    // the page; a code that cannot be carried or does not fit is left out, and the caption under
    // it still names the receipt.
    const std::optional<LabelBarcodePlan> free = planLabelBarcode(code, dpi, 1e9);
    const std::optional<LabelBarcodePlan> plan = free
            ? planLabelBarcode(code, dpi, pageWidth, int(barcodeWidth / free->modules))
            : std::nullopt;
    if (plan)
        Engine::fillBars(painter, labelBarcodeBars(*plan, barcodeHeight),
                         (pageWidth - plan->widthDots) / 2, std::round(y));
    caption.paint(painter, std::max(side, side + (content - caption.width()) / 2),
                  y + barcodeHeight + lineGap);
    painter.end();

    const QByteArray bitmap = Engine::monochromeRows(page, CanvasDarkRule::singlePage);
    if (bitmap.isEmpty())
        throw StateError(QStringLiteral("Canvas rasterization failed for sack label"));
    CanvasPageFrame frame;
    frame.widthMm = widthMm;
    frame.heightMm = heightMm;
    frame.gapMm = request.gapMm;
    frame.direction = 1;
    frame.bytesPerRow = bytesPerRow;
    frame.heightDots = heightDots;
    frame.bitmap = bitmap;
    frame.copies = request.copies;
    return Engine::framePage(frame);
}

QCoro::Task<QByteArray> generateHazelnutSackLabelBytesAsync(HazelnutSackLabelRequest request)
{
    if (!request.fontFamily)
        request.fontFamily = co_await TsplCanvasLabelEngine::ensureFontLoaded();
    co_return generateHazelnutSackLabelBytes(request);
}

} // namespace korvane
