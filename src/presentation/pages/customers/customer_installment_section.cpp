/*
 * Draws a customer's installment plans as cards with one row per installment, and starts the
 * reminder, collection, cancelling and printing actions offered on them. follow() subscribes to
 * the plans and installments providers of the current customer; a change in either queues one
 * rebuild(), which reads both, discards the old body and builds new cards from buildPlanCard() and
 * buildInstallmentRow(). States, sums and badge texts are worked out afresh from the entities each
 * time, so no widget holds data that must be kept in step. The click handlers carry copies of
 * their plan or installment, because the lists they were built from are gone by then.
 */
#include "presentation/pages/customers/customer_installment_section.h"

#include "config/environment_config.h"
#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "domain/utils/number_formatting.h"
#include "domain/utils/phone_numbers.h"
#include "domain/utils/safe_money.h"
#include "domain/utils/whatsapp_link.h"
#include "platform/container/container.h"
#include "platform/shell/link_opener.h"
#include "presentation/pages/customers/customer_details_dialogs.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_status_badge.h"
#include "presentation/widgets/permission_denied_dialog.h"
#include "providers/app/link_opener_providers.h"
#include "providers/settings/settings_providers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

namespace {

// Marks what is open but not late: part-paid rows, rows due today and plans that are not
// completed.
const QColor kInstallmentAmber { 0xD9, 0x77, 0x06 };

// The switch has no default label, so a compiler can warn when a RowState is added without a
// colour. Waiting leaves the switch and takes the muted colour at the end; the icon and label
// functions follow the same pattern.
QColor installmentStateColour(CustomerInstallmentSection::RowState state)
{
    using RowState = CustomerInstallmentSection::RowState;
    switch (state) {
    case RowState::paid:
        return AppColors::primary;
    case RowState::partial:
    case RowState::dueToday:
        return kInstallmentAmber;
    case RowState::overdue:
        return AppColors::error;
    case RowState::waiting:
        break;
    }
    return AppColors::muted;
}

QString installmentStateIcon(CustomerInstallmentSection::RowState state)
{
    using RowState = CustomerInstallmentSection::RowState;
    switch (state) {
    case RowState::paid:
        return QStringLiteral("check_circle");
    case RowState::partial:
        return QStringLiteral("hourglass");
    case RowState::overdue:
        return QStringLiteral("error");
    case RowState::dueToday:
        return QStringLiteral("calendar");
    case RowState::waiting:
        break;
    }
    return QStringLiteral("history");
}

// A due date of 7 March 2025 reads 07.03.2025. Text that does not parse as a date is shown as it
// was stored, so the row and the reminder still say something.
QString installmentDueText(const CustomerInstallmentEntity &installment)
{
    const std::optional<QDate> due = installment.parsedDueDate();
    return due ? due->toString(QStringLiteral("dd.MM.yyyy")) : installment.dueDate;
}

// Needs no section or parent widget, which lets queuePlanReceipt() report its outcome after the
// section has been deleted.
void installmentNotify(const QString &text, const QColor &colour)
{
    AppNotificationHost::show({ .text = text, .backgroundColor = colour });
}

QLabel *installmentLabel(const QString &text,
                         AppTextStyle style,
                         int weight,
                         const QColor &colour,
                         QWidget *parent)
{
    return KitText::label(text, KitText::font(style, weight), colour, parent);
}

// The parent must not be null: its pixel ratio is read so that the pixmap is drawn for the screen
// the section is on.
QLabel *installmentIcon(const QString &name, const QColor &colour, int size, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setFixedSize(size, size);
    icon->setPixmap(KitIcon::pixmap(name, colour, size, parent->devicePixelRatioF()));
    return icon;
}

} // namespace

CustomerInstallmentSection::CustomerInstallmentSection(Container &container,
                                                       CustomerEntity customer,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_customer(std::move(customer))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The layout has to exist before rebuild() adds to it. The direct rebuild() shows data that is
    // already loaded, without waiting for a provider to change.
    follow();
    rebuild();
}

void CustomerInstallmentSection::setCustomer(const CustomerEntity &customer)
{
    // Compared before m_customer is overwritten. The providers are keyed by the customer id, so
    // only another id needs new subscriptions. The rebuild below runs in either case, because a
    // changed phone number can add or remove the WhatsApp buttons.
    const bool otherAccount = customer.id != m_customer.id;
    m_customer = customer;
    if (otherAccount)
        follow();
    rebuild();
}

