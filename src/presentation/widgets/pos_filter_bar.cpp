#include "presentation/widgets/pos_filter_bar.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

namespace korvane {

namespace {

constexpr int kChipIcon = 16;
constexpr int kChipPad = 12;
constexpr int kChipHeight = 36;

QColor filterChipBlend(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

QFont filterChipLabelFont(bool bold)
{
    QFont font = KitText::font(AppTextStyle::labelLarge);
    font.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    return font;
}

QFont filterChipCountFont()
{
    QFont font = KitText::font(AppTextStyle::labelSmall);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

PosFilterChip::PosFilterChip(PosFilterChipData data, QWidget *parent)
    : QAbstractButton(parent)
    , m_data(std::move(data))
{
    setObjectName(QStringLiteral("chip:") + m_data.value);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_data.label);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(180);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_selection = v.toReal();
        update();
    });
}

void PosFilterChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_fade->stop();
    m_fade->setStartValue(m_selection);
    m_fade->setEndValue(selected ? 1.0 : 0.0);
    if (isVisible()) {
        m_fade->start();
    } else {
        m_selection = selected ? 1.0 : 0.0;
        update();
    }
}

QSize PosFilterChip::sizeHint() const
{
    const QFontMetrics label(filterChipLabelFont(true));
    const QFontMetrics count(filterChipCountFont());
    const int pill = qMax(20, count.horizontalAdvance(QString::number(m_data.count)) + 12);
    int width = kChipPad + label.horizontalAdvance(m_data.label) + 8 + pill + kChipPad;
    if (!m_data.icon.isEmpty())
        width += kChipIcon + 6;
    return QSize(width, kChipHeight);
}

void PosFilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_selection;
    const QColor fill = filterChipBlend(AppColors::surface, m_data.color, t);
    const QColor line = filterChipBlend(AppColors::border, m_data.color, t);
    const QColor ink = filterChipBlend(AppColors::ink, Qt::white, t);
    const QColor iconColor = filterChipBlend(AppColors::muted, Qt::white, t);
    const QColor pillFill = filterChipBlend(AppColors::primaryContainer,
                                            AppColors::withOpacity(Qt::white, 0.25), t);
    const QColor pillText = filterChipBlend(AppColors::onPrimaryContainer, Qt::white, t);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);

    int x = kChipPad;
    if (!m_data.icon.isEmpty()) {
        painter.drawPixmap(x, (height() - kChipIcon) / 2,
                           KitIcon::pixmap(m_data.icon, iconColor, kChipIcon, devicePixelRatioF()));
        x += kChipIcon + 6;
    }
    const QFont labelFont = filterChipLabelFont(m_selected);
    painter.setFont(labelFont);
    painter.setPen(ink);
    const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(m_data.label);
    painter.drawText(QRect(x, 0, labelWidth + 2, height()), Qt::AlignVCenter, m_data.label);
    x += labelWidth + 8;

    const QString count = QString::number(m_data.count);
    const QFont countFont = filterChipCountFont();
    const int pillWidth = qMax(20, QFontMetrics(countFont).horizontalAdvance(count) + 12);
    const QRectF pill(x, (height() - 20) / 2.0, pillWidth, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pillFill);
    painter.drawRoundedRect(pill, 10, 10);
    painter.setFont(countFont);
    painter.setPen(pillText);
    painter.drawText(pill, Qt::AlignCenter, count);
}

PosFilterBar::PosFilterBar(QList<PosFilterChipData> chips,
                           const QString &selectedValue,
                           std::function<void(const QString &)> onSelected,
                           QWidget *parent)
    : QScrollArea(parent)
    , m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("posFilterBar"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFixedHeight(kChipHeight);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    m_row->addStretch(1);
    setWidget(strip);
    viewport()->setAutoFillBackground(false);
    setChips(std::move(chips), selectedValue);
}

void PosFilterBar::setChips(QList<PosFilterChipData> chips, const QString &selectedValue)
{
    // Chips whose value stays keep their widget, so a change of selection animates.
    bool same = chips.size() == m_chips.size();
    for (int i = 0; same && i < chips.size(); ++i)
        same = chips[i].value == m_chips[i]->data().value
                && chips[i].label == m_chips[i]->data().label
                && chips[i].count == m_chips[i]->data().count;
    if (!same) {
        qDeleteAll(m_chips);
        m_chips.clear();
        for (PosFilterChipData &data : chips) {
            auto *chip = new PosFilterChip(std::move(data), widget());
            const QString value = chip->data().value;
            connect(chip, &QAbstractButton::clicked, this, [this, value] {
                if (m_onSelected)
                    m_onSelected(value);
            });
            m_row->insertWidget(m_chips.size(), chip);
            m_chips.append(chip);
        }
    }
    for (PosFilterChip *chip : std::as_const(m_chips))
        chip->setSelected(chip->data().value == selectedValue);
}

} // namespace korvane
