#include "presentation/pages/reports/end_of_day_panel_kit.h"

#include "domain/utils/number_formatting.h"
#include "domain/utils/safe_money.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {

QString eodMoney(double amount)
{
    const qint64 cents = SafeMoney::toCents(amount);
    const QString digits = NumberFormatting::kurusDigits(quint64(cents < 0 ? -cents : cents), true);
    return cents < 0 ? QStringLiteral("-") + digits : digits;
}

QString eodOutgoing(double amount)
{
    return eodMoney(-std::abs(amount));
}

QColor EodColors::cash() { return QColor(0x2E, 0x7D, 0x32); }
QColor EodColors::card() { return QColor(0x15, 0x65, 0xC0); }
QColor EodColors::credit() { return QColor(0xEF, 0x6C, 0x00); }
QColor EodColors::mixed() { return QColor(0x6A, 0x1B, 0x9A); }
QColor EodColors::discount() { return QColor(0xE0, 0x9B, 0x00); }
QColor EodColors::danger() { return QColor(0xC6, 0x28, 0x28); }
QColor EodColors::darkGreen() { return QColor(0x1B, 0x5E, 0x20); }
QColor EodColors::muted() { return QColor(0x6B, 0x72, 0x80); }
QColor EodColors::ink() { return QColor(0x1F, 0x29, 0x37); }

QColor eodPaymentColor(const QString &label)
{
    if (label.contains(u"Nakit"))
        return EodColors::cash();
    if (label.contains(u"Kart"))
        return EodColors::card();
    if (label.contains(u"Karma"))
        return EodColors::mixed();
    return EodColors::credit();
}

QString eodPaymentIcon(const QString &label)
{
    if (label.contains(u"Nakit"))
        return QStringLiteral("money");
    if (label.contains(u"Kart"))
        return QStringLiteral("credit_card");
    if (label.contains(u"Karma"))
        return QStringLiteral("pie_chart");
    return QStringLiteral("schedule");
}

namespace {

QColor eodKitTint(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

QLabel *eodKitIconSquare(const QString &icon, const QColor &color, const QColor &ground, int side,
                         QWidget *parent)
{
    auto *square = new QLabel(parent);
    square->setFixedSize(side, side);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(KitIcon::pixmap(icon, color, side * 5 / 9, square->devicePixelRatioF()));
    square->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;")
                                  .arg(ground.name(QColor::HexArgb)));
    return square;
}

} // namespace

EodSectionHeader::EodSectionHeader(const QString &icon,
                                   const QString &title,
                                   const QString &caption,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(eodKitIconSquare(icon, EodColors::darkGreen(), QColor(0xE8, 0xF5, 0xE9), 36, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // Locale-independent upper case, so "i" becomes "I" whatever the workstation's language.
    texts->addWidget(KitText::label(caption.toUpper(),
                                    KitText::font(AppTextStyle::labelSmall, QFont::Bold, 1.2),
                                    EodColors::cash(), this));
    texts->addWidget(KitText::label(title, KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                    EodColors::ink(), this));
    row->addLayout(texts, 1);
}

EodCard::EodCard(QWidget *content, std::optional<QMargins> margins, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margins.value_or(QMargins(16, 16, 16, 16)));
    layout->addWidget(content);
    KitPainting::addShadow(this, 12, 2, 0.06);
}

void EodCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainting::roundedBox(painter, QRectF(rect()), 16, Qt::white, QColor(0xDF, 0xE8, 0xE2));
}

