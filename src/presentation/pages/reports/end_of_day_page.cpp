/*
 * Shows the end-of-day report of one day and lets the user reload it, pick another day, print it
 * or open it in the WhatsApp dialog. The page listens to the report provider of m_day, and
 * render() turns the provider's state into one of three stack pages: spinner, failure or body. A
 * day change passes through selectDay() and watchDay(), which moves the subscription before
 * drawing, while reload() invalidates the provider and lets the listener bring the answer. The
 * body is built with the first report and refilled by showReport() afterwards. m_shown holds the
 * report on screen, and both title bar actions, printing and WhatsApp, work on it and are hidden
 * while it is empty.
 */
#include "presentation/pages/reports/end_of_day_page.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/printing/printing_repository.h"
#include "platform/clock/clock.h"
#include "platform/container/async_value.h"
#include "presentation/pages/reports/end_of_day_cash_count_panel.h"
#include "presentation/pages/reports/end_of_day_panel_kit.h"
#include "presentation/pages/reports/end_of_day_panels.h"
#include "presentation/pages/reports/end_of_day_whatsapp_dialog.h"
#include "presentation/pages/reports/report_print_settings.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/printing/printing_providers.h"
#include "providers/reports/end_of_day_providers.h"
#include "providers/settings/settings_providers.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <QCoro/QCoroSignal>

namespace korvane {

namespace {

// The validity of `fill` picks the style: a valid colour gives a filled button with white text and
// icon, a default QColor() gives a white, outlined one in the ink colour. An empty `icon` leaves
// the button with text alone.
QPushButton *eodPageButton(const QString &name,
                           const QString &text,
                           const QString &icon,
                           const QColor &fill,
                           QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    const QColor ink = fill.isValid() ? QColor(Qt::white) : AppColors::ink;
    if (!icon.isEmpty())
        button->setIcon(KitIcon::icon(icon, ink, 18));
    if (fill.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: "
                                             "none; border-radius: 8px; padding: 6px 14px; "
                                             "font-weight: 600; } QPushButton:disabled { "
                                             "background: %2; }")
                                      .arg(fill.name(), AppColors::withOpacity(fill, 0.6).name()));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: "
                                             "1px solid %2; border-radius: 8px; padding: 6px 12px; "
                                             "font-weight: 700; }")
                                      .arg(AppColors::ink.name(), AppColors::border.name()));
    return button;
}

// A section of the body: its header, then its panel 10 below.
void eodPageSection(QVBoxLayout *column,
                    const QString &icon,
                    const QString &title,
                    const QString &caption,
                    QWidget *panel,
                    QLabel **captionLabel = nullptr)
{
    // The header starts without a parent; adding it to the column's layout gives it one, so it is
    // deleted with the content. `captionLabel` is found by comparing text, so a caller that asks
    // for it must pass a caption that no other label of the header shows.
    auto *header = new EodSectionHeader(icon, title, caption);
    // The caption is the one label of the header that shows the caption text.
    if (captionLabel)
        for (QLabel *label : header->findChildren<QLabel *>())
            if (label->text() == caption)
                *captionLabel = label;
    column->addWidget(header);
    column->addSpacing(10);
    column->addWidget(panel);
}

} // namespace

