/*
 * Draws the end-of-day cash reckoning: what the drawer should hold, what was counted, and the
 * difference. A report enters through setReport(), and render() rebuilds the rows from it, while
 * renderResult() redraws just the result box and the save button. Both work from m_report,
 * m_openingBalance and m_counted; the opening-float dialog and the denomination sheet each change
 * one of these and then redraw. Saving a count and adding or deleting an expense go through
 * endOfDayActionsProvider, whose exceptions are caught and shown as notifications.
 */
#include "presentation/pages/reports/end_of_day_cash_count_panel.h"

#include "domain/utils/money_input.h"
#include "domain/utils/safe_money.h"
#include "platform/container/container.h"
#include "presentation/pages/reports/denomination_sheet.h"
#include "presentation/pages/reports/end_of_day_panel_kit.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/reports/end_of_day_providers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace korvane {
namespace {

QString cashTl(double amount)
{
    return eodMoney(amount) + QStringLiteral(" TL");
}

// what() is read as UTF-8, so Turkish letters in an error text come out right; the prefix tells
// the user which action failed.
void cashNotifyError(const QString &prefix, const std::exception &error)
{
    AppNotificationHost::show({ .text = prefix + QString::fromUtf8(error.what()),
                                .backgroundColor = EodColors::danger() });
}

// Empties `layout`, deleting its widgets except `keep`.
void cashClear(QLayout *layout, QWidget *keep = nullptr)
{
    // takeAt() hands over the item and leaves its widget alone, so both have to be deleted here.
    // Taking index 0 until nothing is left empties the layout whatever its length.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Rows are layouts nested in the layout, so their widgets are reached by recursion. `keep`
        // is passed along because the kept field sits in such a row and not directly in the outer
        // layout.
        if (QLayout *inner = item->layout()) {
            // The item is the inner layout itself.
            cashClear(inner, keep);
            delete inner;
            continue;
        }
        // A stretch has no widget; its pointer is null, and deleting null does nothing. The kept
        // widget loses its layout item but stays alive under its parent, ready to be added to a
        // new row.
        if (QWidget *widget = item->widget(); widget != keep)
            delete widget;
        delete item;
    }
}

QLabel *cashIcon(const QString &name, const QColor &color, QWidget *parent, int size = 16)
{
    auto *icon = new QLabel(parent);
    // Rendered at the parent's pixel ratio, so the icon stays sharp on scaled displays.
    icon->setPixmap(KitIcon::pixmap(name, color, size, parent->devicePixelRatioF()));
    return icon;
}

QWidget *cashDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#E5EAE7;"));
    return line;
}

// One line of the drawer list: icon, grey label, and the amount bold in its colour, with a
// minus in front when it leaves the drawer.
QHBoxLayout *cashRow(const QString &icon, const QString &label, double amount, const QColor &color,
                     bool leaves, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(cashIcon(icon, color, parent));
    row->addWidget(KitText::label(label, KitText::font(AppTextStyle::bodyMedium), EodColors::muted(),
                                  parent),
                   1);
    // The sign comes from `leaves` and not from the amount: refunds and expenses arrive as figures
    // to be subtracted, which is how expected() treats them.
    row->addWidget(KitText::label((leaves ? eodOutgoing(amount) : eodMoney(amount)) + QStringLiteral(" TL"),
                                  KitText::font(AppTextStyle::bodyMedium, QFont::Bold), color,
                                  parent));
    return row;
}

QPushButton *cashButton(const QString &text, const QString &css, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(css);
    return button;
}

// A dialog's "İptal": plain text, so it never reads as the dialog's main action.
QPushButton *cashCancelButton(QWidget *parent)
{
    QPushButton *button = cashButton(
            QStringLiteral("İptal"),
            QStringLiteral("QPushButton{background:transparent;color:#4B5563;border:none;"
                           "padding:8px 14px;font-weight:bold;}QPushButton:disabled{color:#B0B5BD;}"),
            parent);
    button->setObjectName(QStringLiteral("cancel"));
    return button;
}

} // namespace

// --- the panel -------------------------------------------------------------------------------

