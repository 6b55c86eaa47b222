/*
 * Shows the sales of a chosen period: four figure cards, a panel for printing X and Z reports, a
 * daily revenue chart and the revenue by category. The tab ties its listeners to one date range;
 * setRange stores another and watch drops the old subscriptions and views before it follows the
 * new one. A provider's change queues a render, which reads the state and fills the slot of that
 * figure. Printing runs as a detached coroutine that takes its own copies of the figures and
 * checks after its waits that the tab still exists. Layout rules and colours sit in free
 * functions.
 */
#include "presentation/pages/reports/reports_sales_tab.h"

#include "config/theme/app_colors.h"
#include "domain/printing/printing_repository.h"
#include "domain/services/detached_task.h"
#include "platform/container/async_value.h"
#include "presentation/pages/reports/report_print_settings.h"
#include "presentation/pages/reports/revenue_bar_chart.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "providers/printing/printing_providers.h"
#include "providers/reports/report_providers.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <optional>
#include <utility>

namespace korvane {

// --- ReportsSalesLayout ---

namespace ReportsSalesLayout {

// Tests the wider limit first; below both limits the cards stand in a single column.
int metricColumns(int width)
{
    return width >= kFourColumnsFrom ? 4 : width >= kTwoColumnsFrom ? 2 : 1;
}

// The gaps between the columns come off before the division: four columns have three gaps, one
// column has none. Integer division drops the remainder, so up to columns - 1 pixels stay unused.
int metricCardWidth(int width)
{
    const int columns = metricColumns(width);
    return (width - (columns - 1) * kCardGap) / columns;
}

QString collectionRateCaption(const ReportSummary &summary)
{
    // A period without revenue reads as 0.0, which avoids dividing by zero. With 750 collected of
    // 1000 the rate is 75.0 and the caption starts with "%75.0".
    const double rate = summary.totalRevenue == 0
            ? 0.0
            : summary.totalCollected / summary.totalRevenue * 100;
    return QStringLiteral("%") + QString::number(rate, 'f', 1) + QStringLiteral(" tahsilat oranı");
}

// Zero and negative amounts both take the green.
QColor creditAccent(double totalDebt)
{
    return totalDebt > 0 ? AppColors::warning : ReportColors::green();
}

QColor categoryColor(int position)
{
    static const QColor colors[] = { ReportColors::green(), ReportColors::gold(),
                                     QColor(0x1E, 0x88, 0xE5), AppColors::warning,
                                     ReportColors::darkGreen() };
    // The remainder keeps the sign of the position in C++, so 5 is added and the remainder taken
    // again to stay within 0 to 4. Position 7 gives 2, the blue; position -1 gives -1, then 4, the
    // dark green. The 5 must match the number of colours above.
    return colors[((position % 5) + 5) % 5];
}

double categoryFill(double revenue, double largest)
{
    // A largest value of zero gives an empty bar instead of a division by zero. 250 against 1000
    // fills 0.25, and a negative revenue is clamped to 0.
    return largest > 0 ? std::clamp(revenue / largest, 0.0, 1.0) : 0.0;
}

} // namespace ReportsSalesLayout

namespace {

QString reportsSalesAmount(double amount)
{
    return formatReportCurrency(amount) + QStringLiteral(" TL");
}

QColor reportsSalesBlue()
{
    return QColor(0x1E, 0x88, 0xE5);
}

// The texts and the accent of one card, worked out before a widget exists, so the wording stays
// apart from the layout.
struct ReportsSalesCard
{
    QString label;
    QString value;
    QString icon;
    QColor accent;
    QString caption;
};

// The order here is the order on the screen, and setSummary gives out object names by the same
// positions; a card added or moved here needs the same change in that list of names.
QList<ReportsSalesCard> reportsSalesCards(const ReportSummary &summary)
{
    return { { QStringLiteral("Toplam ciro"), reportsSalesAmount(summary.totalRevenue),
               QStringLiteral("money"), ReportColors::green(),
               QString::number(summary.totalSales) + QStringLiteral(" tamamlanan satış") },
             { QStringLiteral("Ortalama sepet"), reportsSalesAmount(summary.averageBasket),
               QStringLiteral("shopping_bag"), reportsSalesBlue(),
               QStringLiteral("Satış başına ortalama") },
             { QStringLiteral("Tahsil edilen"), reportsSalesAmount(summary.totalCollected),
               QStringLiteral("wallet"), ReportColors::darkGreen(),
               ReportsSalesLayout::collectionRateCaption(summary) },
             { QStringLiteral("Vadeli satış"), reportsSalesAmount(summary.totalDebt),
               QStringLiteral("schedule"), ReportsSalesLayout::creditAccent(summary.totalDebt),
               QString::number(summary.newCustomers) + QStringLiteral(" yeni müşteri") } };
}

// A category's thin bar: the filled part in its colour over a light grey track.
class ReportsSalesBar : public QWidget
{
public:
    ReportsSalesBar(double fill, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_fill(fill)
        , m_color(std::move(color))
    {
        // The height of 6 goes with the corner radius of 3 in paintEvent, which rounds the ends to
        // half circles.
        setFixedHeight(6);
    }

    double fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The track is painted over the full width first and the filled part on top of it from the
        // left: a bar 200 wide with a fill of 0.25 gets 50 in its colour.
        const QRectF track(rect());
        painter.setBrush(QColor(0xEE, 0xF1, 0xEF));
        painter.drawRoundedRect(track, 3, 3);
        // An empty bar ends with the track, so no coloured shape of zero width is drawn.
        if (m_fill <= 0)
            return;
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(0, 0, track.width() * m_fill, track.height()), 3, 3);
    }

private:
    double m_fill;
    QColor m_color;
};

// Builds one of the two print buttons; highlighted picks the filled gold look, otherwise the
// button is an outline on the dark panel. The caller connects it.
QPushButton *reportsSalesPrintButton(const QString &name, const QString &text, bool highlighted,
                                     QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(KitText::font(AppTextStyle::labelLarge, QFont::Bold));
    // The icon is a picture drawn in this colour and does not follow the style sheet, so it has to
    // match the text colour set there.
    const QColor ink = highlighted ? ReportColors::ink() : QColor(Qt::white);
    button->setIcon(KitIcon::icon(QStringLiteral("print"), ink, 18));
    button->setIconSize(QSize(18, 18));
    button->setFixedHeight(40);
    // The highlighted sheet has a %1 for the ink; the other writes white directly and therefore
    // has no arg() call.
    button->setStyleSheet(
            highlighted ? QStringLiteral("QPushButton{background:#E8BD3F;color:%1;border:none;"
                                         "border-radius:10px;padding:0 16px;}"
                                         "QPushButton:hover{background:#F0C955;}")
                                  .arg(ink.name())
                        : QStringLiteral("QPushButton{background:transparent;color:white;"
                                         "border:1px solid rgba(255,255,255,0.45);"
                                         "border-radius:10px;padding:0 16px;}"
                                         "QPushButton:hover{background:rgba(255,255,255,0.08);}"));
    return button;
}

} // namespace

