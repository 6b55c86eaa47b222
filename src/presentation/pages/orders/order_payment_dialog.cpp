/*
 * Takes a payment against one order, in cash, by card or split between the two, and prints a
 * collection receipt if asked. The entry point reads the order's payment position afresh, puts the
 * form in an overlay and tells its caller whether money was recorded. Inside the form, field edits
 * and method changes lead to one refresh that recomputes the display from the fields, the chosen
 * method and the amounts already paid. Submitting locks the form and starts a coroutine that hands
 * a plan to OrderPaymentFlow. A failed attempt unlocks the form with the posted part already
 * counted as paid, while a successful one closes the overlay.
 */
#include "presentation/pages/orders/order_payment_dialog.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/utils/money_input.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/orders/order_payment_flow.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/settings/settings_providers.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace korvane {

namespace {


// Goes through the notification host and not through a label of the dialog, so a message can still
// be raised after the overlay has been accepted.
void orderPaymentNotify(const QString &text, const QColor &color)
{
    AppNotificationHost::show({ .text = text, .backgroundColor = color });
}

// The payment receipt; runs after the dialog may have closed, on values taken when it starts.
QCoro::Task<> orderPaymentReceipt(QPointer<Container> container,
                                  OrderEntity order,
                                  QString method,
                                  double amount,
                                  double cash,
                                  double card,
                                  std::optional<Settings> settings)
{
    // The caller does not await this coroutine, so nobody would see an exception that left it.
    // Everything that escapes the inner handlers ends here as a log line, and the payment itself
    // is unaffected.
    try {
        // The caller passes no settings when the notifier's state holds no value; the repository
        // is then asked directly. If that fails too, the failure is logged and the check below
        // ends the coroutine without a receipt.
        if (!settings) {
            try {
                settings = container->read(settingsRepositoryProvider)->getSettings();
            } catch (...) {
                qCWarning(lcUi).noquote() << QStringLiteral("No collection receipt for order ")
                                + order.id + QStringLiteral(", settings unreadable: ")
                                + currentErrorText();
            }
        }
        if (!settings || !container)
            co_return;
        std::optional<CustomerEntity> customer;
        // An order without a customer id skips the lookup. A lookup that throws is only logged,
        // because the receipt can still be filled from the order's own fields.
        if (!order.customerId.isEmpty()) {
            try {
                customer = container->read(customerRepositoryProvider)->findById(order.customerId);
            } catch (...) {
                qCWarning(lcUi).noquote()
                        << QStringLiteral("Collection receipt for order ") + order.id
                                + QStringLiteral(
                                        " prints the order's own customer fields; customer ")
                                + order.customerId + QStringLiteral(" unreadable: ")
                                + currentErrorText();
            }
        }
        // Reached with no customer when the order has no id, when the repository found none or
        // when the read threw. The order's trimmed name is used, and a missing or blank one
        // becomes "Genel Müşteri", so the print calls below can dereference customer without a
        // check.
        if (!customer) {
            CustomerEntity stand;
            stand.id = order.customerId;
            const QString name = order.customerName.value_or(QString()).trimmed();
            stand.name = name.isEmpty() ? QStringLiteral("Genel Müşteri") : name;
            stand.phone = order.customerPhone.value_or(QString());
            stand.createdAt = QDateTime::currentDateTime();
            customer = stand;
        }
        const QString number = QStringLiteral("Sipariş #") + order.displayNumber();
        // A mixed payment spells out both parts in the note, since the print calls receive only
        // the total in amount. With a method other than "karma" or "cash" the note says "Kredi
        // Kartı".
        const QString notes = method == QLatin1String("karma")
                ? QString(number + QStringLiteral(" Miks Ödeme (Nakit: ") + OrderPaymentFlow::lira(cash)
                          + QStringLiteral(", Kart: ") + OrderPaymentFlow::lira(card) + QLatin1Char(')'))
                : QString(number + QStringLiteral(" Tahsilatı (")
                          + (method == QLatin1String("cash") ? QStringLiteral("Nakit")
                                                             : QStringLiteral("Kredi Kartı"))
                          + QLatin1Char(')'));
        // Both services are fetched before the first suspension, so the container is not touched
        // again once the coroutine has waited.
        const auto queue = container->read(printingApplicationServiceProvider);
        const auto direct = container->read(printerServiceProvider);
        // Becomes true only after the queueing has been awaited to its end. An exception at the
        // start or during the wait leaves it false, which selects the direct printer below; a
        // queued receipt is therefore not printed directly as well.
        bool queued = false;
        try {
            QCoro::Task<PrintJobRecord> queueing
                    = queue->queueCollectionReceipt(*customer, method, notes, *settings, amount);
            co_await std::move(queueing);
            queued = true;
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Queue collection receipt error, trying direct fallback: ")
                                         + exceptionMessage(std::current_exception());
        }
        if (!queued) {
            try {
                QCoro::Task<> printing
                        = direct->printCollectionReceipt(*customer, method, notes, *settings, amount);
                co_await std::move(printing);
            } catch (...) {
                qDebug().noquote() << QStringLiteral("Direct collection print failed: ")
                                             + exceptionMessage(std::current_exception());
            }
        }
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Receipt print error: ")
                                     + exceptionMessage(std::current_exception());
    }
}

// The tint at a tenth over white, for a chosen tab's background.
QColor orderPaymentPale(const QColor &tint)
{
    // Keeps a tenth of each channel's distance from white, in integer division. For #11875D the
    // red channel 17 gives 255 - 238 / 10 = 255 - 23 = 232, green 135 gives 243 and blue 93 gives
    // 239.
    const auto mix = [](int c) { return 255 - (255 - c) / 10; };
    return QColor(mix(tint.red()), mix(tint.green()), mix(tint.blue()));
}

// The form shown in the overlay. Its input state is the chosen method plus the three amount
// fields, its ledger state is m_saleTotal and m_totalPaid, and what it displays is derived from
// these in refresh. Code that changes the method, the paid total or m_submitting has to call
// refresh afterwards; edits to the fields trigger it through their signals.
class OrderPaymentDialogView final : public QWidget
{
public:
    OrderPaymentDialogView(Container &container, OrderEntity order, OrderPaymentInfo info)
        : m_container(&container)
        , m_order(std::move(order))
        , m_key(OrderPaymentFlow::attemptKey(m_order.id))
    {
        setObjectName(QStringLiteral("orderPaymentDialog"));
        // Has to come before the widgets are built: the amount field and the full-debt chip below
        // take their first value from m_owed0.
        setPosition(info);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(22, 18, 22, 16);
        column->setSpacing(10);
        auto *head = new QHBoxLayout;
        auto *titles = new QVBoxLayout;
        titles->addWidget(KitText::label(QStringLiteral("Sipariş Ödemesini Güncelle"),
                                         AppTextStyle::titleMedium, this));
        auto *sub = KitText::label(QStringLiteral("Sipariş #") + m_order.displayNumber()
                                           + QStringLiteral(" • ")
                                           + m_order.customerName.value_or(QStringLiteral("Müşteri")),
                                   AppTextStyle::bodySmall, this);
        KitText::setColor(sub, AppColors::muted);
        titles->addWidget(sub);
        head->addLayout(titles, 1);
        m_close = new QPushButton(QStringLiteral("✕"), this);
        m_close->setObjectName(QStringLiteral("closeButton"));
        m_close->setFlat(true);
        m_close->setFixedSize(32, 32);
        m_close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #475569; "
                                              "border: none; border-radius: 16px; font-size: 16px; padding: 0px; }"
                                              " QPushButton:hover { background: #F1F5F9; }"));
        head->addWidget(m_close, 0, Qt::AlignTop);
        column->addLayout(head);