EodCashCountPanel::EodCashCountPanel(Container &container, QLineEdit *countedCashInput, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_input(countedCashInput)
{
    auto *content = new QWidget;
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new EodCard(content, std::nullopt, this));
    // The field comes from outside and may be null. The panel then shows no input row, and a count
    // can still come from the report or the denomination sheet.
    if (m_input) {
        MoneyEntry::allowAmountCharacters(m_input);
        m_input->setPlaceholderText(QStringLiteral("0,00"));
        m_input->setObjectName(QStringLiteral("countedCash"));
        m_input->setMinimumHeight(48);
        m_input->setStyleSheet(QStringLiteral(
                "QLineEdit{border:1px solid #CBD5CF;border-radius:10px;padding:0 12px;font-size:18px;}"
                "QLineEdit:focus{border:2px solid #2E7D32;}"));
        // textEdited fires for typing but not for setText(), so filling the field from a report or
        // the denomination sheet does not run this, and m_counted keeps the figure set there. Only
        // the result is redrawn: a full render() at each keystroke would rebuild the rows around
        // the field being typed in.
        connect(m_input, &QLineEdit::textEdited, this, [this](const QString &text) {
            m_counted = MoneyInput::liraOrZero(text);
            renderResult();
        });
    }
}

void EodCashCountPanel::setReport(const EndOfDayReport &report)
{
    // `first` has to be worked out before takeReport() stores the report, because m_report has a
    // value from then on.
    takeReport(report, !m_report.has_value());
}

// Decides which count wins. An empty field takes the report's saved count, if there is one. On the
// first report, text already in the field is read instead, since the field can hold text from
// before this panel was connected to it. Otherwise m_counted stays, so a refresh does not
// overwrite a count being typed: with 1500 in the field and a later report holding 1400, 1500
// remains.
void EodCashCountPanel::takeReport(const EndOfDayReport &report, bool first)
{
    m_report = report;
    // Each report brings its own opening float, which replaces the one in use.
    m_openingBalance = report.cashFlow.openingCash;
    const bool empty = !m_input || m_input->text().isEmpty();
    if (report.cashFlow.countedCash && empty) {
        m_counted = *report.cashFlow.countedCash;
        if (m_input)
            m_input->setText(eodMoney(m_counted));
    } else if (first && !empty) {
        m_counted = MoneyInput::liraOrZero(m_input->text());
    }
    render();
}

// The opening float plus all cash taken in, less cash refunds and expenses; 0 before the first
// report. An opening of 500, cash sales of 1200, collections of 300, refunds of 100 and expenses
// of 250 give 500 + 1200 + 300 - 350 = 1650. Card takings and refunds to customer accounts are
// left out, as they do not touch the drawer.
double EodCashCountPanel::expected() const
{
    if (!m_report)
        return 0.0;
    const CashFlowSummary &flow = m_report->cashFlow;
    const double value = m_openingBalance + flow.cashSales + flow.orderDepositCash
            + flow.orderDeliveryCash + flow.collectionCash - (flow.cashRefunds + flow.totalExpenses);
    // Floored at 0, because a drawer cannot hold less than nothing: with 100 in and 250 paid out
    // the raw value is -150, and the panel expects 0.
    return std::max(0.0, value);
}

// Counted minus expected, so a shortage is negative. Both sides are turned into cents before the
// subtraction, which lets renderResult() test for an exact match without the tiny remainders of
// lira fractions. Counted 1640.50 against expected 1650 gives 164050 - 165000 = -950.
qint64 EodCashCountPanel::differenceCents() const
{
    return SafeMoney::toCents(m_counted) - SafeMoney::toCents(expected());
}

// A typed 0 is a count too: m_counted is 0 then, but the field has text, so an empty drawer still
// gets its result. With no text and m_counted at 0 nothing has been counted, and neither the
// result nor the save button appears.
bool EodCashCountPanel::hasCounted() const
{
    return m_counted > 0 || (m_input && !m_input->text().isEmpty());
}

// Goes through the full render(), because the toggle's caption and arrow change together with the
// list.
void EodCashCountPanel::setShowExpenses(bool show)
{
    m_showExpenses = show;
    render();
}

