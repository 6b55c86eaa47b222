/*
 * Builds the reports page: a top bar with export, the range chips and tab buttons, and a stack of
 * tab bodies. The chosen range is the shared state: a chip or the date dialog calls selectRange,
 * which stores it, updates the subtitle and chips, and tells the tabs already built and the report
 * controller. Tabs are built when first visited, those that use a range from the stored one. An
 * export goes from the menu to a detached coroutine that works on a copy of the range and shows a
 * spinner instead of the export button while it runs.
 */
#include "presentation/pages/reports/reports_page.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/services/detached_task.h"
#include "platform/clock/clock.h"
#include "platform/container/async_value.h"
#include "presentation/pages/reports/report_components.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/date_range_picker.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_chip.h"
#include "presentation/widgets/max_width_box.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/reports/report_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidgetAction>

namespace korvane {

namespace {

// One line of the export menu. The value does three jobs: it is the row's object name, the
// action's data and the type passed to exportReport.
struct ReportsExportEntry
{
    const char *value;
    const char *icon;
    const char *title;
    const char *format;
    bool cloud;
};

// The cloud entries stand last because openExportMenu puts one divider before the first of them; a
// local entry placed after that would end up below the line.
constexpr ReportsExportEntry kReportsExportEntries[] = {
    { "sales", "receipt", "Satış raporu", "Excel", false },
    { "stock", "inventory", "Stok raporu", "Excel", false },
    { "end_of_day", "calendar", "Gün sonu raporu", "Excel", false },
    { "vat", "price_tag", "KDV matrah raporu", "Excel", false },
    { "cloud_sales", "cloud_download", "Bulut satış geçmişi", "CSV", true },
    { "cloud_products", "cloud_download", "Bulut ürün analizi", "CSV", true },
    { "cloud_debtors", "cloud_download", "Bulut alacak listesi", "CSV", true },
};

// A row of the export menu: the icon, the title and the format in small grey letters. A click
// anywhere on it takes the entry and closes the menu.
class ReportsExportItem : public QWidget
{
public:
    ReportsExportItem(QWidgetAction *action, const ReportsExportEntry &entry, QWidget *parent)
        : QWidget(parent)
        , m_action(action)
    {
        setObjectName(QString::fromLatin1(entry.value));
        setAttribute(Qt::WA_Hover);
        // A QWidget subclass does not paint a style sheet background unless this attribute is set.
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        // The rules name the row's id, so its border radius and hover ground do not spread to the
        // labels inside.
        setStyleSheet(QStringLiteral("QWidget#%1 { border-radius: 8px; } "
                                     "QWidget#%1:hover { background: %2; }")
                              .arg(objectName(), AppColors::pageBackground.name()));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 16, 8);
        row->setSpacing(12);
        auto *icon = new QLabel(this);
        icon->setPixmap(KitIcon::pixmap(QString::fromLatin1(entry.icon),
                                        ReportColors::darkGreen(),
                                        20,
                                        devicePixelRatioF()));
        row->addWidget(icon);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto *title
                = KitText::label(QString::fromUtf8(entry.title), AppTextStyle::bodyMedium, this);
        KitText::setColor(title, AppColors::ink);
        texts->addWidget(title);
        auto *format
                = KitText::label(QString::fromLatin1(entry.format), AppTextStyle::labelSmall, this);
        KitText::setColor(format, AppColors::muted);
        texts->addWidget(format);
        row->addLayout(texts, 1);
        setMinimumWidth(230);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!rect().contains(event->position().toPoint()))
            return;
        QWidget *menu = parentWidget();
        // The action's handler runs inside trigger(), so the export has started before the menu
        // closes. The menu has WA_DeleteOnClose, which deletes it, this row and the action through
        // the event loop, after this handler has returned.
        m_action->trigger();
        if (menu)
            menu->close();
    }

private:
    QWidgetAction *m_action;
};