// Moves the subscriptions to the providers of the current m_customer.id, so m_customer has to be
// set before the call.
void CustomerInstallmentSection::follow()
{
    // Without this, a change to the former customer's plans would go on queueing rebuilds of this
    // one's.
    for (ProviderSubscription &subscription : m_subscriptions)
        subscription.cancel();
    m_subscriptions.clear();
    for (const ProviderBase *p :
         std::initializer_list<const ProviderBase *> {
                 &customerInstallmentPlansProvider(m_customer.id),
                 &customerInstallmentsProvider(m_customer.id) })
        m_subscriptions << m_container.listen(*p, this, [this] {
            // Coalesced, and never inside the action whose click made the change: the card that
            // holds the clicked button is replaced.
            if (m_rebuildQueued)
                return;
            // If one action changes both providers, the first notice queues the rebuild and the
            // second returns early, so the cards are built once.
            m_rebuildQueued = true;
            // With `this` as the context object, the queued call is dropped if the section is
            // deleted before the event loop gets to it.
            QTimer::singleShot(0, this, [this] {
                // Cleared before rebuild(), so a change reported while it runs queues another pass
                // instead of being lost.
                m_rebuildQueued = false;
                rebuild();
            });
        });
}

// Loading, failure and an empty list all count as nothing to show. The status is tested first, so
// value() is read only when there is data.
bool CustomerInstallmentSection::showsPlans(const PlansValue &plans)
{
    return plans.status() == PlansValue::Status::Data && !plans.value().isEmpty();
}

// The order of the tests decides which state wins. An installment with 250 of 1000 paid reads as
// partial even when its date has passed; buildInstallmentRow() asks isOverdue() separately to
// colour such a row as late.
CustomerInstallmentSection::RowState
CustomerInstallmentSection::rowState(const CustomerInstallmentEntity &installment)
{
    if (installment.isPaid())
        return RowState::paid;
    // The limit lies just under one hundredth, so a leftover of 0.005 from floating-point sums is
    // not taken for a payment, while a real 0.01 is.
    if (installment.paidAmount > 0.009)
        return RowState::partial;
    if (installment.isOverdue())
        return RowState::overdue;
    if (installment.isDueToday())
        return RowState::dueToday;
    return RowState::waiting;
}

QString CustomerInstallmentSection::rowStateLabel(RowState state)
{
    switch (state) {
    case RowState::paid:
        return QStringLiteral("Ödendi");
    case RowState::partial:
        return QStringLiteral("Kısmi Ödendi");
    case RowState::overdue:
        return QStringLiteral("Gecikti");
    case RowState::dueToday:
        return QStringLiteral("Vadesi Bugün");
    case RowState::waiting:
        break;
    }
    return QStringLiteral("Bekliyor");
}

// Only fully paid installments count towards paidSum, and with it the progress; a part payment
// shows only in remainingSum. With 3000 financed in three parts of 1000, the first paid and 400
// paid on the second, paidCount is 1, paidSum 1000 and progress 1000 / 3000 = 0.333.
CustomerInstallmentSection::PlanFigures
CustomerInstallmentSection::planFigures(const CustomerInstallmentPlanEntity &plan,
                                        const QList<CustomerInstallmentEntity> &installments)
{
    PlanFigures figures;
    for (const CustomerInstallmentEntity &installment : installments) {
        if (installment.isPaid()) {
            ++figures.paidCount;
            figures.paidSum += installment.paidAmount;
        }
        figures.remainingSum += installment.remainingAmount();
    }
    const double financed = plan.financedAmount();
    // A plan with nothing financed counts as fully progressed, which also avoids dividing by zero.
    // The clamp holds the bar at its end if more was paid than financed.
    figures.progress = financed > 0 ? std::clamp(figures.paidSum / financed, 0.0, 1.0) : 1.0;
    // A plan is complete by its status or because each of its installments is paid. The test for a
    // count above zero matters: a plan with a count of 0 and no paid rows would otherwise match as
    // 0 == 0.
    figures.completed = plan.status == QLatin1String("completed")
            || (plan.installmentCount > 0 && plan.installmentCount == figures.paidCount);
    return figures;
}

