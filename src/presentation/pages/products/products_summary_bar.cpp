/*
 * Builds two side-by-side chips and fills them with stock figures. Each refresh goes through
 * setFigures, which gets one set of numbers from figures() and writes it into both chips as
 * formatted text. The figures come either from a ready summary or from a single pass over the
 * given products. The bar keeps no numbers of its own: the chips' labels hold the last text set
 * and stay blank until the first setFigures call.
 */
#include "presentation/pages/products/products_summary_bar.h"

#include "config/theme/app_colors.h"
#include "domain/utils/number_formatting.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QColor kInventoryAccent = AppColors::onPrimaryContainer;
const QColor kValueAccent = AppColors::onSecondaryContainer;

} // namespace

SummaryChip::SummaryChip(const QString &title,
                         const QColor &accent,
                         const QString &icon,
                         QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *iconBox = new QLabel(this);
    iconBox->setFixedSize(36, 36);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(KitIcon::pixmap(icon, accent, 20, devicePixelRatioF()));
    // HexArgb keeps the 12% alpha in the colour name; the default name format drops it and would
    // give a solid accent box that hides the icon drawn in the same colour.
    iconBox->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 10px;")
                    .arg(AppColors::withOpacity(accent, 0.12).name(QColor::HexArgb)));
    row->addWidget(iconBox, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(KitText::label(title,
                                     KitText::font(AppTextStyle::labelSmall, QFont::DemiBold),
                                     AppColors::muted,
                                     this));
    m_value = KitText::label(
            QString(), KitText::font(AppTextStyle::titleMedium, QFont::Bold), accent, this);
    m_caption = KitText::label(
            QString(), KitText::font(AppTextStyle::labelSmall), AppColors::muted, this);
    column->addWidget(m_value);
    column->addWidget(m_caption);
    row->addLayout(column, 1);
}

void SummaryChip::setValue(const QString &value, const QString &caption)
{
    m_value->setText(value);
    m_caption->setText(caption);
}

QString SummaryChip::value() const
{
    return m_value->text();
}

QString SummaryChip::caption() const
{
    return m_caption->text();
}

// Draws only the box behind the chip; the child labels paint themselves on top afterwards.
void SummaryChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainting::roundedBox(painter, QRectF(rect()), 12, AppColors::surface, AppColors::border, 1);
}

ProductsSummaryBar::ProductsSummaryBar(QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_inventory = new SummaryChip(
            QStringLiteral("Toplam Envanter"), kInventoryAccent, QStringLiteral("box"), this);
    m_value = new SummaryChip(
            QStringLiteral("Stok Değeri"), kValueAccent, QStringLiteral("money"), this);
    // Equal stretch factors share the spare width evenly between the chips.
    row->addWidget(m_inventory, 1);
    row->addWidget(m_value, 1);
}

ProductInventorySummary
ProductsSummaryBar::figures(const std::optional<ProductInventorySummary> &summary,
                            const QList<ProductEntity> &shown)
{
    // A given summary wins outright and the product list is then ignored; the two are never mixed.
    if (summary)
        return *summary;
    ProductInventorySummary computed;
    computed.productCount = shown.size();
    bool allIntegers = true;
    // Both sums run side by side because a fraction may turn up at any product. Quantities 2 and 3
    // give the integer 5; 2 and 0.5 leave integerSum at 2, which is dropped for the real sum 2.5.
    qint64 integerSum = 0;
    double realSum = 0;
    for (const ProductEntity &p : shown) {
        const double quantity = p.quantity.toDouble();
        allIntegers = allIntegers && p.quantity.isInteger();
        integerSum += p.quantity.isInteger() ? p.quantity.toInt() : 0;
        realSum += quantity;
        // Without a positive purchase price the product counts at its price: purchase price 0,
        // price 10 and quantity 3 add 30.
        computed.stockValue += (p.purchasePrice > 0 ? p.purchasePrice : p.price) * quantity;
        // The limit itself counts as critical, so quantity 5 with minimum 5 is included, as is 0
        // with minimum 0.
        if (quantity <= p.minStock.toDouble())
            ++computed.criticalCount;
    }
    // An empty list leaves allIntegers true and yields an integer 0.
    computed.totalQuantity = allIntegers ? Number(integerSum) : Number(realSum);
    return computed;
}

void ProductsSummaryBar::setFigures(const std::optional<ProductInventorySummary> &summary,
                                    const QList<ProductEntity> &shown)
{
    const ProductInventorySummary f = figures(summary, shown);
    m_inventory->setValue(QString::number(f.productCount) + QStringLiteral(" Çeşit"),
                          NumberFormatting::toTurkishQuantity(f.totalQuantity.toDouble())
                                  + QStringLiteral(" Miktar"));
    m_value->setValue(NumberFormatting::toTurkishCurrency(f.stockValue),
                      QString::number(f.criticalCount) + QStringLiteral(" Kritik"));
}

} // namespace korvane