// --- ReportsSalesMetrics ---

ReportsSalesMetrics::ReportsSalesMetrics(const ReportSummary &summary, QWidget *parent)
    : QWidget(parent)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(ReportsSalesLayout::kCardGap);
    // Needs the grid made above, as it places the cards in it.
    setSummary(summary);
}

// Replaces the four cards, since a card gets its texts and accent when it is built. The column
// count in use is carried over, so new figures do not change the arrangement.
void ReportsSalesMetrics::setSummary(const ReportSummary &summary)
{
    for (ReportMetricCard *card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    // Matched to the cards by position, so both lists must have the same length and order; at(i)
    // does not allow an index past the end.
    const QStringList names { QStringLiteral("revenueCard"), QStringLiteral("basketCard"),
                              QStringLiteral("collectedCard"), QStringLiteral("creditCard") };
    const auto cards = reportsSalesCards(summary);
    for (int i = 0; i < cards.size(); ++i) {
        const ReportsSalesCard &card = cards.at(i);
        auto *widget = new ReportMetricCard(card.label, card.value, card.icon, card.accent,
                                            card.caption, this);
        widget->setObjectName(names.at(i));
        // Sets the accent as a property too, so it can be read from the widget through
        // property("accent").
        widget->setProperty("accent", card.accent);
        m_cards.append(widget);
    }
    // The count is set to 0 because arrange returns early when it is unchanged, and the new cards
    // would then stay out of the grid. Where no count was held yet, it comes from the present
    // width.
    const int columns = m_columns;
    m_columns = 0;
    arrange(columns > 0 ? columns : ReportsSalesLayout::metricColumns(width()));
}

void ReportsSalesMetrics::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs on each resize, but arrange does its work just when the width crosses a limit and the
    // count changes.
    arrange(ReportsSalesLayout::metricColumns(event->size().width()));
}

