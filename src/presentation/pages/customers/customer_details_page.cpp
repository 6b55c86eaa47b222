/*
 * Shows one customer's account: a coloured header with actions, then a tab with either the account
 * movements or the escrow view. State lives in container providers keyed by the customer id. A
 * change in one of those listened to queues a single rebuild, which reads the providers again,
 * builds a new widget tree, deletes the old one and swaps the new one in. Because whole trees are
 * replaced, pointers into the content are valid only until the next rebuild. Deleting a customer
 * passes through a balance check, an admin check and a confirmation, then runs as a detached
 * coroutine that may outlive the page.
 */
#include "presentation/pages/customers/customer_details_page.h"

#include "presentation/pages/hazelnut/customer_escrow_tab_view.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "config/turkish_normalization.h"
#include "domain/services/customer_ledger_model.h"
#include "domain/services/detached_task.h"
#include "domain/utils/number_formatting.h"
#include "domain/utils/phone_numbers.h"
#include "platform/container/container.h"
#include "presentation/pages/auth/access_guard.h"
#include "presentation/pages/customers/customer_details_dialogs.h"
#include "presentation/pages/customers/customer_installment_section.h"
#include "presentation/pages/customers/customer_ledger_view.h"
#include "presentation/pages/customers/debt_reminder_dialog.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/export_bottom_sheet.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_scroll_area.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_empty_state.h"
#include "providers/app/router_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/installment_providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace korvane {
namespace {

// Used by the status pages only; once a customer is loaded, the header shows the customer's name
// instead.
const QString kDetailTitle = QStringLiteral("Müşteri Detayı");

// Leaving out a default label lets the compiler warn when a new state has no colour. The clear
// state breaks out to the grey at the end, which also catches a value outside the enum.
QColor detailHeaderColor(CustomerBalanceView::State state)
{
    switch (state) {
    case CustomerBalanceView::State::debt:
        return QColor(0xB9, 0x1C, 0x1C);
    case CustomerBalanceView::State::credit:
        return QColor(0x0F, 0x76, 0x4F);
    case CustomerBalanceView::State::clear:
        break;
    }
    return QColor(0x47, 0x55, 0x69);
}

// A block of colour behind the header's texts and buttons, or behind a balance card's.
class DetailTintFrame : public QWidget
{
public:
    // A radius of 0, as the header uses, gives square corners; the balance cards pass 14.
    explicit DetailTintFrame(QColor color, int radius = 0)
        : m_color(color)
        , m_radius(radius)
    { }

protected:
    // The ground is painted here and not set through a style sheet, so no style rule passes down
    // to the labels and buttons inside, which carry their own colours.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(rect(), m_radius, m_radius);
    }

private:
    QColor m_color;
    int m_radius;
};

// The object name doubles as the store for the full label: applyWidth() empties the text on narrow
// screens and later restores it from objectName(). A button listed in m_compactButtons must
// therefore keep the name it gets here.
QPushButton *detailHeaderButton(const QString &icon, const QString &text)
{
    auto *button = new QPushButton(KitIcon::icon(icon, Qt::white, 18), text);
    button->setObjectName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: rgba(255,255,255,0.16); border: none;"
            " border-radius: 10px; padding: 7px 12px; font-weight: 600; }"
            "QPushButton:hover { background: rgba(255,255,255,0.26); }"));
    return button;
}

// Leaves the click unconnected, so the caller has to connect it. The button has no parent until it
// is added to a layout that belongs to a widget.
QToolButton *detailBackButton(const QColor &color)
{
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("back"));
    back->setIcon(KitIcon::icon(QStringLiteral("arrow_back"), color, 22));
    back->setIconSize(QSize(22, 22));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    return back;
}

// Stretches above and below share the spare height equally, which keeps the child in the middle.
// The layout makes the box the child's parent, so deleting the box deletes the child too.
QWidget *detailCentered(QWidget *child)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch();
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

// The object name is a default; buildBalanceRow() and buildLedger() replace it, so that their two
// errors can be told apart when both are on screen.
QLabel *detailMessage(const QString &text, const QColor &color)
{
    auto *label = KitText::label(text, KitText::font(AppTextStyle::bodyMedium), color);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("message"));
    return label;
}