        auto *figures = new QGridLayout;
        m_total = figureRow(figures, 0, QStringLiteral("Sipariş Toplamı"), AppColors::ink);
        m_paid = figureRow(figures, 1, QStringLiteral("Şu Ana Kadar Ödenen"), AppColors::ink);
        m_owed = figureRow(figures, 2, QStringLiteral("Kalan Sipariş Borcu"), AppColors::error);
        column->addLayout(figures);

        column->addWidget(KitText::label(QStringLiteral("Ödeme Yöntemi Seçin"),
                                         AppTextStyle::labelLarge, this));
        auto *tabs = new QHBoxLayout;
        // The keys are more than names. They are compared in cashPart, cardPart, refresh and the
        // receipt, and they travel in the plan as its method, so a renamed key must change in all
        // of those places.
        addTab(tabs, QStringLiteral("cash"), QStringLiteral("Nakit"), QColor(0x11875D), QStringLiteral("money"));
        addTab(tabs, QStringLiteral("card"), QStringLiteral("Kredi Kartı"), QColor(0x2563EB), QStringLiteral("credit_card"));
        addTab(tabs, QStringLiteral("karma"), QStringLiteral("Miks"), QColor(0x7C3AED), QStringLiteral("change"));
        column->addLayout(tabs);

        // Cash and card: one amount with its chips.
        m_single = new QWidget(this);
        auto *single = new QVBoxLayout(m_single);
        single->setContentsMargins(0, 0, 0, 0);
        m_amountLabel = KitText::label(QString(), AppTextStyle::labelMedium, m_single);
        single->addWidget(m_amountLabel);
        m_amount = amountField(QStringLiteral("amountField"), m_single);
        m_amount->setClearButtonEnabled(true);
        m_amountSymbol = m_amount->addAction(QIcon(), QLineEdit::LeadingPosition);
        // Offers the whole debt as the first amount. The field's signal is not connected yet, so
        // this does not run refresh while later labels are still null.
        m_amount->setText(MoneyInput::entryText(m_owed0));
        single->addWidget(m_amount);
        auto *chips = new QHBoxLayout;
        m_fullChip = chip(QStringLiteral("fullDebtChip"),
                          QStringLiteral("Tam Borcu Kapat (") + OrderPaymentFlow::lira(m_owed0)
                                  + QLatin1Char(')'),
                          chips,
                          [this] { m_amount->setText(MoneyInput::entryText(m_owed0)); });
        // The value is captured by copy because the lambda outlives the loop. Each button is
        // stored with its value so refresh can hide the ones that are too large for the debt.
        for (int value : { 50, 100, 200, 500 }) {
            QPushButton *c = chip(
                    QStringLiteral("chip%1").arg(value),
                    QStringLiteral("%1 ₺").arg(value),
                    chips,
                    [this, value] { m_amount->setText(MoneyInput::entryText(double(value))); });
            m_valueChips << qMakePair(value, c);
        }
        chips->addStretch();
        single->addLayout(chips);
        column->addWidget(m_single);

