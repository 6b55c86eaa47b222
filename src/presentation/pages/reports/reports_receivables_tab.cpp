/*
 * Shows open customer balances split by how long they are overdue: a summary panel with four age
 * tiles, then a list of debtors whose rows open to the same four buckets. Free functions turn a
 * debtor row or a summary into buckets, totals, a status and colours, and the widgets build on
 * them. The tab listens to two providers; a change queues a render, which reads the provider's
 * state and fills that figure's slot. The summary panel is updated in place, while the debtor list
 * is rebuilt when its rows differ. A retry or a pull invalidates providers.
 */
#include "presentation/pages/reports/reports_receivables_tab.h"

#include "presentation/widgets/ios_divider.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/reports/report_providers.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace korvane {

namespace {

QColor receivablesDarkGold()
{
    return QColor(0xB8, 0x86, 0x0B);
}
QColor receivablesOrange()
{
    return QColor(0xEF, 0x6C, 0x00);
}

// The one place that sets the labels, order and colours of the ages, so the summary tiles and a
// debtor's breakdown agree. Both grids place buckets by their position in this list, so a new
// order here moves them on the screen too.
QList<ReceivablesAgeBucket>
receivablesBucketsOf(double d0to30, double d31to60, double d61to90, double over90)
{
    return { { QStringLiteral("0–30 gün"), d0to30, ReportColors::green() },
             { QStringLiteral("31–60 gün"), d31to60, receivablesDarkGold() },
             { QStringLiteral("61–90 gün"), d61to90, receivablesOrange() },
             { QStringLiteral("90+ gün"), over90, ReportColors::red() } };
}

// Takes the colour by value, so the caller's own copy keeps its opacity.
QColor receivablesTint(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

} // namespace

QList<ReceivablesAgeBucket> receivablesBuckets(const DebtAgingRow &row)
{
    return receivablesBucketsOf(row.days0to30, row.days31to60, row.days61to90, row.daysOver90);
}

QList<ReceivablesAgeBucket> receivablesBuckets(const AgingSummary &summary)
{
    return receivablesBucketsOf(
            summary.total0to30, summary.total31to60, summary.total61to90, summary.totalOver90);
}

// Added up from the four buckets, so the figure agrees with the amounts in the opened breakdown,
// apart from rounding.
double receivablesTotal(const DebtAgingRow &row)
{
    return row.days0to30 + row.days31to60 + row.days61to90 + row.daysOver90;
}

double receivablesTotal(const AgingSummary &summary)
{
    return summary.total0to30 + summary.total31to60 + summary.total61to90 + summary.totalOver90;
}

// The oldest age is tested first, so a small old amount outweighs a large recent one: 5000 in
// days31to60 with 10 in daysOver90 is critical. An amount must be above zero to count; zeros or
// negative amounts in the three late buckets leave the row current.
ReceivablesStatus receivablesStatus(const DebtAgingRow &row)
{
    if (row.daysOver90 > 0)
        return ReceivablesStatus::critical;
    if (row.days31to60 > 0 || row.days61to90 > 0)
        return ReceivablesStatus::overdue;
    return ReceivablesStatus::current;
}

QColor receivablesStatusColor(ReceivablesStatus status)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a status is added. The current status leaves the switch and takes the green below.
    switch (status) {
    case ReceivablesStatus::critical:
        return ReportColors::red();
    case ReceivablesStatus::overdue:
        return receivablesOrange();
    case ReceivablesStatus::current:
        break;
    }
    return ReportColors::green();
}

QList<DebtAgingRow> receivablesSorted(QList<DebtAgingRow> rows)
{
    // Both comparisons are strict, as the sort needs an ordering in which a row does not come
    // before its equal; rows equal in both amounts keep the order received. With over-90 amount
    // and total of A 100/300, B 100/500 and C 0/9000 the result is B, A, C: the total decides
    // between equal over-90 amounts and cannot lift C.
    std::stable_sort(rows.begin(), rows.end(), [](const DebtAgingRow &a, const DebtAgingRow &b) {
        if (a.daysOver90 != b.daysOver90)
            return a.daysOver90 > b.daysOver90;
        return receivablesTotal(a) > receivablesTotal(b);
    });
    return rows;
}

int receivablesTileColumns(int width)
{
    return width >= 600 ? 4 : 2;
}

// --- ReceivablesAgingTile ---