// One of the three balance cards: icon, value, title and subtitle on a tinted ground.
QWidget *detailStatCard(const QString &title,
                        const QString &value,
                        const QString &subtitle,
                        LedgerTone tone,
                        const QString &icon)
{
    // Both colours come from the one tone, so text and ground stay matched; the subtitle takes the
    // same foreground at 0.7 opacity.
    const QColor fg = CustomerLedgerView::foreground(tone);
    auto *card = new DetailTintFrame(CustomerLedgerView::background(tone), 14);
    // The title names the card, while the labels inside share the names \"value\" and \"subtitle\"
    // across all three cards. A lookup has to find the card first and then search within it.
    card->setObjectName(title);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(2);
    auto *iconLabel = new QLabel;
    iconLabel->setPixmap(KitIcon::pixmap(icon, fg, 20, card->devicePixelRatioF()));
    layout->addWidget(iconLabel);
    auto *valueLabel = KitText::label(value, KitText::font(AppTextStyle::titleMedium, 700), fg);
    valueLabel->setObjectName(QStringLiteral("value"));
    layout->addWidget(valueLabel);
    auto *titleLabel = KitText::label(title, KitText::font(AppTextStyle::labelSmall, 600), fg);
    titleLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    auto *sub = KitText::label(
            subtitle, KitText::font(AppTextStyle::labelSmall), AppColors::withOpacity(fg, 0.7));
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setWordWrap(true);
    layout->addWidget(sub);
    return card;
}

// The fill goes into the style sheet through color.name(), which gives #rrggbb, so an alpha value
// in the colour would be lost.
QPushButton *detailActionButton(const QString &icon, const QString &text, const QColor &color)
{
    auto *button = new QPushButton(KitIcon::icon(icon, Qt::white, 18), text);
    button->setObjectName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                         " border-radius: 12px; font-weight: 600; }")
                                  .arg(color.name()));
    return button;
}

// The deletion runs on after the dialog closed; the page may be gone by the time it ends.
QCoro::Task<> runCustomerDelete(QPointer<CustomerDetailsPage> page,
                                QPointer<Container> box,
                                std::shared_ptr<CustomersController> customers,
                                QString id,
                                QString approverId,
                                QString approverName)
{
    // Parameters are taken by value because the caller's frame is gone once this suspends. The
    // shared pointer keeps the controller alive across the wait, whereas the page and the
    // container are held weakly and must be tested again before use.
    co_await customers->deleteCustomer(id, approverId, approverName);
    // The outcome is read from the controller's state, not from a return value. The failure notice
    // comes before the page check on purpose: it needs no page, so the user still hears of a
    // failed deletion after leaving this screen.
    if (customers->state().hasError()) {
        const QString message = customers->state().error().message;
        AppNotificationHost::show(
                { .text = message.isEmpty()
                          ? QStringLiteral("Müşteri silinemedi: Bu müşteriye ait satış veya "
                                           "işlem kayıtları bulunmaktadır.")
                          : message,
                  .backgroundColor = AppColors::error });
        co_return;
    }
    // Without the page there is nothing to leave. Navigating anyway would pop whatever screen the
    // user has opened since.
    if (!page || !box)
        co_return;
    auto router = box->read(routerProvider);
    if (router->canPop())
        router->pop();
    else
        router->go(AppRoutes::customers);
}

} // namespace

// The container is kept by reference, so it has to outlive the page.
CustomerDetailsPage::CustomerDetailsPage(Container &container, QString id, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_id(std::move(id))
{
    setObjectName(QStringLiteral("customerDetails"));
    // Qt fills a plain child widget with its palette's Window colour only when this flag is set;
    // without it the colour below would have no effect.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::pageBackground);
    setPalette(palette);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);

    // Listeners only queue a render. A provider can change while a button's click handler is still
    // running, and a direct render would delete that button under its own handler.
    const auto rerender = [this] {
        scheduleRender();
    };
    m_container.listen(customerDetailProvider(m_id), this, rerender);
    m_container.listen(customerBalanceDetailsProvider(m_id), this, rerender);
    m_container.listen(customerTransactionsProvider(m_id), this, rerender);
    m_container.listen(customerActiveDetailTabProvider(m_id), this, rerender);
    // The first render is direct, since no old content exists yet and the page should have
    // something to show at once.
    render();
}

CustomerDetailsPage::~CustomerDetailsPage() = default;

