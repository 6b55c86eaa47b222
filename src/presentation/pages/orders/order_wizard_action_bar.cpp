/*
 * Shows the back and forward buttons of the order wizard and turns clicks on them into calls on
 * the shared OrderCreationDialogState. The bar keeps no step, customer or cart itself: refresh,
 * run on the state's changed signal, reads them again and sets texts, icons and enablement. On
 * steps 0 to 2 forward moves one step on; on step 3 it starts OrderWizardSubmission as a detached
 * coroutine. The two static functions work from the state passed to them, so the label and the
 * gate can be asked for without a bar.
 */
#include "presentation/pages/orders/order_wizard_action_bar.h"

#include "domain/services/detached_task.h"
#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_submission.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/kit_icon.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace korvane {

namespace {

const QColor kActionBarGreen { 0x16, 0xA3, 0x4A };

} // namespace

OrderWizardActionBar::OrderWizardActionBar(OrderCreationDialogState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("orderWizardActionBar"));
    // A plain QWidget subclass does not paint a stylesheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#orderWizardActionBar { background: white;"
                                 " border-top: 1px solid #E5E7EB; }"));
    // One instance lives as long as the bar, so isRunning in goForward sees the run that an
    // earlier click started.
    m_submission = new OrderWizardSubmission(state, this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 12);
    row->setSpacing(12);
    m_back = new QPushButton(this);
    m_back->setObjectName(QStringLiteral("orderWizardBack"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(QStringLiteral(
            "QPushButton { background: white; color: #374151; border: 1px solid #D1D5DB;"
            " border-radius: 12px; padding: 0 18px; min-height: 44px; font-size: 14px;"
            " font-weight: 600; }"
            "QPushButton:pressed { background: #F3F4F6; }"));
    row->addWidget(m_back);
    row->addStretch(1);
    m_forward = new QPushButton(this);
    m_forward->setObjectName(QStringLiteral("orderWizardForward"));
    m_forward->setCursor(Qt::PointingHandCursor);
    m_forward->setIconSize(QSize(20, 20));
    m_forward->setStyleSheet(QStringLiteral(
            "QPushButton { background: #16A34A; color: white; border: none; border-radius: 12px;"
            " padding: 0 20px; min-height: 46px; font-size: 14px; font-weight: 700; }"
            "QPushButton:pressed { background: #15803D; }"
            "QPushButton:disabled { background: #A7D7B8; color: #F0FDF4; }"));
    // The ring stands in the icon's place while the order is being stored.
    auto *forwardRow = new QHBoxLayout(m_forward);
    forwardRow->setContentsMargins(16, 0, 0, 0);
    m_busy = new CircularProgress(Qt::white, 18, m_forward);
    m_busy->setObjectName(QStringLiteral("orderWizardBusy"));
    // The ring lies on top of the button, so it lets mouse events through to it.
    m_busy->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_busy->hide();
    forwardRow->addWidget(m_busy, 0, Qt::AlignLeft | Qt::AlignVCenter);
    forwardRow->addStretch(1);
    row->addWidget(m_forward);

    // Step 0 has nothing before it, so the same button closes the wizard there, in line with the
    // text refresh gives it.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_state._currentStep() == 0)
            m_state._closeWizard();
        else
            m_state._prevStep();
    });
    connect(m_forward, &QPushButton::clicked, this, &OrderWizardActionBar::goForward);
    connect(&m_state, &OrderCreationDialogState::changed, this, &OrderWizardActionBar::refresh);
    // The buttons have no text until this first run, since changed may not fire before the bar is
    // shown.
    refresh();
}

// Step 0 needs a customer, steps 1 and 2 need a cart with at least one line. Step 3 falls to the
// default and counts as not disabled, because refresh and goForward ask
// OrderWizardSubmission::canSubmit there instead.
bool OrderWizardActionBar::_isNextDisabled(const OrderCreationDialogState &state)
{
    switch (state._currentStep()) {
    case 0:
        return !state._selectedCustomer().has_value();
    case 1:
    case 2:
        return state._cart().isEmpty();
    default:
        return false;
    }
}

QString OrderWizardActionBar::forwardLabel(const OrderCreationDialogState &state)
{
    switch (state._currentStep()) {
    case 0:
        return QStringLiteral("Ürün Seçimine Geç");
    case 1:
        return QStringLiteral("Sepete Geç (")
                + OrderCreationDialogState::_formatQuantity(state.cartQuantityTotal())
                + QStringLiteral(" Birim)");
    case 2:
        // The amount has two decimals and no digit grouping: 1234.5 gives "(₺1234.50)".
        return QStringLiteral("Ödemeye Geç (₺") + QString::number(state._totalAmount(), 'f', 2)
                + QStringLiteral(")");
    default:
        return state.isEditMode() ? QStringLiteral("Siparişi Güncelle")
                                  : QStringLiteral("Siparişi Onayla");
    }
}

QCoro::Task<std::optional<QString>> OrderWizardActionBar::_submitOrder()
{
    return m_submission->submit();
}

void OrderWizardActionBar::goForward()
{
    if (m_state._currentStep() < 3) {
        // Asks the gate again at the click, as the button's enabled state is as old as the last
        // refresh.
        if (!_isNextDisabled(m_state))
            m_state._nextStep();
        return;
    }
    // isRunning stops a second click from starting another run beside the first.
    if (OrderWizardSubmission::canSubmit(m_state) && !m_submission->isRunning())
        runDetached(_submitOrder(), QStringLiteral("OrderWizardActionBar.submit"));
}

void OrderWizardActionBar::refresh()
{
    const int step = m_state._currentStep();
    m_back->setText(step == 0 ? QStringLiteral("Kapat") : QStringLiteral(" Geri"));
    m_back->setIcon(step == 0 ? QIcon()
                              : KitIcon::icon(QStringLiteral("arrow_back"),
                                              QColor(0x37, 0x41, 0x51), 18));
    const bool confirm = step == 3;
    // Tied to step 3, so the submitting flag does not alter the button on the other steps.
    const bool busy = confirm && m_state._isSubmitting();
    // The ring is laid over the button and takes no room in its text, so six spaces keep the label
    // clear of it; one space otherwise parts label and icon.
    m_forward->setText((busy ? QStringLiteral("      ") : QStringLiteral(" "))
                       + forwardLabel(m_state));
    // The check circle's mark is white, so its disc takes the pressed green to show it.
    m_forward->setIcon(busy      ? QIcon()
                       : confirm ? KitIcon::icon(QStringLiteral("check_circle"),
                                                 QColor(0x15, 0x80, 0x3D), 20)
                                 : KitIcon::icon(QStringLiteral("chevron_right"), Qt::white, 20));
    // Right-to-left puts the chevron after the label, pointing onward. The confirm stays
    // left-to-right, which keeps the check circle, and the ring that replaces it, before the
    // label.
    m_forward->setLayoutDirection(confirm ? Qt::LeftToRight : Qt::RightToLeft);
    m_busy->setVisible(busy);
    m_forward->setEnabled(confirm ? OrderWizardSubmission::canSubmit(m_state)
                                  : !_isNextDisabled(m_state));
}

} // namespace korvane