        // Mixed: a cash part and a card part.
        m_mixed = new QWidget(this);
        auto *mixed = new QVBoxLayout(m_mixed);
        mixed->setContentsMargins(0, 0, 0, 0);
        mixed->addWidget(KitText::label(QStringLiteral("Miks Ödeme Dağılımı (Nakit + Kart)"),
                                        AppTextStyle::labelLarge, m_mixed));
        auto *parts = new QGridLayout;
        parts->addWidget(new QLabel(QStringLiteral("💵 Nakit:"), m_mixed), 0, 0);
        m_cash = amountField(QStringLiteral("karmaCashField"), m_mixed);
        parts->addWidget(m_cash, 0, 1);
        parts->addWidget(new QLabel(QStringLiteral("💳 Kredi Kartı:"), m_mixed), 1, 0);
        m_card = amountField(QStringLiteral("karmaCardField"), m_mixed);
        parts->addWidget(m_card, 1, 1);
        mixed->addLayout(parts);
        auto *splitChips = new QHBoxLayout;
        chip(QStringLiteral("evenSplitChip"), QStringLiteral("Eşit Böl (50 / 50)"), splitChips,
             [this] { evenSplit(); });
        chip(QStringLiteral("cashRestChip"),
             QStringLiteral("Kalanı Nakite Tamamla"),
             splitChips,
             [this] {
                 // Fills cash with what the card part leaves open and stops at zero. With 150 owed
                 // and 100 on the card it enters 50; with 200 on the card it enters 0 and not -50.
                 m_cash->setText(MoneyInput::entryText(
                         std::max(0.0, owed() - MoneyInput::liraOrZero(m_card->text()))));
             });
        chip(QStringLiteral("cardRestChip"),
             QStringLiteral("Kalanı Karta Tamamla"),
             splitChips,
             [this] {
                 m_card->setText(MoneyInput::entryText(
                         std::max(0.0, owed() - MoneyInput::liraOrZero(m_cash->text()))));
             });
        splitChips->addStretch();
        mixed->addLayout(splitChips);
        column->addWidget(m_mixed);

