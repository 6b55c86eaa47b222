#include "infrastructure/printing/labels/product_label_text_engine.h"

#include "infrastructure/printing/labels/label_barcode.h"
#include "infrastructure/printing/labels/tspl_command_stream.h"
#include "infrastructure/printing/labels/tspl_logo_bitmap.h"
#include "infrastructure/printing/labels/tspl_text_fitting.h"

#include <QRegularExpression>

namespace korvane {

using tspl::clampChecked;
using tspl::roundHalfAway;

QString ProductLabelTextEngine::barcodeContent(const QString &text)
{
    static const QRegularExpression notAllowed(QStringLiteral("[^A-Za-z0-9._/-]"));
    QString code = text.trimmed();
    code.remove(notAllowed);
    return code.size() <= 20 ? code : QString();
}

QStringList ProductLabelTextEngine::wrapProductName(const QString &text, int maxChars)
{
    static const QRegularExpression whiteRun(QStringLiteral("\\s+"));
    QString cleaned = TsplText::ascii(text.trimmed().replace(whiteRun, QStringLiteral(" ")));
    cleaned.replace(QLatin1Char('"'), QLatin1Char('\''));
    if (cleaned.size() <= maxChars)
        return { cleaned };
    QStringList closed;
    QString current;
    bool stopped = false;
    for (const QString &word : cleaned.split(QLatin1Char(' '))) {
        const QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (joined.size() <= maxChars || current.isEmpty()) {
            current = joined;
            continue;
        }
        closed.append(current);
        current = word;
        if (closed.size() == 2) {
            stopped = true;
            break;
        }
    }
    if (!stopped && !current.isEmpty())
        closed.append(current);
    QStringList lines;
    for (const QString &line : std::as_const(closed))
        lines.append(TsplText::fit(line, maxChars));
    if (lines.isEmpty())
        lines.append(TsplText::fit(cleaned, maxChars));
    return lines;
}

QByteArray ProductLabelTextEngine::generateLabelBytes(const LabelModel &label,
                                                      const ProductLabelTextOptions &o)
{
    const int widthMm = clampChecked(o.widthMm, 20, 120);
    const int heightMm = clampChecked(o.heightMm, 15, 120);
    const int gapMm = clampChecked(o.gapMm, 0, 10);
    const int dpi = tspl::normalizedDpi(o.dpi);
    const int full = tspl::dotsFromMm(widthMm, dpi);
    const int W = (!o.printableWidthDots || (*o.printableWidthDots == 384 && widthMm >= 55))
            ? full
            : clampChecked(*o.printableWidthDots, 140, full);
    const int H = tspl::dotsFromMm(heightMm, dpi);
    const int m = roundHalfAway(clampChecked(0.04 * W, 12.0, 24.0));
    const int top = roundHalfAway(clampChecked(0.05 * H, 10.0, 22.0));
    const int CW = W - 2 * m;
    const int right = W - m;
    const double u = H / 240.0;
    const double f = o.fontSize == QStringLiteral("Küçük") ? 0.9
            : o.fontSize == QStringLiteral("Büyük")        ? 1.15
                                                           : 1.0;
    const auto centred = [&](double textWidth) {
        return roundHalfAway(clampChecked((W - textWidth) / 2, double(m), double(right)));
    };

    TsplCommandStream out;
    out.beginLabel({ widthMm, heightMm, gapMm, o.autoDetectGap, o.direction });
    int y = top;

    if (o.showBusinessName) {
        const int logoMax = roundHalfAway(clampChecked(0.18 * H * f, 12.0, 36.0));
        const auto logo = o.logoBytes ? TsplLogoBitmap::generate(*o.logoBytes, W, y, logoMax)
                                      : std::nullopt;
        if (logo) {
            out.addAll(logo->command);
            y += logo->height + roundHalfAway(3 * u);
        } else if (label.businessName && !label.businessName->trimmed().isEmpty()) {
            const QString t
                    = TsplText::fit(label.businessName->trimmed(), clampChecked(CW / 12, 4, 50));
            const int x = clampChecked(roundHalfAway((W - t.size() * 12) / 2.0), m, right);
            out.boldText(x, y, QStringLiteral("2"), 1, 1, t);
            y += 22;
        }
    }

    if (o.showBrand && label.brand && !label.brand->trimmed().isEmpty()) {
        const QString t = TsplText::fit(*label.brand, clampChecked(CW / 8, 4, 50));
        const int x = clampChecked(roundHalfAway((W - t.size() * 8) / 2.0), m, right);
        out.text(x, y, QStringLiteral("1"), 1, 1, t);
        y += 14;
    }

    const QString name = TsplText::ascii(label.productName);
    const int L = int(name.size());
    const int one = clampChecked(CW / 16, 6, 26);
    const int line = clampChecked(CW / 12, 8, 42);
    if (L <= one) {
        out.boldText(centred(L * 16.0), y, QStringLiteral("3"), 1, 1, name);
        y += 26;
    } else if (L > line) {
        for (const QString &l : wrapProductName(name, line)) {
            out.boldText(centred(l.size() * 12.0), y, QStringLiteral("2"), 1, 1, l);
            y += 21;
        }
    } else {
        out.boldText(centred(L * 12.0), y, QStringLiteral("2"), 1, 1, name);
        y += 22;
    }

    y = std::min(y, H - roundHalfAway(clampChecked(0.35 * H, 36.0, 120.0)));
    const int b = roundHalfAway(clampChecked(0.01 * H, 1.0, 3.0));
    out.bar(m, y, CW, b);
    const int g = roundHalfAway(2 * u);
    y += b + g;
    const int rest = clampChecked(H - y - top, 24, H);

    const QString code = barcodeContent(label.barcode.value_or(QString()));
    const QString price = QString::number(label.price, 'f', 2);
    const qsizetype point = price.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? price : price.left(point);
    const QString fraction = point < 0 ? QStringLiteral("00") : price.mid(point + 1);
    const int priceChars = int(whole.size() + 1 + fraction.size());
    // The price block starts where the layout puts it, or further right when the barcode needs
    // the room, as long as the price still fits in the smallest font; a barcode that does not
    // fit even so is printed as its text, which a person can key in.
    int px = clampChecked(int(code.size()) * 11 + m + 45, roundHalfAway(0.42 * W),
                          roundHalfAway(0.58 * W));
    std::optional<LabelBarcodePlan> plan;
    bool priceBelow = false;
    const int barcodeHeight = roundHalfAway(clampChecked(0.6 * rest, 18.0, 48.0));
    if (o.showBarcode && !code.isEmpty()) {
        const int gap = 4;
        const int latest = o.showPrice ? right - (priceChars * 12 + 16) : W;
        plan = planLabelBarcodeWithin(code, dpi, m,
                                      (o.showPrice ? px : W) - gap, 0);
        if (!plan && o.showPrice) {
            plan = planLabelBarcodeWithin(code, dpi, m, latest - gap, 0);
            if (plan)
                px = std::max(px, plan->barsX + plan->widthDots + plan->quietRightDots + gap);
        }
        // Still too wide beside the price: the barcode takes the whole width and the price
        // moves below it, when the band is tall enough for both.
        if (!plan && o.showPrice && rest >= barcodeHeight + 2 * g + 32) {
            plan = planLabelBarcodeWithin(code, dpi, m, W, 0);
            priceBelow = bool(plan);
        }
        if (!plan) {
            // The code as text takes the barcode's row across the width; the price goes below.
            priceBelow = o.showPrice;
            if (o.notes)
                o.notes->append(QStringLiteral("Barkod %1 bu etiket boyutunda okunur basılamadı; "
                                               "kod yazı olarak basıldı.")
                                        .arg(code));
        }
    }
    const bool barcodePrinted = bool(plan);
    if (plan)
        out.barcode(plan->barsX, y, tsplBarcodeType(plan->symbology), barcodeHeight,
                    plan->moduleDots, plan->data);
    else if (o.showBarcode && !code.isEmpty())
        out.text(m, y, QStringLiteral("2"), 1, 1, TsplText::fit(code, std::max(3, CW / 12)));

    if (o.showPrice) {
        if (barcodePrinted && !priceBelow) {
            const int pw = clampChecked(right - px, 40, W);
            const QString t = whole + QLatin1Char(',') + fraction;
            const int n = int(t.size());
            const auto [font, cw] = pw >= n * 24 + 16 ? std::pair { QStringLiteral("4"), 24 }
                    : pw >= n * 16 + 16               ? std::pair { QStringLiteral("3"), 16 }
                                                      : std::pair { QStringLiteral("2"), 12 };
            const int x = clampChecked(roundHalfAway(px + (pw - n * cw - 16) / 2.0), px, right);
            out.text(x,
                     y + g + roundHalfAway(6 * u),
                     QStringLiteral("2"),
                     1,
                     1,
                     QStringLiteral("TL"));
            out.boldText(x + 16, y + g, font, 1, 1, t);
            if (o.showVat)
                out.text(x,
                         y + rest - roundHalfAway(10 * u),
                         QStringLiteral("1"),
                         1,
                         1,
                         QStringLiteral("(KDV Dahil)"));
        } else {
            const QString t = QStringLiteral("TL ") + whole + QLatin1Char('.') + fraction;
            const int n = int(t.size());
            const auto [font, cw] = CW >= n * 24 ? std::pair { QStringLiteral("4"), 24 }
                    : CW >= n * 16               ? std::pair { QStringLiteral("3"), 16 }
                                                 : std::pair { QStringLiteral("2"), 12 };
            out.boldText(centred(double(n) * cw), y + g + (priceBelow ? barcodeHeight + g : 0),
                         font, 1, 1, t);
            if (o.showVat)
                out.text(centred(88.0),
                         y + rest - roundHalfAway(10 * u),
                         QStringLiteral("1"),
                         1,
                         1,
                         QStringLiteral("(KDV Dahil)"));
        }
    }

    out.print(1);
    return out.bytes();
}

} // namespace korvane