ReceivablesAgingTile::ReceivablesAgingTile(const ReceivablesAgeBucket &bucket, QWidget *parent)
    : QWidget(parent)
    , m_color(bucket.color)
{
    setObjectName(QStringLiteral("agingTile"));
    setMinimumWidth(0);
    // The ignored width hint lets the grid's column stretch alone share out the width, so a long
    // amount does not widen its column; the amount is elided instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(4);
    auto *label = KitText::label(
            bucket.label, KitText::font(AppTextStyle::labelSmall), ReportColors::muted());
    label->setObjectName(QStringLiteral("agingLabel"));
    box->addWidget(label);
    auto *amount
            = new ReportElidedLabel(formatReportCurrency(bucket.amount) + QStringLiteral(" TL"),
                                    KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                    bucket.color);
    amount->setObjectName(QStringLiteral("agingAmount"));
    box->addWidget(amount);
    // Comes last because the hint is taken from the layout, which must already hold both labels.
    setFixedHeight(sizeHint().height());
}

void ReceivablesAgingTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(receivablesTint(m_color, 0.07));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

// --- ReceivablesAgingOverview ---

ReceivablesAgingOverview::ReceivablesAgingOverview(const AgingSummary &summary, QWidget *parent)
    : ReportPanel(new QWidget, kChartPadding, Qt::white, parent)
{
    auto *column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(KitText::label(QStringLiteral("Toplam açık alacak"),
                                    KitText::font(AppTextStyle::bodySmall),
                                    ReportColors::muted()));
    m_total = KitText::label(QString(),
                             KitText::font(AppTextStyle::headlineSmall, QFont::Black),
                             ReportColors::ink());
    m_total->setObjectName(QStringLiteral("agingTotal"));
    texts->addWidget(m_total);
    top->addLayout(texts, 1);
    m_pillHolder = new QWidget;
    auto *pillBox = new QHBoxLayout(m_pillHolder);
    pillBox->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_pillHolder, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(top);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(10);
    column->addLayout(m_grid);
    column->addStretch(1);
    // The label, the pill holder and the grid must exist by now, as setSummary fills all three.
    setSummary(summary);
}

// Writes the total, then replaces the pill and the tiles instead of changing them, since their
// colours and texts are given at construction. It serves both the constructor and later figures.
void ReceivablesAgingOverview::setSummary(const AgingSummary &summary)
{
    m_total->setText(formatReportCurrency(receivablesTotal(summary)) + QStringLiteral(" TL"));
    // On the first call the pointer is null and the delete does nothing; later the old pill leaves
    // the holder's layout as it is destroyed.
    delete m_pill;
    // Kept in a member as well, so pillColor() can report which colour the pill was built with.
    m_pillColor = summary.totalOver90 > 0 ? ReportColors::red() : ReportColors::green();
    m_pill = new ReportPill(QString::number(summary.debtorCount) + QStringLiteral(" müşteri"),
                            QStringLiteral("groups"),
                            m_pillColor);
    m_pill->setObjectName(QStringLiteral("agingDebtors"));
    m_pillHolder->layout()->addWidget(m_pill);
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const ReceivablesAgeBucket &bucket : receivablesBuckets(summary))
        m_tiles.append(new ReceivablesAgingTile(bucket));
    // Called even when the column count is unchanged, because the new tiles are not in the grid
    // yet and get their parent from it. A content width of zero counts as 600, which gives four
    // columns.
    arrange(receivablesTileColumns(content()->width() > 0 ? content()->width() : 600));
}

void ReceivablesAgingOverview::resizeEvent(QResizeEvent *event)
{
    ReportPanel::resizeEvent(event);
    // The width left inside the panel once the padding is taken off both sides, so four columns
    // need a panel of 600 plus twice the padding.
    const int columns = receivablesTileColumns(width() - 2 * kChartPadding);
    if (columns != m_columns)
        arrange(columns);
}

// Takes the tiles out of the grid without deleting them and puts them back at their new cells, so
// it can run on each change of the column count.
void ReceivablesAgingOverview::arrange(int columns)
{
    m_columns = columns;
    for (ReceivablesAgingTile *tile : m_tiles)
        m_grid->removeWidget(tile);
    // Goes over four columns, not just those in use: after a change from four to two the last two
    // must lose their stretch, or they would keep half the width empty.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    // Filled line by line: with two columns tile 3 goes to row 1, column 1; with four it goes to
    // row 0, column 3.
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles.at(i), int(i / columns), int(i % columns));
}

// --- ReceivablesDebtorRow ---

