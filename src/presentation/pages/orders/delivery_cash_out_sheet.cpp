/*
 * Takes the payment for an order and marks it delivered, in a sheet with the order on one side and
 * the payment on the other. DeliveryCashOutSheet::show() loads the payment position, opens the
 * view in an overlay and returns whether the delivery went through. In the view each input changes
 * a member and calls refresh(), which redraws from those members. submit() locks the sheet and
 * starts deliver(), which posts the payment, then sets the status, then closes the sheet and
 * starts the receipt. A failure unlocks the sheet with the amounts already recorded taken off, so
 * the user can try again.
 */
#include "presentation/pages/orders/delivery_cash_out_sheet.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "domain/services/mixed_payment_calculator.h"
#include "domain/utils/money_input.h"
#include "domain/utils/safe_money.h"
#include "infrastructure/printing/direct/printer_service.h"
#include "platform/container/async_value.h"
#include "platform/container/container.h"
#include "presentation/pages/orders/order_detail_rules.h"
#include "presentation/pages/orders/order_payment_flow.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/karma_payment_summary_bar.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/orders/orders_controller_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/settings/settings_providers.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace korvane {

namespace {


void cashOutNotify(const QString &text, const QColor &color)
{
    AppNotificationHost::show({ .text = text, .backgroundColor = color });
}

// The delivery receipt, after the sheet has closed; only the values it was given. What became of
// it is a notice of its own, after the delivery's.
QCoro::Task<> cashOutReceipt(QPointer<Container> container,
                             OrderEntity order,
                             QString method,
                             std::optional<Json> breakdown,
                             double paidTotal,
                             int copies)
{
    // The arguments are held by value because this runs on after the caller has ended. The
    // container is checked once more, as the guarded pointer becomes null when it is destroyed.
    if (!container)
        co_return;
    OrderReceiptOptions options;
    options.copies = copies;
    options.paidAmount = paidTotal;
    options.paymentMethod = method;
    options.paymentBreakdown = breakdown;
    // Starting from failed means that an exception below ends in the same warning as a printer
    // that reports failure.
    OrderPrintOutcome printed = OrderPrintOutcome::failed;
    try {
        printed = co_await container->read(orderDetailsActionsProvider)
                          ->printDeliveryReceipt(std::move(order), std::move(options));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Delivery receipt not printed in cash out: ")
                                     + exceptionMessage(std::current_exception());
    }
    switch (printed) {
    case OrderPrintOutcome::queued:
        cashOutNotify(QStringLiteral("Teslimat fişi yazdırma sırasına alındı."), QColor(0x086B48));
        break;
    case OrderPrintOutcome::printedDirectly:
        cashOutNotify(QStringLiteral("Teslimat fişi yazdırıldı."), QColor(0x086B48));
        break;
    case OrderPrintOutcome::failed:
    case OrderPrintOutcome::noSettings:
        cashOutNotify(QStringLiteral("Teslimat fişi yazdırılamadı."), AppColors::warning);
        break;
    }
}

// One payment method. The key is the value m_method takes, the start of the tile's object name and
// the method name given to the payment plan, so it must stay the same in all three uses.
struct CashOutMethod
{
    const char *key;
    const char *label;
    QColor color;
    const char *icon;
};

// The order matters: the tiles are created in this order, two to a row, and refresh() pairs each
// entry with its tile by position.
const CashOutMethod kCashOutMethods[] = {
    { "cash", "Nakit", QColor(0x11875D), "money" },
    { "card", "Kart", QColor(0x2563EB), "credit_card" },
    { "debt", "Vadeli (Borç)", QColor(0xEA580C), "schedule" },
    { "karma", "Karma (Split)", QColor(0x7C3AED), "change" },
};

// A wrapped note keeps the height of its lines, which a scrolling column would otherwise squeeze.
class CashOutNoteLabel final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The height a wrapped text needs depends on its width, so it is worked out again after
        // every resize.
        setMinimumHeight(heightForWidth(width()));
    }
};

// The copy count selects its whole text when it gets the focus, so a new count replaces it.
class CashOutCopyField final : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        // The mouse press that gives the focus also places the cursor and would clear a selection
        // made right away. The zero timer selects once the current event is done, and is dropped
        // if the field is destroyed first.
        QTimer::singleShot(0, this, [this] { selectAll(); });
    }
};

