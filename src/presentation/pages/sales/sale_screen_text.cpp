/*
 * Turns the stored fields of a sale into the Turkish labels, colours and amounts shown on the sale
 * screens. Payment methods are matched in lower case under an English and a Turkish spelling,
 * while statuses must match exactly. Values that are not recognised are shown as stored instead of
 * being hidden. Apart from the title row builder at the end, the functions only map input to
 * output.
 */
#include "presentation/pages/sales/sale_screen_text.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>

namespace korvane {

// QString::number ignores the user's locale, so the decimal sign stays a point on a Turkish system
// too.
QString SaleScreenText::amount(double lira)
{
    return QString::number(lira, 'f', 2);
}

// 12550 cents become 125.5 and are shown as "125.50".
QString SaleScreenText::amountCents(qint64 cents)
{
    return amount(double(cents) / 100.0);
}

bool SaleScreenText::isCancelled(const SaleEntity &sale)
{
    return sale.status == QLatin1String("cancelled");
}

SaleChipLook SaleScreenText::historyMethodChip(const QString &paymentMethod)
{
    // QString::toLower does not follow the system locale, so "NAKIT" becomes "nakit" on a Turkish
    // system as well.
    const QString m = paymentMethod.toLower();
    if (m == QLatin1String("cash") || m == QLatin1String("nakit"))
        return { QStringLiteral("Nakit"), AppColors::primary, AppColors::primaryContainer };
    if (m == QLatin1String("card") || m == QLatin1String("kart"))
        return { QStringLiteral("Kart"), QColor(0x25, 0x63, 0xEB), QColor(0xDB, 0xEA, 0xFE) };
    if (m == QLatin1String("debt") || m == QLatin1String("vadeli"))
        return { QStringLiteral("Vadeli"), AppColors::warning, QColor(0xFF, 0xED, 0xD5) };
    if (m == QLatin1String("mixed") || m == QLatin1String("karma"))
        return { QStringLiteral("Karma"),
                 AppColors::onPrimaryContainer,
                 AppColors::primaryContainer };
    // Returns the stored spelling, not the lower-case copy used for matching.
    return { paymentMethod, AppColors::muted, AppColors::pageBackground };
}

SaleCardLook SaleScreenText::historyCardLook(const SaleEntity &sale)
{
    // Checked before the method, so a cancelled credit sale looks cancelled and not like an open
    // debt.
    if (isCancelled(sale))
        return { AppColors::error, QColor(0xFF, 0xF5, 0xF5), QColor(0xFC, 0xA5, 0xA5) };
    const QString m = sale.paymentMethod.toLower();
    if (m == QLatin1String("debt") || m == QLatin1String("vadeli"))
        return { QColor(0xD9, 0x77, 0x06), QColor(0xFF, 0xFD, 0xF5), QColor(0xFC, 0xD3, 0x4D) };
    return { AppColors::primary, QColor(0xF4, 0xFA, 0xF5), QColor(0x86, 0xEF, 0xAC) };
}

// Differs from the history chip in two cases. "transfer" reads "Havale" here while the chip shows
// it as stored, and a mixed sale keeps its stored text where the chip says "Karma".
QString SaleScreenText::detailPaymentLabel(const QString &paymentMethod)
{
    const QString m = paymentMethod.toLower();
    if (m == QLatin1String("transfer") || m == QLatin1String("havale"))
        return QStringLiteral("Havale");
    if (m == QLatin1String("mixed") || m == QLatin1String("karma"))
        return paymentMethod;
    return historyMethodChip(paymentMethod).text;
}

SaleChipLook SaleScreenText::detailStatusChip(const QString &status)
{
    // Built on the first call and kept for later ones. The lookup is case-sensitive, and an
    // unknown status comes back as its own text in grey.
    static const QHash<QString, SaleChipLook> known {
        { QStringLiteral("completed"),
          { QStringLiteral("Tamamlandı"), QColor(0x16, 0xA3, 0x4A), QColor(0xDC, 0xFC, 0xE7) } },
        { QStringLiteral("partial"),
          { QStringLiteral("Kısmi Ödeme"), QColor(0xF5, 0x7C, 0x00), QColor(0xFF, 0xF3, 0xE0) } },
        { QStringLiteral("pending"),
          { QStringLiteral("Bekliyor"), QColor(0xD9, 0x77, 0x06), QColor(0xFE, 0xF9, 0xC3) } },
        { QStringLiteral("cancelled"),
          { QStringLiteral("İptal Edildi"), QColor(0x75, 0x75, 0x75), QColor(0xF5, 0xF5, 0xF5) } },
        { QStringLiteral("refunded"),
          { QStringLiteral("İade Edildi"), QColor(0x7C, 0x3A, 0xED), QColor(0xED, 0xE9, 0xFE) } },
        { QStringLiteral("partially_refunded"),
          { QStringLiteral("Kısmi İade"), QColor(0xD9, 0x77, 0x06), QColor(0xFE, 0xF3, 0xC7) } },
    };
    return known.value(status, { status, QColor(0x75, 0x75, 0x75), QColor(0xF5, 0xF5, 0xF5) });
}

QString SaleScreenText::customerName(const QString &customerId,
                                     const QHash<QString, QString> &names)
{
    if (customerId.isEmpty())
        return QStringLiteral("Genel Müşteri");
    // Also the result for a known customer while `names` is still empty, for instance before the
    // customer list has loaded.
    return names.value(customerId, QStringLiteral("Bilinmeyen Müşteri"));
}

// The layout and its labels have no parent yet. The caller must add the layout to one installed on
// a widget, which then takes ownership of them.
QLayout *saleDialogTitle(const QString &icon, const QString &text, const QColor &color)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *glyph = new QLabel;
    glyph->setPixmap(KitIcon::pixmap(icon, color, 22));
    row->addWidget(glyph);
    QLabel *title = KitText::label(text, AppTextStyle::titleLarge);
    title->setObjectName(QStringLiteral("dialogTitle"));
    row->addWidget(title, 1);
    return row;
}

} // namespace korvane