// Turns the report into the summary and the lines that the print service takes. `today` is passed
// in rather than read here, so the result depends on the arguments alone.
EndOfDayPrint EndOfDayPrint::of(const EndOfDayReport &report, QDate today)
{
    EndOfDayPrint print;
    ReportSummary &summary = print.summary;
    const CashFlowSummary &cash = report.cashFlow;
    summary.totalRevenue = report.totalRevenue;
    summary.totalSales = report.saleDetails.size();
    for (const PaymentTypeLine &line : report.paymentLines) {
        // The first label containing "Vadeli" supplies the debt and ends the search, so a second
        // such line would not be added. Without a match totalDebt keeps its initial value. The
        // line itself is still printed with the others below.
        if (line.label.contains(QStringLiteral("Vadeli"))) {
            summary.totalDebt = line.amount;
            break;
        }
    }
    // The cash side comes from cashInflows() and the four card amounts are added one by one. A new
    // card amount in the cash flow has to be added here too, or the printed total leaves it out.
    summary.totalCollected = cash.cashInflows() + cash.cardSales + cash.orderDepositCard
                             + cash.orderDeliveryCard + cash.collectionCard;
    // A day without sales gives 0 instead of a division by zero; a revenue of 1500 over 4 sales
    // gives 375.
    summary.averageBasket
            = summary.totalSales == 0 ? 0.0 : summary.totalRevenue / double(summary.totalSales);
    const QDate day = report.date.date();
    // A day other than today becomes a custom range that ends at 23:59:59 of the same day. It
    // starts at report.date as it stands, time included.
    summary.range = day == today ? DateRange::today()
                                 : DateRange::custom(report.date, QDateTime(day, QTime(23, 59, 59)));

    // Payment lines keep the order of the report, and the drawer lines follow them.
    for (const PaymentTypeLine &line : report.paymentLines)
        print.lines.append({ line.label, line.amount, line.count, 0.0 });
    // Without a counted amount there is nothing to compare, so the printout carries none of the
    // drawer lines.
    if (cash.countedCash) {
        const double expected = cash.expectedCash();
        print.lines.append({ QStringLiteral("Fiili Sayim"), *cash.countedCash, 1, 0.0 });
        print.lines.append({ QStringLiteral("Beklenen Kasa"), expected, 1, 0.0 });
        // Dereferenced without a check: differenceCents() must hold a value whenever countedCash
        // does. The sign moves into the label and the amount is printed positive: -2000 becomes
        // "Kasa Acigi (-)" with 20.00, and 0 counts as a surplus of 0.00.
        const qint64 difference = *cash.differenceCents();
        if (difference >= 0)
            print.lines.append({ QStringLiteral("Kasa Fazlasi (+)"), difference / 100.0, 1, 0.0 });
        else
            print.lines.append({ QStringLiteral("Kasa Acigi (-)"), -difference / 100.0, 1, 0.0 });
    }
    return print;
}

EndOfDayPage::EndOfDayPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_day(Clock::instance().now().date())
{
    setObjectName(QStringLiteral("endOfDayPage"));
    // The input is made here because the panel that takes it is built later, with the first
    // report. It stays hidden until then, as a visible child outside the layout would lie over the
    // page's corner.
    m_countedCash = new QLineEdit(this);
    m_countedCash->setObjectName(QStringLiteral("countedCashInput"));
    m_countedCash->hide();

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("endOfDayTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the border on the bar itself; a bare declaration would also reach the
    // labels and buttons inside it.
    bar->setStyleSheet(QStringLiteral("QWidget#endOfDayTitleBar { background: white; "
                                      "border-bottom: 1px solid %1; }")
                               .arg(AppColors::border.name()));
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(8);
    QLabel *title = KitText::label(QStringLiteral("Gün Sonu Raporu"), AppTextStyle::titleLarge, bar);
    title->setObjectName(QStringLiteral("endOfDayTitle"));
    title->setMinimumWidth(0);
    // The stretch gives the title the spare width and so pushes the buttons to the right edge.
    line->addWidget(title, 1);
    m_dateButton = eodPageButton(QStringLiteral("endOfDayDate"), QString(),
                                 QStringLiteral("calendar"), QColor(), bar);
    connect(m_dateButton, &QPushButton::clicked, this, [this] { pickDate(); });
    line->addWidget(m_dateButton);
    m_reload = eodPageButton(QStringLiteral("endOfDayReload"), QString(),
                             QStringLiteral("refresh"), QColor(), bar);
    m_reload->setToolTip(QStringLiteral("Yenile"));
    connect(m_reload, &QPushButton::clicked, this, &EndOfDayPage::reload);
    line->addWidget(m_reload);
    m_whatsApp = eodPageButton(QStringLiteral("endOfDayWhatsApp"), QStringLiteral("WhatsApp Raporu"),
                               QStringLiteral("chat"), AppColors::primary, bar);
    connect(m_whatsApp, &QPushButton::clicked, this, [this] {
        if (m_shown)
            showWhatsAppReportDialog(*m_shown);
    });
    line->addWidget(m_whatsApp);
    m_print = eodPageButton(QStringLiteral("endOfDayPrint"), QStringLiteral("Yazdır"),
                            QStringLiteral("print"), AppColors::ink, bar);
    m_printProgress = new CircularProgress(Qt::white, 14, m_print);
    m_printProgress->hide();
    // Reads m_shown at the moment of the click, so a report that arrived since the last one is
    // what gets printed. The m_printing test keeps a second job from starting while one is being
    // queued. The returned task is dropped; the coroutine runs on without it.
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (m_shown && !m_printing)
            printReport(*m_shown);
    });
    line->addWidget(m_print);
    root->addWidget(bar);

    // The stack starts with the spinner and the failure page; showReport() adds the body as a
    // third page.
    m_stack = new QStackedWidget(this);
    m_loading = new QWidget(m_stack);
    auto *loadingColumn = new QVBoxLayout(m_loading);
    auto *spinner = new CircularProgress(AppColors::primary, 32, m_loading);
    spinner->setObjectName(QStringLiteral("endOfDayLoading"));
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);
    m_failure = buildFailure();
    m_stack->addWidget(m_failure);
    root->addWidget(m_stack, 1);

    // Must come last: it calls render(), which uses the stack, the failure text and the title bar
    // buttons created above.
    watchDay();
}