// The sheet's content and the state of one cash out. It can be destroyed while a payment is still
// running, so the parts that go on after that work with guarded pointers and copies.
class DeliveryCashOutView final : public QWidget
{
public:
    // A negative amount owed counts as 0. The attempt key is made once per view, so a second try
    // after a failure carries the same key. It is read from m_order, which is declared before
    // m_key and therefore already filled when the key is built.
    DeliveryCashOutView(Container &container, OrderEntity order, double owed, OrderPaymentInfo info)
        : m_container(&container)
        , m_order(std::move(order))
        , m_owed(std::max(0.0, owed))
        , m_key(OrderPaymentFlow::attemptKey(m_order.id))
    {
        setObjectName(QStringLiteral("deliveryCashOutSheet"));
        // A white page: the columns and their scrolling areas too.
        setStyleSheet(QStringLiteral("#deliveryCashOutSheet, #cashOutColumn, #cashOutScroll,"
                                     " #cashOutScroll > QWidget#qt_scrollarea_viewport"
                                     " { background: white; }"));
        setPosition(info);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto *head = new QHBoxLayout;
        head->setContentsMargins(20, 14, 12, 10);
        auto *titles = new QVBoxLayout;
        titles->addWidget(KitText::label(QStringLiteral("Teslim Et & Ödeme Al"),
                                         AppTextStyle::titleMedium, this));
        auto *number = KitText::label(QStringLiteral("Sipariş #") + m_order.displayNumber(),
                                      AppTextStyle::bodySmall, this);
        KitText::setColor(number, AppColors::muted);
        titles->addWidget(number);
        head->addLayout(titles, 1);
        auto *close = new QPushButton(QStringLiteral("✕"), this);
        close->setObjectName(QStringLiteral("closeButton"));
        close->setFlat(true);
        close->setFixedSize(32, 32);
        close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #475569; "
                                            "border: none; border-radius: 16px; font-size: 16px; "
                                            "padding: 0px; } QPushButton:hover { background: #F1F5F9; }"));
        head->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(head);

        // Both columns are built before arrange(), which moves them into the body. refresh() comes
        // last in this constructor because it writes to nearly every widget, the submit button
        // included.
        m_orderColumn = buildOrderColumn();
        m_payColumn = buildPaymentColumn();
        m_body = new QWidget(this);
        column->addWidget(m_body, 1);

        m_submit = new QPushButton(this);
        m_submit->setObjectName(QStringLiteral("deliverButton"));
        m_submit->setMinimumHeight(48);
        m_submit->setStyleSheet(QStringLiteral(
                "QPushButton { background: #11875D; color: white; border: none; border-radius: 10px;"
                " font-weight: 600; margin: 10px 16px; } QPushButton:disabled { background: #B8C4BF; }"));
        column->addWidget(m_submit);

        // Closing goes through the overlay that holds this view; outside an overlay the button
        // does nothing.
        connect(close, &QPushButton::clicked, this, [this] {
            if (HostOverlay *overlay = HostOverlay::containing(this))
                overlay->reject();
        });
        connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
        // Gives the body a first layout before any size is known; the first resize event then
        // picks the one that fits.
        arrange(true);
        refresh();
    }

    // The flag is shared so that the caller can still read it after the view has been destroyed.
    std::shared_ptr<bool> delivered() const { return m_delivered; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // arrange() has to come first, since fitTiles() reads the m_wide it sets.
        arrange(width() >= 600);
        fitTiles();
    }