// The balance the page presents, in order of preference: the \"balance\" entry of the loaded
// details, then the one on the customer record, then 0.0. With 120 on the record and 95 in the
// details it gives 95; while the details are still loading it gives 120. The header, ledger,
// export and reminder take their figure from here, so they agree.
double CustomerDetailsPage::screenBalance() const
{
    const auto details = m_container.read(customerBalanceDetailsProvider(m_id));
    if (const auto *map = details->valueOrNull(); map && map->contains(QStringLiteral("balance")))
        return map->value(QStringLiteral("balance"));
    return m_customer ? m_customer->balance : 0.0;
}

// Merges requests: the first one sets the flag and starts a zero timer, and further ones return
// early until it fires. Several providers invalidated in a row, as in refresh(), thus cost one
// rebuild.
void CustomerDetailsPage::scheduleRender()
{
    if (m_renderQueued)
        return;
    m_renderQueued = true;
    // Having the page as context cancels the timer if the page is destroyed first. The flag is
    // cleared before render() so that a change arriving during the render queues another pass
    // instead of being dropped.
    QTimer::singleShot(0, this, [this] {
        m_renderQueued = false;
        render();
    });
}

// Replaces the whole content with a plain title bar and a centred widget, for the loading, error
// and not-found cases. It takes ownership of the status widget, which goes into the new page's
// tree.
void CustomerDetailsPage::showStatus(QWidget *status)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 16, 8);
    auto *back = detailBackButton(AppColors::ink);
    connect(back, &QToolButton::clicked, this, [this] { close(); });
    barLayout->addWidget(back);
    auto *title = KitText::label(kDetailTitle, AppTextStyle::titleLarge);
    title->setObjectName(QStringLiteral("title"));
    barLayout->addWidget(title, 1);
    layout->addWidget(bar);
    layout->addWidget(detailCentered(status), 1);
    // Deleting the old page also takes it out of m_root. The three pointers below point into that
    // tree, so they are cleared with it; renderLoaded() relies on a null m_scroll to know that
    // there is no scroll position to keep.
    delete m_content;
    m_content = page;
    m_ledger = nullptr;
    m_installmentSlot = nullptr;
    m_scroll = nullptr;
    m_root->addWidget(page);
}

// Picks the view from the record's state, and the order of the tests matters. An error blocks the
// page only when no value came with it; an error beside a value falls through and the value is
// shown. No value at all means loading, and a value that holds no customer means not found.
void CustomerDetailsPage::render()
{
    const auto record = m_container.read(customerDetailProvider(m_id));
    if (record->hasError() && !record->hasValue()) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->addWidget(
                detailMessage(QStringLiteral("Hata: ") + record->error().message, AppColors::error),
                0,
                Qt::AlignHCenter);
        auto *retry = new QPushButton(QStringLiteral("Tekrar Dene"));
        retry->setObjectName(QStringLiteral("Tekrar Dene"));
        connect(retry, &QPushButton::clicked, this, [this] {
            m_container.invalidate(customerDetailProvider(m_id));
        });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        // Cleared so that actions such as export or delete, which test m_customer, do nothing
        // while no customer is on screen.
        m_customer.reset();
        showStatus(box);
        return;
    }
    if (!record->hasValue()) {
        m_customer.reset();
        showStatus(new CircularProgress(AppColors::primary, 28));
        return;
    }
    m_customer = record->value();
    // The lookup itself succeeded here but found nobody, so the page offers a way back rather than
    // a retry.
    if (!m_customer) {
        auto *state = new KorvaneEmptyState(QStringLiteral("person_off"),
                                            QStringLiteral("Müşteri bulunamadı."));
        auto *back = new QPushButton(QStringLiteral("Geri Dön"));
        back->setObjectName(QStringLiteral("Geri Dön"));
        connect(back, &QPushButton::clicked, this, [this] { close(); });
        state->addAction(back);
        showStatus(state);
        return;
    }
    // Passes a reference into m_customer, so nothing called while the page is being built may
    // reset or reassign that member.
    renderLoaded(*m_customer);
}