        auto *summary = new QGridLayout;
        summary->addWidget(new QLabel(QStringLiteral("Alınacak Toplam Tutar:"), this), 0, 0);
        m_effective = new QLabel(this);
        m_effective->setObjectName(QStringLiteral("effectiveAmount"));
        summary->addWidget(m_effective, 0, 1, Qt::AlignRight);
        summary->addWidget(new QLabel(QStringLiteral("Kalan Sipariş Borcu:"), this), 1, 0);
        m_after = new QLabel(this);
        m_after->setObjectName(QStringLiteral("remainingAfter"));
        summary->addWidget(m_after, 1, 1, Qt::AlignRight);
        column->addLayout(summary);

        m_print = new QCheckBox(QStringLiteral("Tahsilat Bilgi Fişi Yazdır"), this);
        m_print->setObjectName(QStringLiteral("printReceipt"));
        const auto settings = container.read(settingsNotifierProvider)->state();
        // While the settings state holds no value, the receipt is ticked by default. The user's
        // tick at the time of submitting decides, not the setting.
        m_print->setChecked(settings.hasValue() ? settings.value().printReceipt : true);
        column->addWidget(m_print);
        column->addStretch();

        m_submit = new QPushButton(this);
        m_submit->setObjectName(QStringLiteral("submitButton"));
        m_submit->setMinimumHeight(46);
        m_submit->setStyleSheet(QStringLiteral(
                "QPushButton { background: #11875D; color: white; border: none; border-radius: 10px;"
                " font-weight: 600; } QPushButton:disabled { background: #B8C4BF; }"));
        column->addWidget(m_submit);

        // Connected only once all widgets exist, since refresh dereferences nearly all of them.
        // The call at the end of the constructor then does the first fill.
        for (QLineEdit *field : { m_amount, m_cash, m_card })
            connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        // The overlay is looked up at click time because the view is constructed before it is
        // placed in one.
        connect(m_close, &QPushButton::clicked, this, [this] {
            if (HostOverlay *overlay = HostOverlay::containing(this))
                overlay->reject();
        });
        connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
        refresh();
    }

    // Handed out as a shared pointer so the caller can still read the flag after the view is
    // destroyed.
    std::shared_ptr<bool> recorded() const { return m_recorded; }