QString CustomerInstallmentSection::planBadgeText(const CustomerInstallmentPlanEntity &plan,
                                                  const PlanFigures &figures)
{
    // Tested before the cancelled status, so a cancelled plan whose installments are all paid
    // reads as completed. The badge colour in buildPlanCard() follows the same order. An open plan
    // with one of three paid reads "1/3 Taksit".
    if (figures.completed)
        return QStringLiteral("Tamamlandı");
    if (plan.status == QLatin1String("cancelled"))
        return QStringLiteral("İptal Edildi");
    return QStringLiteral("%1/%2 Taksit").arg(figures.paidCount).arg(plan.installmentCount);
}

// The asterisks and underscores are WhatsApp's marks for bold and italic text. The amount asked
// for is what remains, so a part-paid installment is not requested in full. The parts are joined
// rather than filled in with arg(), so a percent sign in a customer's name stays as typed.
QString CustomerInstallmentSection::whatsAppReminderText(
        const CustomerEntity &customer, const CustomerInstallmentEntity &installment)
{
    return QStringLiteral("📅 *Taksit Ödeme Hatırlatması*\n\nSayın *") + customer.name
            + QStringLiteral("*,\nMağazamızdaki taksitli alışverişinize ait vade "
                             "hatırlatmasıdır:\n\n▫️ *Taksit No:* ")
            + QString::number(installment.installmentNo)
            + QStringLiteral(". Taksit\n▫️ *Vade Tarihi:* ") + installmentDueText(installment)
            + QStringLiteral("\n▫️ *Ödenecek Tutar:* *")
            + NumberFormatting::plainLira(installment.remainingAmount())
            + QStringLiteral("*\n\nÖdemenizi mağazamızdan veya banka hesaplarımıza "
                             "gerçekleştirebilirsiniz.\nHayırlı günler dileriz.\n\nℹ️ "
                             "_Bildirimlerin tarafınıza sorunsuz ulaşabilmesi için lütfen "
                             "numaramızı rehberinize kaydediniz._");
}

QUrl CustomerInstallmentSection::whatsAppReminderUrl(const QString &host,
                                                     const QString &number,
                                                     const QString &message)
{
    // The link is taken as already percent-encoded and is not encoded a second time. Strict mode
    // turns a malformed link into an invalid QUrl instead of repairing it.
    return QUrl::fromEncoded(whatsappChatUrl(host, number, message).toUtf8(), QUrl::StrictMode);
}