// Builds the new tree completely before deleting the old one. The builders fill members such as
// m_compactButtons and m_ledger on the way, so those already refer to the new tree when the old
// one goes.
void CustomerDetailsPage::renderLoaded(const CustomerEntity &customer)
{
    // Read first, because the old scroll area is destroyed together with m_content further down.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    const double balance = screenBalance();
    const int tab = m_container.read(customerActiveDetailTabProvider(m_id))->state();

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader(customer, balance));
    layout->addWidget(buildTabs(tab));

    QWidget *body = nullptr;
    // Cleared up front because not every path sets them again: the escrow tab sets neither, and
    // the ledger tab leaves m_ledger null while entries load, fail or are empty.
    m_ledger = nullptr;
    m_installmentSlot = nullptr;
    // Only 1 selects the escrow view; any other stored index shows the ledger. buildTabs() marks
    // the selected button by the same rule.
    if (tab == 1) {
        body = new CustomerEscrowTabView(m_container, customer);
        body->setObjectName(QStringLiteral("escrowTab"));
    } else {
        body = buildLedgerTab(customer, balance);
    }
    m_scroll = KitScrollArea::vertical(body, AppColors::pageBackground);
    layout->addWidget(m_scroll, 1);

    delete m_content;
    m_content = page;
    m_root->addWidget(page);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // New header buttons start with their full text, so the width rule has to be applied after
    // each rebuild and not just on a resize.
    applyWidth();
}

void CustomerDetailsPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// Works in both directions: below kCompactWidth the label moves from the text to the tooltip, and
// at that width or above it moves back. The full label is read from objectName(), since the
// button's own text may already be empty.
void CustomerDetailsPage::applyWidth()
{
    // On a narrow screen the header's secondary buttons keep only their icons, so the row fits.
    const bool compact = width() < kCompactWidth;
    for (const auto &button : std::as_const(m_compactButtons)) {
        // showStatus() deletes the header without emptying this list, so a resize can come while
        // its buttons are gone. The test depends on entries turning null when their button is
        // destroyed.
        if (!button)
            continue;
        button->setText(compact ? QString() : button->objectName());
        button->setToolTip(compact ? button->objectName() : QString());
    }
}

