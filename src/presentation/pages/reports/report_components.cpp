/*
 * Builds the widgets the report tabs are made of: a scrolling page with pull to refresh, painted
 * cards and pills, headings, figures that shorten to their room, and a slot that swaps one widget
 * for another. The cards paint their own frame in paintEvent, and layouts place the labels on top.
 * Content handed to a page, panel or slot is reparented by the layout it is added to, so that
 * widget owns it from then on. A refresh runs as a detached coroutine, guarded by a flag on the
 * page and a weak pointer to it.
 */
#include "presentation/pages/reports/report_components.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <cmath>

namespace korvane {

QString formatReportCurrency(double amount)
{
    // Whole means whole before any rounding to kuruş: 12.999 is shown with decimals.
    const int decimals = std::round(amount) == amount ? 0 : 2;
    return QLocale(QLocale::Turkish, QLocale::Turkey).toString(amount, 'f', decimals).trimmed();
}

QString reportCompactAmount(double amount, const QString &millions, const QString &thousands)
{
    // The tests run from the largest unit down on the unrounded amount, so 1,260,000 gives 1.3
    // with the millions suffix and 1,600 gives 2 with the thousands one. The rest, negative
    // amounts included, is written out whole without a suffix.
    if (amount >= 1000000)
        return QString::number(amount / 1000000, 'f', 1) + millions;
    if (amount >= 1000)
        return QString::number(amount / 1000, 'f', 0) + thousands;
    return QString::number(amount, 'f', 0);
}

QColor ReportColors::green() { return QColor(0x2E, 0x7D, 0x32); }
QColor ReportColors::darkGreen() { return QColor(0x1B, 0x5E, 0x20); }
QColor ReportColors::paleGreen() { return QColor(0xE8, 0xF5, 0xE9); }
QColor ReportColors::gold() { return QColor(0xE0, 0x9B, 0x00); }
QColor ReportColors::red() { return QColor(0xC6, 0x28, 0x28); }
QColor ReportColors::ink() { return QColor(0x1A, 0x1F, 0x1C); }
QColor ReportColors::muted() { return QColor(0x6B, 0x7C, 0x72); }
QColor ReportColors::border() { return QColor(0xDC, 0xE5, 0xDF); }

namespace {

QColor reportComponentsTint(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QLabel *reportComponentsIconTile(const QString &icon, const QColor &color, const QColor &ground,
                                 int side, QWidget *parent)
{
    auto *tile = new QLabel(parent);
    tile->setFixedSize(side, side);
    tile->setAlignment(Qt::AlignCenter);
    // The multiplication comes first, since 5 / 9 alone is 0 in integers: a 40 tile gets a 22 icon
    // and a 42 tile a 23 one.
    tile->setPixmap(KitIcon::pixmap(icon, color, side * 5 / 9, tile->devicePixelRatioF()));
    // HexArgb writes the alpha into the colour; the plain name drops it, and a ground tinted to 10
    // % would come out solid.
    tile->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;")
                                .arg(ground.name(QColor::HexArgb)));
    return tile;
}

} // namespace

// --- ReportScrollView ---

ReportScrollView::ReportScrollView(const QList<QWidget *> &sections,
                                   RefreshAction refresh,
                                   QWidget *parent)
    : QScrollArea(parent)
    , m_refresh(std::move(refresh))
{
    setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so the sections fill the page and nothing needs
    // sideways scrolling.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Built without a parent; setWidget below hands it to the scroll area.
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("reportScrollBody"));
    m_body->setAutoFillBackground(true);
    QPalette palette = m_body->palette();
    palette.setColor(QPalette::Window, AppColors::pageBackground);
    m_body->setPalette(palette);
    m_sections = new QVBoxLayout(m_body);
    m_sections->setSpacing(16);
    m_indicator = new CircularProgress(ReportColors::green(), 22, m_body);
    m_indicator->setObjectName(QStringLiteral("reportRefreshIndicator"));
    m_indicator->hide();
    // First in the stack, so it appears above the sections. While hidden it takes neither height
    // nor spacing.
    m_sections->addWidget(m_indicator, 0, Qt::AlignHCenter);
    for (QWidget *section : sections)
        m_sections->addWidget(section);
    // Takes up the spare height, so a few short sections stay at the top instead of spreading over
    // the page.
    m_sections->addStretch(1);
    setWidget(m_body);
    applyMargins();
    connect(new PullToRefresh(this), &PullToRefresh::pulled, this, &ReportScrollView::refresh);
}