// Replaces the whole body rather than updating single rows. It must not run directly from a button
// inside that body, which is why provider changes reach it through the queue in follow().
void CustomerInstallmentSection::rebuild()
{
    // Both values are copied, so the loops below work on one fixed state even if a provider
    // changes meanwhile.
    const PlansValue plans = *m_container.read(customerInstallmentPlansProvider(m_customer.id));
    const InstallmentsValue installments
            = *m_container.read(customerInstallmentsProvider(m_customer.id));

    if (m_body) {
        // Out of the tree at once, deleted once the event that may have come from one of its
        // buttons is done.
        m_body->hide();
        // Losing its parent also takes the old body out of m_layout, so the new one is not stacked
        // under it.
        m_body->setParent(nullptr);
        m_body->deleteLater();
        m_body = nullptr;
    }
    m_hasContent = showsPlans(plans);
    // A hidden widget takes up no room in the layout around it, so a customer without plans leaves
    // no gap on the page. m_body stays null in that case.
    setVisible(m_hasContent);
    if (!m_hasContent)
        return;

    // Plans may arrive before their installments. The cards are then drawn without rows, and the
    // installments provider triggers another rebuild once it has data.
    const QList<CustomerInstallmentEntity> all
            = installments.status() == InstallmentsValue::Status::Data ? installments.value()
                                                                       : QList<CustomerInstallmentEntity> {};
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("installmentSectionBody"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(installmentIcon(QStringLiteral("calendar"), AppColors::primary, 20, m_body));
    QLabel *title = installmentLabel(QStringLiteral("Taksit Planları & Vadeler"),
                                     AppTextStyle::titleMedium, QFont::Bold, AppColors::ink, m_body);
    title->setObjectName(QStringLiteral("installmentSectionTitle"));
    heading->addWidget(title);
    heading->addStretch(1);
    column->addLayout(heading);

    for (const CustomerInstallmentPlanEntity &plan : plans.value()) {
        // Each card gets just the installments that carry its plan's id, in the order the provider
        // delivers them. An installment whose plan is not in the list is not shown.
        QList<CustomerInstallmentEntity> own;
        for (const CustomerInstallmentEntity &installment : all)
            if (installment.planId == plan.id)
                own << installment;
        column->addWidget(buildPlanCard(plan, own));
    }
    m_layout->addWidget(m_body);
}

// Needs m_body to exist, since the card is created as its child. The figures are computed once and
// shared by the icon, badge, totals and progress bar, so these cannot contradict each other.
QWidget *CustomerInstallmentSection::buildPlanCard(
        const CustomerInstallmentPlanEntity &plan,
        const QList<CustomerInstallmentEntity> &installments)
{
    const PlanFigures figures = planFigures(plan, installments);
    const QColor accent = figures.completed ? AppColors::primary : kInstallmentAmber;

    auto *card = new QFrame(m_body);
    card->setProperty("kind", QStringLiteral("card"));
    // The id in the object name tells the cards apart; the widgets inside use the same names in
    // each card.
    card->setObjectName(QStringLiteral("plan:") + plan.id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(installmentIcon(
            figures.completed ? QStringLiteral("check_circle") : QStringLiteral("receipt"), accent,
            22, card));
    QLabel *title = installmentLabel(plan.description.isEmpty() ? QStringLiteral("Taksitli Borç Planı")
                                                                : plan.description,
                                     AppTextStyle::titleSmall, QFont::Bold, AppColors::ink, card);
    title->setObjectName(QStringLiteral("planTitle"));
    title->setWordWrap(true);
    header->addWidget(title, 1);
    auto *badge = new KorvaneStatusBadge(
            planBadgeText(plan, figures),
            !figures.completed && plan.status == QLatin1String("cancelled") ? AppColors::muted
                                                                            : accent,
            card);
    badge->setObjectName(QStringLiteral("planBadge"));
    header->addWidget(badge, 0, Qt::AlignVCenter);
    auto *print = new QToolButton(card);
    print->setObjectName(QStringLiteral("printPlanButton"));
    print->setToolTip(QStringLiteral("Ödeme Planını Fişe Yazdır"));
    print->setIcon(KitIcon::icon(QStringLiteral("print"), AppColors::muted, 20));
    print->setAutoRaise(true);
    // The plan and its rows are captured by value. The parameters refer to lists local to
    // rebuild(), which no longer exist when the button is clicked, so the receipt shows the
    // figures this card was built from.
    connect(print, &QToolButton::clicked, this,
            [this, plan, installments] { printInstallmentPlan(plan, installments); });
    header->addWidget(print);
    // Only an active plan offers cancelling; completed and cancelled ones get no menu at all.
    if (plan.status == QLatin1String("active")) {
        auto *more = new QToolButton(card);
        more->setObjectName(QStringLiteral("planMenuButton"));
        more->setIcon(KitIcon::icon(QStringLiteral("more_vert"), AppColors::muted, 20));
        more->setAutoRaise(true);
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        // setMenu() does not take ownership, so the button is made the menu's parent and deletes
        // it along with the card.
        auto *menu = new QMenu(more);
        QAction *cancel = menu->addAction(QStringLiteral("Planı İptal Et"));
        cancel->setData(QStringLiteral("cancel"));
        // confirmCancelPlan() takes its own copy of the plan, so it can go on waiting for the
        // answer after a rebuild has destroyed this handler.
        connect(cancel, &QAction::triggered, this,
                [this, plan] { runDetached(confirmCancelPlan(plan), QStringLiteral("confirmCancelPlan")); });
        more->setMenu(menu);
        header->addWidget(more);
    }
    column->addLayout(header);

    auto *totals = new QHBoxLayout;
    totals->setSpacing(14);
    QLabel *total = installmentLabel(QStringLiteral("Toplam: ")
                                             + NumberFormatting::plainLira(plan.totalAmount),
                                     AppTextStyle::bodyMedium,
                                     QFont::Medium,
                                     AppColors::ink,
                                     card);
    total->setObjectName(QStringLiteral("planTotal"));
    totals->addWidget(total);
    if (plan.downPayment > 0) {
        QLabel *down = installmentLabel(QStringLiteral("Peşinat: ")
                                                + NumberFormatting::plainLira(plan.downPayment),
                                        AppTextStyle::bodyMedium,
                                        QFont::Medium,
                                        AppColors::muted,
                                        card);
        down->setObjectName(QStringLiteral("planDownPayment"));
        totals->addWidget(down);
    }
    totals->addStretch(1);
    QLabel *remaining = installmentLabel(
            QStringLiteral("Kalan: ") + NumberFormatting::plainLira(figures.remainingSum),
            AppTextStyle::bodyMedium,
            QFont::Bold,
            figures.remainingSum > 0 ? AppColors::error : AppColors::primary,
            card);
    remaining->setObjectName(QStringLiteral("planRemaining"));
    totals->addWidget(remaining);
    column->addLayout(totals);

    auto *bar = new QProgressBar(card);
    bar->setObjectName(QStringLiteral("planProgress"));
    bar->setRange(0, 1000);
    // The progress bar counts in whole numbers, so a range of 1000 gives steps of a tenth of a
    // percent: 0.3333 becomes 333.
    bar->setValue(static_cast<int>(std::lround(figures.progress * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // The track is the accent at 15 percent opacity. It needs the HexArgb form, because the plain
    // colour name leaves out the alpha and would paint the track as strong as the filled part.
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: "
                                      "3px; } QProgressBar::chunk { background: %2; border-radius: "
                                      "3px; }")
                               .arg(AppColors::withOpacity(accent, 0.15).name(QColor::HexArgb),
                                    accent.name()));
    column->addWidget(bar);

    for (qsizetype i = 0; i < installments.size(); ++i) {
        // Lines go only between rows: three installments get two lines, and none sits directly
        // under the progress bar.
        if (i > 0) {
            auto *line = new QFrame(card);
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::border.name()));
            column->addWidget(line);
        }
        column->addWidget(buildInstallmentRow(installments.at(i), card));
    }
    return card;
}

// The state picks the label, icon and accent colour, while lateness is tracked separately, so a
// row can be marked as part-paid and late at once.
QWidget *CustomerInstallmentSection::buildInstallmentRow(
        const CustomerInstallmentEntity &installment, QWidget *parent)
{
    const RowState state = rowState(installment);
    const QColor colour = installmentStateColour(state);
    const bool paid = state == RowState::paid;
    // rowState() reports partial before overdue, so the state alone would hide that a part-paid
    // installment is late. This flag turns its date and amount red.
    const bool overdue = installment.isOverdue();

    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("installment:") + installment.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);

    // Due today keeps its amber on the icon and label but shares the plain number circle with
    // waiting rows.
    const bool neutral = state == RowState::dueToday || state == RowState::waiting;
    auto *number = new QLabel(QString::number(installment.installmentNo), row);
    number->setFixedSize(28, 28);
    number->setAlignment(Qt::AlignCenter);
    number->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 14px; "
                                         "font-weight: 700;")
                                  .arg(neutral ? AppColors::pageBackground.name()
                                               : AppColors::withOpacity(colour, 0.15)
                                                         .name(QColor::HexArgb),
                                       neutral ? AppColors::muted.name() : colour.name()));
    layout->addWidget(number, 0, Qt::AlignVCenter);

    auto *info = new QVBoxLayout;
    info->setSpacing(3);
    auto *stateLine = new QHBoxLayout;
    stateLine->setSpacing(4);
    QLabel *due = installmentLabel(installmentDueText(installment) + QStringLiteral(" Vadeli"),
                                   AppTextStyle::bodyMedium, overdue ? QFont::Bold : QFont::Medium,
                                   overdue ? AppColors::error : AppColors::ink, row);
    due->setObjectName(QStringLiteral("dueText"));
    stateLine->addWidget(due);
    stateLine->addSpacing(6);
    stateLine->addWidget(installmentIcon(installmentStateIcon(state), colour, 14, row));
    QLabel *stateLabel = installmentLabel(rowStateLabel(state), AppTextStyle::labelMedium,
                                          QFont::DemiBold, colour, row);
    stateLabel->setObjectName(QStringLiteral("stateLabel"));
    stateLine->addWidget(stateLabel);
    stateLine->addStretch(1);
    info->addLayout(stateLine);
    if (!paid && installment.paidAmount > 0) {
        QLabel *partial = installmentLabel(
                QStringLiteral("Ödenen: ") + NumberFormatting::plainLira(installment.paidAmount)
                        + QStringLiteral(" • Kalan: ")
                        + NumberFormatting::plainLira(installment.remainingAmount()),
                AppTextStyle::bodySmall,
                QFont::Normal,
                AppColors::muted,
                row);
        partial->setObjectName(QStringLiteral("partialLine"));
        partial->setWordWrap(true);
        info->addWidget(partial);
    }
    layout->addLayout(info, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    // The large figure is what is still owed, with the full amount below it: with 600 left of
    // 1000, the row shows 600 over "Top: 1000" in money format. The other states show the
    // installment's full amount alone, struck through once paid.
    if (state == RowState::partial) {
        QLabel *left = installmentLabel(NumberFormatting::plainLira(installment.remainingAmount()),
                                        AppTextStyle::titleSmall,
                                        QFont::Bold,
                                        overdue ? AppColors::error : kInstallmentAmber,
                                        row);
        left->setObjectName(QStringLiteral("amountText"));
        right->addWidget(left, 0, Qt::AlignRight);
        QLabel *of = installmentLabel(QStringLiteral("Top: ")
                                              + NumberFormatting::plainLira(installment.amount),
                                      AppTextStyle::bodySmall,
                                      QFont::Normal,
                                      AppColors::muted,
                                      row);
        of->setObjectName(QStringLiteral("amountOfText"));
        right->addWidget(of, 0, Qt::AlignRight);
    } else {
        QLabel *amount = installmentLabel(NumberFormatting::plainLira(installment.amount),
                                          AppTextStyle::titleSmall,
                                          QFont::Bold,
                                          paid ? AppColors::hint
                                               : (overdue ? AppColors::error : AppColors::ink),
                                          row);
        amount->setObjectName(QStringLiteral("amountText"));
        if (paid) {
            // font() gives read-only access, so the strike-out is set on a copy that is then
            // handed back to the label.
            QFont struck = amount->font();
            struck.setStrikeOut(true);
            amount->setFont(struck);
        }
        right->addWidget(amount, 0, Qt::AlignRight);
    }
    // A paid installment has nothing left to remind about or collect, so it gets no buttons.
    if (!paid) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(6);
        actions->addStretch(1);
        // A phone of nothing but spaces counts as none, the same rule
        // sendWhatsAppInstallmentReminder() applies to the trimmed number.
        if (!m_customer.phone.trimmed().isEmpty()) {
            auto *whatsApp = new QToolButton(row);
            whatsApp->setObjectName(QStringLiteral("whatsAppButton"));
            whatsApp->setToolTip(QStringLiteral("WhatsApp ile Hatırlat"));
            whatsApp->setIcon(KitIcon::icon(QStringLiteral("chat"), AppColors::primary, 18));
            whatsApp->setAutoRaise(true);
            connect(whatsApp, &QToolButton::clicked, this,
                    [this, installment] { sendWhatsAppInstallmentReminder(installment); });
            actions->addWidget(whatsApp);
        }
        auto *collect = new QPushButton(QStringLiteral("Tahsil Et"), row);
        collect->setObjectName(QStringLiteral("collectButton"));
        collect->setProperty("kind", QStringLiteral("outlined"));
        // Row-sized, not the full-height form button.
        collect->setStyleSheet(QStringLiteral("padding: 6px 14px; min-height: 18px; font-size: 13px;"));
        // The installment is the copy from when the row was built, while the customer and the host
        // window are read at the click.
        connect(collect, &QPushButton::clicked, this, [this, installment] {
            runDetached(CustomerDetailsDialogs::showPayInstallmentDialog(
                                dialogHost(), &m_container, m_customer, installment),
                        QStringLiteral("showPayInstallmentDialog"));
        });
        actions->addWidget(collect);
        right->addLayout(actions);
    }
    layout->addLayout(right);
    return row;
}