// The balance decides the header's colour and the reminder's label, so both change on the next
// rebuild after the balance does. Which buttons appear depends on the id and the phone.
QWidget *CustomerDetailsPage::buildHeader(const CustomerEntity &customer, double balance)
{
    const auto state = CustomerBalanceView::headerState(balance);
    auto *header = new DetailTintFrame(detailHeaderColor(state));
    header->setObjectName(QStringLiteral("customerHeader"));
    header->setProperty("balanceState", static_cast<int>(state));
    auto *outer = new QVBoxLayout(header);
    outer->setContentsMargins(12, 10, 16, 16);
    outer->setSpacing(10);

    auto *top = new QHBoxLayout;
    auto *back = detailBackButton(Qt::white);
    connect(back, &QToolButton::clicked, this, [this] { close(); });
    top->addWidget(back, 0, Qt::AlignTop);

    const QString name = customer.name;
    // An empty name has no first letter, so a question mark stands in for it.
    auto *avatar = KitText::label(name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(),
                                  KitText::font(AppTextStyle::titleLarge, 700),
                                  Qt::white);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setAlignment(Qt::AlignCenter);
    // The 26 px corner radius below is half of 52, which makes the square a circle; the two have
    // to change together.
    avatar->setFixedSize(52, 52);
    avatar->setStyleSheet(
            QStringLiteral("background: rgba(255,255,255,0.2); border-radius: 26px;"));
    top->addWidget(avatar, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *nameLabel = KitText::label(TurkishNormalization::toTurkishUpperCase(name),
                                     KitText::font(AppTextStyle::titleLarge, 700),
                                     Qt::white);
    nameLabel->setObjectName(QStringLiteral("name"));
    nameLabel->setWordWrap(true);
    texts->addWidget(nameLabel);
    const QColor soft = AppColors::withOpacity(Qt::white, 0.85);
    // A phone of blanks is no phone here too, as for the reminder.
    const QString subline = customer.phone.trimmed().isEmpty()
            ? QStringLiteral("Kayıt: ") + customer.createdAt.toString(QStringLiteral("dd.MM.yyyy"))
            : formatPhoneForDisplay(customer.phone);
    auto *sub = KitText::label(subline, KitText::font(AppTextStyle::bodyMedium), soft);
    sub->setObjectName(QStringLiteral("subline"));
    texts->addWidget(sub);
    if (customer.address && !customer.address->trimmed().isEmpty()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        auto *pin = new QLabel;
        pin->setPixmap(KitIcon::pixmap(QStringLiteral("pin"), soft, 14, devicePixelRatioF()));
        line->addWidget(pin, 0, Qt::AlignTop);
        auto *address
                = KitText::label(*customer.address, KitText::font(AppTextStyle::bodySmall), soft);
        address->setObjectName(QStringLiteral("address"));
        address->setWordWrap(true);
        // Caps the wrapped address at two lines. With a line spacing of 16 px the limit is 2 * 16
        // + 2 = 34 px, and the rest of a longer address is cut off.
        address->setMaximumHeight(2 * address->fontMetrics().lineSpacing() + 2);
        line->addWidget(address, 1);
        texts->addLayout(line);
    }
    top->addLayout(texts, 1);

    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setToolTip(QStringLiteral("Yenile"));
    refresh->setIcon(KitIcon::icon(QStringLiteral("refresh"), Qt::white, 20));
    refresh->setAutoRaise(true);
    // The explicit this-> is needed because the local variable refresh hides the method of the
    // same name.
    connect(refresh, &QToolButton::clicked, this, [this] { this->refresh(); });
    top->addWidget(refresh, 0, Qt::AlignTop);
    outer->addLayout(top);

    // The row asks for no width of its own: on a narrow screen its buttons drop their texts
    // instead of widening the screen.
    auto *buttonRow = new QWidget;
    buttonRow->setObjectName(QStringLiteral("headerButtons"));
    buttonRow->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // Drops the previous header's buttons before the new ones are collected; that header is about
    // to be deleted by renderLoaded().
    m_compactButtons.clear();
    auto *edit = detailHeaderButton(QStringLiteral("edit"), QStringLiteral("Düzenle"));
    m_compactButtons << edit;
    connect(edit, &QPushButton::clicked, this, [this] { editCustomer(); });
    buttons->addWidget(edit);
    // Without an id there is no record to delete, so the button is left out.
    if (!m_id.isEmpty()) {
        auto *remove = detailHeaderButton(QStringLiteral("trash"), QStringLiteral("Sil"));
        m_compactButtons << remove;
        connect(remove, &QPushButton::clicked, this, [this] { confirmDelete(); });
        buttons->addWidget(remove);
    }
    if (!customer.phone.trimmed().isEmpty()) {
        auto *remind = detailHeaderButton(QStringLiteral("chat"),
                                          CustomerBalanceView::reminderLabel(balance));
        // This name replaces the label stored by detailHeaderButton(). The button is kept out of
        // m_compactButtons for that to work: applyWidth() would otherwise write \"reminder\" on it
        // as its text.
        remind->setObjectName(QStringLiteral("reminder"));
        connect(remind, &QPushButton::clicked, this, &CustomerDetailsPage::openReminder);
        buttons->addWidget(remind);
    }
    auto *exporter = detailHeaderButton(QStringLiteral("upload"), QStringLiteral("Dışa Aktar"));
    m_compactButtons << exporter;
    connect(exporter, &QPushButton::clicked, this, [this] { openExport(); });
    buttons->addWidget(exporter);
    buttons->addStretch();
    outer->addWidget(buttonRow);
    return header;
}

QWidget *CustomerDetailsPage::buildTabs(int tab)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("detailTabs"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 10, 16, 6);
    layout->setSpacing(8);
    const auto add = [&](int index, const QString &icon, const QString &text) {
        // Compares whether each side is the escrow tab, not the raw numbers. With tab 0, index 0
        // gives false == false and is selected; a stray value such as 7 also selects the ledger
        // button, matching what renderLoaded() shows.
        const bool selected = (index == 1) == (tab == 1);
        const QColor fg = selected ? AppColors::onPrimary : AppColors::ink;
        auto *button = new QPushButton(KitIcon::icon(icon, fg, 18), text);
        button->setObjectName(text);
        button->setCheckable(true);
        button->setChecked(selected);
        button->setMinimumHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
                QStringLiteral("QPushButton { border-radius: 12px; font-weight: 600; color: %1;"
                               " background: %2; border: 1px solid %3; }")
                        .arg(fg.name(),
                             selected ? AppColors::primary.name() : AppColors::surface.name(),
                             selected ? AppColors::primary.name() : AppColors::border.name()));
        // The index is captured by value since the handler runs long after this function returned.
        // Clicking a checkable button flips its checked flag, even on the tab already open, so a
        // render is requested here regardless of whether the stored index changed; a second
        // request from the listener merges with it.
        connect(button, &QPushButton::clicked, this, [this, index] {
            m_container.read(customerActiveDetailTabProvider(m_id))->setState(index);
            scheduleRender();
        });
        layout->addWidget(button, 1);
    };
    add(0, QStringLiteral("receipt"), QStringLiteral("Hesap Hareketleri"));
    add(1, QStringLiteral("warehouse"), QStringLiteral("Emanet Fındık"));
    return bar;
}

