#include "infrastructure/printing/labels/order_label_text_engine.h"

#include "domain/utils/line_unit.h"
#include "domain/utils/phone_numbers.h"
#include "infrastructure/printing/labels/tspl_command_stream.h"
#include "infrastructure/printing/labels/tspl_text_fitting.h"
#include "platform/errors/type_error.h"

#include <cmath>
#include <numeric>

namespace korvane {

using tspl::clampChecked;
using tspl::roundHalfAway;

namespace {

struct OrderLabelLine
{
    QString name;
    double quantity = 1;
    QString unit;
    std::optional<double> unitPrice;
    std::optional<double> total;
};

const Json *orderLabelValue(const Json &line, const char *key, const char *fallbackKey = nullptr)
{
    for (const char *k : { key, fallbackKey }) {
        if (!k)
            continue;
        const auto it = line.find(k);
        if (it != line.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

std::optional<double> orderLabelNumber(const Json &line, const char *key, const char *fallbackKey)
{
    const Json *value = orderLabelValue(line, key, fallbackKey);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw TypeError(QStringLiteral("Order label line \"%1\": expected a number, got %2")
                                .arg(QLatin1String(key), QLatin1String(value->type_name())));
    return value->get<double>();
}

OrderLabelLine orderLabelLine(const Json &line)
{
    if (!line.is_object())
        throw TypeError(QStringLiteral("Order label line: expected an object, got %1")
                                .arg(QLatin1String(line.type_name())));
    OrderLabelLine out;
    const Json *name = orderLabelValue(line, "product_name", "name");
    const QString nameText = !name ? QStringLiteral("Urun")
            : name->is_string()    ? name->get<QString>()
                                   : QString::fromStdString(json::dump(*name));
    out.name = TsplCommandStream::quotedSafe(TsplText::ascii(nameText));
    out.quantity = orderLabelNumber(line, "quantity", nullptr).value_or(1.0);
    out.unit = TsplCommandStream::quotedSafe(
            TsplText::ascii(LineUnit::namedBy(line).value_or(LineUnit::ofQuantity(out.quantity))));
    out.unitPrice = orderLabelNumber(line, "unit_price", "unitPrice");
    out.total = orderLabelNumber(line, "total", "line_total");
    if (!out.total && out.unitPrice)
        out.total = *out.unitPrice * out.quantity;
    return out;
}

QString orderLabelMoney(double value)
{
    return QString::number(value, 'f', 2);
}

QString orderLabelQuantity(double value)
{
    return QString::number(value, 'f', value == std::floor(value) ? 0 : 1);
}

// "2x 12.50 TL = 25.00 TL", "3 adet = 30.00 TL" or "3 adet" for pieces; any other unit is named
// with the quantity's decimals ("1,75 kg x 120.00 TL = 210.00 TL"). The unit price goes when the
// line would not fit `maxChars`, so the total is never cut.
QString orderLabelDetail(const OrderLabelLine &line, int maxChars)
{
    const bool pieces = LineUnit::isPiece(line.unit);
    const QString qt
            = pieces ? orderLabelQuantity(line.quantity) : LineUnit::text(line.quantity, line.unit);
    const QString counted = pieces ? QString(qt + QStringLiteral(" adet")) : qt;
    if (!line.total)
        return counted;
    const QString total
            = QStringLiteral(" = ") + orderLabelMoney(*line.total) + QStringLiteral(" TL");
    if (!line.unitPrice)
        return counted + total;
    const QString price = orderLabelMoney(*line.unitPrice) + QStringLiteral(" TL");
    const QString full = pieces ? qt + QStringLiteral("x ") + price + total
                                : qt + QStringLiteral(" x ") + price + total;
    return full.size() <= maxChars ? full : counted + total;
}

} // namespace

QByteArray OrderLabelTextEngine::generateOrderLabelBytes(const OrderLabelTextInput &in)
{
    const int dpi = tspl::normalizedDpi(in.dpi);
    const auto s = [dpi](int n) {
        return roundHalfAway(double(n) * dpi / 203);
    };
    const int widthMm = clampChecked(in.widthMm, 20, 150);
    const int gapMm = clampChecked(in.gapMm, 0, 10);
    const int heightMm = clampChecked(in.heightMm, 15, 150);
    const int full = tspl::dotsFromMm(widthMm, dpi);
    const int base = widthMm < 55 ? std::min(full, 384) : full;
    const int A = (!in.printableWidthDots || (*in.printableWidthDots == 384 && widthMm >= 55))
            ? base
            : clampChecked(*in.printableWidthDots, 140, base);
    const bool wide = A >= 540;
    const int x0 = roundHalfAway(clampChecked(0.07 * A, 24.0, 40.0));
    const int rm = A > 384 ? 28 : 38;
    const int CW = A - x0 - rm;
    const int RX = A - rm;
    const TsplFontProfile &body = wide ? tsplProfiles::font3Wide : tsplProfiles::font2;
    const TsplFontProfile &big = wide ? tsplProfiles::font4 : tsplProfiles::font3;
    const int E = body.lineHeight;
    const int F = body.maxChars(CW);
    const int Hp = tspl::dotsFromMm(heightMm, dpi);
    const int L = roundHalfAway(clampChecked(0.04 * Hp, 8.0, 16.0));
    const int B = roundHalfAway(clampChecked(0.08 * Hp, 24.0, 40.0));
    const int usable = Hp - B;
    const int t = roundHalfAway(clampChecked(0.01 * Hp, 1.0, 2.0));
    const int tBar = t + s(3);
    const QString q = TsplCommandStream::quotedSafe(TsplText::ascii(in.orderNo));
    const int cell = (wide || A >= 440) ? 3 : 2;
    const int V = cell * (q.size() <= 25 ? 37 : 41);
    const int qrFree = A - (A > 384 ? 28 : 40) - V;
    // The QR code needs 60 dots of text beside it; a narrower label cannot be laid out.
    const int QX = clampChecked(qrFree, x0 + 60, qrFree);

    const QString G = TsplText::ascii(in.customerName.trimmed());
    const QString P = TsplText::ascii(in.productName.trimmed());
    const QString phone = TsplText::ascii(in.customerPhone.value_or(QString()).trimmed());
    const QStringList noteLines = in.note && !in.note->trimmed().isEmpty()
            ? body.wrap(
                    QStringLiteral("Not: ")
                            + TsplCommandStream::quotedSafe(TsplText::ascii(in.note->trimmed())),
                    CW,
                    6)
            : QStringList();
    const QString D = in.showDate && in.createdAt
            ? in.createdAt->toString(QStringLiteral("dd.MM HH:mm"))
            : QString();
    const bool hasNo = in.showOrderNo && !in.orderNo.trimmed().isEmpty();
    const bool hasDate = in.showDate && !D.isEmpty();
    const bool hasHeader = hasNo || hasDate || !phone.isEmpty();
    const int DX = clampChecked(RX - body.measureWidth(D), x0 + 60, RX);
    // The order number is read in full wherever the label gives it a line of its own.
    const QString orderNo = TsplText::fit(in.orderNo, clampChecked(F - 11, 3, 25));
    // A header row: `left` from the margin and the date at the right end, or, where the two would
    // touch, the date on a row of its own below; how many rows it takes.
    const auto dateRows = [&](const QString &left) {
        return hasDate && !left.isEmpty() && x0 + body.measureWidth(left) + s(16) > DX ? 2 : 1;
    };
    QString head = hasNo ? QStringLiteral("Sip #") + orderNo : QString();
    if (in.showCustomerName && !phone.isEmpty())
        head += QStringLiteral(" Tel: ") + TsplText::fit(phone, 14);
    head = head.trimmed();
    const int headRows = head.isEmpty() ? (hasDate ? 1 : 0) : dateRows(head);
    const bool hasTotal = in.showTotalAmount && in.totalAmount.has_value();
    const bool showDebt = in.debtAmount > 0.001;
    const QString customer = G.isEmpty() ? QStringLiteral("Genel Musteri") : G;

    QList<OrderLabelLine> lines;
    if (in.items && !in.items->isEmpty()) {
        for (const Json &item : *in.items)
            lines.append(orderLabelLine(item));
    } else {
        Json single = { { "product_name", P }, { "quantity", in.quantity } };
        if (in.totalAmount)
            single["total"] = *in.totalAmount;
        lines.append(orderLabelLine(single));
    }
    const bool countShown
            = in.showItemsCount && in.itemsCount && (!in.items || in.items->isEmpty());
    const auto itemHeightOf = [&](const OrderLabelLine &line) {
        return E * (int(body.wrap(line.name, CW, 2).size()) + 1) + 4;
    };
    const auto heightsOf = [&](const QList<OrderLabelLine> &some) {
        return std::accumulate(some.begin(), some.end(), 0, [&](int sum, const OrderLabelLine &l) {
            return sum + itemHeightOf(l);
        });
    };
    const int itemsHeight = heightsOf(lines);
    const int customerHeight = in.showCustomerName ? big.lineHeight + 2 : 0;
    const int totalHeight = hasTotal ? s(26) : 0;
    const QString totalText = hasTotal
            ? QStringLiteral("TOPLAM: TL ") + orderLabelMoney(*in.totalAmount)
            : QString();
    const int totalBesideQr = clampChecked(QX - x0 - 10, 60, A);
    // Beside the QR code a narrow label would cut the total; it then goes below the code, across.
    const auto totalBelowQr = [&](int totalCharWidth) {
        return hasTotal && !q.isEmpty() && totalText.size() > totalBesideQr / totalCharWidth;
    };
    const int notesHeight = E * int(noteLines.size());
    const int Ph = (hasHeader ? E * headRows + L : L) + customerHeight + (showDebt ? E : 0) + s(8)
            + (countShown ? E : 0) + itemsHeight;
    const bool singleTotalBelow = totalBelowQr(8);
    const int S = Ph + s(8) + E + notesHeight + (singleTotalBelow ? 0 : totalHeight);
    const int Q = Ph + s(8) + V + s(6) + (singleTotalBelow ? s(4) + totalHeight : 0);
    const int content = S >= Q ? S + B : Q;
    // Paged, the first page's header names the page too, and every later page's header is the
    // order number with its page and the date.
    const QString pageNine = QStringLiteral(" (9/9)");
    const int firstRows = (hasNo ? dateRows(QStringLiteral("Sip #") + orderNo + pageNine)
                                 : (hasDate ? 1 : 0))
            + (phone.isEmpty() ? 0 : 1);
    const int h1 = L + E * firstRows + customerHeight + (showDebt ? E : 0) + tBar;
    const int hOne = L + (hasHeader ? E * headRows : 0) + customerHeight + (showDebt ? E : 0) + tBar;
    const int hN = E * (hasNo ? dateRows(QStringLiteral("Sip #") + orderNo + pageNine) : 1) + L
            + tBar;
    const bool pagedTotalBelow = totalBelowQr(12);
    const int hF = std::max(E + notesHeight + (pagedTotalBelow ? 0 : totalHeight),
                            V + (pagedTotalBelow ? s(4) + totalHeight : 0))
            + tBar + s(4);

    TsplCommandStream out;
    const auto text = [&](int x, int y, const QString &line) {
        out.text(x, y, body.font, 1, 1, line);
    };
    const auto renderItems = [&](const QList<OrderLabelLine> &some, int y) {
        for (const OrderLabelLine &line : some) {
            for (const QString &nameLine : body.wrap(line.name, CW, 2)) {
                text(x0, y, nameLine);
                y += E;
            }
            text(x0, y, TsplText::fit(orderLabelDetail(line, F), F));
            y += E + 4;
        }
        return y;
    };
    const auto headerRow = [&](int y, const QString &left) {
        if (!left.isEmpty())
            text(x0, y, left);
        if (!hasDate)
            return left.isEmpty() ? y : y + E;
        if (left.isEmpty()) {
            text(x0, y, D);
            return y + E;
        }
        const bool below = dateRows(left) == 2;
        text(below ? DX : std::min(DX, x0 + s(16) + body.measureWidth(left)), below ? y + E : y, D);
        return y + E * (below ? 2 : 1);
    };
    const auto debtLine = [&](int &y) {
        if (showDebt) {
            text(x0, y, QStringLiteral("Brc: TL ") + orderLabelMoney(in.debtAmount));
            y += E;
        }
    };
    const auto footer = [&](int y, int totalCharWidth, int totalMaxChars) {
        const int top = y;
        if (!q.isEmpty())
            out.qrcode(QX, y, QLatin1Char('L'), cell, q);
        text(x0,
             y,
             QStringLiteral("Odm: ")
                     + TsplText::fit(TsplText::ascii(in.paymentStatus),
                                     clampChecked(F - 5, 4, 60)));
        y += E;
        for (const QString &noteLine : noteLines) {
            out.boldText(x0, y, body.font, 1, 1, noteLine);
            y += E;
        }
        if (hasTotal) {
            const bool below = totalBelowQr(totalCharWidth);
            const int wT = below ? CW : totalBesideQr;
            const int at = below ? std::max(y, top + V + s(4)) : y + s(2);
            const QString total
                    = TsplText::fit(totalText, clampChecked(wT / totalCharWidth, 8, totalMaxChars));
            const TsplTextLayout layout = TsplTextLayout::widest(total, wT, wide ? s(32) : s(26));
            out.boldText(x0, at, layout.font, layout.xMultiplier, layout.yMultiplier, total);
        }
    };
    const int sets = clampChecked(in.copies, 1, 20);
    const auto frame = [&](int heightWritten) {
        out.beginLabel({ widthMm, heightWritten, gapMm, in.autoDetectGap, in.direction });
    };

    const bool paged = in.paginate && gapMm >= 1 && hOne + itemsHeight + hF > usable;
    if (!paged) {
        int heightWritten = heightMm;
        if (gapMm < 1 || !in.paginate)
            heightWritten = std::max(heightWritten, int(std::ceil(content * 25.4 / dpi)));
        frame(heightWritten);
        int y = headerRow(L, head);
        if (in.showCustomerName) {
            out.boldText(x0, y, big.font, 1, 1, TsplText::fit(customer, big.maxChars(CW)));
            y += big.lineHeight + s(2);
        }
        debtLine(y);
        out.bar(x0, y, CW, t);
        y += tBar;
        if (countShown) {
            text(x0,
                 y,
                 TsplText::fit(QStringLiteral("- %1 Parca Urun / Paket").arg(*in.itemsCount), F));
            y += E;
        }
        y = renderItems(lines, y);
        out.bar(x0, y, CW, t);
        y += tBar;
        footer(y, 8, 50);
        out.print(sets);
        return out.bytes();
    }

    // Pages: the first as full as it takes, then whole remaining runs that fit with the footer.
    const int cap1 = std::max(2 * E, usable - h1 - tBar);
    const int capLast = std::max(2 * E, usable - hN - hF);
    const int capMid = std::max(2 * E, usable - hN - tBar);
    QList<QList<OrderLabelLine>> pages;
    QList<OrderLabelLine> remaining = lines;
    const auto takeWithin = [&](int cap) {
        QList<OrderLabelLine> page;
        int taken = 0;
        while (!remaining.isEmpty()
               && (page.isEmpty() || taken + itemHeightOf(remaining.first()) <= cap)) {
            taken += itemHeightOf(remaining.first());
            page.append(remaining.takeFirst());
        }
        return page;
    };
    pages.append(takeWithin(cap1));
    if (remaining.isEmpty()) {
        if (pages.first().size() < 2)
            pages.append(QList<OrderLabelLine>());
        else
            remaining.append(pages.first().takeLast());
    }
    while (!remaining.isEmpty()) {
        if (heightsOf(remaining) <= capLast) {
            pages.append(remaining);
            remaining.clear();
        } else {
            pages.append(takeWithin(capMid));
        }
    }

    const int n = int(pages.size());
    for (int k = 1; k <= n; ++k) {
        frame(heightMm);
        int y = L;
        const QString pageOf = QStringLiteral(" (%1/%2)").arg(k).arg(n);
        if (hasNo)
            y = headerRow(L, QStringLiteral("Sip #") + orderNo + pageOf);
        else if (hasDate)
            y = headerRow(L, k == 1 ? QString() : pageOf.trimmed());
        if (k == 1) {
            if (!phone.isEmpty()) {
                text(x0, y, QStringLiteral("Tel: ") + TsplText::fit(formatPhoneForDisplay(phone), 16));
                y += E;
            }
            if (in.showCustomerName) {
                out.boldText(x0, y, big.font, 1, 1, TsplText::fit(customer, big.maxChars(CW)));
                y += big.lineHeight + s(2);
            }
            debtLine(y);
        }
        out.bar(x0, y, CW, t);
        y = renderItems(pages[k - 1], y + tBar);
        out.bar(x0, y, CW, t);
        if (k == n)
            footer(y + tBar, 12, 30);
        out.print(sets);
    }
    return out.bytes();
}

} // namespace korvane
