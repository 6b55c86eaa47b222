/*
 * Shows recorded sales as a list of cards that can be searched, filtered and extended page by
 * page. The list itself lives in the sales history controller; this page passes search text and
 * filters to it and redraws when the list, the paging flag or the customer names change. render
 * picks one of three stacked pages (spinner, message or list) and rebuilds the cards from scratch.
 * The page keeps its own copy of the active filters for the chips and the empty message, so that
 * copy has to change along with the controller's. Scrolling near the end asks for the next page,
 * and releasing the mouse over a card opens that sale.
 */
#include "presentation/pages/sales/sales_history_page.h"

#include "config/app_routes.h"
#include "config/id_shortener.h"
#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "platform/container/container.h"
#include "presentation/pages/sales/sale_screen_text.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/app/router_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/sales/sales_history_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace korvane {

namespace {

// Distance from the end of the list, in scroll bar units, at which the next page is requested:
// with a maximum of 1500 that is from 1100 on.
constexpr int kHistoryPagingMargin = 400;

// Writes the colour as #AARRGGBB. The plain name() drops the alpha part, and a translucent border
// would be drawn opaque.
QString historyColor(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

} // namespace

SalesHistoryPage::SalesHistoryPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("salesHistoryPage"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 0);
    root->setSpacing(10);