void ReportScrollView::refresh()
{
    // An empty action ends here, as does a pull during a running refresh. A QCoro task runs from
    // its call to its first suspension, so runRefresh has set the flag before this method returns
    // and the next pull finds it.
    if (m_refreshing || !m_refresh)
        return;
    runDetached(runRefresh(), QStringLiteral("reportRefresh"));
}

QCoro::Task<void> ReportScrollView::runRefresh()
{
    // The view can be deleted while the action is awaited; the coroutine lives on and asks this
    // pointer before touching a member again.
    const QPointer<ReportScrollView> alive(this);
    m_refreshing = true;
    m_indicator->show();
    // The copy sits in the coroutine's frame. If the view goes away during the await, m_refresh
    // goes with it, and a lambda coroutine still reading its captures would read freed memory.
    auto action = m_refresh;
    try {
        co_await action();
    } catch (...) {
        // The sections show their own failures; the gesture only ends.
    }
    if (!alive)
        co_return;
    // Cleared before the signal, so a slot connected to refreshFinished can start the next refresh
    // at once.
    m_refreshing = false;
    m_indicator->hide();
    Q_EMIT refreshFinished();
}

void ReportScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    applyMargins();
}

void ReportScrollView::applyMargins()
{
    // The viewport counts rather than the view, because a vertical scroll bar takes its width from
    // it: a 725 wide view with a 15 wide bar leaves 710 and gets 12 at the sides. Before the
    // viewport has a width, the view's own stands in.
    const int side = sideMargin(viewport()->width() > 0 ? viewport()->width() : width());
    m_sections->setContentsMargins(side, 18, side, 32);
}

// --- ReportPanel ---

ReportPanel::ReportPanel(QWidget *content, int padding, const QColor &background, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_background(background)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    // A null content is allowed and leaves an empty frame; content() then returns null too.
    if (content)
        layout->addWidget(content);
    KitPainting::addShadow(this, 14, 3, 0.06);
}

void ReportPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainting::roundedBox(painter, QRectF(rect()), 12, m_background, ReportColors::border());
}

// --- ReportPill ---

ReportPill::ReportPill(const QString &label, const QString &icon, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_color(color)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 12, 5);
    row->setSpacing(5);
    auto *iconLabel = new QLabel(this);
    iconLabel->setPixmap(KitIcon::pixmap(icon, color, 14, iconLabel->devicePixelRatioF()));
    row->addWidget(iconLabel);
    row->addWidget(KitText::label(label, KitText::font(AppTextStyle::labelSmall, QFont::ExtraBold),
                                  color, this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ReportPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height as radius makes both ends full half circles at whatever height the font
    // gives.
    KitPainting::roundedBox(painter, QRectF(rect()), height() / 2.0,
                            reportComponentsTint(m_color, 0.09));
}

// --- ReportSectionHeader ---

ReportSectionHeader::ReportSectionHeader(const QString &title,
                                         const QString &subtitle,
                                         const QString &eyebrow,
                                         const QString &icon,
                                         ReportPill *pill,
                                         QWidget *parent)
    : QWidget(parent)
    , m_pill(pill)
{
    // The row of tile and texts is nested in this column. That gives the pill two homes: the end
    // of the row, or the column's next line.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_row = new QHBoxLayout;
    m_row->setSpacing(12);
    m_row->addWidget(reportComponentsIconTile(icon, ReportColors::darkGreen(),
                                              ReportColors::paleGreen(), 40, this),
                     0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // QString::toUpper is locale-neutral: "i" becomes "I", never the Turkish dotted capital.
    auto *eyebrowLabel = KitText::label(
            eyebrow.toUpper(), KitText::font(AppTextStyle::labelSmall, QFont::Black, 1.4),
            ReportColors::green(), this);
    eyebrowLabel->setObjectName(QStringLiteral("reportEyebrow"));
    texts->addWidget(eyebrowLabel);
    auto *titleLabel = KitText::label(title, KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                      ReportColors::ink(), this);
    titleLabel->setObjectName(QStringLiteral("reportTitle"));
    texts->addWidget(titleLabel);
    auto *subtitleLabel = KitText::label(subtitle, KitText::font(AppTextStyle::bodySmall),
                                         ReportColors::muted(), this);
    subtitleLabel->setWordWrap(true);
    texts->addWidget(subtitleLabel);
    m_row->addLayout(texts, 1);
    m_column->addLayout(m_row);
    // setParent hides a widget, and arrange shows it again. The pill starts beside the texts, and
    // the first resize moves it if the header is narrower than kPillBesideFrom.
    if (m_pill) {
        m_pill->setParent(this);
        arrange(true);
    }
}

void ReportSectionHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_pill)
        arrange(event->size().width() >= kPillBesideFrom);
}