EodMetricTile::EodMetricTile(const QString &label,
                             const QString &value,
                             const QString &icon,
                             const QColor &color,
                             const std::optional<QString> &subtitle,
                             bool highlighted,
                             QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_highlighted(highlighted)
    , m_value(value)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(eodKitIconSquare(icon, color, eodKitTint(color, 36), 30, this));
    auto *labelText = KitText::label(label, KitText::font(AppTextStyle::labelMedium, QFont::Medium),
                                     EodColors::muted(), this);
    top->addWidget(labelText, 1);
    layout->addLayout(top);
    m_valueLabel = KitText::label(value, KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                  highlighted ? color : EodColors::ink(), this);
    m_valueLabel->setObjectName(QStringLiteral("tileValue"));
    m_valueLabel->setMinimumWidth(0);
    m_valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_valueLabel);
    m_subtitleLabel = KitText::label(subtitle.value_or(QString()),
                                     KitText::font(AppTextStyle::bodySmall), EodColors::muted(), this);
    m_subtitleLabel->setObjectName(QStringLiteral("tileSubtitle"));
    m_subtitleLabel->setWordWrap(true);
    m_subtitleLabel->setVisible(subtitle.has_value());
    layout->addWidget(m_subtitleLabel);
    layout->addStretch(1);
}

void EodMetricTile::setValue(const QString &value)
{
    m_value = value;
    elideValue();
}

void EodMetricTile::setSubtitle(const std::optional<QString> &subtitle)
{
    m_subtitleLabel->setText(subtitle.value_or(QString()));
    m_subtitleLabel->setVisible(subtitle.has_value());
}

void EodMetricTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_highlighted)
        KitPainting::roundedBox(painter, QRectF(rect()), 14, eodKitTint(m_color, 22),
                                eodKitTint(m_color, 90));
    else
        KitPainting::roundedBox(painter, QRectF(rect()), 14, QColor(0xF7, 0xF9, 0xF8),
                                QColor(0xE5, 0xEA, 0xE7));
}

void EodMetricTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideValue();
}

void EodMetricTile::elideValue()
{
    const int width = m_valueLabel->width() > 0 ? m_valueLabel->width() : 10000;
    m_valueLabel->setText(m_valueLabel->fontMetrics().elidedText(m_value, Qt::ElideRight, width));
    m_valueLabel->setToolTip(m_value);
}

EodPaymentBadge::EodPaymentBadge(const QString &text, const QColor &color, QWidget *parent)
    : QLabel(text, parent)
    , m_color(color)
{
    setFont(KitText::font(AppTextStyle::labelSmall, QFont::Bold));
    KitText::setColor(this, color);
    setContentsMargins(8, 3, 8, 3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EodPaymentBadge::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        KitPainting::roundedBox(painter, QRectF(rect()), 6, eodKitTint(m_color, 26),
                                eodKitTint(m_color, 80));
    }
    QLabel::paintEvent(event);
}

EodListToggle::EodListToggle(Face folded, Face unfolded, QWidget *parent)
    : QPushButton(parent)
    , m_folded(std::move(folded))
    , m_unfolded(std::move(unfolded))
{
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setFont(KitText::font(AppTextStyle::labelLarge, QFont::Bold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_folded.text);
}

void EodListToggle::setFolded(Face folded)
{
    m_folded = std::move(folded);
    setAccessibleName(m_expanded ? m_unfolded.text : m_folded.text);
    update();
}

void EodListToggle::setExpanded(bool expanded)
{
    m_expanded = expanded;
    setAccessibleName(m_expanded ? m_unfolded.text : m_folded.text);
    update();
}

QString EodListToggle::text() const
{
    return m_expanded ? m_unfolded.text : m_folded.text;
}

void EodListToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Face &face = m_expanded ? m_unfolded : m_folded;
    const QColor color = EodColors::darkGreen();
    const qreal dpr = devicePixelRatioF();
    const int y = (height() - 18) / 2;
    painter.drawPixmap(16, y, KitIcon::pixmap(face.icon, color, 18, dpr));
    painter.drawPixmap(width() - 34, y,
                       KitIcon::pixmap(m_expanded ? QStringLiteral("chevron_up")
                                                  : QStringLiteral("chevron_down"),
                                       color, 18, dpr));
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(QRect(42, 0, width() - 84, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(face.text, Qt::ElideRight, width() - 84));
}

QSize EodListToggle::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + 84, 46);
}

} // namespace korvane