// Checks the phone itself, although the button is only built when there is one, so it can also be
// called from elsewhere.
void CustomerInstallmentSection::sendWhatsAppInstallmentReminder(
        const CustomerInstallmentEntity &installment)
{
    const QString phone = m_customer.phone.trimmed();
    if (phone.isEmpty()) {
        installmentNotify(QStringLiteral("Müşterinin kayıtlı telefon numarası bulunmuyor."),
                          AppColors::error);
        return;
    }
    const QUrl url = whatsAppReminderUrl(EnvironmentConfig::current().whatsAppClickToChatHost,
                                         normalizeForWhatsApp(phone),
                                         whatsAppReminderText(m_customer, installment));
    // This runs straight from a click, and an exception must not escape into Qt's event loop.
    // Whatever the opener throws therefore becomes a notice.
    try {
        const auto opener = m_container.read(linkOpenerProvider);
        // Asked first so that a device with nothing to handle the link gets a message instead of a
        // click without effect.
        if (opener->canOpen(url))
            opener->openUrl(url);
        else
            installmentNotify(QStringLiteral("WhatsApp başlatılamadı."), AppColors::error);
    } catch (...) {
        installmentNotify(QStringLiteral("Hata: ") + exceptionMessage(std::current_exception()),
                          AppColors::error);
    }
}