private:
    // Takes the sale amount and the sum paid so far from the loaded payment info. A sale row whose
    // id starts with "tx-" counts as not stored, which later makes deliver() run the payment flow
    // even when neither cash nor card is due.
    void setPosition(const OrderPaymentInfo &info)
    {
        const FinancialTransactionEntity row = OrderDetailRules::deliverySaleRow(
                m_order, info, OrderDetailRules::forDelivery(m_order, info));
        m_hasStoredSale = !row.id.startsWith(QLatin1String("tx-"));
        m_saleTotal = row.amount;
        m_totalPaid = info.totalPaid;
    }

    // Side by side from 600 wide, each scrolling alone; narrower one scrolling column.
    void arrange(bool wide)
    {
        // m_wide starts as true, so without m_arranged the first call with true would return here
        // and leave the body empty.
        if (m_arranged && wide == m_wide)
            return;
        m_arranged = true;
        m_wide = wide;
        // The columns are detached before the old contents are deleted. Left inside, they would be
        // destroyed with their scroll areas, along with the typed amounts and every widget the
        // members point to.
        m_orderColumn->setParent(nullptr);
        m_payColumn->setParent(nullptr);
        // A widget can have only one layout, so the old one has to go before the new one is
        // installed on the body.
        delete m_body->layout();
        qDeleteAll(m_body->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        auto scroll = [this](QWidget *inner) {
            auto *area = new QScrollArea(m_body);
            area->setObjectName(QStringLiteral("cashOutScroll"));
            // The object names are the ones the constructor's style sheet selects to paint the
            // columns and scroll areas white.
            inner->setObjectName(QStringLiteral("cashOutColumn"));
            area->setFrameShape(QFrame::NoFrame);
            area->setWidgetResizable(true);
            area->setWidget(inner);
            return area;
        };
        auto *line = [this](bool vertical) {
            auto *divider = new QFrame(m_body);
            divider->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
            return divider;
        }(wide);
        if (wide) {
            auto *row = new QHBoxLayout(m_body);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(scroll(m_orderColumn), 1);
            row->addWidget(line);
            row->addWidget(scroll(m_payColumn), 1);
        } else {
            auto *both = new QWidget;
            auto *stack = new QVBoxLayout(both);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->addWidget(m_orderColumn);
            // The divider was created as a child of the body; here it belongs inside the one
            // scrolling column.
            line->setParent(both);
            stack->addWidget(line);
            stack->addWidget(m_payColumn);
            auto *one = new QVBoxLayout(m_body);
            one->setContentsMargins(0, 0, 0, 0);
            one->addWidget(scroll(both));
        }
        // Changing a widget's parent hides it, so both columns have to be shown again after each
        // rearrangement.
        m_orderColumn->show();
        m_payColumn->show();
    }

    // Tiles 2.4 times as wide as high in a column wider than 400, else 3 times.
    void fitTiles()
    {
        // The 1 is the divider, 40 the column's two side margins and 8 the gap between tiles. A
        // view 820 wide gives columns of 409, tiles of 180 and a height of 75. A narrow view 400
        // wide gives tiles of 176 and a height of 59. The height does not go below 48.
        const int column = m_wide ? (width() - 1) / 2 : width();
        const int tile = std::max(0, (column - 40 - 8) / 2);
        const int high = std::max(48, int(std::lround(tile / (column > 400 ? 2.4 : 3.0))));
        for (QToolButton *t : std::as_const(m_tiles))
            t->setFixedHeight(high);
    }

    // The caption gets the same parent as the value, so the value label has to be created with a
    // parent before it comes here.
    void summaryRow(QGridLayout *grid, int row, const QString &caption, QLabel *value)
    {
        auto *label = KitText::label(caption, AppTextStyle::bodyMedium, value->parentWidget());
        KitText::setColor(label, AppColors::muted);
        grid->addWidget(label, row, 0);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        grid->addWidget(value, row, 1, Qt::AlignRight);
    }

    // Fills in the customer once, while the column is built, from whatever the provider holds at
    // that moment. The balance row stays hidden unless a customer was found.
    QWidget *buildOrderColumn()
    {
        auto *panel = new QWidget;
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(20, 16, 20, 16);
        column->addWidget(KitText::label(QStringLiteral("Sipariş Bilgileri"), AppTextStyle::titleSmall, panel));
        auto *grid = new QGridLayout;
        m_customer = new QLabel(QStringLiteral("Yükleniyor..."), panel);
        m_customer->setObjectName(QStringLiteral("customerName"));
        summaryRow(grid, 0, QStringLiteral("Seçilen Müşteri"), m_customer);
        m_balance = new QLabel(panel);
        m_balance->setObjectName(QStringLiteral("customerBalance"));
        m_balanceCaption = KitText::label(QStringLiteral("Müşteri Bakiyesi"), AppTextStyle::bodyMedium, panel);
        KitText::setColor(m_balanceCaption, AppColors::muted);
        grid->addWidget(m_balanceCaption, 1, 0);
        grid->addWidget(m_balance, 1, 1, Qt::AlignRight);
        auto *date = new QLabel(m_order.expectedDeliveryDate
                                        ? m_order.expectedDeliveryDate->toString(QStringLiteral("dd.MM.yyyy"))
                                        : QStringLiteral("Belirtilmedi"),
                                panel);
        summaryRow(grid, 2, QStringLiteral("Teslimat Tarihi"), date);
        const QString notes = m_order.notes.value_or(QString()).trimmed();
        // Without notes the row is left out and m_note stays null.
        if (!notes.isEmpty()) {
            m_note = new CashOutNoteLabel(notes, panel);
            m_note->setWordWrap(true);
            m_note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            summaryRow(grid, 3, QStringLiteral("Not"), m_note);
        }
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);
        column->addStretch();
        if (!m_order.customerId.isEmpty()) {
            const auto detail = m_container->read(customerDetailProvider(m_order.customerId));
            // The result is a pointer to something that may itself be empty, so both levels are
            // tested before the double dereference.
            if (const auto *customer = detail->valueOrNull(); customer && *customer) {
                const CustomerEntity &c = **customer;
                m_customer->setText(c.name);
                // The amount is shown without its sign, and the word and the colour carry it: a
                // balance of -50 reads as 50 with "Borçlu" in red, while 0 and above read as
                // "Alacaklı" in green.
                m_balance->setText(OrderPaymentFlow::lira(std::abs(c.balance))
                                   + (c.balance >= 0 ? QStringLiteral(" (Alacaklı)") : QStringLiteral(" (Borçlu)")));
                KitText::setColor(m_balance, c.balance >= 0 ? QColor(0x086B48) : QColor(0xDC2626));
                m_customerLoaded = true;
            }
        }
        m_balance->setVisible(m_customerLoaded);
        m_balanceCaption->setVisible(m_customerLoaded);
        return panel;
    }

    // Adds a caption in row 0 and its amount field in row 1 of the given grid column. Every edit
    // runs refresh(), which uses widgets created after this one, so no text may be set in here.
    QLineEdit *splitField(QGridLayout *grid, int col, const QString &name, const QString &label,
                          const QColor &color, bool enabled)
    {
        auto *caption = KitText::label(label, AppTextStyle::labelMedium, m_payColumn);
        KitText::setColor(caption, enabled ? color : AppColors::muted);
        grid->addWidget(caption, 0, col);
        auto *field = new QLineEdit(m_payColumn);
        field->setObjectName(name);
        field->setPlaceholderText(QStringLiteral("₺ 0,00"));
        field->setMinimumHeight(36);
        field->setEnabled(enabled);
        MoneyEntry::keepAmountShape(field);
        grid->addWidget(field, 1, col);
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        return field;
    }

    QWidget *buildPaymentColumn()
    {
        // The member is set at the start, not just from the return value, because splitField()
        // uses it as the parent of the fields.
        m_payColumn = new QWidget;
        auto *column = new QVBoxLayout(m_payColumn);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(10);
        column->addWidget(KitText::label(QStringLiteral("Ödeme Yöntemi Seçin"), AppTextStyle::titleSmall, m_payColumn));
        auto *box = new QFrame(m_payColumn);
        box->setStyleSheet(QStringLiteral("QFrame { border: 1px solid #E2E8F0; border-radius: 10px; }"
                                          " QLabel { border: none; }"));
        auto *boxRow = new QHBoxLayout(box);
        m_karmaLeft = new QLabel(box);
        m_karmaLeft->setObjectName(QStringLiteral("karmaRemainder"));
        boxRow->addWidget(m_karmaLeft);
        boxRow->addStretch();
        m_amount = KitText::label(OrderPaymentFlow::lira(m_owed), AppTextStyle::headlineSmall, box);
        m_amount->setObjectName(QStringLiteral("owedAmount"));
        KitText::setColor(m_amount, QColor(0x11875D));
        boxRow->addWidget(m_amount);
        column->addWidget(box);

        m_karmaPanel = new QFrame(m_payColumn);
        m_karmaPanel->setObjectName(QStringLiteral("karmaPanel"));
        auto *karma = new QVBoxLayout(m_karmaPanel);
        m_karmaTitle = KitText::label(QString(), AppTextStyle::labelLarge, m_karmaPanel);
        karma->addWidget(m_karmaTitle);
        m_summary = new KarmaPaymentSummaryBar(m_karmaPanel);
        karma->addWidget(m_summary);
        auto *fields = new QGridLayout;
        m_cash = splitField(fields, 0, QStringLiteral("karmaCashField"), QStringLiteral("Alınan Nakit"), QColor(0x11875D), true);
        m_card = splitField(fields, 1, QStringLiteral("karmaCardField"), QStringLiteral("Kart"), QColor(0x2563EB), true);
        // An order without a customer has no account to carry a debt, so its debt field is
        // disabled and its caption is grey.
        m_debt = splitField(fields, 2, QStringLiteral("karmaDebtField"), QStringLiteral("Vadeli"), QColor(0xEA580C),
                            !m_order.customerId.isEmpty());
        karma->addLayout(fields);
        m_change = new QLabel(m_karmaPanel);
        KitText::setColor(m_change, QColor(0x11875D));
        karma->addWidget(m_change);
        column->addWidget(m_karmaPanel);

        m_closedBox = new QLabel(QStringLiteral("Müşterinin cari hesabı kapalıdır (kalan borcu bulunmamaktadır). "
                                                "Ek ödeme almadan siparişi teslim edebilirsiniz."),
                                 m_payColumn);
        m_closedBox->setObjectName(QStringLiteral("accountClosed"));
        m_closedBox->setWordWrap(true);
        m_closedBox->setStyleSheet(QStringLiteral("background: #DCFCE7; color: #086B48; padding: 10px; border-radius: 8px;"));
        column->addWidget(m_closedBox);

        auto *grid = new QGridLayout;
        int i = 0;
        grid->setSpacing(8);
        for (const CashOutMethod &m : kCashOutMethods) {
            auto *tile = new QToolButton(m_payColumn);
            tile->setText(QString::fromUtf8(m.label));
            tile->setObjectName(QLatin1String(m.key) + QStringLiteral("Method"));
            tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            tile->setIconSize(QSize(22, 22));
            tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tile->setMinimumHeight(48);
            // Position from the running index: entry 2, the debt tile, lands in row 1, column 0.
            grid->addWidget(tile, i / 2, i % 2);
            m_tiles << tile;
            const QString key = QLatin1String(m.key);
            connect(tile, &QPushButton::clicked, this, [this, key] { choose(key); });
            ++i;
        }
        column->addLayout(grid);

        m_info = new QLabel(m_payColumn);
        m_info->setObjectName(QStringLiteral("methodInfo"));
        m_info->setWordWrap(true);
        m_info->setStyleSheet(QStringLiteral("background: #DBEAFE; color: #1D4ED8; padding: 10px; border-radius: 8px;"));
        column->addWidget(m_info);

        auto *printRow = new QHBoxLayout;
        m_printToggle = new QPushButton(m_payColumn);
        m_printToggle->setObjectName(QStringLiteral("printToggle"));
        m_printToggle->setFixedSize(36, 34);
        printRow->addWidget(m_printToggle);
        m_copies = new CashOutCopyField(QStringLiteral("1"), m_payColumn);
        m_copies->setObjectName(QStringLiteral("copyCount"));
        m_copies->setFixedSize(36, 34);
        m_copies->setAlignment(Qt::AlignCenter);
        m_copies->setInputMethodHints(Qt::ImhDigitsOnly);
        m_copies->setStyleSheet(QStringLiteral(
                "QLineEdit { padding: 0px; border: 1px solid #CBD5E1; border-radius: 8px;"
                " background: white; color: #0F172A; font-size: 13px; font-weight: 700; }"
                " QLineEdit:disabled { background: #F5F5F5; border-color: #E0E0E0;"
                " color: rgba(100, 116, 139, 128); }"));
        // Digits only, an empty text included, so leaving the field empty gives back the count.
        static const QRegularExpression digits(QStringLiteral("\\d{0,3}"));
        m_copies->setValidator(new QRegularExpressionValidator(digits, m_copies));
        printRow->addWidget(m_copies);
        m_printText = new QLabel(m_payColumn);
        printRow->addWidget(m_printText);
        printRow->addStretch();
        column->addLayout(printRow);
        column->addStretch();
        connect(m_printToggle, &QPushButton::clicked, this, [this] {
            m_printReceipt = !m_printReceipt;
            refresh();
        });
        // An unreadable or zero count gives back the last one.
        connect(m_copies, &QLineEdit::editingFinished, this, [this] {
            bool ok = false;
            const int value = m_copies->text().toInt(&ok);
            // The validator lets through at most three digits, so a kept count lies between 1 and
            // 999.
            if (ok && value >= 1)
                m_receiptCopies = value;
            // Writing the kept number back also tidies the text, so "03" becomes "3".
            m_copies->setText(QString::number(m_receiptCopies));
        });
        // Enter takes the focus away, which ends the editing as a click elsewhere does.
        connect(m_copies, &QLineEdit::returnPressed, m_copies, [this] { m_copies->clearFocus(); });
        return m_payColumn;
    }

    // Choosing the split puts the whole amount owed into cash and zero into the other two fields,
    // and so drops any amounts typed before, even when the split was already chosen. The other
    // methods leave the three fields alone, hidden with their panel.
    void choose(const QString &key)
    {
        m_method = key;
        if (key == QLatin1String("karma")) {
            m_cash->setText(MoneyInput::entryText(m_owed));
            m_card->setText(MoneyInput::kurusEntryText(0));
            m_debt->setText(MoneyInput::kurusEntryText(0));
        }
        // The texts set above trigger refresh() only when they change, and the other methods set
        // none, so it is called here in any case.
        refresh();
    }

    // Worked out from the fields on each call and never stored, so the buttons, the summary and
    // the payment cannot use an outdated split.
    MixedPaymentResult split() const
    {
        return MixedPaymentCalculator::calculate(MoneyInput::liraOrZero(m_cash->text()),
                                                 MoneyInput::liraOrZero(m_card->text()),
                                                 MoneyInput::liraOrZero(m_debt->text()),
                                                 m_owed);
    }

    // Brings every changeable widget in line with the members and the three split fields. It
    // changes none of that state itself, so it can be called after any change and as often as
    // needed.
    void refresh()
    {
        const bool karma = m_method == QLatin1String("karma");
        const MixedPaymentResult result = split();
        // Rounded to whole cents, so that a leftover fraction smaller than a cent does not count
        // as an amount entered.
        const double karmaTotal = double(SafeMoney::toCents(result.allocatedTotal())) / 100.0;
        m_amount->setText(OrderPaymentFlow::lira(m_owed));
        m_karmaLeft->setVisible(karma && karmaTotal > 0);
        m_karmaLeft->setText(QStringLiteral("Kalan: ") + OrderPaymentFlow::lira(result.remaining));
        KitText::setColor(m_karmaLeft, result.isValid ? QColor(0x086B48) : QColor(0xDC2626));
        m_karmaPanel->setVisible(karma);
        m_karmaPanel->setStyleSheet(QStringLiteral("#karmaPanel { border: 1px solid %1; border-radius: 10px; }")
                                            .arg(result.isValid ? QStringLiteral("#11875D") : QStringLiteral("#CBD5E1")));
        m_karmaTitle->setText(QStringLiteral("Karma Ödeme Dağılımı") + (result.isValid ? QStringLiteral("   ✓ Tamam") : QString()));
        m_summary->setValues(KarmaSummaryValues { .total = m_owed,
                                                  .paid = result.paidAmount(),
                                                  .remaining = result.remaining,
                                                  .credit = MoneyInput::liraOrZero(m_debt->text()),
                                                  .change = result.change,
                                                  .balanced = result.isValid });
        m_change->setVisible(result.change > 0);
        m_change->setText(QStringLiteral("Para üstü: ") + OrderPaymentFlow::lira(result.change));
        m_closedBox->setVisible(m_owed <= 0.01);
        int i = 0;
        for (const CashOutMethod &m : kCashOutMethods) {
            const bool on = m_method == QLatin1String(m.key);
            // Relies on m_tiles having the same length and order as kCashOutMethods.
            QToolButton *tile = m_tiles[i++];
            tile->setIcon(KitIcon::icon(QLatin1String(m.icon), on ? QColor(Qt::white) : m.color, 22));
            tile->setStyleSheet(on ? QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 10px; font-weight: 700; }").arg(m.color.name())
                                   : QStringLiteral("QToolButton { background: white; color: #334155; border: 1px solid #CBD5E1; border-radius: 10px; font-weight: 600; }"));
        }
        // The debt method has its own note. The split shows one only when its debt part is above
        // 0.01; otherwise the text is empty and the box is hidden.
        const QString info = m_method == QLatin1String("debt")
                ? QStringLiteral("Vadeli teslimatta kalan tutar müşterinin cari hesabına borç "
                                 "yazılır ve teslimat fişi yazdırılır.")
                : karma && MoneyInput::liraOrZero(m_debt->text()) > 0.01
                ? QStringLiteral("Kısmi ödeme alınacak, kalan tutar müşterinin cari hesabına borç "
                                 "yazılacak ve teslimat fişi yazdırılacaktır.")
                : QString();
        m_info->setText(info);
        m_info->setVisible(!info.isEmpty());
        m_printToggle->setIcon(KitIcon::icon(QStringLiteral("print"),
                                             m_printReceipt ? QColor(0x11875D) : AppColors::muted, 20));
        m_printToggle->setStyleSheet(m_printReceipt
                ? QStringLiteral("QPushButton { background: #E7F5EE; border: none; border-radius: 8px; }")
                : QStringLiteral("QPushButton { background: #F1F5F9; border: none; border-radius: 8px; }"));
        m_printToggle->setToolTip(m_printReceipt ? QStringLiteral("Fiş Yazdırma Açık") : QStringLiteral("Fiş Yazdırma Kapalı"));
        m_copies->setEnabled(m_printReceipt);
        m_printText->setText(m_printReceipt ? QStringLiteral("Fiş Yazdırılacak") : QStringLiteral("Fiş Yazdırma Kapalı"));
        KitText::setColor(m_printText, m_printReceipt ? QColor(0x11875D) : AppColors::muted);
        // A single ampersand in a button text marks a shortcut letter, so it is doubled to show
        // one.
        m_submit->setText(m_submitting ? QStringLiteral("İşlem Kaydediliyor...")
                          : m_printReceipt ? QStringLiteral("✓  Siparişi Teslim Et && Fiş Yazdır")
                                           : QStringLiteral("✓  Siparişi Teslim Et"));
        // The split result blocks the button only while the split is chosen. For the other methods
        // the hidden fields may hold old amounts that say nothing about the payment.
        m_submit->setEnabled(!m_submitting && (!karma || result.isValid));
    }

    // The flag is set before anything else, so a second click returns at once. The sheet also
    // cannot be dismissed while the payment runs; deliver() lifts both locks if it fails.
    void submit()
    {
        if (m_submitting)
            return;
        m_submitting = true;
        refresh();
        if (HostOverlay *overlay = HostOverlay::containing(this))
            overlay->setDismissible(false);
        // Not awaited: the coroutine runs at once up to its first suspension and then carries on
        // by itself.
        deliver(this, m_container);
    }

    // Static, with guarded pointers, because the view and the container may both be gone after the
    // payment has been awaited. What is needed afterwards is copied out before that point, and
    // self is tested before each later use.
    static QCoro::Task<> deliver(QPointer<DeliveryCashOutView> self, QPointer<Container> container)
    {
        const QString method = self->m_method;
        const MixedPaymentResult result = self->split();
        const double owed = self->m_owed;
        OrderPaymentFlow::Plan plan;
        plan.order = self->m_order;
        plan.key = self->m_key;
        plan.saleTotal = self->m_saleTotal;
        plan.paidBefore = self->m_totalPaid;
        plan.hasStoredSale = self->m_hasStoredSale;
        plan.method = method;
        // Cash and card each take the whole amount owed. The split passes on the applied cash, not
        // the typed cash, together with its card part. The debt method sets neither amount.
        if (method == QLatin1String("cash"))
            plan.cash = owed;
        else if (method == QLatin1String("card"))
            plan.card = owed;
        else if (method == QLatin1String("karma")) {
            plan.cash = result.cashApplied;
            plan.card = result.card;
        }
        const bool printReceipt = self->m_printReceipt;
        const int copies = self->m_receiptCopies;
        const OrderEntity order = plan.order;
        std::optional<AuthorizedCardPayment> approved;
        // A card approval left from a failed try is used again only for the same amount in cents.
        // If 50.00 was approved and the card part is now 40.00, it is not passed on.
        if (self->m_approved && SafeMoney::toCents(self->m_approvedAmount) == SafeMoney::toCents(plan.card))
            approved = self->m_approved;
        OrderPaymentFlow::Outcome outcome;
        // "Vadeli" on a stored sale row leaves the debt where the order put it.
        if (plan.cash > 0 || plan.card > 0 || !plan.hasStoredSale) {
            QCoro::Task<OrderPaymentFlow::Outcome> running = OrderPaymentFlow::run(container, plan, approved);
            // The only suspension in this coroutine. When the branch is skipped, the rest runs
            // straight through within the click.
            outcome = co_await std::move(running);
        }
        if (!container)
            co_return;
        if (outcome.error.isEmpty()) {
            try {
                // Reached only when the payment reported no error, so an order is not marked
                // delivered ahead of its payment. An order that already has the status is left
                // alone. If the update throws, the error takes the same path as a failed payment.
                if (order.status != QLatin1String("delivered"))
                    container->read(ordersControllerProvider)->updateStatus(order.id, QStringLiteral("delivered"));
            } catch (...) {
                outcome.error = exceptionMessage(std::current_exception());
            }
        }
        // Comes before the error check and does not need the view, because money recorded before a
        // failure, or after the sheet is gone, still makes the shown figures outdated.
        if (outcome.posted > 0 || outcome.saleRowPosted)
            OrderPaymentFlow::invalidateViews(*container, order);
        if (!outcome.error.isEmpty()) {
            if (!self)
                co_return;
            // Kept with its amount for the comparison at the start of the next try.
            self->m_approved = outcome.authorized;
            self->m_approvedAmount = plan.card;
            if (outcome.posted > 0 || outcome.saleRowPosted) {
                // What was recorded is not asked for again: the position follows the ledger.
                self->m_hasStoredSale = self->m_hasStoredSale || outcome.saleRowPosted;
                // With 100 owed and 60 posted before the error, the paid total rises by 60 and 40
                // remains owed. In a split of 60 cash, 30 card and 10 debt, the cash field then
                // becomes 40 - 30 - 10 = 0. Both results are held at 0 or above.
                self->m_totalPaid = SafeMoney::add(self->m_totalPaid, outcome.posted);
                self->m_owed = std::max(0.0, SafeMoney::subtract(owed, outcome.posted));
                if (method == QLatin1String("karma"))
                    self->m_cash->setText(MoneyInput::entryText(
                            std::max(0.0,
                                     self->m_owed - result.card
                                             - MoneyInput::liraOrZero(self->m_debt->text()))));
            }
            // Has to be cleared before refresh(), which reads it for the button's text and state.
            self->m_submitting = false;
            self->refresh();
            if (HostOverlay *overlay = HostOverlay::containing(self))
                overlay->setDismissible(true);
            cashOutNotify(QStringLiteral("Hata oluştu: ") + outcome.error, AppColors::error);
            co_return;
        }
        // Both sources hold the same value here, since m_totalPaid is changed only on the failure
        // path above. With 200 paid before, 50 in cash and 30 by card, the receipt shows 280; a
        // debt part is not counted as paid.
        double paidTotal = self ? self->m_totalPaid : plan.paidBefore;
        paidTotal = SafeMoney::add(paidTotal, SafeMoney::add(plan.cash, plan.card));
        // Stays empty for the single methods; only a split needs its parts listed on the receipt.
        std::optional<Json> breakdown;
        if (method == QLatin1String("karma")) {
            Json parts = Json::object();
            parts["cash_applied"] = result.cashApplied;
            parts["card"] = result.card;
            parts["debt"] = result.debt;
            breakdown = parts;
        }
        // The flag is set before the overlay is accepted, because show() reads it as soon as the
        // overlay has closed. Closing may destroy the view, so nothing below uses self.
        if (self) {
            *self->m_delivered = true;
            if (HostOverlay *overlay = HostOverlay::containing(self))
                overlay->accept();
        }
        // The receipt's own fate follows as a notice of its own; with printing turned off the
        // delivery does not claim one.
        const bool debt = method == QLatin1String("debt");
        const QString done = !printReceipt ? (debt ? QStringLiteral("Sipariş vadeli olarak teslim edildi.")
                                                   : QStringLiteral("Ödeme alındı, sipariş teslim edildi."))
                : debt ? QStringLiteral("Sipariş vadeli olarak teslim edildi ve teslimat fişi yazdırıldı.")
                       : QStringLiteral("Ödeme alındı, sipariş teslim edildi ve teslimat fişi yazdırıldı.");
        cashOutNotify(done, QColor(0x086B48));
        container->read(customersControllerProvider)->refresh();
        // Started without waiting, and given only values, so printing neither holds up the
        // delivery nor depends on the sheet.
        if (printReceipt)
            cashOutReceipt(container, order, method, breakdown, paidTotal, copies);
    }

    QPointer<Container> m_container;
    OrderEntity m_order;
    // What is still to be paid, never negative. It falls when a failed try has already recorded
    // part of the payment.
    double m_owed = 0;
    QString m_key;
    bool m_hasStoredSale = true;
    double m_saleTotal = 0;
    double m_totalPaid = 0;
    // One of the keys in kCashOutMethods.
    QString m_method = QStringLiteral("cash");
    bool m_submitting = false;
    bool m_printReceipt = true;
    // The last valid count, at least 1; the field's text goes back to it after an unreadable
    // entry.
    int m_receiptCopies = 1;
    bool m_customerLoaded = false;
    bool m_wide = true;
    bool m_arranged = false;
    std::shared_ptr<bool> m_delivered = std::make_shared<bool>(false);
    // The card approval handed back by the last failed try, to be read together with
    // m_approvedAmount.
    std::optional<AuthorizedCardPayment> m_approved;
    double m_approvedAmount = 0;
    QWidget *m_body = nullptr;
    QWidget *m_orderColumn = nullptr;
    QWidget *m_payColumn = nullptr;
    QLabel *m_customer = nullptr;
    QLabel *m_balance = nullptr;
    QLabel *m_balanceCaption = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_karmaLeft = nullptr;
    QLabel *m_amount = nullptr;
    QFrame *m_karmaPanel = nullptr;
    QLabel *m_karmaTitle = nullptr;
    KarmaPaymentSummaryBar *m_summary = nullptr;
    QLineEdit *m_cash = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_debt = nullptr;
    QLabel *m_change = nullptr;
    QLabel *m_closedBox = nullptr;
    QList<QToolButton *> m_tiles;
    QLabel *m_info = nullptr;
    QPushButton *m_printToggle = nullptr;
    QLineEdit *m_copies = nullptr;
    QLabel *m_printText = nullptr;
    QPushButton *m_submit = nullptr;
};

} // namespace

