#include "presentation/widgets/karma_payment_summary_bar.h"

#include "config/theme/app_colors.h"
#include "domain/services/mixed_payment_calculator.h"
#include "domain/utils/number_formatting.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {

namespace {

// Amounts closer to zero than this are rounding noise of the split.
constexpr double kKarmaSummaryZero = 0.009;

const QColor kKarmaAmber { 0xB4, 0x53, 0x09 };
const QColor kKarmaPaleAmber { 0xFE, 0xF3, 0xC7 };
const QColor kKarmaPaleGreen { 0xF0, 0xFD, 0xF4 };
const QColor kKarmaLightRed { 0xFE, 0xE2, 0xE2 };
const QColor kKarmaGrey { 0xCB, 0xD5, 0xE1 };

bool karmaAboveZero(double amount)
{
    return amount > kKarmaSummaryZero;
}

// One tile, painted: the caption row with its icon and badge, the value shrunk to the tile's
// width rather than wrapped, and the subtitle.
class KarmaSummaryTileView final : public QWidget
{
public:
    explicit KarmaSummaryTileView(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("karmaSummaryTile"));
        setMinimumHeight(64);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setTile(const KarmaSummaryTile &tile)
    {
        m_tile = tile;
        setAccessibleName(tile.caption + QLatin1Char(' ') + tile.value);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override { return { 120, m_tile.subtitle.isEmpty() ? 64 : 80 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(AppColors::border, 1));
        p.setBrush(m_tile.fill);
        p.drawRoundedRect(box, 10, 10);

        const QRect inner = rect().adjusted(10, 8, -10, -8);
        int y = inner.top();
        const QPixmap icon
                = KitIcon::pixmap(m_tile.icon, AppColors::muted, 14, devicePixelRatioF());
        p.drawPixmap(inner.left(), y + 1, icon);

        int captionRight = inner.right();
        const QFont badgeFont = KitText::font(AppTextStyle::labelSmall, QFont::Bold);
        if (!m_tile.badge.isEmpty()) {
            const QFontMetrics bm(badgeFont);
            const int bw = bm.horizontalAdvance(m_tile.badge) + 12;
            const QRect badge(inner.right() - bw + 1, y, bw, bm.height() + 2);
            const QColor tone = m_tile.badge == QStringLiteral("Tamam") ? AppColors::primary
                                                                        : AppColors::error;
            p.setPen(Qt::NoPen);
            p.setBrush(tone);
            p.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
            p.setPen(Qt::white);
            p.setFont(badgeFont);
            p.drawText(badge, Qt::AlignCenter, m_tile.badge);
            captionRight = badge.left() - 6;
        }
        const QFont captionFont = KitText::font(AppTextStyle::labelSmall, QFont::Bold, 0.8);
        const QFontMetrics cm(captionFont);
        const QRect caption(
                inner.left() + 20, y, captionRight - inner.left() - 20, cm.height() + 2);
        p.setFont(captionFont);
        p.setPen(AppColors::muted);
        p.drawText(caption,
                   Qt::AlignLeft | Qt::AlignVCenter,
                   cm.elidedText(m_tile.caption, Qt::ElideRight, caption.width()));
        y = caption.bottom() + 4;

        const QFont valueFont = KitText::shrunkToFit(
                KitText::font(AppTextStyle::titleMedium, QFont::Bold), m_tile.value, inner.width());
        const QFontMetrics vm(valueFont);
        p.setFont(valueFont);
        p.setPen(m_tile.valueColor);
        p.drawText(QRect(inner.left(), y, inner.width(), vm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   m_tile.value);
        y += vm.height() + 2;

        if (!m_tile.subtitle.isEmpty()) {
            const QFont subFont = KitText::font(AppTextStyle::labelSmall, QFont::DemiBold);
            const QFontMetrics sm(subFont);
            p.setFont(subFont);
            p.setPen(kKarmaAmber);
            p.drawText(QRect(inner.left(), y, inner.width(), sm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       sm.elidedText(m_tile.subtitle, Qt::ElideRight, inner.width()));
        }
    }

private:
    KarmaSummaryTile m_tile;
};

} // namespace

KarmaSummaryValues
KarmaSummaryValues::fromSplit(double total, const MixedPaymentResult &split, bool customerSelected)
{
    KarmaSummaryValues values;
    values.total = total;
    values.paid = split.paidAmount();
    values.remaining = split.remaining;
    values.credit = customerSelected ? split.debt : 0.0;
    values.change = split.change;
    values.balanced = split.isValid;
    return values;
}

KarmaPaymentSummaryBar::KarmaPaymentSummaryBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("karmaPaymentSummaryBar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (QWidget *&tile : m_tiles) {
        tile = new KarmaSummaryTileView(this);
        row->addWidget(tile, 1);
    }
    column->addLayout(row);

    m_changeLine = new QWidget(this);
    m_changeLine->setObjectName(QStringLiteral("karmaChangeLine"));
    m_changeLine->setAttribute(Qt::WA_StyledBackground);
    m_changeLine->setStyleSheet(
            QStringLiteral("#karmaChangeLine { background: %1; border-radius: 8px; }")
                    .arg(AppColors::primaryContainer.name()));
    auto *changeRow = new QHBoxLayout(m_changeLine);
    changeRow->setContentsMargins(10, 6, 10, 6);
    changeRow->setSpacing(6);
    auto *changeIcon = new QLabel(m_changeLine);
    changeIcon->setPixmap(KitIcon::pixmap(
            QStringLiteral("change"), AppColors::onPrimaryContainer, 16, devicePixelRatioF()));
    changeRow->addWidget(changeIcon);
    m_changeText = KitText::label(QString(),
                                  KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                  AppColors::onPrimaryContainer,
                                  m_changeLine);
    changeRow->addWidget(m_changeText, 1);
    column->addWidget(m_changeLine);

    setValues({});
}

void KarmaPaymentSummaryBar::setValues(const KarmaSummaryValues &values)
{
    m_values = values;
    static_cast<KarmaSummaryTileView *>(m_tiles[0])->setTile(totalTile(values));
    static_cast<KarmaSummaryTileView *>(m_tiles[1])->setTile(paidTile(values));
    static_cast<KarmaSummaryTileView *>(m_tiles[2])->setTile(thirdTile(values));
    const QString change = changeText(values);
    m_changeText->setText(change);
    m_changeLine->setVisible(!change.isEmpty());
    update();
}

KarmaSummaryTile KarmaPaymentSummaryBar::totalTile(const KarmaSummaryValues &values)
{
    return { QStringLiteral("TOPLAM"),
             NumberFormatting::plainLira(values.total),
             AppColors::ink,
             AppColors::surface,
             QStringLiteral("receipt"),
             {},
             {} };
}

KarmaSummaryTile KarmaPaymentSummaryBar::paidTile(const KarmaSummaryValues &values)
{
    KarmaSummaryTile tile { QStringLiteral("ÖDENEN"),
                            NumberFormatting::plainLira(values.paid),
                            AppColors::onPrimaryContainer,
                            kKarmaPaleGreen,
                            QStringLiteral("money"),
                            {},
                            {} };
    if (karmaAboveZero(values.credit))
        tile.subtitle = QStringLiteral("+") + NumberFormatting::plainLira(values.credit)
                + QStringLiteral(" Vadeli");
    return tile;
}

KarmaSummaryTile KarmaPaymentSummaryBar::thirdTile(const KarmaSummaryValues &values)
{
    const QString kalan = QStringLiteral("KALAN");
    if (values.balanced && karmaAboveZero(values.credit))
        return { QStringLiteral("VADELİ BORÇ"),
                 NumberFormatting::plainLira(values.credit),
                 kKarmaAmber,
                 kKarmaPaleAmber,
                 QStringLiteral("wallet"),
                 QStringLiteral("Vadeli"),
                 {} };
    if (values.balanced)
        return { kalan,
                 NumberFormatting::plainLira(0.0),
                 AppColors::primary,
                 AppColors::primaryContainer,
                 QStringLiteral("check_circle"),
                 QStringLiteral("Tamam"),
                 {} };
    if (karmaAboveZero(values.remaining))
        return { kalan,
                 NumberFormatting::plainLira(values.remaining),
                 AppColors::error,
                 kKarmaLightRed,
                 QStringLiteral("hourglass"),
                 QStringLiteral("Eksik"),
                 {} };
    return { kalan,
             NumberFormatting::plainLira(values.remaining),
             AppColors::ink,
             AppColors::surface,
             QStringLiteral("hourglass"),
             {},
             {} };
}

QString KarmaPaymentSummaryBar::changeText(const KarmaSummaryValues &values)
{
    if (!karmaAboveZero(values.change))
        return {};
    return QStringLiteral("Para Üstü: ") + NumberFormatting::plainLira(values.change);
}

QColor KarmaPaymentSummaryBar::borderColor() const
{
    return m_values.balanced ? AppColors::primary : kKarmaGrey;
}

void KarmaPaymentSummaryBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal half = borderWidth() / 2.0;
    p.setPen(QPen(borderColor(), borderWidth()));
    p.setBrush(AppColors::surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 14, 14);
}

} // namespace korvane