// Moves the cards to the cells for the given column count. The count must be above zero, since it
// divides the card's index below.
void ReportsSalesMetrics::arrange(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (ReportMetricCard *card : std::as_const(m_cards))
        m_grid->removeWidget(card);
    // Columns no longer in use go back to a stretch of 0; otherwise, after a change from four to
    // two, they would still claim a share of the width.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    // Row by row: with two columns the card at index 3 goes to row 1, column 1; with one column it
    // goes to row 3.
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards.at(i), i / columns, i % columns);
}

// --- ReportsSalesPrintPanel ---

ReportsSalesPrintPanel::ReportsSalesPrintPanel(QWidget *parent)
    : ReportPanel(new QWidget, kChartPadding, QColor(0x17, 0x1C, 0x19), parent)
{
    // A QBoxLayout and not a QHBoxLayout member, because arrange turns its direction when the
    // panel gets narrow.
    m_box = new QBoxLayout(QBoxLayout::LeftToRight, content());
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(14);

    auto *texts = new QHBoxLayout;
    texts->setSpacing(14);
    auto *tile = new QLabel(content());
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(KitIcon::pixmap(QStringLiteral("print"), AppColors::secondary, 24,
                                    tile->devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("background:rgba(255,255,255,0.08);border-radius:12px;"));
    texts->addWidget(tile, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *title = KitText::label(QStringLiteral("Yazıcı raporları"),
                                 KitText::font(AppTextStyle::titleMedium, QFont::Bold), Qt::white,
                                 content());
    title->setObjectName(QStringLiteral("printTitle"));
    column->addWidget(title);
    auto *text = KitText::label(QStringLiteral("Ara toplam için X, gün kapanışı için Z raporu alın."),
                                KitText::font(AppTextStyle::bodySmall), QColor(0xC9, 0xD1, 0xCC),
                                content());
    text->setObjectName(QStringLiteral("printText"));
    // Lets the explanation break into lines when the panel is narrow.
    text->setWordWrap(true);
    column->addWidget(text);
    texts->addLayout(column, 1);
    // The texts take the spare width through their stretch of 1, while the buttons below keep
    // their own size.
    m_box->addLayout(texts, 1);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(10);
    m_x = reportsSalesPrintButton(QStringLiteral("xReportButton"), QStringLiteral("X Raporu"), false,
                                  content());
    m_z = reportsSalesPrintButton(QStringLiteral("zReportButton"), QStringLiteral("Z Raporu"), true,
                                  content());
    m_buttons->addWidget(m_x);
    m_buttons->addWidget(m_z);
    m_box->addLayout(m_buttons);
    // The panel prints nothing itself: it reports the letter of the button, and the tab passes it
    // on to printReport as the report type.
    connect(m_x, &QPushButton::clicked, this, [this] { Q_EMIT printRequested(QStringLiteral("X")); });
    connect(m_z, &QPushButton::clicked, this, [this] { Q_EMIT printRequested(QStringLiteral("Z")); });
}

void ReportsSalesPrintPanel::resizeEvent(QResizeEvent *event)
{
    ReportPanel::resizeEvent(event);
    // Judged by the width of the whole panel, padding included.
    arrange(event->size().width() >= ReportsSalesLayout::kPrintRowFrom);
}

// Puts the buttons beside the texts or under them. The early return keeps a resize within the same
// mode from touching the layout again.
void ReportsSalesPrintPanel::arrange(bool beside)
{
    if (beside == m_beside)
        return;
    m_beside = beside;
    m_box->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The alignment has to turn with the direction: centred in height beside the texts, at the
    // right edge below them.
    m_box->setAlignment(m_buttons, beside ? Qt::AlignVCenter : Qt::AlignRight);
}

// --- ReportsSalesCategoryList ---

ReportsSalesCategoryList::ReportsSalesCategoryList(const QList<CategoryRevenue> &categories,
                                                   QWidget *parent)
    : ReportPanel(new QWidget, 0, Qt::white, parent)
{
    m_rows = content();
    auto *column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCategories(categories);
}

// Builds the rows anew from the list given, in its order; an empty list leaves the panel without
// rows.
void ReportsSalesCategoryList::setCategories(const QList<CategoryRevenue> &categories)
{
    // The constructor gives m_rows this very kind of layout, which is what the cast relies on.
    auto *column = static_cast<QVBoxLayout *>(m_rows->layout());
    // takeAt hands over the item but not its widget, so both are deleted here. Taking index 0
    // until the layout is empty removes rows and dividers alike.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Found before the rows are built, as the bars are measured against the largest category and
    // not against the total. Starting at 0 means a list without positive revenue gets empty bars.
    double largest = 0;
    for (const CategoryRevenue &category : categories)
        largest = std::max(largest, category.revenue);
    for (int i = 0; i < categories.size(); ++i) {
        const CategoryRevenue &category = categories.at(i);
        // Chosen by position, so the sixth category has the colour of the first again, and the dot
        // and the bar of a row share it.
        const QColor color = ReportsSalesLayout::categoryColor(i);
        auto *row = new QWidget(m_rows);
        row->setObjectName(QStringLiteral("categoryRow"));
        row->setProperty("rowColor", color);
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(18, 14, 18, 14);
        lines->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        auto *dot = new QLabel(row);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background:%1;border-radius:5px;").arg(color.name()));
        top->addWidget(dot, 0, Qt::AlignVCenter);
        auto *name = new ReportElidedLabel(category.name,
                                           KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                           ReportColors::ink(), row);
        name->setObjectName(QStringLiteral("categoryName"));
        top->addWidget(name, 1);
        // This percentage comes ready from the figures, whereas the bar below shows the revenue
        // against the largest. The leading category can thus read %40.0 beside a full bar.
        auto *share = KitText::label(QStringLiteral("%") + QString::number(category.sharePercent, 'f', 1),
                                     KitText::font(AppTextStyle::labelMedium, QFont::DemiBold),
                                     ReportColors::muted(), row);
        share->setObjectName(QStringLiteral("categoryShare"));
        top->addWidget(share);
        auto *revenue = KitText::label(reportsSalesAmount(category.revenue),
                                       KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                       ReportColors::ink(), row);
        revenue->setObjectName(QStringLiteral("categoryRevenue"));
        top->addWidget(revenue);
        lines->addLayout(top);
        auto *bar = new ReportsSalesBar(ReportsSalesLayout::categoryFill(category.revenue, largest),
                                        color, row);
        bar->setObjectName(QStringLiteral("categoryBar"));
        // ReportsSalesBar is known in this source alone, so the property lets other code read the
        // fill from a plain QWidget.
        bar->setProperty("fill", bar->fill());
        lines->addWidget(bar);
        column->addWidget(row);
        // Dividers stand between rows, so the last row has none after it.
        if (i + 1 < categories.size()) {
            auto *divider = new QWidget(m_rows);
            divider->setObjectName(QStringLiteral("categoryDivider"));
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:%1;").arg(ReportColors::border().name()));
            column->addWidget(divider);
        }
    }
}

// --- ReportsSalesTab ---

ReportsSalesTab::ReportsSalesTab(Container &container, const DateRange &range, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_range(range)
{
    // The slots are made empty here and filled by watch, which is why it runs at the end of the
    // constructor.
    m_headerSlot = new ReportSlot;
    m_summarySlot = new ReportSlot;
    m_summarySlot->setObjectName(QStringLiteral("summarySection"));
    m_print = new ReportsSalesPrintPanel;
    m_chartSlot = new ReportSlot;
    m_chartSlot->setObjectName(QStringLiteral("chartSection"));
    m_categorySlot = new ReportSlot;
    m_categorySlot->setObjectName(QStringLiteral("categorySection"));
    // The list gives the order from top to bottom. The print panel and the two section headers
    // stay in place when the range changes; the slots get new content.
    m_page = new ReportScrollView(
            { m_headerSlot, m_summarySlot, m_print,
              new ReportSectionHeader(QStringLiteral("Günlük satış hareketi"),
                                      QStringLiteral("Seçili dönemde gün bazında gerçekleşen toplam gelir"),
                                      QStringLiteral("Ciro"), QStringLiteral("bar_chart")),
              m_chartSlot,
              new ReportSectionHeader(QStringLiteral("Ciro dağılımı"),
                                      QStringLiteral("Hangi kategorinin toplam satışa ne kadar katkı verdiği"),
                                      QStringLiteral("Kategoriler"), QStringLiteral("category")),
              m_categorySlot },
            [this] { return refreshFigures(); }, this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_page);
    connect(m_print, &ReportsSalesPrintPanel::printRequested, this,
            [this](const QString &type) {
                // The slot cannot wait for a coroutine, so the print job runs on its own under
                // this name, and printReport has to cope with the tab being closed meanwhile.
                runDetached(printReport(type), QStringLiteral("reportsSalesPrint"));
            });
    watch();
}

ReportSectionHeader *ReportsSalesTab::header() const
{
    // Gives null when the slot holds nothing or a widget of another class.
    return qobject_cast<ReportSectionHeader *>(m_headerSlot->current());
}

void ReportsSalesTab::setRange(const DateRange &range)
{
    // Equal ranges share their figures, but the header names the preset that was chosen.
    if (range == m_range && range.preset == m_range.preset)
        return;
    // Must be stored before watch, which reads the range from the member.
    m_range = range;
    watch();
}

// Starts following m_range from scratch: new header, old subscriptions cancelled, slots emptied,
// new listeners, then a first render of the three figures. The constructor and setRange both use
// it.
void ReportsSalesTab::watch()
{
    const QString rangeLabel = label(m_range.preset);
    m_headerSlot->setWidget(new ReportSectionHeader(
            QStringLiteral("Satış performansı"), rangeLabel + QStringLiteral(" için temel işletme göstergeleri"),
            QStringLiteral("Dönem özeti"), QStringLiteral("point_of_sale"),
            new ReportPill(rangeLabel, QStringLiteral("calendar"), ReportColors::green())));
    // Cancelled before the views are dropped and the new listeners are made, so the former range
    // stops asking for renders.
    for (ProviderSubscription &subscription : m_subscriptions)
        subscription.cancel();
    m_subscriptions.clear();
    // A new range starts from its own loading cards, not from the previous range's figures.
    m_metrics = nullptr;
    m_chart = nullptr;
    m_categories = nullptr;
    // The view pointers are cleared before the slots, so the members do not point at views the
    // slots have let go of.
    m_summarySlot->setWidget(nullptr);
    m_chartSlot->setWidget(nullptr);
    m_categorySlot->setWidget(nullptr);
    // A copy for the lambdas to keep: it remembers which range a listener was made for, while
    // m_range moves on.
    const DateRange range = m_range;
    // A change is told while the container may still dispose; read once it is done.
    const auto follow = [this, range](void (ReportsSalesTab::*render)()) {
        // Makes a listener for one render method. The tab is the timer's context, so a queued
        // render is dropped if the tab is destroyed first.
        return [this, range, render] {
            QTimer::singleShot(0, this, [this, range, render] {
                // A render queued before a change of range can still arrive after it; the
                // comparison discards it, as the new range has its own renders.
                if (range == m_range)
                    (this->*render)();
            });
        };
    };
    m_subscriptions = {
        m_container.listen(reportSummaryProvider(range), this, follow(&ReportsSalesTab::renderSummary)),
        m_container.listen(dailyRevenueProvider(range), this, follow(&ReportsSalesTab::renderChart)),
        m_container.listen(categoryRevenueProvider(range), this,
                           follow(&ReportsSalesTab::renderCategories)),
    };
    // Fills the slots from the present state at once; later changes come through the listeners.
    renderSummary();
    renderChart();
    renderCategories();
}

void ReportsSalesTab::renderSummary()
{
    // Copied so that a retry invalidates the range this render was made for, even if m_range has
    // changed by then.
    const DateRange range = m_range;
    showReportFigure<ReportSummary, ReportsSalesMetrics>(
            m_summarySlot, m_container.read(reportSummaryProvider(range))->state(), m_metrics,
            { 150, QStringLiteral("Satış özeti yüklenemedi."), {}, {}, {} },
            [this, range] { m_container.invalidate(reportSummaryProvider(range)); },
            [](ReportsSalesMetrics *metrics, const ReportSummary &summary) {
                // The view stays and takes the new figures, so a reload does not replace it in the
                // slot.
                metrics->setSummary(summary);
            },
            [](const ReportSummary &summary) {
                auto *metrics = new ReportsSalesMetrics(summary);
                return std::pair<ReportsSalesMetrics *, QWidget *>(metrics, metrics);
            });
}

void ReportsSalesTab::renderChart()
{
    const DateRange range = m_range;
    // The texts after the error message are for a period without rows, which the summary above
    // does not pass.
    showReportFigure<QList<DailyRevenue>, RevenueBarChart>(
            m_chartSlot, m_container.read(dailyRevenueProvider(range))->state(), m_chart,
            { 260, QStringLiteral("Günlük satış grafiği yüklenemedi."), QStringLiteral("bar_chart"),
              QStringLiteral("Satış hareketi yok"),
              QStringLiteral("Bu dönem için grafik oluşturacak veri bulunamadı.") },
            [this, range] { m_container.invalidate(dailyRevenueProvider(range)); },
            [](RevenueBarChart *chart, const QList<DailyRevenue> &rows) { chart->setRows(rows); },
            [](const QList<DailyRevenue> &rows) {
                auto *chart = new RevenueBarChart(rows);
                // Here the two parts of the pair differ: the chart is what later renders update,
                // while the panel around it is what goes into the slot.
                return std::pair<RevenueBarChart *, QWidget *>(chart, new ReportPanel(chart));
            });
}

void ReportsSalesTab::renderCategories()
{
    const DateRange range = m_range;
    showReportFigure<QList<CategoryRevenue>, ReportsSalesCategoryList>(
            m_categorySlot, m_container.read(categoryRevenueProvider(range))->state(), m_categories,
            { 260, QStringLiteral("Kategori dağılımı yüklenemedi."), QStringLiteral("category"),
              QStringLiteral("Kategori verisi yok"),
              QStringLiteral("Seçili dönem için kategori satışı bulunamadı.") },
            [this, range] { m_container.invalidate(categoryRevenueProvider(range)); },
            [](ReportsSalesCategoryList *list, const QList<CategoryRevenue> &rows) {
                // Rows carry no state of their own, so rebuilding them inside the same list loses
                // nothing.
                list->setCategories(rows);
            },
            [](const QList<CategoryRevenue> &rows) {
                auto *list = new ReportsSalesCategoryList(rows);
                return std::pair<ReportsSalesCategoryList *, QWidget *>(list, list);
            });
}

// Reloads the figures of the range shown when the pull began and finishes once the three figures
// on the page have stopped loading, whether they succeeded or failed.
QCoro::Task<void> ReportsSalesTab::refreshFigures()
{
    // The range and the container are held as locals, so the loops do not read the tab after a
    // wait and a change of range does not redirect them.
    const DateRange range = m_range;
    Container &container = m_container;
    container.invalidate(reportSummaryProvider(range));
    container.invalidate(dailyRevenueProvider(range));
    container.invalidate(categoryRevenueProvider(range));
    // Used by printReport and not shown on the page, so it is invalidated to keep the printed
    // report in step, but the pull does not wait for it.
    container.invalidate(saleCategoryRevenueProvider(range));
    const auto summary = container.read(reportSummaryProvider(range));
    // Waits again after each change until loading is over, since a change may be told while the
    // figure still loads. Waiting one after the other costs nothing extra: a figure that is
    // already done skips its loop.
    while (summary->state().isLoading())
        co_await qCoro(summary.get(), &StateNotifierBase::changed);
    const auto daily = container.read(dailyRevenueProvider(range));
    while (daily->state().isLoading())
        co_await qCoro(daily.get(), &StateNotifierBase::changed);
    const auto categories = container.read(categoryRevenueProvider(range));
    while (categories->state().isLoading())
        co_await qCoro(categories.get(), &StateNotifierBase::changed);
}

namespace {

// Warnings differ from ordinary messages by the background colour alone.
void reportsSalesMessage(const QString &text, bool warning = false)
{
    AppNotificationHost::show(
            { .text = text, .backgroundColor = warning ? AppColors::warning : AppColors::primary });
}

// A figure's value when it has loaded and its last load did not fail.
template<class T>
std::optional<T> reportsSalesHeld(const AsyncValue<T> &state)
{
    // An error counts as no value even if an older one is still held, so a report is not printed
    // from figures whose reload failed. A reload in progress with an older value does return that
    // value.
    if (state.status() == AsyncValue<T>::Status::Error || !state.hasValue())
        return std::nullopt;
    return state.value();
}

} // namespace

// Gathers summary, categories and settings, checks for a printer and queues the report. The type
// is taken by value because the coroutine outlives the signal that passed it. Missing figures or
// no printer end it with a message.
QCoro::Task<void> ReportsSalesTab::printReport(QString type)
{
    // Turns null when the tab is destroyed. It is tested after the waits, so a closed tab ends the
    // work or, once the report is queued, just keeps the message back.
    QPointer<ReportsSalesTab> self(this);
    Container &container = m_container;
    const DateRange range = m_range;
    // The figures as the tab holds them now: the last loaded ones while a reload runs.
    const auto summary = reportsSalesHeld(container.read(reportSummaryProvider(range))->state());
    // The till's report lists the period's sales by category, without the orders the tab's
    // breakdown shows; read once, when it has no value yet.
    const auto till = container.read(saleCategoryRevenueProvider(range));
    // Without a summary nothing can be printed, so there is no point in waiting. A value from an
    // earlier load is good enough, even while a reload runs.
    while (summary && till->state().isLoading() && !till->state().hasValue())
        co_await qCoro(till.get(), &StateNotifierBase::changed);
    if (!self)
        co_return;
    // Read after the wait, unlike the summary, which was copied before it and stays as it was when
    // the button was pressed.
    const auto categories = reportsSalesHeld(till->state());
    const std::optional<Settings> settings = co_await reportPrintSettings(container);
    if (!self)
        co_return;
    // One message covers the three cases; past this point the optionals may be dereferenced, as
    // the call to queueReport does.
    if (!summary || !categories || !settings) {
        reportsSalesMessage(QStringLiteral("Rapor verileri henüz hazır değil."));
        co_return;
    }
    try {
        // Asked before queueing, so a missing printer gives its own advice instead of a general
        // failure. It stands inside the try block, so an exception from the check is reported too.
        const bool usable = container.read(printingRepositoryProvider)
                                    ->hasUsableDevice(PrintDocumentKind::receipt);
        if (!self)
            co_return;
        if (!usable) {
            reportsSalesMessage(QStringLiteral("Önce Ayarlar bölümünden bir yazıcı tanımlayın."), true);
            co_return;
        }
        // Waits until the call is done, so the message below tells of a report that was queued,
        // not one that has been printed.
        co_await container.read(printingApplicationServiceProvider)
                ->queueReport(type, *summary, *categories, *settings);
        if (self)
            reportsSalesMessage(type + QStringLiteral(" raporu yazdırma sırasına eklendi."));
    } catch (...) {
        // Catches whatever was thrown, as the coroutine runs detached and its caller shows no
        // message; the text of the exception is added to the warning.
        if (self)
            reportsSalesMessage(QStringLiteral("Yazdırma işlemi başlatılamadı: ")
                                        + exceptionMessage(std::current_exception()),
                                true);
    }
}

} // namespace korvane