void ReportSectionHeader::arrange(bool beside)
{
    // The layouts are asked where the pill is, not m_beside, which is false before the pill has
    // been placed anywhere; relying on it would let a first arrange(false) skip the placing.
    // indexOf looks at a layout's direct items, so a pill in the nested row is not found in the
    // column.
    const bool inRow = m_row->indexOf(m_pill) >= 0;
    if ((beside && inRow) || (!beside && m_column->indexOf(m_pill) >= 0))
        return;
    m_beside = beside;
    m_row->removeWidget(m_pill);
    m_column->removeWidget(m_pill);
    if (beside)
        m_row->addWidget(m_pill, 0, Qt::AlignTop);
    else
        m_column->addWidget(m_pill, 0, Qt::AlignRight);
    m_pill->show();
}

// --- ReportElidedLabel, ReportMetricCard ---

ReportElidedLabel::ReportElidedLabel(const QString &text,
                                     const QFont &font,
                                     const QColor &color,
                                     QWidget *parent)
    : QLabel(parent)
    , m_full(text)
{
    setFont(font);
    KitText::setColor(this, color);
    // One line whatever the text: the label never asks for more width than it is given.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(0);
    setText(text);
    setToolTip(text);
}

void ReportElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Cut from m_full and not from the shown text, or a label once shortened could not grow back.
    // The Ignored width policy keeps the new text's hint from changing the width and causing
    // another round.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
}

ReportMetricCard::ReportMetricCard(const QString &label,
                                   const QString &value,
                                   const QString &icon,
                                   const QColor &accent,
                                   const QString &caption,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(reportComponentsIconTile(icon, accent, reportComponentsTint(accent, 0.10), 42, this),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Four arrays run in step: index 0 is the label, 1 the value, 2 the caption. value() and
    // shownValue() read index 1, so a change of order here must reach them too.
    const QString content[] = { label, value, caption };
    const QFont fonts[] = { KitText::font(AppTextStyle::labelMedium),
                            KitText::font(AppTextStyle::titleLarge, QFont::Black),
                            KitText::font(AppTextStyle::labelSmall, QFont::DemiBold) };
    const QColor colors[] = { ReportColors::muted(), ReportColors::ink(), accent };
    const QString names[] = { QStringLiteral("metricLabel"), QStringLiteral("metricValue"),
                              QStringLiteral("metricCaption") };
    for (int i = 0; i < 3; ++i) {
        auto *text = new ReportElidedLabel(content[i], fonts[i], colors[i], this);
        text->setObjectName(names[i]);
        m_labels.append(text);
        texts->addWidget(text);
    }
    row->addLayout(texts, 1);
}

QString ReportMetricCard::value() const
{
    return m_labels.at(1)->fullText();
}

QString ReportMetricCard::shownValue() const
{
    return m_labels.at(1)->text();
}

void ReportMetricCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainting::roundedBox(painter, QRectF(rect()), 12, Qt::white, ReportColors::border());
}

// --- ReportLegend ---