EndOfDayPage::~EndOfDayPage() = default;

void EndOfDayPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTitleBar();
}

// Runs on each resize. Below kCompactBelow the two wide buttons shrink to their icons and their
// text moves to the tooltip, so the meaning stays available; at or above it the text returns and
// the tooltip is emptied.
void EndOfDayPage::fitTitleBar()
{
    const bool compact = width() < kCompactBelow;
    m_whatsApp->setText(compact ? QString() : QStringLiteral("WhatsApp Raporu"));
    m_whatsApp->setToolTip(compact ? QStringLiteral("WhatsApp Raporu") : QString());
    m_print->setText(compact ? QString() : QStringLiteral("Yazdır"));
    m_print->setToolTip(compact ? QStringLiteral("Yazdır") : QString());
}

QWidget *EndOfDayPage::buildFailure()
{
    auto *failure = new QWidget(m_stack);
    failure->setObjectName(QStringLiteral("endOfDayFailure"));
    auto *column = new QVBoxLayout(failure);
    column->addStretch();
    auto *icon = new QLabel(failure);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("error"), AppColors::error, 48));
    column->addWidget(icon, 0, Qt::AlignCenter);
    QLabel *title = KitText::label(QStringLiteral("Rapor yüklenemedi"), AppTextStyle::titleMedium,
                                   failure);
    column->addWidget(title, 0, Qt::AlignCenter);
    // Empty until render() writes the provider's error message into it.
    m_failureText = KitText::label(QString(), AppTextStyle::bodySmall, failure);
    m_failureText->setObjectName(QStringLiteral("endOfDayFailureText"));
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    KitText::setColor(m_failureText, AppColors::muted);
    column->addWidget(m_failureText, 0, Qt::AlignCenter);
    QPushButton *retry = eodPageButton(QStringLiteral("endOfDayRetry"), QStringLiteral("Tekrar dene"),
                                       QStringLiteral("refresh"), AppColors::primary, failure);
    // Same reload as the title bar button. render() leaves this page up while the retry is
    // loading, so the spinner does not flash in between.
    connect(retry, &QPushButton::clicked, this, &EndOfDayPage::reload);
    column->addWidget(retry, 0, Qt::AlignCenter);
    column->addStretch();
    return failure;
}