// Throws the old rows away and builds all of them again from m_report and the state members, so a
// caller changes the state first and then calls this. Without a report the card is left empty.
void EodCashCountPanel::render()
{
    // The counted-cash input belongs to the screen and outlives every redraw.
    cashClear(m_body, m_input);
    // cashClear() has just deleted the old result area, so the pointer must not outlive it. If
    // there is no report it stays null, and renderResult() then does nothing.
    m_resultArea = nullptr;
    if (!m_report)
        return;
    QWidget *host = m_body->parentWidget();
    const CashFlowSummary &flow = m_report->cashFlow;

    auto *opening = new QHBoxLayout;
    opening->setSpacing(8);
    opening->addWidget(cashIcon(QStringLiteral("wallet"), EodColors::cash(), host));
    opening->addWidget(KitText::label(QStringLiteral("Sabah Kasa Devri (Açılış Avansı)"),
                                      KitText::font(AppTextStyle::bodyMedium, QFont::Medium),
                                      EodColors::ink(), host),
                       1);
    auto *openingButton = new QPushButton(
            KitIcon::icon(QStringLiteral("pencil"), EodColors::cash(), 14), cashTl(m_openingBalance), host);
    openingButton->setObjectName(QStringLiteral("openingBalance"));
    // A right-to-left layout puts the icon behind the text, so the pencil follows the amount.
    openingButton->setLayoutDirection(Qt::RightToLeft);
    openingButton->setFlat(true);
    openingButton->setCursor(Qt::PointingHandCursor);
    openingButton->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#2E7D32;font-weight:bold;border:none;padding:4px 0;}"));
    connect(openingButton, &QPushButton::clicked, this, [this] { editOpeningBalance(); });
    opening->addWidget(openingButton);
    m_body->addLayout(opening);
    m_body->addWidget(cashDivider(host));

    m_body->addLayout(cashRow(QStringLiteral("plus"), QStringLiteral("Nakit Satışlar (Tezgah)"),
                              flow.cashSales, EodColors::cash(), false, host));
    // Deposit and delivery rows appear only on days that have such cash. expected() adds both
    // figures in any case, and a 0 changes nothing there.
    if (flow.orderDepositCash > 0)
        m_body->addLayout(cashRow(QStringLiteral("plus"),
                                  QStringLiteral("Sipariş Kaporaları (Bugün Alınan Nakit)"),
                                  flow.orderDepositCash, EodColors::cash(), false, host));
    if (flow.orderDeliveryCash > 0)
        m_body->addLayout(cashRow(QStringLiteral("plus"),
                                  QStringLiteral("Sipariş Teslimat Tahsilatları (Bugün)"),
                                  flow.orderDeliveryCash, EodColors::cash(), false, host));
    m_body->addLayout(cashRow(QStringLiteral("plus"), QStringLiteral("Cari Borç Nakit Tahsilatı"),
                              flow.collectionCash, EodColors::cash(), false, host));
    m_body->addLayout(cashRow(QStringLiteral("minus"), QStringLiteral("Nakit İadeler (Kasadan Çıkan)"),
                              flow.cashRefunds, EodColors::danger(), true, host));
    // Refunds to a customer's account do not leave the drawer, so this row has no minus and
    // expected() does not subtract the amount.
    if (flow.accountRefunds > 0)
        m_body->addLayout(cashRow(QStringLiteral("wallet"),
                                  QStringLiteral("Cari Hesaba İadeler (Kasa Dışı)"),
                                  flow.accountRefunds, EodColors::card(), false, host));
    m_body->addLayout(cashRow(QStringLiteral("minus"), QStringLiteral("Kasadan Harcamalar / Masraflar"),
                              flow.totalExpenses, EodColors::danger(), true, host));

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto *add = cashButton(QStringLiteral("Kasa Çıkışı / Masraf Ekle"),
                           QStringLiteral("QPushButton{background:#FDECEC;color:#C62828;border:1px solid "
                                          "#C62828;border-radius:16px;padding:6px 12px;font-weight:bold;}"),
                           host);
    add->setObjectName(QStringLiteral("addExpense"));
    add->setIcon(KitIcon::icon(QStringLiteral("add_circle"), EodColors::danger(), 16));
    connect(add, &QPushButton::clicked, this, [this] { openAddExpenseDialog(); });
    actions->addWidget(add);
    // Without expenses there is nothing to unfold, so the toggle is left out. The closed caption
    // carries the number of entries, such as "(3)", and the open one does not, as the entries are
    // then in view.
    if (!flow.expenses.isEmpty()) {
        auto *toggle = cashButton(
                m_showExpenses ? QStringLiteral("Harcamaları Gizle")
                               : QStringLiteral("Harcamaları İncele (")
                                       + QString::number(flow.expenses.size()) + QStringLiteral(")"),
                QStringLiteral("QPushButton{background:transparent;color:#6B7280;border:none;font-weight:bold;}"), host);
        toggle->setObjectName(QStringLiteral("expenseToggle"));
        toggle->setIcon(KitIcon::icon(m_showExpenses ? QStringLiteral("chevron_up")
                                                     : QStringLiteral("chevron_down"),
                                      EodColors::muted(), 16));
        toggle->setLayoutDirection(Qt::RightToLeft);
        connect(toggle, &QPushButton::clicked, this, [this] { setShowExpenses(!m_showExpenses); });
        actions->addWidget(toggle);
    }
    actions->addStretch(1);
    m_body->addLayout(actions);

    // m_showExpenses outlives a redraw, so an open list stays open when a new report comes in. The
    // second test avoids an empty frame once the last expense is gone.
    if (m_showExpenses && !flow.expenses.isEmpty()) {
        auto *box = new QWidget(host);
        box->setObjectName(QStringLiteral("expenseList"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(
                QStringLiteral("#expenseList{border:1px solid #E5EAE7;border-radius:10px;background:#FAFBFA;}"));
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(10, 8, 10, 8);
        for (const CashExpenseItem &expense : flow.expenses) {
            auto *line = new QHBoxLayout;
            auto *tag = new QLabel(expense.category, box);
            tag->setStyleSheet(QStringLiteral("background:#E5E7EB;color:#4B5563;border-radius:4px;padding:2px 6px;font-size:11px;"));
            line->addWidget(tag);
            // An expense without a description gets a general text, so its line is not blank
            // beside the category.
            const QString description = expense.description.isEmpty()
                    ? QStringLiteral("Masraf / Kasa Çıkışı")
                    : expense.description;
            auto *text = KitText::label(description, KitText::font(AppTextStyle::bodySmall),
                                        EodColors::ink(), box);
            // Ignored makes the layout disregard the text's own width, so a long description gets
            // the space left over and does not push the panel wider.
            text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(text, 1);
            line->addWidget(KitText::label(eodOutgoing(expense.amount) + QStringLiteral(" TL"),
                                           KitText::font(AppTextStyle::bodySmall, QFont::Bold),
                                           EodColors::danger(), box));
            auto *bin = new QPushButton(KitIcon::icon(QStringLiteral("trash"), EodColors::muted(), 16),
                                        QString(), box);
            bin->setObjectName(QStringLiteral("deleteExpense_") + expense.id);
            bin->setFlat(true);
            bin->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;padding:4px;}"));
            // `expense` is a reference that ends with this pass of the loop, and it points into
            // m_report; the handler needs an id of its own.
            const QString id = expense.id;
            connect(bin, &QPushButton::clicked, this, [this, id] { deleteExpense(id); });
            line->addWidget(bin);
            lines->addLayout(line);
        }
        m_body->addWidget(box);
    }

    m_body->addWidget(cashDivider(host));
    auto *expectedRow = new QHBoxLayout;
    expectedRow->addWidget(KitText::label(QStringLiteral("KASADA BULUNMASI GEREKEN NAKİT"),
                                          KitText::font(AppTextStyle::labelLarge, QFont::Bold),
                                          EodColors::ink(), host),
                           1);
    auto *expectedValue = KitText::label(cashTl(expected()),
                                         KitText::font(AppTextStyle::headlineSmall, QFont::Black),
                                         EodColors::cash(), host);
    expectedValue->setObjectName(QStringLiteral("expectedCash"));
    expectedRow->addWidget(expectedValue);
    m_body->addLayout(expectedRow);
    auto *posRow = new QHBoxLayout;
    posRow->addWidget(KitText::label(QStringLiteral("Banka POS Tahsilatı (Kart - Bilgi Amaçlı)"),
                                     KitText::font(AppTextStyle::bodySmall), EodColors::card(), host),
                      1);
    // Shown for information: card money goes to the bank, so this sum has no part in expected() or
    // in the difference.
    posRow->addWidget(KitText::label(cashTl(flow.totalPosCard()),
                                     KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                     EodColors::card(), host));
    m_body->addLayout(posRow);

    m_body->addWidget(cashDivider(host));
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(KitText::label(QStringLiteral("Fiili Kasa Sayımı (Eldeki Nakit)"),
                                       KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                       EodColors::ink(), host),
                        1);
    auto *counter = cashButton(QStringLiteral("Banknot Sayıcı"),
                               QStringLiteral("QPushButton{background:white;color:#2E7D32;border:1px solid #2E7D32;"
                                              "border-radius:10px;padding:6px 12px;font-weight:bold;}"),
                               host);
    counter->setObjectName(QStringLiteral("banknoteCounter"));
    counter->setIcon(KitIcon::icon(QStringLiteral("calculator"), EodColors::cash(), 16));
    connect(counter, &QPushButton::clicked, this, [this] { openDenominationSheet(); });
    countRow->addWidget(counter);
    m_body->addLayout(countRow);
    // The same field goes into a fresh row at each render. cashClear() spared it when its old row
    // was deleted, so the typed text survives.
    if (m_input) {
        auto *field = new QHBoxLayout;
        field->addWidget(m_input, 1);
        // The screen creates the input hidden until a panel takes it in.
        m_input->show();
        field->addWidget(KitText::label(QStringLiteral("TL"),
                                        KitText::font(AppTextStyle::titleSmall, QFont::Bold),
                                        EodColors::muted(), host));
        m_body->addLayout(field);
    }
    // The result has a widget and layout of its own, so renderResult() can clear and refill it
    // while the rows above, with the input among them, stay untouched.
    m_resultArea = new QWidget(host);
    m_resultLayout = new QVBoxLayout(m_resultArea);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    m_resultLayout->setSpacing(10);
    m_body->addWidget(m_resultArea);
    renderResult();
}

void EodCashCountPanel::renderResult()
{
    // Null until a report has been drawn. Typing before that updates m_counted alone, and
    // takeReport() looks at the field when the first report comes.
    if (!m_resultArea)
        return;
    cashClear(m_resultLayout);
    if (!hasCounted())
        return;
    // One signed number picks the colour, ground, icon and wording: 0 is a balanced drawer, above
    // 0 a surplus, below 0 a shortage. The choices below repeat the same tests, so a change to the
    // cases has to be made in each of them.
    const qint64 diff = differenceCents();
    const QColor color = diff == 0 ? EodColors::darkGreen()
            : diff > 0             ? EodColors::card()
                                   : EodColors::danger();
    const QString ground = diff == 0 ? QStringLiteral("#E8F5E9")
            : diff > 0               ? QStringLiteral("#E3F0FD")
                                     : QStringLiteral("#FDECEC");
    auto *box = new QWidget(m_resultArea);
    box->setObjectName(QStringLiteral("resultBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#resultBox{background:%1;border-radius:12px;}").arg(ground));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->addWidget(cashIcon(diff == 0 ? QStringLiteral("check_circle")
                                    : diff > 0 ? QStringLiteral("arrow_up")
                                               : QStringLiteral("arrow_down"),
                            color, box, 22));
    auto *text = KitText::label(diff == 0 ? QStringLiteral("Kasa tam — fark yok")
                                          : diff > 0 ? QStringLiteral("Kasa fazlası var")
                                                     : QStringLiteral("Kasa açığı var"),
                                KitText::font(AppTextStyle::bodyLarge, QFont::Bold), color, box);
    text->setObjectName(QStringLiteral("resultText"));
    row->addWidget(text, 1);
    // diff is in cents, and dividing by 100.0 brings it back to lira: -950 becomes -9.5. The plus
    // goes in front of a surplus and of an exact match; a shortage gets no prefix, as the number
    // itself is negative.
    auto *amount = KitText::label((diff >= 0 ? QStringLiteral("+") : QString())
                                          + cashTl(double(diff) / 100.0),
                                  KitText::font(AppTextStyle::headlineSmall, QFont::Black), color, box);
    amount->setObjectName(QStringLiteral("resultAmount"));
    row->addWidget(amount);
    m_resultLayout->addWidget(box);

    // "&&": a button takes a single "&" for a shortcut mark and would not show it.
    auto *save = new QPushButton(m_report && m_report->cashFlow.countedCash
                                         ? QStringLiteral("Sayımı Güncelle && Kilitle")
                                         : QStringLiteral("Gün Sonu Kasa Sayımını Kilitle && Kaydet"),
                                 m_resultArea);
    save->setObjectName(QStringLiteral("saveCount"));
    save->setMinimumHeight(50);
    // saveCashCount() redraws with m_saving set, so the button is built disabled while a save is
    // running.
    save->setEnabled(!m_saving);
    save->setIcon(KitIcon::icon(QStringLiteral("lock"), Qt::white, 18));
    save->setStyleSheet(QStringLiteral("QPushButton{background:#1B5E20;color:white;border-radius:12px;"
                                       "font-weight:bold;}QPushButton:disabled{background:#4C7F50;}"));
    connect(save, &QPushButton::clicked, this, [this] { saveCashCount(); });
    m_resultLayout->addWidget(save);
}

void EodCashCountPanel::saveCashCount()
{
    // m_saving turns away a second save that starts while the first is still inside saveCount().
    if (!m_report || m_saving)
        return;
    // A count that is no amount is never saved as 0.
    if (m_input) {
        // m_counted cannot show the problem, because liraOrZero() has already turned unreadable
        // text into 0. So the text is read once more, and its refusal is shown in place of saving.
        if (const QString refusal = MoneyInput::read(m_input->text()).refusal; !refusal.isEmpty()) {
            AppNotificationHost::show({ .text = refusal });
            return;
        }
    }
    m_saving = true;
    renderResult();
    // The panel may be deleted while the save runs. The guard is tested after the call and before
    // any member is touched, since writing m_saving in a deleted panel would hit freed memory.
    QPointer<EodCashCountPanel> guard(this);
    // The expected sum and the opening float go out together with the count. A float changed in
    // the dialog is handed on here; applying it there changes the panel alone.
    try {
        // The refresh this triggers may hand a new report in before it returns.
        m_container.read(endOfDayActionsProvider)
                ->saveCount(m_report->date, m_counted, expected(), m_openingBalance);
        if (guard)
            AppNotificationHost::show({ .text = QStringLiteral("Gün sonu kasa sayımı başarıyla kaydedildi."),
                                        .icon = KitIcon::icon(QStringLiteral("check_circle"), Qt::white, 18),
                                        .backgroundColor = EodColors::darkGreen() });
    } catch (const std::exception &error) {
        if (guard)
            cashNotifyError(QStringLiteral("Sayım kaydedilirken hata oluştu: "), error);
    }
    if (!guard)
        return;
    // Success and failure both arrive here, so the button is enabled again either way and a failed
    // save can be repeated.
    m_saving = false;
    renderResult();
}

// Leaves m_report and the rows as they are: the line goes away when a report without this expense
// is handed to setReport(). After a failure the list therefore still shows it.
void EodCashCountPanel::deleteExpense(const QString &expenseId)
{
    if (!m_report)
        return;
    try {
        m_container.read(endOfDayActionsProvider)->deleteExpense(m_report->date, expenseId);
    } catch (const std::exception &error) {
        // A delete that did not happen must not look as if it had.
        cashNotifyError(QStringLiteral("Masraf silinemedi: "), error);
    }
}

void EodCashCountPanel::openDenominationSheet()
{
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    runDenominationSheet(this);
}

// The sheet may stay open for a long time, and the panel can be gone when it ends. The coroutine
// therefore reaches the panel through a QPointer and tests it after the wait, before using any
// member.
QCoro::Task<> EodCashCountPanel::runDenominationSheet(QPointer<EodCashCountPanel> panel)
{
    const std::optional<double> total = co_await DenominationSheet::open(panel->window());
    // No total means that the sheet was closed without a transfer, and the present count stays. A
    // total of 0 gets through, because the test is on the optional and not on its value.
    if (!panel || !total)
        co_return;
    // The count, the field and the result are each updated by hand, since setText() does not raise
    // textEdited and so would not run the handler that does this for typing.
    panel->m_counted = *total;
    if (panel->m_input)
        panel->m_input->setText(eodMoney(*total));
    panel->renderResult();
}

void EodCashCountPanel::editOpeningBalance()
{
    runOpeningBalanceDialog(this);
}

// Waits in the same way as runDenominationSheet(), with the panel held by a QPointer; the current
// float is read before the wait and fills the dialog's field.
QCoro::Task<> EodCashCountPanel::runOpeningBalanceDialog(QPointer<EodCashCountPanel> panel)
{
    const std::optional<double> value
            = co_await EodOpeningBalanceDialog::ask(panel->window(), panel->m_openingBalance);
    if (!panel || !value)
        co_return;
    // The opening row and the expected sum depend on the float as well as the difference, so the
    // whole panel is drawn again.
    panel->m_openingBalance = *value;
    panel->render();
}

void EodCashCountPanel::openAddExpenseDialog()
{
    // The expense is booked to the report's day, which need not be today. The callback is empty
    // because the panel takes its new figures through setReport() and not from the dialog.
    if (m_report)
        EodAddExpenseDialog::open(window(), m_container, m_report->date, [] { });
}

// --- the opening-float dialog ----------------------------------------------------------------

EodOpeningBalanceDialog::EodOpeningBalanceDialog(double current, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->addWidget(cashIcon(QStringLiteral("wallet"), EodColors::cash(), this, 22));
    title->addWidget(KitText::label(QStringLiteral("Sabah Kasa Devri (Avans)"),
                                    KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                    EodColors::ink(), this),
                     1);
    layout->addLayout(title);
    auto *text = KitText::label(
            QStringLiteral("Güne başlarken kasada bırakılan bozuk para veya devir avansı tutarını girin:"),
            AppTextStyle::bodyMedium, this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(KitText::label(QStringLiteral("Açılış Avansı (TL)"), AppTextStyle::labelMedium,
                                     this));
    // A float of 0 leaves the field empty, so there is no zero to delete before typing.
    m_field = new QLineEdit(current > 0 ? eodMoney(current) : QString(), this);
    m_field->setObjectName(QStringLiteral("openingField"));
    m_field->setMinimumHeight(44);
    MoneyEntry::allowAmountCharacters(m_field);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(KitText::label(QStringLiteral("TL"), AppTextStyle::titleSmall, this));
    layout->addLayout(fieldRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = cashCancelButton(this);
    auto *apply = new QPushButton(QStringLiteral("Uygula"), this);
    apply->setObjectName(QStringLiteral("apply"));
    apply->setStyleSheet(QStringLiteral("background:#2E7D32;color:white;border-radius:8px;padding:8px 16px;font-weight:bold;"));
    connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT cancelled(); });
    // A refused text is explained and applied() is not sent, so the dialog stays open for a
    // correction. ask() closes it only when one of the two signals arrives from here.
    connect(apply, &QPushButton::clicked, this, [this] {
        const MoneyInput::Reading opening = MoneyInput::read(m_field->text());
        if (!opening.refusal.isEmpty())
            AppNotificationHost::show({ .text = opening.refusal });
        else
            Q_EMIT applied(opening.lira());
    });
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
}

QCoro::Task<std::optional<double>> EodOpeningBalanceDialog::ask(QWidget *host, double current)
{
    auto *content = new EodOpeningBalanceDialog(current);
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 440);
    auto *dialog = new OverlayDialog(host, content, options);
    dialog->setObjectName(QStringLiteral("openingBalanceDialog"));
    // Held by the handler and by this coroutine together, so the amount can still be read after
    // the dialog has ended.
    auto value = std::make_shared<std::optional<double>>();
    // As in the denomination sheet, the value is stored first, because accept() ends the wait
    // below.
    QObject::connect(content, &EodOpeningBalanceDialog::applied, dialog, [dialog, value](double v) {
        *value = v;
        dialog->accept();
    });
    QObject::connect(content, &EodOpeningBalanceDialog::cancelled, dialog, [dialog] { dialog->reject(); });
    content->field()->setFocus();
    const int code = co_await openOverlay(dialog);
    // Cancelling ends in reject() and gives nullopt, so the caller keeps its float. An applied 0
    // comes back as a value and does replace it.
    co_return code == HostOverlay::Accepted ? *value : std::nullopt;
}