    auto *title = KitText::label(QStringLiteral("Satış Geçmişi"), AppTextStyle::titleLarge, this);
    title->setObjectName(QStringLiteral("historyTitle"));
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(4);
    QToolButton *back = KitIcon::backButton(this, AppColors::ink);
    // The page does not close itself; it only signals the wish.
    connect(back, &QToolButton::clicked, this, &SalesHistoryPage::closeRequested);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    root->addLayout(bar);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(QStringLiteral("Satış no veya müşteri adı ara..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(KitIcon::icon(QStringLiteral("search"), AppColors::muted, 18),
                        QLineEdit::LeadingPosition);
    root->addWidget(m_search);
    // Runs on each change of the text, including the field's own clear button. The text is also
    // kept here because filterActive depends on it.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchText = text;
        m_container.read(salesHistoryControllerProvider)->applySearch(text);
    });

    auto *chipRow = new QWidget;
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // Each chip sets both the method and the status, so picking "Nakit" drops a "cancelled" filter
    // and "Tümü" drops both; the search text is left alone. The order of the rows must match the
    // `selected` array in renderChips, which is read by position.
    const struct
    {
        const char *label;
        std::optional<QString> method;
        std::optional<QString> status;
    } chipTable[] = {
        { "Tümü", std::nullopt, std::nullopt },
        { "Nakit", QStringLiteral("cash"), std::nullopt },
        { "Kart", QStringLiteral("card"), std::nullopt },
        { "Vadeli", QStringLiteral("debt"), std::nullopt },
        { "İptal", std::nullopt, QStringLiteral("cancelled") },
    };
    for (const auto &chip : chipTable) {
        auto *button = new QPushButton(QString::fromUtf8(chip.label), chipRow);
        button->setObjectName(QStringLiteral("chip:") + QString::fromUtf8(chip.label));
        button->setCheckable(true);
        // Connected to clicked and not to toggled, because renderChips calls setChecked and would
        // otherwise set off the filters again. The values are copied into the handler, as
        // chipTable ends with the constructor.
        connect(button,
                &QPushButton::clicked,
                this,
                [this, method = chip.method, status = chip.status] {
                    applyFilters(method, status);
                });
        chips->addWidget(button);
        m_chips << button;
    }
    chips->addStretch();
    auto *chipScroll = new QScrollArea(this);
    chipScroll->setWidget(chipRow);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 4);
    root->addWidget(chipScroll);

    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack, 1);
    auto *spinner = new CircularProgress(AppColors::primary, 32);
    spinner->setObjectName(QStringLiteral("historySpinner"));
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // Must be the first page added: render selects the spinner by index 0.
    m_stack->addWidget(loading);

    m_empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setPixmap(KitIcon::pixmap(QStringLiteral("history"), AppColors::hint, 72));
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    m_message = KitText::label(QString(), AppTextStyle::bodyLarge, m_empty);
    m_message->setObjectName(QStringLiteral("historyMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    emptyLayout->addWidget(m_message);
    m_clearFilters = new QPushButton(QStringLiteral("Filtreleri Temizle"), m_empty);
    m_clearFilters->setObjectName(QStringLiteral("clearFilters"));
    m_clearFilters->setProperty("kind", QStringLiteral("outlined"));
    m_clearFilters->setIcon(KitIcon::icon(QStringLiteral("filter_off"), AppColors::primary, 18));
    connect(m_clearFilters, &QPushButton::clicked, this, &SalesHistoryPage::clearAllFilters);
    emptyLayout->addWidget(m_clearFilters, 0, Qt::AlignCenter);
    emptyLayout->addStretch();
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("historyList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *listBody = new QWidget;
    m_list = new QVBoxLayout(listBody);
    m_list->setContentsMargins(0, 0, 0, 12);
    m_list->setSpacing(8);
    m_scroll->setWidget(listBody);
    m_stack->addWidget(m_scroll);
    // Covers the user scrolling towards the end.
    connect(m_scroll->verticalScrollBar(),
            &QScrollBar::valueChanged,
            this,
            &SalesHistoryPage::maybeLoadNextPage);
    // A list too short to scroll never changes its value, so the change of range is watched too.
    // It also checks again when a new page has made the list longer.
    connect(m_scroll->verticalScrollBar(),
            &QScrollBar::rangeChanged,
            this,
            &SalesHistoryPage::maybeLoadNextPage);

    const auto rerender = [this] {
        render();
    };
    // The customer names are listened to as well because they may arrive after the sales; the
    // cards are then redrawn with the right names.
    m_container.listen(salesHistoryControllerProvider, this, rerender);
    m_container.listen(salesHistoryLoadingMoreProvider, this, rerender);
    m_container.listen(customerLookupMapProvider, this, rerender);

    // The filters the controller kept from the last visit; the list itself is not reloaded.
    const auto history = m_container.read(salesHistoryControllerProvider);
    m_method = history->paymentMethod();
    m_status = history->status();
    m_searchText = history->search().value_or(QString());
    if (!m_searchText.isEmpty()) {
        // Without the blocker, filling the field would count as typing, and applySearch would run
        // just for opening the page.
        const QSignalBlocker quiet(m_search);
        m_search->setText(m_searchText);
    }
    // Draws the state that already exists, without waiting for a change.
    render();
}

// The page's own copy is updated before the controller is called, so a redraw set off by that call
// already sees the new filters.
void SalesHistoryPage::applyFilters(const std::optional<QString> &method,
                                    const std::optional<QString> &status)
{
    m_method = method;
    m_status = status;
    // A click toggles a checkable button by itself, so pressing the chip already selected would
    // uncheck it. Setting the chips again restores the real selection.
    renderChips();
    m_container.read(salesHistoryControllerProvider)->applyFilters(method, status);
}

void SalesHistoryPage::clearAllFilters()
{
    {
        // Blocks the search handler, which would send a separate applySearch ahead of the single
        // resetFilters below. For the same reason m_searchText has to be cleared by hand.
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    m_searchText.clear();
    m_method.reset();
    m_status.reset();
    renderChips();
    m_container.read(salesHistoryControllerProvider)->resetFilters();
}

bool SalesHistoryPage::filterActive() const
{
    return !m_searchText.isEmpty() || m_method || m_status;
}

void SalesHistoryPage::renderChips()
{
    // One entry per chip, in the order of chipTable. An empty optional equals no text, and a
    // method without a chip of its own leaves all of them unselected.
    const bool selected[] = { !m_method && !m_status,
                              m_method == QLatin1String("cash"),
                              m_method == QLatin1String("card"),
                              m_method == QLatin1String("debt"),
                              m_status == QLatin1String("cancelled") };
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        QPushButton *chip = m_chips[i];
        chip->setChecked(selected[i]);
        chip->setStyleSheet(
                selected[i]
                        ? QStringLiteral("QPushButton { background: %1; color: white; "
                                         "border: none; border-radius: 16px; padding: 6px 14px; "
                                         "font-weight: 600; }")
                                  .arg(AppColors::primary.name())
                        : QStringLiteral("QPushButton { background: white; color: %1; "
                                         "border: 1px solid %2; border-radius: 16px; "
                                         "padding: 6px 14px; }")
                                  .arg(AppColors::ink.name(), AppColors::border.name()));
    }
}

// The branches are ordered so that a list already present wins: during a reload, or after one that
// failed, the old sales stay visible. The spinner and the error text appear only when there is no
// value at all.
void SalesHistoryPage::render()
{
    renderChips();
    const auto history = m_container.read(salesHistoryControllerProvider);
    const AsyncValue<QList<SaleEntity>> &state = history->state();
    if (!state.hasValue() && state.isLoading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!state.hasValue() && state.hasError()) {
        m_message->setText(QStringLiteral("Hata: ") + state.error().message);
        KitText::setColor(m_message, AppColors::error);
        m_emptyIcon->hide();
        // Clearing the filters is not offered for an error. The icon and this button are hidden
        // here, so the empty branch below has to set both again.
        m_clearFilters->hide();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // A state without value, loading or error is treated like an empty list.
    const QList<SaleEntity> sales = state.hasValue() ? state.value() : QList<SaleEntity>();
    if (sales.isEmpty()) {
        // Tells a search without matches from a history without sales; only the first offers to
        // clear the filters.
        m_message->setText(filterActive()
                                   ? QStringLiteral("Seçili filtrelere uygun satış bulunamadı.")
                                   : QStringLiteral("Kayıtlı satış bulunamadı."));
        KitText::setColor(m_message, AppColors::muted);
        m_emptyIcon->show();
        m_clearFilters->setVisible(filterActive());
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    const auto lookup = m_container.read(customerLookupMapProvider);
    const QHash<QString, QString> names
            = lookup->hasValue() ? lookup->value() : QHash<QString, QString>();
    // Remembered before the cards go, since emptying the list can shrink the scroll range and pull
    // the position back with it.
    const int keep = m_scroll->verticalScrollBar()->value();
    // takeAt hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget, and deleting a null pointer does nothing.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SaleEntity &sale : sales)
        m_list->addWidget(buildCard(sale, names));
    if (m_container.read(salesHistoryLoadingMoreProvider)->state()) {
        auto *more = new CircularProgress(AppColors::primary, 24);
        more->setObjectName(QStringLiteral("loadingMore"));
        m_list->addWidget(more, 0, Qt::AlignHCenter);
    }
    // Keeps a few cards at the top instead of spreading them over the height. The loop above
    // removed the previous stretch, so it is added anew each time, after the last card.
    m_list->addStretch();
    // Comes before the position is restored, because maybeLoadNextPage ignores the scroll bar
    // while another page is in front.
    m_stack->setCurrentWidget(m_scroll);
    // The bar limits the value to its current range, so a position beyond the end of a shorter
    // list becomes that end.
    m_scroll->verticalScrollBar()->setValue(keep);
}

// Returns a card without a parent; the list layout it is added to takes it over. Cards are not
// updated later, as render replaces them.
QWidget *SalesHistoryPage::buildCard(const SaleEntity &sale, const QHash<QString, QString> &names)
{
    const SaleCardLook look = SaleScreenText::historyCardLook(sale);
    const SaleChipLook chip = SaleScreenText::historyMethodChip(sale.paymentMethod);
    const bool cancelled = SaleScreenText::isCancelled(sale);

    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("sale:") + sale.id);
    card->setCursor(Qt::PointingHandCursor);
    // Sale ids hold dashes, so the card is styled by its exact class; its labels, frames too,
    // keep their own look.
    card->setStyleSheet(QStringLiteral(".QFrame { background: %1; border: 1px solid %2; "
                                       "border-left: 5px solid %3; border-radius: 12px; }")
                                .arg(look.background.name(),
                                     historyColor(AppColors::withOpacity(look.border, 0.55)),
                                     look.accent.name()));
    // The full id that eventFilter reads to open the sale. The number shown on the card is only a
    // shortened form of it.
    card->setProperty("saleId", sale.id);
    card->installEventFilter(this);
    card->setProperty("accent", look.accent);
    card->setProperty("background", look.background);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    auto *icon = new QLabel;
    // A cancelled sale differs in its icon, the badge, and the struck-through red total, besides
    // the card colours.
    icon->setPixmap(KitIcon::pixmap(
            cancelled ? QStringLiteral("cancel") : QStringLiteral("receipt"), look.accent, 20));
    icon->setFixedSize(38, 38);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 19px; color: %2;")
                    .arg(cancelled ? QStringLiteral("#FEE2E2") : AppColors::primaryContainer.name(),
                         look.accent.name()));
    row->addWidget(icon);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *first = new QHBoxLayout;
    auto *number = KitText::label(QStringLiteral("#") + IdShortener::toShortId(sale.id),
                                  AppTextStyle::titleSmall);
    number->setObjectName(QStringLiteral("saleNumber"));
    first->addWidget(number);
    if (cancelled) {
        auto *badge = KitText::label(QStringLiteral("İPTAL"), AppTextStyle::labelSmall);
        badge->setObjectName(QStringLiteral("cancelledBadge"));
        badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 4px; "
                                            "padding: 1px 6px;")
                                     .arg(AppColors::error.name()));
        first->addWidget(badge);
    }
    first->addStretch();
    texts->addLayout(first);
    // An empty customer id reads "Genel Müşteri", while an id missing from `names` reads as
    // unknown.
    auto *customer = KitText::label(SaleScreenText::customerName(sale.customerId, names),
                                    AppTextStyle::bodyMedium);
    customer->setObjectName(QStringLiteral("saleCustomer"));
    texts->addWidget(customer);
    // The locale is fixed to Turkish instead of following the system.
    auto *when = KitText::label(QLocale(QLocale::Turkish, QLocale::Turkey)
                                        .toString(sale.createdAt, u"dd.MM.yyyy HH:mm"),
                                AppTextStyle::bodySmall);
    KitText::setColor(when, AppColors::muted);
    texts->addWidget(when);
    row->addLayout(texts, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    auto *total = KitText::label(QStringLiteral("₺") + SaleScreenText::amount(sale.totalAmount),
                                 AppTextStyle::titleMedium);
    total->setObjectName(QStringLiteral("saleTotal"));
    total->setAlignment(Qt::AlignRight);
    if (cancelled) {
        QFont struck = total->font();
        struck.setStrikeOut(true);
        total->setFont(struck);
        KitText::setColor(total, AppColors::error);
    }
    right->addWidget(total);
    auto *method = KitText::label(chip.text, AppTextStyle::labelSmall);
    method->setObjectName(QStringLiteral("saleMethod"));
    method->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; "
                                         "padding: 2px 8px;")
                                  .arg(chip.background.name(), chip.foreground.name()));
    method->setProperty("foreground", chip.foreground);
    method->setProperty("background", chip.background);
    right->addWidget(method, 0, Qt::AlignRight);
    row->addLayout(right);

    // Lets mouse events pass through the labels, so the card itself receives them with positions
    // in its own coordinates. It must run after the last layout is attached, because only then are
    // all the labels children of the card and found here.
    for (QWidget *child : card->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

// Installed on each card by buildCard. A handled release is consumed; other events go on to the
// base class.
bool SalesHistoryPage::eventFilter(QObject *watched, QEvent *event)
{
    // A sale card opens the sale when released over it, as a button would.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *card = qobject_cast<QWidget *>(watched);
        const auto *release = static_cast<QMouseEvent *>(event);
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it. The check against the card's area lets the user drag off the card to cancel.
        if (card && release->button() == Qt::LeftButton
            && card->rect().contains(release->position().toPoint())) {
            const QString id = card->property("saleId").toString();
            m_container.read(routerProvider)->push(AppRoutes::saleDetail(id));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Called for each change of the scroll bar's value or range, so it has to return quickly when
// there is nothing to load.
void SalesHistoryPage::maybeLoadNextPage()
{
    // Range changes also reach this while the spinner or the message is shown, and they say
    // nothing then about how far the user has scrolled.
    if (m_stack->currentWidget() != m_scroll)
        return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    const auto history = m_container.read(salesHistoryControllerProvider);
    // When everything fits on screen the maximum is 0, and 0 is above -400, so pages keep being
    // requested until the list is long enough or hasMore turns false. The loading flag holds back
    // another request while one is running.
    if (bar->value() >= bar->maximum() - kHistoryPagingMargin && history->hasMore()
        && !m_container.read(salesHistoryLoadingMoreProvider)->state()) {
        // Out of the scroll handler: the next page rebuilds the list the bar belongs to.
        QTimer::singleShot(0, this, [this] {
            m_container.read(salesHistoryControllerProvider)->loadNextPage();
        });
    }
}

} // namespace korvane