// Asks for confirmation, then cancels through the installments controller. The plan is a by-value
// parameter, so it lives in the coroutine's frame for as long as the dialog is open.
QCoro::Task<> CustomerInstallmentSection::confirmCancelPlan(CustomerInstallmentPlanEntity plan)
{
    QPointer<CustomerInstallmentSection> self(this);
    auto *dialog = new ConfirmDialog(
            dialogHost(),
            { .title = QStringLiteral("Taksit Planını İptal Et"),
              .message = u'"'
                      + (plan.description.isEmpty() ? QStringLiteral("Taksit Planı")
                                                    : plan.description)
                      + QStringLiteral("\" iptal edilecek.\n\nNot: Bu işlem plandaki bekleyen "
                                       "taksitleri iptal eder. Onaylıyor musunuz?"),
              .confirmLabel = QStringLiteral("Planı İptal Et"),
              .cancelLabel = QStringLiteral("Vazgeç"),
              .accent = AppColors::error });
    dialog->setObjectName(QStringLiteral("cancelPlanDialog"));
    const int answer = co_await openOverlay(dialog);
    // The section may have been deleted while the dialog was open, so it is tested before
    // m_container or m_customer is used. Anything other than Accepted leaves the plan as it was.
    if (!self || answer != HostOverlay::Accepted)
        co_return;
    try {
        // A plain call rather than an awaited one: the success notice is reached only if it
        // returned without throwing. The cards are not touched here; they are redrawn through
        // follow() when a provider reports the change.
        m_container.read(installmentsControllerProvider)->cancelPlan(m_customer.id, plan.id);
    } catch (...) {
        // A refusal for lack of permission is answered by its own dialog, and the general error
        // notice is then skipped so the user is not told twice.
        if (PermissionDeniedDialog::openFor(this, std::current_exception()))
            co_return;
        installmentNotify(QStringLiteral("İptal hatası: ")
                                  + exceptionMessage(std::current_exception()),
                          AppColors::error);
        co_return;
    }
    installmentNotify(QStringLiteral("Taksit planı iptal edildi."), AppColors::primary);
}