// --- the expense dialog ----------------------------------------------------------------------

const QStringList &EodAddExpenseDialog::categories()
{
    // The combo box shows these in this order, with the first one preselected. submit() passes the
    // shown text itself as the category, so rewording an entry changes what later expenses are
    // booked under.
    static const QStringList list { QStringLiteral("Kargo"), QStringLiteral("Yemek & Çay"),
                                    QStringLiteral("Temizlik & Sarf"), QStringLiteral("Personel Avansı"),
                                    QStringLiteral("Kırtasiye"), QStringLiteral("Genel Gider") };
    return list;
}

// Builds the form and keeps the day and the callback for submit(). Nothing is written until the
// submit button is pressed, and the dialog around the form is reached only through
// closeRequested().
EodAddExpenseDialog::EodAddExpenseDialog(Container &container,
                                         QDateTime day,
                                         std::function<void()> onDone,
                                         QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_day(std::move(day))
    , m_onDone(std::move(onDone))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    auto *title = new QHBoxLayout;
    title->addWidget(cashIcon(QStringLiteral("receipt"), EodColors::danger(), this, 22));
    title->addWidget(KitText::label(QStringLiteral("Kasadan Masraf / Gider Çıkışı"),
                                    KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                    EodColors::ink(), this),
                     1);
    layout->addLayout(title);
    auto *text = KitText::label(
            QStringLiteral("Kasadan elden ödenen dükkan harcamasını kaydedin (kasadan düşecektir):"),
            AppTextStyle::bodyMedium, this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(KitText::label(QStringLiteral("Gider Kategorisi"), AppTextStyle::labelMedium, this));
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("category"));
    m_category->addItems(categories());
    layout->addWidget(m_category);
    layout->addWidget(KitText::label(QStringLiteral("Tutar (TL)"), AppTextStyle::labelMedium, this));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("amount"));
    m_amount->setMinimumHeight(40);
    MoneyEntry::allowAmountCharacters(m_amount);
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amount, 1);
    amountRow->addWidget(KitText::label(QStringLiteral("TL"), AppTextStyle::titleSmall, this));
    layout->addLayout(amountRow);
    layout->addWidget(KitText::label(QStringLiteral("Açıklama / Fiş No (Örn: Yurtiçi Kargo)"),
                                     AppTextStyle::labelMedium, this));
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setMinimumHeight(40);
    layout->addWidget(m_description);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = cashCancelButton(this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
    buttons->addWidget(m_cancel);
    m_submit = new QPushButton(QStringLiteral("Kasadan Düş"), this);
    m_submit->setObjectName(QStringLiteral("submit"));
    m_submit->setStyleSheet(QStringLiteral("QPushButton{background:#C62828;color:white;border-radius:8px;"
                                           "padding:8px 16px;font-weight:bold;}"));
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    // A child of the submit button, so the ring is drawn on top of it; it stays hidden until
    // setSaving() shows it.
    m_ring = new CircularProgress(Qt::white, 16, m_submit);
    m_ring->hide();
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);
}

