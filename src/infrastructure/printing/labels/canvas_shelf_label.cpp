#include "infrastructure/printing/labels/canvas_shelf_label.h"

#include "domain/utils/checked_clamp.h"
#include "infrastructure/printing/labels/canvas_label_engine.h"
#include "infrastructure/printing/labels/label_barcode.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

double shelfClamp(double value, double lo, double hi)
{
    return checkedClamp(value, lo, hi);
}

std::optional<QImage> shelfLogo(const CanvasShelfLabelRequest &request)
{
    if (!request.logoBytes) {
        const QImage lockup = canvasShelfFallbackLockup();
        return lockup.isNull() ? std::nullopt : std::optional<QImage>(lockup);
    }
    if (request.logoBytes->isEmpty())
        return std::nullopt;
    const QImage image = QImage::fromData(*request.logoBytes);
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return std::nullopt;
    return image;
}

} // namespace

std::pair<QString, QString> canvasShelfPriceParts(double price)
{
    const qint64 kurus = qint64(std::round(price * 100));
    const qint64 lira = std::abs(kurus) / 100;
    QString digits = QString::number(lira);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u'.');
    if (kurus < 0)
        digits.prepend(u'-');
    return {digits, QStringLiteral("%1").arg(std::abs(kurus) % 100, 2, 10, QLatin1Char('0'))};
}

QString canvasShelfUnitText(const QString &unit)
{
    const QString lower = unit.toLower().trimmed();
    return lower.isEmpty() || lower == QStringLiteral("adet") ? QStringLiteral("Ad.") : lower;
}