void CustomerInstallmentSection::printInstallmentPlan(
        const CustomerInstallmentPlanEntity &plan,
        const QList<CustomerInstallmentEntity> &installments)
{
    // Everything the job needs is handed over at the click: the controller, the current settings,
    // the customer, the plan and its rows. From then on the job does not depend on the section or
    // on what its cards show.
    runDetached(queuePlanReceipt(m_container.read(installmentsControllerProvider),
                                 *m_container.read(settingsProvider),
                                 m_customer,
                                 plan,
                                 installments),
                QStringLiteral("CustomerInstallmentSection.printInstallmentPlan"));
}

// The outcome is told only once the queue has stored the job or refused it; the notices do not
// need the section, which may be gone by then.
QCoro::Task<> CustomerInstallmentSection::queuePlanReceipt(
        std::shared_ptr<InstallmentsNotifier> installments,
        Settings settings,
        CustomerEntity customer,
        CustomerInstallmentPlanEntity plan,
        QList<CustomerInstallmentEntity> entries)
{
    try {
        // Here `installments` is the controller and `entries` holds the rows. The coroutine's
        // frame keeps the shared pointer, so the controller stays alive until the job has been
        // queued. The other arguments are moved because nothing below uses them.
        auto queued = installments->queueInstallmentPlanReceipt(
                std::move(customer), std::move(entries), std::move(plan), std::move(settings));
        co_await queued;
    } catch (...) {
        installmentNotify(QStringLiteral("Yazdırma hatası: ")
                                  + exceptionMessage(std::current_exception()),
                          AppColors::error);
        // Leaves here so that the success notice below cannot follow an error.
        co_return;
    }
    installmentNotify(QStringLiteral("Taksit ödeme planı fişi yazıcıya gönderildi."),
                      AppColors::primary);
}

// Dialogs are hosted by the top-level window rather than by a card, so a rebuild that deletes the
// cards does not take an open dialog with it.
QWidget *CustomerInstallmentSection::dialogHost()
{
    return window();
}

} // namespace korvane