private:
    // Prefers the amount of the recorded sale transaction and falls back to the order's own total
    // when there is none. The totals must be assigned before owed() is called, because it computes
    // from them.
    void setPosition(const OrderPaymentInfo &info)
    {
        m_saleTotal = info.saleTx ? info.saleTx->amount : m_order.totalAmount();
        m_totalPaid = info.totalPaid;
        m_owed0 = owed();
    }
    // What is still to be paid, from the current totals on each call, so it falls as soon as
    // m_totalPaid grows. An overpaid order, say 120 paid on 100, gives 0 and not -20.
    double owed() const
    {
        return std::max(0.0, SafeMoney::subtract(m_saleTotal, m_totalPaid));
    }
    // Reads only the field that belongs to the chosen method, so text left in the hidden fields
    // does not count. With 50 in the single field and "card" chosen, this gives 0 and cardPart
    // gives 50; in "karma" the single field is ignored altogether.
    double cashPart() const
    {
        return m_method == QLatin1String("karma")   ? MoneyInput::liraOrZero(m_cash->text())
                : m_method == QLatin1String("cash") ? MoneyInput::liraOrZero(m_amount->text())
                                                    : 0.0;
    }
    double cardPart() const
    {
        return m_method == QLatin1String("karma")   ? MoneyInput::liraOrZero(m_card->text())
                : m_method == QLatin1String("card") ? MoneyInput::liraOrZero(m_amount->text())
                                                    : 0.0;
    }
    // The amount that would be collected now. Because cashPart and cardPart are zero for a part
    // the method does not use, the one sum fits all three methods.
    double effective() const { return SafeMoney::add(cashPart(), cardPart()); }

    // Adds a caption and an empty value label, and returns the value label for refresh to fill.
    QLabel *figureRow(QGridLayout *grid, int row, const QString &caption, const QColor &color)
    {
        auto *label = KitText::label(caption, AppTextStyle::bodyMedium, this);
        KitText::setColor(label, AppColors::muted);
        grid->addWidget(label, row, 0);
        auto *value = KitText::label(QString(), AppTextStyle::titleSmall, this);
        KitText::setColor(value, color);
        grid->addWidget(value, row, 1, Qt::AlignRight);
        return value;
    }
    // Shared by the three amount inputs so they accept the same shape of text; cashPart and
    // cardPart later parse what was typed here.
    QLineEdit *amountField(const QString &name, QWidget *parent)
    {
        auto *field = new QLineEdit(parent);
        field->setObjectName(name);
        field->setPlaceholderText(QStringLiteral("0,00"));
        field->setMinimumHeight(38);
        MoneyEntry::keepAmountShape(field);
        return field;
    }
    template<class F>
    QPushButton *chip(const QString &name, const QString &text, QHBoxLayout *row, F onTap)
    {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #CBD5E1; border-radius: "
                                             "14px; padding: 4px 8px; background: white; color: #334155; "
                                             "font-size: 12px; font-weight: 600; }"));
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, onTap);
        return button;
    }
    // The colour is kept as a property on the button because refresh rebuilds the style sheet each
    // time and needs the tint for the selected look.
    void addTab(QHBoxLayout *row, const QString &key, const QString &text, const QColor &color,
                const QString &icon)
    {
        auto *tab = new QPushButton(text, this);
        tab->setObjectName(key + QStringLiteral("Tab"));
        tab->setIcon(KitIcon::icon(icon, color, 18));
        tab->setMinimumHeight(44);
        tab->setProperty("tint", color);
        row->addWidget(tab, 1);
        m_tabs << qMakePair(key, tab);
        connect(tab, &QPushButton::clicked, this, [this, key] { setMethod(key); });
    }
    void setMethod(const QString &key)
    {
        m_method = key;
        // A split is proposed only while both parts are empty, so switching to another tab and
        // back keeps what was typed. It also leaves a remaining card part alone after a failed
        // attempt has cleared the cash field.
        if (key == QLatin1String("karma") && m_cash->text().isEmpty() && m_card->text().isEmpty())
            evenSplit();
        refresh();
    }
    // Splits the debt into a cash part in whole lira and a card part that takes the rest. With
    // 125.00 owed, 12500 / 200 = 62.5 rounds to 63, so cash is 63.00 and card 62.00; with 99.90
    // owed, cash is 50.00 and card 49.90. The card part is a subtraction and not a second
    // rounding, so the two add up to the debt exactly.
    void evenSplit()
    {
        const qint64 owedCents = SafeMoney::toCents(owed());
        // Whole lira, halves away from zero.
        const qint64 half = qint64(std::llround(double(owedCents) / 200.0)) * 100;
        m_cash->setText(MoneyInput::kurusEntryText(half));
        m_card->setText(MoneyInput::kurusEntryText(owedCents - half));
    }

    // Redraws the whole form from the current state and changes none of the amounts, so it may run
    // as often as needed. It writes no text into the amount fields, which matters because their
    // textChanged signal calls it.
    void refresh()
    {
        m_total->setText(OrderPaymentFlow::lira(m_saleTotal));
        m_paid->setText(OrderPaymentFlow::lira(m_totalPaid));
        m_owed->setText(OrderPaymentFlow::lira(owed()));
        for (const auto &[key, tab] : std::as_const(m_tabs)) {
            const QColor tint = tab->property("tint").value<QColor>();
            const bool on = key == m_method;
            tab->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: %2; border: 2px "
                                                   "solid %2; border-radius: 10px; font-weight: 700; }")
                                            .arg(orderPaymentPale(tint).name(), tint.name())
                                  : QStringLiteral("QPushButton { background: white; color: #334155; "
                                                   "border: 1px solid #CBD5E1; border-radius: 10px; }"));
        }
        // One of the two input groups is shown at a time. Cash and card share the single group, so
        // its symbol and caption are switched below.
        const bool mixed = m_method == QLatin1String("karma");
        m_mixed->setVisible(mixed);
        m_single->setVisible(!mixed);
        m_amountSymbol->setIcon(m_method == QLatin1String("cash")
                                        ? KitIcon::icon(QStringLiteral("money"), QColor(0x11875D), 18)
                                        : KitIcon::icon(QStringLiteral("credit_card"), QColor(0x2563EB), 18));
        m_amountLabel->setText(m_method == QLatin1String("cash")
                                       ? QStringLiteral("Alınacak Nakit Tutarı (₺)")
                                       : QStringLiteral("Kart ile Çekilecek Tutar (₺)"));
        // A fixed amount is offered only when it is below the debt. With exactly 100 owed the 50
        // chip stays and the 100 chip goes, since the full-debt chip covers that amount.
        for (const auto &[value, c] : std::as_const(m_valueChips))
            c->setVisible(SafeMoney::toCents(owed()) > qint64(value) * 100);
        const double amount = effective();
        // Compared in whole cents so that a tiny floating-point difference does not colour an
        // exact payment as too much.
        const bool over = SafeMoney::toCents(amount) > SafeMoney::toCents(owed());
        m_effective->setText(OrderPaymentFlow::lira(amount));
        KitText::setColor(m_effective, over ? AppColors::error : QColor(0x11875D));
        const double after = std::max(0.0, SafeMoney::subtract(owed(), amount));
        // The same 0.01 threshold decides the success message in pay; change both together, or the
        // preview and the message may disagree on whether the debt is closed.
        if (after > 0.01) {
            m_after->setText(OrderPaymentFlow::lira(after) + QStringLiteral(" (Vadeli Devam Eder)"));
            m_after->setStyleSheet(QStringLiteral("color: #B45309; background: #FEF3C7; padding: 2px 6px;"));
        } else {
            m_after->setText(QStringLiteral("₺0.00 (Borç Tam Kapanır)"));
            m_after->setStyleSheet(QStringLiteral("color: #086B48; background: #DCFCE7; padding: 2px 6px;"));
        }
        // Uses the same amountError check as submit, so the button is enabled only for an amount
        // that submit would accept. The mixed form also needs at least one part above zero.
        const bool valid = OrderPaymentFlow::amountError(amount, owed()).isEmpty()
                && (!mixed || cashPart() > 0 || cardPart() > 0);
        m_submit->setText(m_submitting ? QStringLiteral("Ödeme Güncelleniyor...")
                          : amount > 0.01 ? OrderPaymentFlow::lira(amount) + QStringLiteral(" Ödemeyi Güncelle")
                                          : QStringLiteral("Ödemeyi Güncelle"));
        m_submit->setEnabled(!m_submitting && valid);
        // The fields are locked while a payment runs, so the amounts on screen stay the ones that
        // were sent.
        for (QLineEdit *field : { m_amount, m_cash, m_card })
            field->setReadOnly(m_submitting);
    }

    // Validates, locks the form and starts the payment. The parts are read here and passed as
    // values, so pay works with the amounts as they were at the click.
    void submit()
    {
        // Keeps a second click from starting another payment while one is running.
        if (m_submitting)
            return;
        const double amount = effective();
        const QString error = OrderPaymentFlow::amountError(amount, owed());
        if (!error.isEmpty()) {
            orderPaymentNotify(error, AppColors::error);
            return;
        }
        // Set before refresh, which reads it to disable the button, lock the fields and show the
        // progress text. On failure pay sets it back.
        m_submitting = true;
        refresh();
        // Dismissing is switched off while the payment runs. Each path in pay that leaves the
        // overlay open must switch it on again.
        if (HostOverlay *overlay = HostOverlay::containing(this))
            overlay->setDismissible(false);
        // The returned task is not awaited, so pay carries on by itself after this function
        // returns.
        pay(this, m_container, m_method, cashPart(), cardPart());
    }

    // Static, with guarded pointers, because the view or the container may be destroyed while the
    // payment is awaited. Before the wait self is valid and everything needed later is copied out;
    // after it, container and self must each be checked before use. An error leaves the form open
    // for another try, and success closes it.
    static QCoro::Task<> pay(QPointer<OrderPaymentDialogView> self,
                             QPointer<Container> container,
                             QString method,
                             double cash,
                             double card)
    {
        OrderPaymentFlow::Plan plan;
        plan.order = self->m_order;
        plan.key = self->m_key;
        plan.cash = cash;
        plan.card = card;
        plan.saleTotal = self->m_saleTotal;
        plan.paidBefore = self->m_totalPaid;
        plan.method = method;
        std::optional<AuthorizedCardPayment> approved;
        // The same card part again: the terminal already approved it under this dialog's key.
        if (self->m_approved && SafeMoney::toCents(self->m_approvedAmount) == SafeMoney::toCents(card))
            approved = self->m_approved;
        const OrderEntity order = plan.order;
        const double amount = SafeMoney::add(cash, card);
        // Worked out before the run from the debt as it stood then. Afterwards self may be gone,
        // and the success message still needs the figure.
        const double after = std::max(0.0, SafeMoney::subtract(self->owed(), amount));
        const bool print = self->m_print->isChecked();
        QCoro::Task<OrderPaymentFlow::Outcome> running = OrderPaymentFlow::run(container, plan, approved);
        const OrderPaymentFlow::Outcome outcome = co_await std::move(running);
        if (!container)
            co_return;
        // Tested before the error because a failed run can still have posted a part. It also comes
        // before the check on self, so the other views are updated even when the dialog no longer
        // exists.
        if (outcome.posted > 0) {
            OrderPaymentFlow::invalidateViews(*container, order);
            container->read(ordersControllerProvider)->refresh();
        }
        if (!outcome.error.isEmpty()) {
            if (!self)
                co_return;
            // Kept together with its amount for the next attempt; an empty authorization clears an
            // older one.
            self->m_approved = outcome.authorized;
            self->m_approvedAmount = card;
            if (outcome.posted > 0) {
                // A part is recorded: the figures follow the ledger, and that part is not
                // asked for again.
                self->m_totalPaid = SafeMoney::add(self->m_totalPaid, outcome.posted);
                // Take 80 cash and 120 card on a debt of 200 where only the 80 was posted: the
                // paid total rises by 80, the debt becomes 120, the cash field is emptied and the
                // card field still holds 120, so the next submit asks for just the rest.
                if (method == QLatin1String("karma"))
                    self->m_cash->clear();
                *self->m_recorded = true;
            }
            // Must be cleared before refresh, or the button and the fields would stay locked.
            self->m_submitting = false;
            self->refresh();
            if (HostOverlay *overlay = HostOverlay::containing(self))
                overlay->setDismissible(true);
            orderPaymentNotify(QStringLiteral("Ödeme kaydedilemedi: ") + outcome.error,
                               AppColors::error);
            co_return;
        }
        // Placed before the check on self so the receipt is printed even if the dialog has gone.
        // The task is not awaited, so a slow printer does not hold the form open.
        if (print) {
            const auto settings = container->read(settingsNotifierProvider)->state();
            orderPaymentReceipt(container, order, method, amount, cash, card,
                                settings.hasValue() ? std::optional(settings.value()) : std::nullopt);
        }
        if (!self)
            co_return;
        *self->m_recorded = true;
        // The flag has to be set before this, because closing the overlay lets show continue and
        // read it.
        if (HostOverlay *overlay = HostOverlay::containing(self))
            overlay->accept();
        // Uses only values copied before the wait, so it does not depend on the view after the
        // overlay is accepted.
        orderPaymentNotify(after > 0.01 ? QString(OrderPaymentFlow::lira(amount) + QStringLiteral(" tahsil edildi. Kalan Borç: ")
                                                          + OrderPaymentFlow::lira(after))
                                        : QString(OrderPaymentFlow::lira(amount)
                                                          + QStringLiteral(" tahsil edildi. Sipariş borcu tamamen kapandı.")),
                           QColor(0x086B48));
    }

    QPointer<Container> m_container;
    // Must stay declared before m_key: members are initialised in declaration order, and the
    // constructor builds the key from m_order.id after the parameter has been moved from.
    OrderEntity m_order;
    // Created once per dialog and put in each plan, so a repeated attempt carries the same key as
    // the first.
    QString m_key;
    double m_saleTotal = 0;
    // Starts from the payment info and grows by what a failed run still posted; the info is not
    // read again while the dialog is open.
    double m_totalPaid = 0;
    // The debt when the dialog opened, used for the suggested amount. Checks and displayed
    // remainders use owed(), which follows m_totalPaid.
    double m_owed0 = 0;
    QString m_method = QStringLiteral("cash");
    bool m_submitting = false;
    // True once some money is recorded, even if the attempt as a whole failed, and never set back.
    std::shared_ptr<bool> m_recorded = std::make_shared<bool>(false);
    // The card authorization returned by the last failed run, valid for reuse only with the card
    // part in m_approvedAmount.
    std::optional<AuthorizedCardPayment> m_approved;
    double m_approvedAmount = 0;
    QList<QPair<QString, QPushButton *>> m_tabs;
    QList<QPair<int, QPushButton *>> m_valueChips;
    QLabel *m_total = nullptr;
    QLabel *m_paid = nullptr;
    QLabel *m_owed = nullptr;
    QLabel *m_amountLabel = nullptr;
    QLabel *m_effective = nullptr;
    QLabel *m_after = nullptr;
    QWidget *m_single = nullptr;
    QWidget *m_mixed = nullptr;
    QLineEdit *m_amount = nullptr;
    QAction *m_amountSymbol = nullptr;
    QLineEdit *m_cash = nullptr;
    QLineEdit *m_card = nullptr;
    QPushButton *m_fullChip = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_submit = nullptr;
    QCheckBox *m_print = nullptr;
};

} // namespace