QImage canvasShelfFallbackLockup()
{
    QSvgRenderer renderer(QStringLiteral(":/assets/branding/lockups/korvane-os-color-128h.svg"));
    if (!renderer.isValid())
        return {};
    QImage image(400, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

QByteArray generateShelfLabelBytes(const CanvasShelfLabelRequest &request)
{
    using Engine = TsplCanvasLabelEngine;
    const LabelModel &label = request.label;
    const CanvasPageGeometry g = Engine::pageGeometry(request.widthMm, request.heightMm, request.dpi,
                                                      request.printableWidthDots, 120);
    const double H = g.heightDots;
    const double W = g.canvasWidthDots;
    const double margin = Engine::mmToDots(g.widthMm > 54 ? 4 : 3, g.dpi);
    const double top = Engine::mmToDots(1.5, g.dpi);
    const double bottom = Engine::mmToDots(2.5, g.dpi);
    const double left = margin;
    const double right = W - margin;
    const double cw = W - 2 * margin;
    const double band = shelfClamp(0.23 * H, 42, 76);
    const double barcodeHeight = shelfClamp(0.115 * H, 24, 36);
    const double barcodeWidth = shelfClamp(0.44 * cw, 140, 300);
    const double priceLimit = 0.49 * cw;

    const auto ts = [&](double size, int weight) {
        CanvasTextStyle style;
        style.fontSize = size;
        style.fontWeight = weight;
        style.family = request.fontFamily;
        return style;
    };

    QImage page = Engine::newPage(g.canvasWidthDots, g.heightDots);
    if (page.isNull())
        throw StateError(QStringLiteral("Canvas rasterization failed for shelf label"));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    if (request.showBusinessName) {
        if (const std::optional<QImage> logo = shelfLogo(request)) {
            // The lockup's own canvas has a margin around the mark; only its inner box is shown.
            const QRectF source = logo->size() == QSize(400, 128) ? QRectF(19, 19, 368, 90)
                                                                  : QRectF(logo->rect());
            const double aspect = source.width() / source.height();
            const double drawnWidth = std::min(band * aspect, 0.72 * cw);
            const double drawnHeight = drawnWidth / aspect;
            painter.drawImage(QRectF((W - drawnWidth) / 2, top + (band - drawnHeight) / 2,
                                     drawnWidth, drawnHeight),
                              *logo, source);
        } else {
            const QString business = label.businessName.value_or(QString()).trimmed();
            const CanvasTextBlock name(business.isEmpty() ? QStringLiteral("Korvane OS") : business,
                                       ts(0.75 * band, 700));
            name.paint(painter, (W - name.width()) / 2, top);
        }
    }

    const QString shelf = label.shelfCode.value_or(QString()).trimmed();
    const QString barcode = label.barcode.value_or(QString());
    const QString code = !barcode.isEmpty() ? barcode : label.shelfCode.value_or(QString());
    const QString origin = label.origin.isEmpty() ? QStringLiteral("TÜRKİYE") : label.origin;
    const CanvasTextBlock unitLine(QStringLiteral("Birim Fiyatı: ")
                                           + canvasAmountText(label.unitPrice.value_or(label.price))
                                           + QStringLiteral(" TL / ") + canvasShelfUnitText(label.unit),
                                   ts(shelfClamp(0.05 * H, 10, 15), 700), canvasWithin(0.48 * cw));
    const CanvasTextBlock codeLine(QStringLiteral("Kod: ") + code
                                           + (shelf.isEmpty() ? QString()
                                                              : QStringLiteral("   Raf: ") + shelf),
                                   ts(shelfClamp(0.058 * H, 11, 17), 700), canvasWithin(0.48 * cw));
    const CanvasTextBlock originLine(QStringLiteral("Menşei: ") + origin
                                             + QStringLiteral("  •  F.D.T: ")
                                             + label.timestamp.toString(QStringLiteral("dd.MM.yyyy")),
                                     ts(shelfClamp(0.044 * H, 9, 13), 600), canvasWithin(cw));
    const CanvasTextBlock vatNote(QStringLiteral("KDV Dahildir"), ts(shelfClamp(0.046 * H, 9.5, 14), 700));

    // Named rather than bound: the lambda below captures them, which clang 14 refuses for bindings.
    const auto priceParts = canvasShelfPriceParts(label.price);
    const auto &liraText = priceParts.first;
    const auto &kurusText = priceParts.second;
    double priceSize = shelfClamp(0.235 * H, 30, 70);
    CanvasTextBlock lira, kurus, sign;
    double g1 = 0, g2 = 0, priceWidth = 0;
    const auto layoutPrice = [&] {
        lira = CanvasTextBlock(liraText, ts(priceSize, 900));
        kurus = CanvasTextBlock(kurusText, ts(shelfClamp(0.44 * priceSize, 15, 32), 900));
        sign = CanvasTextBlock(QStringLiteral("₺"), ts(shelfClamp(0.48 * priceSize, 16, 34), 700));
        g1 = shelfClamp(0.08 * priceSize, 3, 7);
        g2 = shelfClamp(0.05 * priceSize, 2, 4);
        priceWidth = sign.width() + g1 + lira.width() + g2 + kurus.width();
    };
    layoutPrice();
    while (priceWidth > priceLimit && priceSize > 20) {
        priceSize -= 1;
        layoutPrice();
    }

    // The barcode shares its rows with the price: whole-dot modules of the size the design's
    // width gives, narrowed to what scans; when even that does not fit beside the price, the
    // price gives way down to its smallest size, and only then is the code left as text.
    std::optional<LabelBarcodePlan> barcodePlan;
    if (request.showBarcode && !code.isEmpty()) {
        const std::optional<LabelBarcodePlan> free = planLabelBarcode(code, g.dpi, 1e9);
        const int preferred = free ? int(barcodeWidth / free->modules) : 0;
        const auto place = [&] {
            const double bound = request.showPrice ? right - priceWidth - shelfClamp(0.02 * cw, 4, 10)
                                                   : W;
            return planLabelBarcodeWithin(code, g.dpi, left, bound, preferred);
        };
        barcodePlan = place();
        while (free && !barcodePlan && request.showPrice && priceSize > 20) {
            priceSize -= 1;
            layoutPrice();
            barcodePlan = place();
        }
        if (!barcodePlan && request.notes)
            request.notes->append(QStringLiteral("Barkod %1 bu etiket boyutunda okunur "
                                                 "basılamadı; kod yazı olarak basıldı.")
                                          .arg(code));
    }

    const double unitTop = H - bottom - unitLine.height();
    const double barcodeTop = unitTop - 2.5 - barcodeHeight;
    const double codeTop = barcodeTop - 2 - codeLine.height();
    const double originTop = codeTop - 2 - originLine.height();
    const double priceTop = unitTop - 0.82 * lira.height();
    double divider = originTop - 2.5;
    if (request.showPrice)
        divider = std::min(divider, priceTop - 3);

    const double nameTop = top + band + 2;
    const double nameSpace = divider - 3 - nameTop;
    CanvasTextLimits nameLimits;
    nameLimits.maxWidth = cw;
    nameLimits.minWidth = cw;
    nameLimits.centered = true;
    nameLimits.maxLines = 2;
    nameLimits.ellipsis = QStringLiteral("...");
    double nameSize = shelfClamp(0.165 * H, 26, 54);
    CanvasTextBlock name(label.productName, ts(nameSize, 900), nameLimits);
    if (name.lineCount() == 2) {
        nameSize = shelfClamp(0.125 * H, 22, 40);
        name = CanvasTextBlock(label.productName, ts(nameSize, 900), nameLimits);
    }
    while (name.height() > nameSpace && nameSize > 13) {
        nameSize -= 1;
        name = CanvasTextBlock(label.productName, ts(nameSize, 900), nameLimits);
    }
    name.paint(painter, left, nameTop + (nameSpace - name.height()) / 2);

    painter.fillRect(QRectF(left, divider - 0.9, right - left, 1.8), Qt::black);
    originLine.paint(painter, left, originTop);
    codeLine.paint(painter, left, codeTop);
    if (barcodePlan)
        Engine::fillBars(painter, labelBarcodeBars(*barcodePlan, barcodeHeight),
                         barcodePlan->barsX, std::round(barcodeTop));
    unitLine.paint(painter, left, unitTop);
    if (request.showPrice) {
        const double liraX = right - priceWidth + sign.width() + g1;
        sign.paint(painter, right - priceWidth, priceTop + 0.65 * (lira.height() - sign.height()));
        lira.paint(painter, liraX, priceTop);
        kurus.paint(painter, liraX + lira.width() + g2, priceTop);
        vatNote.paint(painter, liraX, unitTop + unitLine.height() - vatNote.height());
    }
    painter.end();

    CanvasPageFrame frame;
    frame.widthMm = g.widthMm;
    frame.heightMm = g.heightMm;
    frame.gapMm = request.gapMm;
    frame.direction = request.direction;
    frame.bytesPerRow = g.bytesPerRow;
    frame.heightDots = g.heightDots;
    frame.bitmap = Engine::monochromeRows(page, CanvasDarkRule::singlePage);
    if (frame.bitmap.isEmpty())
        throw StateError(QStringLiteral("Canvas rasterization failed for shelf label"));
    return Engine::framePage(frame);
}

QCoro::Task<QByteArray> generateShelfLabelBytesAsync(CanvasShelfLabelRequest request)
{
    if (!request.fontFamily)
        request.fontFamily = co_await TsplCanvasLabelEngine::ensureFontLoaded();
    co_return generateShelfLabelBytes(request);
}

} // namespace korvane