ReceivablesDebtorRow::ReceivablesDebtorRow(const DebtAgingRow &row, QWidget *parent)
    : QWidget(parent)
    , m_row(row)
{
    setObjectName(QStringLiteral("debtorRow"));
    const QColor color = receivablesStatusColor(status());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("debtorHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so the row watches the header's events in
    // eventFilter.
    m_header->installEventFilter(this);
    auto *line = new QHBoxLayout(m_header);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    auto *avatar = new QLabel;
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(KitIcon::pixmap(QStringLiteral("person"), color, 20, devicePixelRatioF()));
    // The name is written with its alpha; the default form of name() leaves it out and the disc
    // would be opaque. The radius of 20 is half the 40 pixel side, which makes a circle.
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;")
                                  .arg(receivablesTint(color, 0.10).name(QColor::HexArgb)));
    line->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new ReportElidedLabel(row.customerName,
                                       KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                       ReportColors::ink());
    name->setObjectName(QStringLiteral("debtorName"));
    texts->addWidget(name);
    // The same test that makes status() differ from current, so the wording and the colour of the
    // note go together.
    const bool late = row.days31to60 > 0 || row.days61to90 > 0 || row.daysOver90 > 0;
    auto *note = KitText::label(late ? QStringLiteral("Gecikmiş bakiye var")
                                     : QStringLiteral("Vadesi geçmemiş"),
                                KitText::font(AppTextStyle::bodySmall),
                                color);
    note->setObjectName(QStringLiteral("debtorNote"));
    texts->addWidget(note);
    line->addLayout(texts, 1);
    auto *total
            = KitText::label(formatReportCurrency(receivablesTotal(row)) + QStringLiteral(" TL"),
                             KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                             color);
    total->setObjectName(QStringLiteral("debtorTotal"));
    line->addWidget(total);
    m_chevron = new QLabel;
    line->addWidget(m_chevron);
    column->addWidget(m_header);

    m_breakdown = new QWidget;
    m_breakdown->setObjectName(QStringLiteral("debtBreakdown"));
    auto *grid = new QGridLayout(m_breakdown);
    grid->setContentsMargins(14, 0, 14, 12);
    grid->setSpacing(8);
    const QList<ReceivablesAgeBucket> buckets = receivablesBuckets(row);
    for (qsizetype i = 0; i < buckets.size(); ++i) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("breakdownBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        // The selector names the box, which keeps the background and the rounding off the labels
        // inside it.
        box->setStyleSheet(
                QStringLiteral("#breakdownBox { background: #F4F7F5; border-radius: 8px; }"));
        auto *boxLine = new QHBoxLayout(box);
        boxLine->setContentsMargins(10, 8, 10, 8);
        boxLine->addWidget(KitText::label(buckets.at(i).label,
                                          KitText::font(AppTextStyle::labelSmall),
                                          ReportColors::muted()));
        boxLine->addStretch(1);
        auto *amount
                = KitText::label(formatReportCurrency(buckets.at(i).amount) + QStringLiteral(" TL"),
                                 KitText::font(AppTextStyle::labelMedium, QFont::Bold),
                                 buckets.at(i).color);
        amount->setObjectName(QStringLiteral("breakdownAmount"));
        boxLine->addWidget(amount);
        // Two boxes a line: the third bucket, i = 2, goes to row 1, column 0.
        grid->addWidget(box, int(i / 2), int(i % 2));
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addWidget(m_breakdown);
    // Runs last, as it needs both the breakdown and the chevron; it also gives the chevron its
    // first picture.
    setExpanded(false);
}

bool ReceivablesDebtorRow::isExpanded() const
{
    // Asks for the hidden flag and not isVisible(), which is false as well while a parent is not
    // shown; an open row on a page out of view still counts as expanded.
    return !m_breakdown->isHidden();
}

void ReceivablesDebtorRow::setExpanded(bool expanded)
{
    m_breakdown->setVisible(expanded);
    m_chevron->setPixmap(KitIcon::pixmap(expanded ? QStringLiteral("chevron_up")
                                                  : QStringLiteral("chevron_down"),
                                         ReportColors::muted(),
                                         20,
                                         devicePixelRatioF()));
}

bool ReceivablesDebtorRow::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the casts, which hold for mouse events alone. The release must
    // fall inside the header, so pressing there and letting go elsewhere leaves the row as it was.
    // Returning true ends the handling of that release.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
        && m_header->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        setExpanded(!isExpanded());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- ReceivablesList ---

ReceivablesList::ReceivablesList(const QList<DebtAgingRow> &rows, QWidget *parent)
    : ReportPanel(new QWidget, 0, Qt::white, parent)
    , m_rows(rows)
{
    auto *list = new QVBoxLayout(content());
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    // Sorting works on a copy; m_rows keeps the order received, because renderDebtors compares it
    // with the next rows.
    const QList<DebtAgingRow> sorted = receivablesSorted(rows);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        auto *debtor = new ReceivablesDebtorRow(sorted.at(i));
        m_debtors.append(debtor);
        list->addWidget(debtor);
        // The inset of 66 is the header's left margin, the avatar's width and the spacing, where
        // the name begins; a change to those sizes belongs here too. The last row gets no divider.
        if (i + 1 < sorted.size())
            list->addWidget(new IOSDivider(nullptr, 14 + 40 + 12));
    }
}