// Finishes when the overlay is closed. The result is true if a payment or a part of one was
// recorded, so closing the form after a half-failed attempt still gives true, while closing it
// without a payment gives false.
QCoro::Task<bool> OrderPaymentDialog::show(QWidget *host, Container &container, OrderEntity order)
{
    OrderPaymentInfo info;
    try {
        // Invalidated right before the read so the debt is worked out from current payments and
        // not from an earlier result. If this or the read throws, the user is told and no dialog
        // is built.
        container.invalidate(orderPaymentInfoProvider(order.id));
        info = container.read(orderPaymentInfoProvider(order.id))->value();
    } catch (...) {
        orderPaymentNotify(QStringLiteral("Hata oluştu: ") + exceptionMessage(std::current_exception()),
                           AppColors::error);
        co_return false;
    }
    // The order is moved away here, so order.id must not be used below this point.
    QPointer<OrderPaymentDialogView> view = new OrderPaymentDialogView(container, std::move(order), info);
    OverlayDialogOptions options;
    const bool wide = host->window()->width() >= 900;
    options.margin = wide ? 32 : 16;
    options.verticalMargin = wide ? 24 : 16;
    options.cornerRadius = 16;
    options.maxCardSize = QSize(540, 740);
    // Taken while the view surely exists; after the wait only this copy is read, because the view
    // may have been destroyed with its overlay.
    const std::shared_ptr<bool> recorded = view->recorded();
    QCoro::Task<int> shown = OverlayDialog::show(host, view, options);
    co_await std::move(shown);
    co_return *recorded;
}

} // namespace korvane
