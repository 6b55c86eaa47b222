#include "presentation/pages/reports/end_of_day_panel_kit.h"

#include "domain/utils/number_formatting.h"
#include "domain/utils/safe_money.h"

#include <QPaintEvent>

namespace korvane {

QString eodMoney(double amount)
{
    const qint64 cents = SafeMoney::toCents(amount);
    const QString digits = NumberFormatting::kurusDigits(quint64(cents < 0 ? -cents : cents), true);
    return cents < 0 ? QStringLiteral("-") + digits : digits;
}

QColor EodColors::cash() { return QColor(0x2E, 0x7D, 0x32); }
QColor EodColors::card() { return QColor(0x15, 0x65, 0xC0); }
QColor EodColors::credit() { return QColor(0xEF, 0x6C, 0x00); }
QColor EodColors::mixed() { return QColor(0x6A, 0x1B, 0x9A); }
QColor EodColors::discount() { return QColor(0xF9, 0xA8, 0x25); }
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

EodSectionHeader::EodSectionHeader(const QString &, const QString &, const QString &, QWidget *parent)
    : QWidget(parent)
{ }

EodCard::EodCard(QWidget *content, std::optional<QMargins>, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{ }

void EodCard::paintEvent(QPaintEvent *) { }

EodMetricTile::EodMetricTile(const QString &,
                             const QString &value,
                             const QString &,
                             const QColor &color,
                             const std::optional<QString> &,
                             bool highlighted,
                             QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_highlighted(highlighted)
    , m_value(value)
{ }

void EodMetricTile::setValue(const QString &value) { m_value = value; }
void EodMetricTile::setSubtitle(const std::optional<QString> &) { }
void EodMetricTile::paintEvent(QPaintEvent *) { }
void EodMetricTile::resizeEvent(QResizeEvent *) { }
void EodMetricTile::elideValue() { }

EodPaymentBadge::EodPaymentBadge(const QString &text, const QColor &color, QWidget *parent)
    : QLabel(text, parent)
    , m_color(color)
{ }

void EodPaymentBadge::paintEvent(QPaintEvent *event) { QLabel::paintEvent(event); }

EodListToggle::EodListToggle(Face folded, Face unfolded, QWidget *parent)
    : QPushButton(parent)
    , m_folded(std::move(folded))
    , m_unfolded(std::move(unfolded))
{ }

void EodListToggle::setFolded(Face folded) { m_folded = std::move(folded); }
void EodListToggle::setExpanded(bool expanded) { m_expanded = expanded; }
void EodListToggle::paintEvent(QPaintEvent *) { }
QSize EodListToggle::sizeHint() const { return QSize(200, 44); }

} // namespace korvane