// Builds the scrolling column with its five panels, all still without figures. Called once, by
// showReport(), which fills them right after and keeps them for later reports.
QWidget *EndOfDayPage::buildBody()
{
    auto *scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("endOfDayBody"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *outer = new QWidget;
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(16, 16, 16, 0);
    auto *content = new QWidget(outer);
    content->setObjectName(QStringLiteral("endOfDayContent"));
    // The content follows the viewport until that is 932 wide, the 900 here plus the two side
    // margins of 16, and then stays at 900 in the middle.
    content->setMaximumWidth(900);
    centre->addWidget(content, 1);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 32);
    column->setSpacing(0);

    m_skippedRows = KitText::label(QString(), AppTextStyle::bodyMedium, content);
    m_skippedRows->setObjectName(QStringLiteral("endOfDaySkippedRows"));
    m_skippedRows->setWordWrap(true);
    // The gap below the notice belongs to the label, so it disappears together with the hidden
    // notice.
    m_skippedRows->setContentsMargins(0, 0, 0, 12);
    KitText::setColor(m_skippedRows, AppColors::error);
    m_skippedRows->hide();
    column->addWidget(m_skippedRows);

    m_salesPanel = new EodSalesSummaryPanel(content);
    m_paymentPanel = new EodPaymentBreakdownPanel(content);
    // The panel works on the page's own input, which is how typed text outlives a change of
    // report.
    m_cashPanel = new EodCashCountPanel(m_container, m_countedCash, content);
    m_orderPanel = new EodOrderPanel(content);
    m_receivablesPanel = new EodReceivablesPanel(content);
    // The "-" is a placeholder and also the text by which eodPageSection() finds the label.
    // showReport() replaces it with the date of the report.
    eodPageSection(column, QStringLiteral("point_of_sale"), QStringLiteral("Satış Özeti"), QStringLiteral("-"),
                   m_salesPanel, &m_salesCaption);
    column->addSpacing(20);
    eodPageSection(column, QStringLiteral("receipt"), QStringLiteral("Ödeme Tipi Kırılımı"),
                   QStringLiteral("Satışlar"), m_paymentPanel);
    column->addSpacing(20);
    eodPageSection(column, QStringLiteral("calculator"), QStringLiteral("Kasa Sayımı"),
                   QStringLiteral("Nakit Kontrol"), m_cashPanel);
    column->addSpacing(20);
    eodPageSection(column, QStringLiteral("local_shipping"), QStringLiteral("Sipariş Özeti"),
                   QStringLiteral("Siparişler"), m_orderPanel);
    column->addSpacing(20);
    eodPageSection(column, QStringLiteral("wallet"), QStringLiteral("Alacak Durumu"),
                   QStringLiteral("Vadeli & Piyasa"), m_receivablesPanel);
    column->addStretch();
    // The scroll area takes ownership of `outer`, which had no parent until now. Its layout has to
    // be in place before this call for the content to be sized properly.
    scroll->setWidget(outer);
    return scroll;
}

// Points the page at m_day: date button, subscription, then a first drawing. To be called after
// every change of m_day, otherwise the page keeps listening to the former day.
void EndOfDayPage::watchDay()
{
    m_dateButton->setText(QLocale(QLocale::Turkish).toString(m_day, QStringLiteral("dd MMM yyyy")));
    // Ends the listening to the former day before the new one starts, so that its changes no
    // longer redraw the page.
    m_subscription.cancel();
    const QDate day = m_day;
    m_subscription = m_container.listen(endOfDayReportProvider(day), this, [this, day] {
        // An invalidation is told while the container still disposes; read once it is done.
        QTimer::singleShot(0, this, [this, day] {
            // The day may have changed between the notification and this deferred call. A leftover
            // from the former day is dropped, since watchDay() has already drawn the new one.
            if (day == m_day)
                render();
        });
    });
    // Draws the state the provider is in now, without waiting for a change to be reported.
    render();
}

void EndOfDayPage::selectDay(QDate day)
{
    // The limits match those of the calendar in pickDate(), but are checked again for other
    // callers, with today read afresh. Choosing the day already on screen does nothing; a fresh
    // load of it is the job of reload().
    const QDate today = Clock::instance().now().date();
    if (!day.isValid() || day < kFirstDay || day > today || day == m_day)
        return;
    m_day = day;
    watchDay();
}

void EndOfDayPage::reload()
{
    // m_day stays as it is, so the subscription of watchDay() still fits and its listener redraws
    // the page.
    m_container.invalidate(endOfDayReportProvider(m_day));
}