// Mouse events pass through the label, so an icon lying on a button does not swallow its click.
// The parent must not be null, as its pixel ratio is read.
QLabel *reportsIconLabel(const QString &icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(KitIcon::pixmap(icon, color, size, parent->devicePixelRatioF()));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

ReportsTabButton::ReportsTabButton(const QString &icon, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setText(text);
    // Fixed at construction from the first text, so the name stays tab:Alacaklar after
    // applyCompact shortens that button's text to Alacak.
    setObjectName(QStringLiteral("tab:") + text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ReportsTabButton::sizeHint() const
{
    // Measured in the bold weight of the checked state, so the hint stays the same when a tab is
    // chosen and the row does not shift. The extra 20 gives 10 at each side.
    QFont font = KitText::font(AppTextStyle::labelMedium);
    font.setWeight(QFont::Bold);
    return { QFontMetrics(font).horizontalAdvance(text()) + 20, kHeight };
}

QSize ReportsTabButton::minimumSizeHint() const
{
    // A zero minimum lets the tabs shrink below their texts on a narrow page; paintEvent then cuts
    // the text with an ellipsis.
    return { 0, kHeight };
}

void ReportsTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel is kept free at the top and sides and two at the bottom, which leaves room for the
    // shadow that is shifted down by 1.5.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -2);
    if (isChecked()) {
        QPainterPath shadow;
        shadow.addRoundedRect(box.translated(0, 1.5), 10, 10);
        painter.fillPath(shadow, QColor(0, 0, 0, 22));
        QPainterPath indicator;
        indicator.addRoundedRect(box, 10, 10);
        painter.fillPath(indicator, Qt::white);
    }
    const QColor ink = isChecked() ? ReportColors::ink() : AppColors::muted;
    const int iconSize = 18;
    // The empty source rectangle stands for the whole pixmap, which may hold more pixels than 18
    // by 18 on a dense screen and is scaled into the logical box.
    painter.drawPixmap(QRectF((width() - iconSize) / 2.0, 5, iconSize, iconSize),
                       KitIcon::pixmap(m_icon,
                                       isChecked() ? ReportColors::darkGreen() : AppColors::muted,
                                       iconSize,
                                       devicePixelRatioF()),
                       QRectF());
    QFont font = KitText::font(AppTextStyle::labelMedium);
    font.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
    painter.setFont(font);
    painter.setPen(ink);
    // The icon ends at 5 + 18 = 23, so the text starts at 24; the 26 taken from the height leaves
    // 2 free at the bottom.
    const QRect textBox(2, 24, width() - 4, kHeight - 26);
    painter.drawText(textBox,
                     Qt::AlignHCenter | Qt::AlignTop,
                     QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

ReportsPage::ReportsPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("reportsPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#reportsPage { background: %1; }")
                          .arg(AppColors::pageBackground.name()));

    auto *column = new QWidget();
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(buildTopBar());
    box->addWidget(buildControls());
    m_stack = new QStackedWidget(column);
    // The stack gets an empty slot for each tab, so stack index and tab index are the same;
    // setCurrentTab fills a slot when its tab is first visited.
    for (int i = 0; i < kTabCount; ++i) {
        auto *slot = new QWidget(m_stack);
        m_slots[i] = new QVBoxLayout(slot);
        m_slots[i]->setContentsMargins(0, 0, 0, 0);
        m_stack->addWidget(slot);
    }
    box->addWidget(m_stack, 1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new MaxWidthBox(column, kMaxWidth, {}, this));

    // The controller keeps the period the exports read; its first load starts here.
    m_container.read(reportControllerProvider);
    // These three calls need the bars built above: showRange writes to the subtitle, chips and
    // custom button, and applyCompact to the tab buttons. setCurrentTab ignores the index that is
    // already current, so m_current must not start as 0.
    showRange();
    setCurrentTab(0);
    applyCompact();
}

QWidget *ReportsPage::buildTopBar()
{
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("reportsTopBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 16, 8);
    row->setSpacing(10);

    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("reportsBack"));
    back->setToolTip(QStringLiteral("Geri"));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(KitIcon::icon(QStringLiteral("arrow_back"), AppColors::ink, 22));
    back->setIconSize(QSize(22, 22));
    connect(back, &QToolButton::clicked, this, &ReportsPage::goBack);
    row->addWidget(back);

    auto *tile = reportsIconLabel(QStringLiteral("bar_chart"), ReportColors::darkGreen(), 22, bar);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                                .arg(ReportColors::paleGreen().name()));
    row->addWidget(tile);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto *title = KitText::label(QStringLiteral("Raporlar"), AppTextStyle::titleLarge, bar);
    title->setObjectName(QStringLiteral("reportsTitle"));
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    KitText::setColor(title, AppColors::ink);
    texts->addWidget(title);
    m_subtitle = KitText::label(QString(), AppTextStyle::bodySmall, bar);
    m_subtitle->setObjectName(QStringLiteral("reportsSubtitle"));
    KitText::setColor(m_subtitle, AppColors::muted);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    m_liveBadge = new QWidget(bar);
    m_liveBadge->setObjectName(QStringLiteral("reportsLiveBadge"));
    m_liveBadge->setAttribute(Qt::WA_StyledBackground);
    m_liveBadge->setStyleSheet(QStringLiteral("QWidget#reportsLiveBadge { background: %1; "
                                              "border-radius: 13px; }")
                                       .arg(AppColors::primaryContainer.name()));
    m_liveBadge->setFixedHeight(26);
    auto *badgeRow = new QHBoxLayout(m_liveBadge);
    badgeRow->setContentsMargins(10, 0, 12, 0);
    badgeRow->setSpacing(6);
    auto *dot = new QWidget(m_liveBadge);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 4px;").arg(AppColors::primary.name()));
    badgeRow->addWidget(dot);
    auto *live
            = KitText::label(QStringLiteral("Güncel veri"), AppTextStyle::labelMedium, m_liveBadge);
    KitText::setColor(live, AppColors::onPrimaryContainer);
    badgeRow->addWidget(live);
    row->addWidget(m_liveBadge);

    m_exportButton = new QPushButton(bar);
    m_exportButton->setObjectName(QStringLiteral("reportsExport"));
    m_exportButton->setToolTip(QStringLiteral("Raporu dışa aktar"));
    m_exportButton->setCursor(Qt::PointingHandCursor);
    m_exportButton->setMinimumHeight(38);
    m_exportButton->setStyleSheet(
            QStringLiteral("QPushButton#reportsExport { background: white; border: 1px solid %1; "
                           "border-radius: 10px; } QPushButton#reportsExport:hover { "
                           "background: %2; }")
                    .arg(AppColors::border.name(), AppColors::pageBackground.name()));
    // The button has no text of its own: icon, text and arrow are labels in a layout inside it.
    // They let mouse events through so the button gets the click, and applyCompact works out the
    // button's width from this layout.
    auto *exportRow = new QHBoxLayout(m_exportButton);
    exportRow->setContentsMargins(10, 0, 10, 0);
    exportRow->setSpacing(6);
    exportRow->addWidget(
            reportsIconLabel(QStringLiteral("upload"), AppColors::ink, 18, m_exportButton));
    m_exportText = KitText::label(
            QStringLiteral("Dışa aktar"), AppTextStyle::labelLarge, m_exportButton);
    m_exportText->setAttribute(Qt::WA_TransparentForMouseEvents);
    KitText::setColor(m_exportText, AppColors::ink);
    exportRow->addWidget(m_exportText);
    m_exportArrow = reportsIconLabel(
            QStringLiteral("chevron_down"), AppColors::muted, 16, m_exportButton);
    exportRow->addWidget(m_exportArrow);
    connect(m_exportButton, &QPushButton::clicked, this, [this] { openExportMenu(); });
    row->addWidget(m_exportButton);

    m_exportProgress = new CircularProgress(AppColors::primary, 20, bar);
    m_exportProgress->setObjectName(QStringLiteral("reportsExportProgress"));
    m_exportProgress->hide();
    row->addWidget(m_exportProgress);
    return bar;
}

QWidget *ReportsPage::buildControls()
{
    auto *controls = new QWidget();
    controls->setObjectName(QStringLiteral("reportsControls"));
    m_controlsBox = new QVBoxLayout(controls);
    m_controlsBox->setContentsMargins(16, 4, 16, 10);
    m_controlsBox->setSpacing(10);

    auto *selector = new QWidget(controls);
    selector->setObjectName(QStringLiteral("reportsRangeSelector"));
    auto *row = new QHBoxLayout(selector);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(reportsIconLabel(QStringLiteral("calendar"), AppColors::muted, 20, selector));

    auto *chipStrip = new QWidget();
    auto *chips = new QHBoxLayout(chipStrip);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // Used for their presets, which give the chip labels and the match in showRange. The order
    // must be that of the fresh array below, since a tap picks from it by the same index.
    m_chipRanges = {
        DateRange::today(), DateRange::thisWeek(), DateRange::thisMonth(), DateRange::last3Months()
    };
    for (int i = 0; i < m_chipRanges.size(); ++i) {
        auto *chip = new KorvaneChip(label(m_chipRanges.at(i).preset), chipStrip);
        chip->setCheckable(true);
        // Built afresh at every tap, so "Bugün" still means today after midnight.
        connect(chip, &KorvaneChip::clicked, this, [this, i] {
            const DateRange fresh[] = { DateRange::today(),
                                        DateRange::thisWeek(),
                                        DateRange::thisMonth(),
                                        DateRange::last3Months() };
            selectRange(fresh[i]);
        });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    auto *scroll = new QScrollArea(selector);
    scroll->setObjectName(QStringLiteral("reportsPresetScroll"));
    scroll->setWidget(chipStrip);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    // Taken after the chips are in, because the hint of an empty strip would be too low for them.
    scroll->setFixedHeight(chipStrip->sizeHint().height());
    row->addWidget(scroll, 1);

    m_customButton = new QToolButton(selector);
    m_customButton->setObjectName(QStringLiteral("reportsCustomRange"));
    m_customButton->setToolTip(QStringLiteral("Özel tarih aralığı"));
    m_customButton->setAutoRaise(true);
    m_customButton->setCursor(Qt::PointingHandCursor);
    m_customButton->setIconSize(QSize(22, 22));
    connect(m_customButton, &QToolButton::clicked, this, [this] { pickCustomRange(); });
    row->addWidget(m_customButton);

    m_controlsBox->addWidget(selector);
    m_controlsBox->addWidget(buildTabBar());
    return controls;
}

QWidget *ReportsPage::buildTabBar()
{
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("reportsTabBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
            QStringLiteral("QWidget#reportsTabBar { background: %1; border-radius: 12px; }")
                    .arg(AppColors::border.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // The order here is the tab index used throughout: setCurrentTab switches on it, and
    // applyCompact shortens the text of index 2. There must be at least kTabCount entries, as the
    // loop reads that many.
    const struct
    {
        const char *icon;
        const char *text;
    } tabs[] = { { "point_of_sale", "Satış" },
                 { "inventory", "Ürünler" },
                 { "wallet", "Alacaklar" },
                 { "trending_up", "Analiz" },
                 { "schedule", "Gün Sonu" } };
    for (int i = 0; i < kTabCount; ++i) {
        auto *button = new ReportsTabButton(
                QString::fromLatin1(tabs[i].icon), QString::fromUtf8(tabs[i].text), bar);
        connect(button, &ReportsTabButton::clicked, this, [this, i] { setCurrentTab(i); });
        row->addWidget(button);
        m_tabButtons.append(button);
    }
    return bar;
}

QString ReportsPage::rangeDescription(const DateRange &range)
{
    // The result is followed by the words that showRange appends, so today becomes a single word
    // and other ranges their first and last day, such as 3 Mar – 9 Mar. The year is left out.
    if (range.preset == DateRangePreset::today)
        return QStringLiteral("Bugünün");
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QString pattern = QStringLiteral("d MMM");
    return turkish.toString(range.start.date(), pattern) + QStringLiteral(" – ")
            + turkish.toString(range.end.date(), pattern);
}

void ReportsPage::selectRange(const DateRange &range)
{
    // Stored first, since showRange reads it and a tab built later starts from it.
    m_range = range;
    showRange();
    // Tabs not built yet are passed over here. A part may also leave setRange empty; the
    // receivables tab, for one, is built without a range.
    for (const ReportsTabPart &part : m_parts)
        if (part.widget && part.setRange)
            part.setRange(range);
    runDetached(m_container.read(reportControllerProvider)->setRange(range),
                QStringLiteral("reportsSetRange"));
}

void ReportsPage::showRange()
{
    m_subtitle->setText(rangeDescription(m_range) + QStringLiteral(" işletme görünümü"));
    for (int i = 0; i < m_chips.size(); ++i) {
        KorvaneChip *chip = m_chips.at(i);
        // Compared by preset and not by dates, so a range chosen on an earlier day still marks its
        // chip, and a custom range leaves all four unmarked.
        chip->setChecked(m_chipRanges.at(i).preset == m_range.preset);
        QFont font = chip->font();
        font.setBold(chip->isChecked());
        chip->setFont(font);
    }
    const bool custom = m_range.preset == DateRangePreset::custom;
    m_customButton->setProperty("active", custom);
    m_customButton->setIcon(
            custom ? KitIcon::icon(QStringLiteral("check_circle"), AppColors::primary, 22)
                   : KitIcon::icon(QStringLiteral("tune"), AppColors::muted, 22));
}

OverlayDialog *ReportsPage::pickCustomRange()
{
    const QDate today = Clock::instance().now().date();
    // The dialog opens on the window, not on the page, so its callback may come after the page has
    // gone.
    QPointer<ReportsPage> self(this);
    // The calendar reaches back to 1 January two years ago, which gives two whole past years plus
    // the current one so far, and ends today. The range in use is handed over as the starting
    // choice.
    OverlayDialog *dialog = DateRangePicker::open(
            window(),
            QDate(today.year() - 2, 1, 1),
            today,
            DateRangePicker::Range { m_range.start.date(), m_range.end.date() },
            [self](DateRangePicker::Range chosen) {
                // Both ends are given as midnight at the start of the chosen day, as the picker's
                // pair holds days without a time.
                if (self)
                    self->selectRange(DateRange::custom(QDateTime(chosen.first, QTime(0, 0)),
                                                        QDateTime(chosen.second, QTime(0, 0))));
            });
    if (auto *picker = qobject_cast<DateRangePicker *>(dialog->content()))
        picker->setTexts(QStringLiteral("RAPOR DÖNEMİNİ SEÇİN"),
                         QStringLiteral("Uygula"),
                         QStringLiteral("Vazgeç"));
    return dialog;
}

QMenu *ReportsPage::openExportMenu()
{
    // No menu while an export runs; callers have to expect null.
    if (m_exporting)
        return nullptr;
    const bool cloud = m_container.read(authProvider)->token.has_value();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("reportsExportMenu"));
    // Each opening builds a new menu, and this frees it on closing; the returned pointer must not
    // be used after that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid %1; "
                                       "border-radius: 12px; padding: 6px; } QMenu::separator { "
                                       "height: 1px; background: %1; margin: 4px 8px; }")
                                .arg(AppColors::border.name()));
    bool divided = false;
    for (const ReportsExportEntry &entry : kReportsExportEntries) {
        if (entry.cloud && !cloud)
            continue;
        // The divider is added just before the first cloud entry and not up front, so a menu
        // without a token has no line at its end.
        if (entry.cloud && !divided) {
            menu->addSeparator();
            divided = true;
        }
        auto *action = new QWidgetAction(menu);
        action->setText(QString::fromUtf8(entry.title));
        action->setData(QString::fromLatin1(entry.value));
        action->setDefaultWidget(new ReportsExportItem(action, entry, menu));
        const QString value = QString::fromLatin1(entry.value);
        // The page is the connection's context, so nothing is called after it is gone. The value
        // is captured as a copy because the loop's variable ends with each round.
        connect(action, &QAction::triggered, this, [this, value] {
            runDetached(exportReport(value), QStringLiteral("reportsExport"));
        });
        menu->addAction(action);
    }
    const QPoint below = m_exportButton->mapToGlobal(QPoint(0, m_exportButton->height() + 4));
    // Lines up the right edges of menu and button: a button at x 900, 120 wide, and a menu 250
    // wide put the menu at 900 + 120 - 250 = 770. popup returns at once, so the caller gets the
    // menu while it is open.
    menu->popup(QPoint(below.x() + m_exportButton->width() - menu->sizeHint().width(), below.y()));
    return menu;
}

QCoro::Task<> ReportsPage::exportReport(QString type)
{
    if (m_exporting)
        co_return;
    QPointer<ReportsPage> self(this);
    // A copy in the coroutine's frame, so it lives through the await and does not change when
    // another range is chosen meanwhile.
    const DateRange range = m_range;
    auto controller = m_container.read(reportControllerProvider);
    setExporting(true);
    try {
        auto exported = controller->exportReport(range, type);
        co_await std::move(exported);
    } catch (...) {
        const QString reason = exceptionMessage(std::current_exception());
        // After the await the page may be gone, so self is asked before anything of it is used. A
        // failure is reported while the page exists; a success brings no message here.
        if (self)
            AppNotificationHost::show({ .text = QStringLiteral("Rapor oluşturulamadı: ") + reason,
                                        .backgroundColor = AppColors::error });
    }
    if (self)
        self->setExporting(false);
}

void ReportsPage::setExporting(bool exporting)
{
    m_exporting = exporting;
    m_exportButton->setVisible(!exporting);
    m_exportProgress->setVisible(exporting);
}

void ReportsPage::setCurrentTab(int index)
{
    if (index < 0 || index >= kTabCount || index == m_current)
        return;
    // The end-of-day screen starts afresh at every visit.
    if (m_current == kEndOfDayTab && m_endOfDay)
        delete m_endOfDay.data();
    m_current = index;
    // Deleting the end-of-day body clears its pointer, so tabBody gives null on the next visit and
    // the body is built again. The other tabs are built once and kept.
    if (!tabBody(index)) {
        QWidget *slot = m_stack->widget(index);
        QWidget *body = nullptr;
        switch (index) {
        case 0:
            m_parts[0] = ReportsTabParts::salesTab(m_container, m_range, slot);
            break;
        case 1:
            m_parts[1] = ReportsTabParts::productsTab(m_container, m_range, slot);
            break;
        case 2:
            m_parts[2] = ReportsTabParts::receivablesTab(m_container, slot);
            break;
        case 3:
            m_parts[3] = ReportsTabParts::analyticsTab(m_container, m_range, slot);
            break;
        default:
            body = m_endOfDay = ReportsTabParts::endOfDayTab(m_container, slot);
            break;
        }
        if (index != kEndOfDayTab)
            body = m_parts[index].widget;
        m_slots[index]->addWidget(body);
    }
    // Switched after the body is in its slot, so the stack does not show an empty page first.
    m_stack->setCurrentIndex(index);
    for (int i = 0; i < kTabCount; ++i)
        m_tabButtons.at(i)->setChecked(i == index);
}

QWidget *ReportsPage::tabBody(int index) const
{
    if (index == kEndOfDayTab)
        return m_endOfDay;
    return index >= 0 && index < kTabCount ? m_parts[index].widget : nullptr;
}

void ReportsPage::applyCompact()
{
    // What follows is set in both directions, so growing wide again undoes the narrow form.
    // Whether the export button itself is shown is left alone, as setExporting decides that.
    m_compact = width() < kCompactBelow;
    m_subtitle->setVisible(!m_compact);
    m_liveBadge->setVisible(!m_compact);
    m_exportText->setVisible(!m_compact);
    m_exportArrow->setVisible(!m_compact);
    // The button's own size hint does not see the row inside it.
    m_exportButton->layout()->invalidate();
    // Must follow the visibility changes, since hidden labels do not count: with just the 18 wide
    // icon the width is 10 + 18 + 10 = 38, the same as the minimum height.
    m_exportButton->setFixedWidth(m_exportButton->layout()->sizeHint().width());
    m_tabButtons.at(2)->setText(m_compact ? QStringLiteral("Alacak") : QStringLiteral("Alacaklar"));
    m_controlsBox->setContentsMargins(
            m_compact ? 10 : 16, m_compact ? 2 : 4, m_compact ? 10 : 16, m_compact ? 6 : 10);
    m_controlsBox->setSpacing(m_compact ? 6 : 10);
}

void ReportsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyCompact();
}

void ReportsPage::goBack()
{
    auto router = m_container.read(routerProvider);
    // Without a router or an earlier page the back button does nothing.
    if (router && router->canPop())
        router->pop();
}

} // namespace korvane