QWidget *CustomerDetailsPage::buildLedgerTab(const CustomerEntity &customer, double balance)
{
    Q_UNUSED(customer);
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("ledgerTab"));
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(16, 8, 16, 24);
    layout->setSpacing(12);
    layout->addWidget(buildBalanceRow());

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto *collect = detailActionButton(
            QStringLiteral("money"), QStringLiteral("Tahsilat Yap"), AppColors::primary);
    // As with refresh, the local button hides the method, hence this->.
    connect(collect, &QPushButton::clicked, this, [this] { this->collect(); });
    actions->addWidget(collect, 1);
    auto *debt = detailActionButton(
            QStringLiteral("add_card"), QStringLiteral("Borç Ekle"), AppColors::error);
    connect(debt, &QPushButton::clicked, this, &CustomerDetailsPage::openManualDebtDialog);
    actions->addWidget(debt, 1);
    layout->addLayout(actions);

    // Belongs to the tab's layout and is replaced on each rebuild, so the pointer must not be kept
    // anywhere beyond this member.
    m_installmentSlot = new QVBoxLayout;
    m_installmentSlot->setContentsMargins(0, 0, 0, 0);
    m_installmentSlot->addWidget(new CustomerInstallmentSection(m_container, customer));
    layout->addLayout(m_installmentSlot);

    auto *heading = KitText::label(QStringLiteral("Hareket Geçmişi"),
                                   KitText::font(AppTextStyle::titleMedium, 700),
                                   AppColors::ink);
    layout->addWidget(heading);
    layout->addWidget(buildLedger(balance));
    // Takes up the spare height, so a short history stays at the top instead of spreading out.
    layout->addStretch();
    return tab;
}

// Loads apart from the ledger and the customer record: a failure or a wait here replaces just the
// cards, and the buttons and history below stay usable. As in render(), an error counts only when
// no value is there.
QWidget *CustomerDetailsPage::buildBalanceRow()
{
    const auto details = m_container.read(customerBalanceDetailsProvider(m_id));
    if (details->hasError() && !details->hasValue()) {
        auto *failed
                = detailMessage(QStringLiteral("Bakiye yüklenemedi: ") + details->error().message,
                                AppColors::error);
        failed->setObjectName(QStringLiteral("balanceError"));
        return failed;
    }
    if (!details->hasValue())
        return new CircularProgress(AppColors::primary);
    const auto &map = details->value();
    const double balance = map.value(QStringLiteral("balance"));
    const LedgerTone tone = CustomerBalanceView::cardTone(balance);
    // The arrow follows the tone, not the number, so icon and colour cannot disagree. Any tone
    // other than red or green gets the check mark.
    const QString icon = tone == LedgerTone::red
            ? QStringLiteral("arrow_down")
            : (tone == LedgerTone::green ? QStringLiteral("arrow_up")
                                         : QStringLiteral("check_circle"));
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("balanceRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(detailStatCard(QStringLiteral("Net Bakiye"),
                                     NumberFormatting::plainLira(std::abs(balance)),
                                     CustomerBalanceView::cardSubtitle(balance),
                                     tone,
                                     icon),
                      1);
    layout->addWidget(
            detailStatCard(QStringLiteral("Toplam Borç / Çıkış"),
                           NumberFormatting::plainLira(map.value(QStringLiteral("totalDebt"), 0.0)),
                           QStringLiteral("Satış & Elden Borç"),
                           LedgerTone::amber,
                           QStringLiteral("wallet")),
            1);
    layout->addWidget(
            detailStatCard(QStringLiteral("Toplam Ödeme"),
                           NumberFormatting::plainLira(map.value(QStringLiteral("totalPaid"), 0.0)),
                           QStringLiteral("Tahsilat & Peşin"),
                           LedgerTone::green,
                           QStringLiteral("check_circle")),
            1);
    return row;
}