void EndOfDayPage::render()
{
    // The holder stays in a local variable for as long as `state`, which is reached through it, is
    // in use.
    const auto holder = m_container.read(endOfDayReportProvider(m_day));
    const AsyncValue<EndOfDayReport> &state = holder->state();
    if (state.isLoading() && !state.hasValue()) {
        // A reload of the day on screen keeps its figures (or its failure) until the answer.
        if (m_shownDay == m_day && (m_shown || m_showingFailure))
            return;
        // Reached for a day not yet on screen. Going from the 3rd to the 4th, m_shownDay is still
        // the 3rd, so the old report is dropped and its actions are hidden below; figures of the
        // 3rd cannot be printed while the 4th is loading.
        m_shown.reset();
        m_showingFailure = false;
        m_shownDay = m_day;
        m_stack->setCurrentWidget(m_loading);
    } else if (state.hasValue() && !(state.hasError() && m_shownDay != m_day)) {
        // A value may come with an error beside it, as after a failed reload. If the page is
        // already on this day the value stays on screen; if it comes from another day the error
        // wins and the failure page is shown.
        m_showingFailure = false;
        m_shownDay = m_day;
        showReport(state.value());
    } else if (state.hasError()) {
        // Emptying m_shown hides the print and WhatsApp buttons, as there is no report for them to
        // work on.
        m_shown.reset();
        m_showingFailure = true;
        m_shownDay = m_day;
        m_failureText->setText(state.error().message);
        m_stack->setCurrentWidget(m_failure);
    }
    // Not reached by the early return above, which leaves the buttons as they were along with the
    // figures.
    m_whatsApp->setVisible(m_shown.has_value());
    m_print->setVisible(m_shown.has_value());
}

void EndOfDayPage::showReport(const EndOfDayReport &report)
{
    // Keeps a copy for the title bar actions, which run long after this call has ended.
    m_shown = report;
    if (!m_body) {
        m_body = buildBody();
        m_stack->addWidget(m_body);
    }
    if (m_salesCaption)
        m_salesCaption->setText(
            QLocale(QLocale::Turkish).toString(report.date.date(), QStringLiteral("dd MMMM yyyy")));
    // The figures are not the whole day when rows could not be read; the screen says so.
    m_skippedRows->setText(skippedRowsText(report.skippedRows));
    // Set on each report, so a notice from a day with unread rows goes away on a complete one.
    m_skippedRows->setVisible(report.skippedRows > 0);
    m_salesPanel->setReport(report);
    m_paymentPanel->setReport(report);
    m_cashPanel->setReport(report);
    m_orderPanel->setReport(report);
    m_receivablesPanel->setReport(report);
    m_stack->setCurrentWidget(m_body);
}