namespace {

// The coloured stroke in front of a legend's label, 18 by 4 pixels. The painted radius of 2 is
// half the height, which rounds the ends fully.
class ReportLegendBar : public QWidget
{
public:
    ReportLegendBar(const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(18, 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        KitPainting::roundedBox(painter, QRectF(rect()), 2, m_color);
    }

private:
    QColor m_color;
};

} // namespace

ReportLegend::ReportLegend(const QString &label, const QColor &color, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new ReportLegendBar(color, this), 0, Qt::AlignVCenter);
    row->addWidget(KitText::label(label, KitText::font(AppTextStyle::labelMedium),
                                  ReportColors::muted(), this));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// --- ReportLoadingCard, ReportEmptyState ---

namespace {

// A free function, as the card needs the result for its base constructor, before its own body
// runs. The area has no parent yet; ReportPanel's layout adopts it. The height is rounded to whole
// pixels, 180.5 to 181.
QWidget *reportComponentsLoadingArea(qreal height)
{
    auto *area = new QWidget;
    area->setFixedHeight(qRound(height));
    auto *box = new QVBoxLayout(area);
    box->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new CircularProgress(ReportColors::green(), 28, area);
    spinner->setObjectName(QStringLiteral("reportLoadingSpinner"));
    box->addWidget(spinner, 0, Qt::AlignCenter);
    return area;
}

QWidget *reportComponentsEmptyContent(const QString &icon, const QString &title,
                                      const QString &message)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 18, 12, 18);
    column->setSpacing(8);
    auto *iconLabel = new QLabel(content);
    iconLabel->setPixmap(KitIcon::pixmap(icon, ReportColors::muted(), 44,
                                         iconLabel->devicePixelRatioF()));
    column->addWidget(iconLabel, 0, Qt::AlignHCenter);
    auto *titleLabel = KitText::label(title, KitText::font(AppTextStyle::titleMedium, QFont::DemiBold),
                                      ReportColors::ink(), content);
    titleLabel->setObjectName(QStringLiteral("reportEmptyTitle"));
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    auto *messageLabel = KitText::label(message, KitText::font(AppTextStyle::bodySmall),
                                        ReportColors::muted(), content);
    messageLabel->setObjectName(QStringLiteral("reportEmptyMessage"));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    // Added without an alignment, unlike the icon and title, so the label spans the column and
    // wraps at its full width; the text is centred inside the label.
    column->addWidget(messageLabel);
    return content;
}

} // namespace

ReportLoadingCard::ReportLoadingCard(qreal height, QWidget *parent)
    : ReportPanel(reportComponentsLoadingArea(height), 0, Qt::white, parent)
{ }

// The panel's 18 adds to the content's own margins: 36 above and below, 30 at the sides.
ReportEmptyState::ReportEmptyState(const QString &icon,
                                   const QString &title,
                                   const QString &message,
                                   QWidget *parent)
    : ReportPanel(reportComponentsEmptyContent(icon, title, message), kChartPadding, Qt::white, parent)
{ }

// --- ReportErrorCard ---

ReportErrorCard::ReportErrorCard(const QString &message, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 10, 12);
    row->setSpacing(10);
    auto *icon = new QLabel(this);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("error"), ReportColors::red(), 22,
                                    icon->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *text = KitText::label(message, KitText::font(AppTextStyle::bodyMedium, QFont::Medium),
                                ReportColors::red(), this);
    text->setObjectName(QStringLiteral("reportErrorMessage"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto *button = new QPushButton(QStringLiteral("Tekrar dene"), this);
    button->setObjectName(QStringLiteral("reportRetry"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(KitText::font(AppTextStyle::labelLarge, QFont::Bold));
    button->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;padding:6px 10px;"
                                         "background:transparent;}"
                                         "QPushButton:hover{background:%2;border-radius:8px;}")
                                  .arg(ReportColors::red().name(),
                                       reportComponentsTint(ReportColors::red(), 0.08)
                                               .name(QColor::HexArgb)));
    row->addWidget(button, 0, Qt::AlignVCenter);
    // The card is the connection's context, so the handler goes with it. An empty retry makes the
    // click do nothing, and a retry may replace this very card in its ReportSlot.
    connect(button, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
}

void ReportErrorCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainting::roundedBox(painter, QRectF(rect()), 12, QColor(0xFD, 0xEE, 0xEE),
                            reportComponentsTint(ReportColors::red(), 0.20));
}

// --- ReportSlot ---

ReportSlot::ReportSlot(QWidget *parent)
    : QWidget(parent)
{
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(0, 0, 0, 0);
}

void ReportSlot::setWidget(QWidget *widget)
{
    // Without this check, passing the shown widget again would schedule it for deletion and then
    // show it.
    if (widget == m_current)
        return;
    if (m_current) {
        m_box->removeWidget(m_current);
        m_current->hide();
        // Out of the page at once, so nothing finds it among the page's children; gone later, as
        // it may be the sender of the signal that replaced it.
        m_current->setParent(nullptr);
        m_current->deleteLater();
    }
    // Null is accepted and leaves the slot empty, which showReportFigure reads as a section with
    // nothing shown yet and fills with the loading card.
    m_current = widget;
    if (widget) {
        m_box->addWidget(widget);
        widget->show();
    }
}

} // namespace korvane