// Completes with true only when the order was delivered, and with false when the sheet was closed
// or the payment position could not be loaded.
QCoro::Task<bool> DeliveryCashOutSheet::show(QWidget *host, Container &container, OrderEntity order, double owed)
{
    OrderPaymentInfo info;
    try {
        // Drops any held value first, so the sheet starts from the payments as they are now.
        container.invalidate(orderPaymentInfoProvider(order.id));
        info = container.read(orderPaymentInfoProvider(order.id))->value();
    } catch (...) {
        cashOutNotify(QStringLiteral("Hata oluştu: ") + exceptionMessage(std::current_exception()), AppColors::error);
        co_return false;
    }
    auto *view = new DeliveryCashOutView(container, std::move(order), owed, info);
    // Taken before the dialog opens, as the view must not be touched once the dialog has closed.
    const std::shared_ptr<bool> delivered = view->delivered();
    OverlayDialogOptions options;
    const QSize window = host->window()->size();
    const bool wide = window.width() >= 900;
    options.margin = wide ? 32 : 16;
    options.verticalMargin = wide ? 24 : 16;
    options.cornerRadius = 16;
    // The height is 88 percent of the window's, held between 400 and 750: a window 768 high gives
    // 675, one 1000 high gives 750 and one 400 high gives 400.
    options.maxCardSize = QSize(820, std::clamp(int(window.height() * 0.88), 400, 750));
    QCoro::Task<int> shown = OverlayDialog::show(host, view, options);
    // The dialog's own result is ignored; the shared flag alone tells whether the delivery
    // happened.
    co_await std::move(shown);
    co_return *delivered;
}

} // namespace korvane