void EodAddExpenseDialog::open(QWidget *host, Container &container, QDateTime day, std::function<void()> onDone)
{
    auto *content = new EodAddExpenseDialog(container, std::move(day), std::move(onDone));
    OverlayDialogOptions options;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, 460);
    auto *dialog = new OverlayDialog(host, content, options);
    dialog->setObjectName(QStringLiteral("addExpenseDialog"));
    // Cancelling and a finished booking both send closeRequested() and so both end in reject().
    // That loses nothing, because no one waits for the dialog's code here; `onDone` is what
    // reports a booking.
    QObject::connect(content, &EodAddExpenseDialog::closeRequested, dialog, [dialog] { dialog->reject(); });
    dialog->open();
}

// Switches the flag, both buttons and the ring together. Cancel is disabled as well, so the form
// is not closed from its own button during a write.
void EodAddExpenseDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_submit->setEnabled(!saving);
    m_ring->setVisible(saving);
}

void EodAddExpenseDialog::submit()
{
    if (m_saving)
        return;
    const MoneyInput::Reading reading = MoneyInput::read(m_amount->text());
    // Two kinds of input stop here: text the reader refuses, which brings its own message, and a
    // readable amount of 0 or less, which gets the general one. A missing amount counts as 0, so
    // the smallest expense that passes is 1 kuruş.
    if (!reading.refusal.isEmpty() || reading.kurus.value_or(0) <= 0) {
        AppNotificationHost::show({ .text = reading.refusal.isEmpty()
                                            ? QStringLiteral("Lütfen geçerli bir tutar girin")
                                            : reading.refusal });
        return;
    }
    const double amount = reading.lira();
    // Set before the write, so that the m_saving test at the top turns away another submit until
    // the write has returned.
    setSaving(true);
    try {
        m_container.read(endOfDayActionsProvider)
                ->addExpense(m_category->currentText(), m_day, m_description->text().trimmed(), amount);
    } catch (const std::exception &error) {
        // The dialog stays open with what was typed, so the write can be tried again.
        cashNotifyError(QStringLiteral("Masraf kaydedilemedi: "), error);
        // Has to happen before leaving: with m_saving still set, the test at the top would turn
        // away each further try.
        setSaving(false);
        return;
    }
    setSaving(false);
    // Reached only when addExpense() did not throw, as the catch above returns. The dialog thus
    // closes on a booked expense and stays open on a failed one.
    Q_EMIT closeRequested();
    if (m_onDone)
        m_onDone();
}

} // namespace korvane