// --- ReportsReceivablesTab ---

ReportsReceivablesTab::ReportsReceivablesTab(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    m_summarySlot = new ReportSlot;
    m_summarySlot->setObjectName(QStringLiteral("summarySection"));
    m_debtorsSlot = new ReportSlot;
    m_debtorsSlot->setObjectName(QStringLiteral("debtorsSection"));
    m_page = new ReportScrollView(
            { new ReportSectionHeader(
                      QStringLiteral("Alacak yaşlandırma"),
                      QStringLiteral("Açık bakiyelerin gecikme süresine göre dağılımı"),
                      QStringLiteral("Risk görünümü"),
                      QStringLiteral("wallet")),
              m_summarySlot,
              new ReportSectionHeader(
                      QStringLiteral("Açık hesaplar"),
                      QStringLiteral("Gecikmiş bakiyesi bulunan müşteriler önce gösterilir"),
                      QStringLiteral("Müşteriler"),
                      QStringLiteral("groups")),
              m_debtorsSlot },
            [this] { return refreshFigures(); },
            this);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_page);
    // A change is told while the container may still dispose; read once it is done.
    m_summarySubscription = m_container.listen(agingSummaryProvider, this, [this] {
        QTimer::singleShot(0, this, [this] { renderSummary(); });
    });
    m_debtorsSubscription = m_container.listen(debtAgingProvider, this, [this] {
        QTimer::singleShot(0, this, [this] { renderDebtors(); });
    });
    // Shows the state as it is now; later changes arrive through the two listeners above.
    renderSummary();
    renderDebtors();
}

void ReportsReceivablesTab::renderSummary()
{
    // The empty braces leave out the icon and texts that the debtors' figure passes for having
    // nothing to show. The pair names the view to update and the widget to place, here the same
    // object.
    showReportFigure<AgingSummary, ReceivablesAgingOverview>(
            m_summarySlot,
            m_container.read(agingSummaryProvider)->state(),
            m_summary,
            { 170, QStringLiteral("Alacak özeti yüklenemedi."), {}, {}, {} },
            [this] { m_container.invalidate(agingSummaryProvider); },
            [](ReceivablesAgingOverview *overview, const AgingSummary &summary) {
                overview->setSummary(summary);
            },
            [](const AgingSummary &summary) {
                auto *overview = new ReceivablesAgingOverview(summary);
                return std::pair<ReceivablesAgingOverview *, QWidget *>(overview, overview);
            });
}

void ReportsReceivablesTab::renderDebtors()
{
    showReportFigure<QList<DebtAgingRow>, ReceivablesList>(
            m_debtorsSlot,
            m_container.read(debtAgingProvider)->state(),
            m_debtors,
            { 320,
              QStringLiteral("Müşteri bakiyeleri yüklenemedi."),
              QStringLiteral("check_circle"),
              QStringLiteral("Açık alacak yok"),
              QStringLiteral("Tüm müşteri bakiyeleri kapalı görünüyor.") },
            [this] { m_container.invalidate(debtAgingProvider); },
            // Other debtors are listed afresh; the same ones keep their open rows.
            [this](ReceivablesList *shown, const QList<DebtAgingRow> &rows) {
                // The rows are compared in the order received, so a mere reordering also counts as
                // a difference and closes the opened rows.
                if (shown->rows() == rows)
                    return;
                // The member must follow the new list, as the next render updates whatever
                // m_debtors points at.
                m_debtors = new ReceivablesList(rows);
                m_debtorsSlot->setWidget(m_debtors);
            },
            [](const QList<DebtAgingRow> &rows) {
                auto *list = new ReceivablesList(rows);
                return std::pair<ReceivablesList *, QWidget *>(list, list);
            });
}

QCoro::Task<void> ReportsReceivablesTab::refreshFigures()
{
    // The loops below work on locals and read no member of the tab after a wait.
    Container &container = m_container;
    container.invalidate(agingSummaryProvider);
    container.invalidate(debtAgingProvider);
    const auto summary = container.read(agingSummaryProvider);
    const auto debtors = container.read(debtAgingProvider);
    // A change may be told while the figure is still loading, hence a loop and not a single wait.
    // A failed load ends the wait too, as it is no longer loading, and the render then shows the
    // error.
    while (summary->state().isLoading())
        co_await qCoro(summary.get(), &StateNotifierBase::changed);
    while (debtors->state().isLoading())
        co_await qCoro(debtors.get(), &StateNotifierBase::changed);
}

} // namespace korvane
