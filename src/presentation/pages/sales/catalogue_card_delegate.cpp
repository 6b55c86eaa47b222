#include "presentation/pages/sales/catalogue_card_delegate.h"

#include "config/theme/app_typography.h"
#include "config/turkish_normalization.h"
#include "presentation/pages/products/product_list_model.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/product_image_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace korvane {

namespace {

const QColor kCatalogCardGreen { 0x11, 0x87, 0x5D };
const QColor kCatalogCardInk { 0x0F, 0x17, 0x2A };
const QColor kCatalogCardMuted { 0x64, 0x74, 0x8B };

QColor catalogCardFaded(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

QFont catalogCardFont(int pixelSize, int weight)
{
    return AppTypography::make(AppTypography::textFamily(), pixelSize, weight);
}

} // namespace

QString CatalogCardLook::formatPrice(double price, bool weighed)
{
    const bool whole = std::trunc(price) == price;
    return QStringLiteral("₺") + QString::number(price, 'f', whole ? 0 : 2)
            + (weighed ? QStringLiteral("/kg") : QString());
}

CatalogCardLook CatalogCardLook::of(const ProductEntity &product)
{
    CatalogCardLook look;
    const double quantity = product.quantity.toDouble();
    look.stock = quantity <= 0 ? Stock::out
                               : (quantity <= kLowStockBound ? Stock::low : Stock::normal);
    look.category = TurkishNormalization::toTurkishUpperCase(product.category);
    look.priceText = formatPrice(product.price, product.isWeighed());
    look.blocked = look.stock == Stock::out;
    switch (look.stock) {
    case Stock::out:
        look.badgeText = QStringLiteral("Tükendi");
        look.badgeFill = QColor(0xFE, 0xE2, 0xE2);
        look.badgeInk = QColor(0xDC, 0x26, 0x26);
        look.cardFill = QColor(0xFF, 0xF5, 0xF5);
        look.cardBorder = catalogCardFaded(QColor(0xFC, 0xA5, 0xA5), 0.55);
        break;
    case Stock::low:
        look.badgeText = product.formattedQuantity() + QStringLiteral(" adet");
        look.badgeFill = QColor(0xFE, 0xF9, 0xC3);
        look.badgeInk = QColor(0x85, 0x4D, 0x0E);
        look.cardFill = QColor(0xFF, 0xFD, 0xF5);
        look.cardBorder = catalogCardFaded(QColor(0xEA, 0xB3, 0x08), 0.55);
        break;
    case Stock::normal:
        look.badgeText = product.formattedQuantity();
        look.badgeFill = QColor(0xE9, 0xF6, 0xEF);
        look.badgeInk = QColor(0x08, 0x6B, 0x48);
        look.cardFill = Qt::white;
        look.cardBorder = QColor(0xE2, 0xE8, 0xF0);
        break;
    }
    if (product.isWeighed())
        look.badgeText = QStringLiteral("⚖ kg");
    return look;
}

CatalogProductCardDelegate::Geometry
CatalogProductCardDelegate::geometry(const QRect &cell, const ProductEntity &product)
{
    Geometry g;
    const int half = kGap / 2;
    g.card = cell.adjusted(half, half, -(kGap - half), -(kGap - half));
    g.compact = g.card.width() < kCompactBelow;
    const int padding = g.compact ? 9 : 11;
    const int gap = g.compact ? 5 : 8;
    const int picture = g.compact ? 46 : 72;
    const QRect inner = g.card.adjusted(padding, padding, -padding, -padding);

    const QFontMetrics badgeMetrics(catalogCardFont(11, QFont::Bold));
    const int badgeWidth = std::min(inner.width() / 2 + 10,
                                    badgeMetrics.horizontalAdvance(CatalogCardLook::of(product).badgeText)
                                            + 14);
    g.badge = QRect(inner.right() - badgeWidth + 1, inner.top(), badgeWidth, 20);
    g.category = QRect(inner.left(), inner.top(), g.badge.left() - 6 - inner.left(), 20);
    g.picture = QRect(inner.center().x() - picture / 2 + 1, g.badge.bottom() + 1 + gap, picture,
                      picture);
    g.plus = QRect(inner.right() - 31, inner.bottom() - 31, 32, 32);
    g.price = QRect(inner.left(), g.plus.top(), g.plus.left() - 6 - inner.left(), 32);
    const int nameTop = g.picture.bottom() + 1 + gap;
    const int nameBottom = g.plus.top() - (g.compact ? 5 : 10);
    g.name = QRect(inner.left(), nameTop, inner.width(), std::max(0, nameBottom - nameTop));
    return g;
}

QSize CatalogProductCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_cell;
}