// Takes the balance from the caller rather than reading it again, so the ledger is built on the
// same figure as the header of this render. The loading and error tests come first because value()
// may be read only once there is one.
QWidget *CustomerDetailsPage::buildLedger(double balance)
{
    const auto entries = m_container.read(customerTransactionsProvider(m_id));
    if (entries->hasError() && !entries->hasValue()) {
        auto *failed = detailMessage(QStringLiteral("Hareketler yüklenemedi: ")
                                             + entries->error().message,
                                     AppColors::error);
        failed->setObjectName(QStringLiteral("ledgerError"));
        return failed;
    }
    if (!entries->hasValue())
        return new CircularProgress(AppColors::primary);
    if (entries->value().isEmpty()) {
        auto *empty = new KorvaneEmptyState(
                QStringLiteral("receipt"),
                QStringLiteral("Henüz hareket yok"),
                QStringLiteral("İlk satış veya tahsilat yapıldığında burada görünür."));
        empty->setObjectName(QStringLiteral("ledgerEmpty"));
        return empty;
    }
    auto *view = new CustomerLedgerView;
    // The callback holds the container weakly and does not touch the page, so it returns an empty
    // list if the container is gone.
    QPointer<Container> box = &m_container;
    view->setLedger(CustomerLedgerModel::build(entries->value(), balance),
                    [box](const FinancialTransactionEntity &entry) -> QList<Json> {
                        // An entry without a reference id has no items to look up.
                        if (!box || !entry.referenceId || entry.referenceId->isEmpty())
                            return {};
                        const auto items = box->read(transactionItemsProvider(*entry.referenceId));
                        // A failed lookup shows nothing under its row.
                        return items->hasValue() ? items->value() : QList<Json>();
                    });
    m_ledger = view;
    return view;
}

// Reloads what this page shows as well as the balance summary, which is not tied to one customer.
// The render is requested directly, so a rebuild follows even if no listener reports a change.
void CustomerDetailsPage::refresh()
{
    m_container.invalidate(customerDetailProvider(m_id));
    invalidateAccount();
    m_container.invalidate(customerBalanceSummaryProvider);
    scheduleRender();
}

// Covers the four account providers of this customer. The customer record and the overall summary
// are not included; refresh() and collect() invalidate those themselves.
void CustomerDetailsPage::invalidateAccount()
{
    m_container.invalidate(customerBalanceDetailsProvider(m_id));
    m_container.invalidate(customerTransactionsProvider(m_id));
    m_container.invalidate(customerInstallmentsProvider(m_id));
    m_container.invalidate(customerInstallmentPlansProvider(m_id));
}

// Goes back when there is a screen to return to, otherwise to the customer list, as when this page
// is the first one on the stack. It hides QWidget::close(), which is not virtual, so a call
// through a QWidget pointer closes the widget instead of navigating.
void CustomerDetailsPage::close()
{
    auto router = m_container.read(routerProvider);
    if (router->canPop())
        router->pop();
    else
        router->go(AppRoutes::customers);
}

void CustomerDetailsPage::editCustomer()
{
    if (!m_customer)
        return;
    // Sends the loaded customer along with the route as a copy; later renders of this page do not
    // alter it.
    m_container.read(routerProvider)
            ->push(AppRoutes::customerEdit(m_id), QVariant::fromValue(*m_customer));
}

void CustomerDetailsPage::collect()
{
    auto router = m_container.read(routerProvider);
    const QString location = AppRoutes::customerCollect(m_id);
    router->push(location);
    // Once the collection screen is closed the account is read again.
    auto *watch = new QObject(this);
    // Connected after the push, because any change that finds the location missing from the stack
    // counts as the screen having closed. While the location is still there, for instance with
    // another screen on top of it, the handler returns and keeps waiting.
    connect(router.get(), &Router::changed, watch, [this, watch, location, router] {
        for (const auto &shown : router->stack()) {
            if (shown.state.location == location)
                return;
        }
        // deleteLater() and not delete, since this code runs in a handler whose context is that
        // very object. Removing it ends the connection, so later navigation does not reload the
        // account again.
        watch->deleteLater();
        m_container.invalidate(customerDetailProvider(m_id));
        invalidateAccount();
        m_container.invalidate(customersControllerProvider);
        m_container.invalidate(customerBalanceSummaryProvider);
    });
}