// Opens the calendar over the whole window and returns the dialog at once; the choice arrives
// later through `choose`.
OverlayDialog *EndOfDayPage::pickDate()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("endOfDayDatePicker"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 12);
    auto *calendar = new QCalendarWidget(content);
    calendar->setObjectName(QStringLiteral("endOfDayCalendar"));
    calendar->setLocale(QLocale(QLocale::Turkish));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setMinimumDate(kFirstDay);
    calendar->setMaximumDate(Clock::instance().now().date());
    calendar->setSelectedDate(m_day);
    column->addWidget(calendar);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = eodPageButton(QStringLiteral("İptal"), QStringLiteral("İptal"), QString(),
                                        QColor(), content);
    QPushButton *take = eodPageButton(QStringLiteral("Tamam"), QStringLiteral("Tamam"), QString(),
                                      AppColors::primary, content);
    actions->addWidget(cancel);
    actions->addWidget(take);
    column->addLayout(actions);

    OverlayDialogOptions options;
    options.maxCardSize = QSize(400, 420);
    options.cornerRadius = 16;
    auto *dialog = new OverlayDialog(window(), content, options);
    dialog->setObjectName(QStringLiteral("endOfDayDateDialog"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
    // The dialog belongs to the window, not to the page, and may outlive it; `choose` therefore
    // tests the pointer before handing over the date.
    QPointer<EndOfDayPage> self(this);
    const auto choose = [dialog, calendar, self] {
        // Taken before accept(), because the calendar is part of the dialog that is about to
        // close.
        const QDate picked = calendar->selectedDate();
        dialog->accept();
        if (self)
            self->selectDay(picked);
    };
    connect(take, &QPushButton::clicked, dialog, choose);
    // Enter or a double click on a day takes it in the same way as "Tamam".
    connect(calendar, &QCalendarWidget::activated, dialog, choose);
    dialog->open();
    return dialog;
}

// Switches the print button between its icon and the progress ring. Each way out of printReport()
// with the page still alive has to end with false, or the button stays disabled.
void EndOfDayPage::setPrinting(bool printing)
{
    m_printing = printing;
    m_print->setEnabled(!printing);
    m_print->setIcon(printing ? QIcon() : KitIcon::icon(QStringLiteral("print"), Qt::white, 18));
    // No layout manages the ring inside the button, so it is placed by hand, 12 from the left and
    // centred in height: a ring 14 high in a button 36 high sits at 11.
    m_printProgress->move(12, (m_print->height() - m_printProgress->height()) / 2);
    m_printProgress->setVisible(printing);
}

// Gives an empty text for zero or less; 3 gives "3 kayıt okunamadığı için…".
QString EndOfDayPage::skippedRowsText(qint64 skippedRows)
{
    if (skippedRows <= 0)
        return {};
    return QStringLiteral("%1 kayıt okunamadığı için rapora alınmadı; rakamlar eksik olabilir.")
            .arg(skippedRows);
}

void EndOfDayPage::snack(const QString &text, bool error)
{
    AppNotificationHost::show(
            { .text = text, .backgroundColor = error ? AppColors::error : AppColors::primary });
}

// Takes the report by value: the copy lives in the coroutine, so a reload or a change of day
// during a wait does not alter what is printed.
QCoro::Task<> EndOfDayPage::printReport(EndOfDayReport report)
{
    // The page can be destroyed while the coroutine waits, so `self` is tested after a wait before
    // the page is touched. The container is held by its own reference for the same reason and is
    // not reached through the page later on.
    QPointer<EndOfDayPage> self(this);
    Container &container = m_container;
    setPrinting(true);
    // Nobody awaits the task started by a click, so an exception is caught here and shown as a
    // notification instead of being lost.
    try {
        const bool usable = container.read(printingRepositoryProvider)
                                    ->hasUsableDevice(PrintDocumentKind::receipt);
        if (!self)
            co_return;
        // Checked before the settings are loaded, so a missing printer is reported without that
        // wait.
        if (!usable) {
            snack(QStringLiteral("Yazıcı tanımlı değil. Ayarlar → Yazıcı bölümünü kontrol edin."),
                  true);
            self->setPrinting(false);
            co_return;
        }
        const std::optional<Settings> settings = co_await reportPrintSettings(container);
        if (!self)
            co_return;
        if (!settings) {
            snack(QStringLiteral("Ayarlar yüklenemedi."), true);
            self->setPrinting(false);
            co_return;
        }
        // Built after the settings have arrived, so "today" is the date at that moment. `print` is
        // a local of the coroutine and stays alive until queueReport() has finished.
        const EndOfDayPrint print = EndOfDayPrint::of(report, Clock::instance().now().date());
        co_await container.read(printingApplicationServiceProvider)
                ->queueReport(QStringLiteral("GÜN SONU"), print.summary, print.lines,
                              *settings);
        if (self)
            snack(QStringLiteral("Yazdırma kuyruğuna eklendi."));
    } catch (...) {
        if (self)
            snack(QStringLiteral("Yazdırma başlatılamadı: ")
                          + exceptionMessage(std::current_exception()),
                  true);
    }
    // Common end for success and failure. The early exits above do not pass here and release the
    // button themselves.
    if (self)
        self->setPrinting(false);
}

// Passes m_day along with the report. render() replaces or clears m_shown when the day changes, so
// a click hands over a report and a day that belong together.
OverlayDialog *EndOfDayPage::showWhatsAppReportDialog(const EndOfDayReport &report)
{
    return EndOfDayWhatsappDialog::open(window(), m_container, report, m_day);
}

} // namespace korvane