void CatalogProductCardDelegate::paint(QPainter *painter,
                                       const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(ProductListModel::LoadingRowRole).toBool()) {
        const QRect ring(option.rect.center() - QPoint(11, 11), QSize(22, 22));
        painter->setPen(QPen(kCatalogCardGreen, 3, Qt::SolidLine, Qt::RoundCap));
        painter->drawArc(ring, 90 * 16, -270 * 16);
        painter->restore();
        return;
    }
    const auto *model = qobject_cast<const ProductListModel *>(index.model());
    const ProductEntity *product = model ? model->productAt(index.row()) : nullptr;
    if (!product) {
        painter->restore();
        return;
    }
    const CatalogCardLook look = CatalogCardLook::of(*product);
    const Geometry g = geometry(option.rect, *product);
    constexpr qreal radius = 14.0;

    // A faint shadow: the card's outline a little lower, barely tinted.
    KitPainting::roundedBox(*painter, QRectF(g.card).translated(0, 1.5), radius,
                            QColor(15, 23, 42, 14));
    KitPainting::roundedBox(*painter, QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), radius,
                            look.cardFill, look.cardBorder);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Sunken))
        KitPainting::roundedBox(*painter, QRectF(g.card), radius,
                                catalogCardFaded(kCatalogCardGreen, 0.06));

    painter->setFont(catalogCardFont(g.compact ? 10 : 11, QFont::DemiBold));
    painter->setPen(kCatalogCardMuted);
    painter->drawText(g.category, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(look.category, Qt::ElideRight,
                                                        g.category.width()));

    KitPainting::roundedBox(*painter, QRectF(g.badge), 6.0, look.badgeFill);
    painter->setFont(catalogCardFont(11, QFont::Bold));
    painter->setPen(look.badgeInk);
    painter->drawText(g.badge, Qt::AlignCenter,
                      painter->fontMetrics().elidedText(look.badgeText, Qt::ElideRight,
                                                        g.badge.width() - 6));

    ProductImagePainter::paint(*painter, g.picture, product->imageUrl, product->id, 10.0);

    const QFont nameFont = catalogCardFont(g.compact ? 13 : 14, QFont::DemiBold);
    painter->setFont(nameFont);
    painter->setPen(kCatalogCardInk);
    {
        // Two lines at most, the second cut with an ellipsis.
        const QFontMetrics metrics(nameFont);
        const QStringList words = product->name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString first;
        int used = 0;
        for (; used < words.size(); ++used) {
            const QString tried = first.isEmpty() ? words[used] : first + u' ' + words[used];
            if (metrics.horizontalAdvance(tried) > g.name.width() && !first.isEmpty())
                break;
            first = tried;
        }
        QString rest = QStringList(words.mid(used)).join(QLatin1Char(' '));
        const int line = metrics.height();
        if (!rest.isEmpty() && g.name.height() < 2 * line) {
            // Room for one line only: the whole name is cut there.
            first = product->name;
            rest.clear();
        }
        const int lines = rest.isEmpty() ? 1 : 2;
        const int top = g.name.top() + std::max(0, (g.name.height() - lines * line) / 2);
        painter->drawText(QRect(g.name.left(), top, g.name.width(), line),
                          Qt::AlignHCenter | Qt::AlignVCenter,
                          metrics.elidedText(first, Qt::ElideRight, g.name.width()));
        if (!rest.isEmpty())
            painter->drawText(QRect(g.name.left(), top + line, g.name.width(), line),
                              Qt::AlignHCenter | Qt::AlignVCenter,
                              metrics.elidedText(rest, Qt::ElideRight, g.name.width()));
    }

    // The price shrinks until it fits on its one line.
    int priceSize = g.compact ? 15 : 17;
    QFont priceFont = catalogCardFont(priceSize, QFont::Bold);
    while (priceSize > 8 && QFontMetrics(priceFont).horizontalAdvance(look.priceText) > g.price.width())
        priceFont = catalogCardFont(--priceSize, QFont::Bold);
    painter->setFont(priceFont);
    painter->setPen(kCatalogCardGreen);
    painter->drawText(g.price, Qt::AlignLeft | Qt::AlignVCenter, look.priceText);

    KitPainting::roundedBox(*painter, QRectF(g.plus), 9.0,
                            look.blocked ? QColor(0xF5, 0xF5, 0xF5) : kCatalogCardGreen);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap sign = KitIcon::pixmap(look.blocked ? QStringLiteral("block")
                                                      : QStringLiteral("plus"),
                                         look.blocked ? QColor(0xBD, 0xBD, 0xBD) : Qt::white, 18,
                                         dpr);
    painter->drawPixmap(QRect(g.plus.center() - QPoint(8, 8), QSize(18, 18)), sign);
    painter->restore();
}

} // namespace korvane