void CustomerDetailsPage::openExport()
{
    if (!m_customer)
        return;
    // The movements as the screen has them; none while they load or when loading failed.
    const auto entries = m_container.read(customerTransactionsProvider(m_id));
    // The customer is copied with screenBalance(), so the export carries the figure seen on screen
    // even where the record's own balance differs.
    runDetached(ExportBottomSheet::show(this, m_container, m_customer->copyWith(screenBalance()),
                                        entries->hasValue() ? entries->value()
                                                            : QList<FinancialTransactionEntity>()),
                QStringLiteral("CustomerDetailsPage.openExport"));
}

// The steps run from cheapest to last: a balance that rules deletion out is refused before anyone
// is asked for admin access, and the confirmation opens only after access is granted.
void CustomerDetailsPage::confirmDelete()
{
    if (!m_customer)
        return;
    if (const auto refusal = CustomerBalanceView::deleteRefusal(m_customer->balance)) {
        AppNotificationHost::show({ .text = *refusal, .backgroundColor = AppColors::error });
        return;
    }
    // Access may be granted after the page has gone, so the callback holds it weakly.
    QPointer<CustomerDetailsPage> self = this;
    AccessGuard::requireAdminAccess(
            this,
            m_container,
            [self](const QString &userId, const QString &userName) {
                // The customer is tested again too, because a render during the access check may
                // have reset it, and the dialog text needs the name.
                if (!self || !self->m_customer)
                    return;
                auto *dialog = new ConfirmDialog(
                        self,
                        { .title = QStringLiteral("Müşteriyi Sil"),
                          .message = QStringLiteral("\"") + self->m_customer->name
                                  + QStringLiteral("\" müşterisini sistemden silmek "
                                                   "istediğinize emin misiniz?"),
                          .confirmLabel = QStringLiteral("Sil"),
                          .cancelLabel = QStringLiteral("İptal"),
                          .icon = QStringLiteral("trash") });
                dialog->setObjectName(QStringLiteral("deleteConfirmation"));
                // A plain pointer is enough in the handler below: the page is the connection's
                // context, so Qt drops the connection when the page is destroyed.
                CustomerDetailsPage *page = self;
                connect(dialog, &ConfirmDialog::finished, page, [page, userId, userName](int r) {
                    if (r == HostOverlay::Accepted)
                        page->deleteCustomer(userId, userName);
                });
                dialog->open();
            },
            QStringLiteral("Müşteri Silme Yetkisi"));
}

// Hands the coroutine weak pointers and copies, with the controller already read, so it needs
// nothing from the page while it waits. The approver is the user who passed the admin check, not
// necessarily the one who opened the page.
void CustomerDetailsPage::deleteCustomer(const QString &approverId, const QString &approverName)
{
    runDetached(runCustomerDelete(this,
                                  &m_container,
                                  m_container.read(customersControllerProvider),
                                  m_id,
                                  approverId,
                                  approverName),
                QStringLiteral("CustomerDetailsPage.deleteCustomer"));
}

void CustomerDetailsPage::openManualDebtDialog()
{
    if (!m_customer)
        return;
    runDetached(CustomerDetailsDialogs::showManualDebtDialog(this, &m_container, *m_customer),
                QStringLiteral("CustomerDetailsPage.openManualDebtDialog"));
}

// Reached from a button that buildHeader() adds only for a phone that is not blank. The dialog
// gets the screen's balance, the same source as the button's label.
void CustomerDetailsPage::openReminder()
{
    if (!m_customer)
        return;
    QPointer<CustomerDetailsPage> self(this);
    runDetached(showManualDebtReminderDialog(
                        this,
                        *m_customer,
                        [self] {
                            // The dialog may call back after the page is gone. openExport() then
                            // tests m_customer for itself, so a page that has lost its customer
                            // does nothing.
                            if (self)
                                self->openExport();
                        },
                        m_container,
                        screenBalance()),
                QStringLiteral("CustomerDetailsPage.openReminder"));
}

} // namespace korvane
