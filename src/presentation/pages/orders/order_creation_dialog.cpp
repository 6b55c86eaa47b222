/*
 * Wraps one OrderCreationDialogState in a widget and lets that state's signals drive it. A
 * stepChanged signal builds the page if needed and brings it to the front; closeRequested records
 * the id, closes the state and finishes the surrounding overlay. The stepper, the action bar and
 * the step pages all work on that same state. Callers enter through open, which fixes the
 * overlay's geometry from the host width, or through show, which also awaits the end and hands
 * back the id.
 */
#include "presentation/pages/orders/order_creation_dialog.h"

#include "presentation/pages/orders/order_creation_dialog_state.h"
#include "presentation/pages/orders/order_wizard_parts.h"
#include "presentation/pages/orders/order_wizard_stepper.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QCoro/QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

// The state is created first because the stepper, the action bar and the step pages take a
// reference to it. As a child of this widget it is deleted with it.
OrderCreationDialog::OrderCreationDialog(Container &container,
                                         std::optional<OrderEntity> order,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("orderCreationDialog"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet asks
    // for.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#orderCreationDialog { background: white; }"));
    m_state = new OrderCreationDialogState(container, std::move(order), this);
    m_state->setHost(parent);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 12, 8);
    m_close = KitIcon::closeButton(header, QColor(0x37, 0x41, 0x51),
                                   QStringLiteral("orderWizardClose"), QStringLiteral("Kapat"));
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    m_stepper = new OrderWizardStepper(*m_state, header);
    headerRow->addWidget(m_stepper, 1);
    // Balances the close button so the steps stay centred.
    headerRow->addSpacing(m_close->sizeHint().width());
    layout->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    layout->addWidget(divider);

    m_body = new QStackedWidget(this);
    // Empty slots make the stack index equal the step number from the start, so a step can be
    // built later without shifting the others.
    for (int i = 0; i < 4; ++i) {
        auto *slot = new QWidget(m_body);
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_body->addWidget(slot);
    }
    layout->addWidget(m_body, 1);

    m_actionBar = OrderWizardParts::actionBar(*m_state, this);
    layout->addWidget(m_actionBar);
    OrderWizardParts::scanInput(*m_state, this);

    connect(m_close, &QToolButton::clicked, this, [this] { m_state->_closeWizard(); });
    connect(m_state, &OrderCreationDialogState::stepChanged, this, &OrderCreationDialog::showStep);
    // An empty id means that no order was stored and ends the overlay as Rejected. The wizard may
    // also stand outside an overlay; then only the result and the state change.
    connect(m_state, &OrderCreationDialogState::closeRequested, this,
            [this](const QString &id) {
                m_result = id;
                m_state->close();
                if (HostOverlay *overlay = HostOverlay::containing(this))
                    overlay->done(id.isEmpty() ? HostOverlay::Rejected : HostOverlay::Accepted);
            });
    // Step changes are signalled only when the number differs, so the first page has to be shown
    // by hand. start() comes last, when the widgets that follow the state exist.
    showStep(m_state->_currentStep());
    m_state->start();
}

OrderCreationDialog::~OrderCreationDialog()
{
    // Covers a widget destroyed without closeRequested. The state is still alive here, since child
    // objects are deleted only after this body has run.
    m_state->close();
}

// Each page is built once and kept, so going back and forth returns the same widget. An index
// outside 0..3 gives null, which leaves `default` to mean step 3.
QWidget *OrderCreationDialog::stepWidget(int index)
{
    if (index < 0 || index > 3)
        return nullptr;
    if (!m_steps[index]) {
        QWidget *slot = m_body->widget(index);
        switch (index) {
        case 0:
            m_steps[index] = OrderWizardParts::customerStep(*m_state, slot);
            break;
        case 1:
            m_steps[index] = OrderWizardParts::productStep(*m_state, slot);
            break;
        case 2:
            m_steps[index] = OrderWizardParts::cartStep(*m_state, slot);
            break;
        default:
            m_steps[index] = OrderWizardParts::paymentStep(*m_state, slot);
            break;
        }
        slot->layout()->addWidget(m_steps[index]);
    }
    return m_steps[index];
}

void OrderCreationDialog::showStep(int index)
{
    // The page is built before its slot comes to the front, so an empty slot is not shown.
    stepWidget(index);
    m_body->setCurrentIndex(index);
}

OverlayDialog *OrderCreationDialog::open(QWidget *host,
                                         Container &container,
                                         std::optional<OrderEntity> order)
{
    OverlayDialogOptions options;
    options.maxCardSize = kMaxSize;
    options.backdropOpacity = 0.45;
    options.cornerRadius = 16;
    options.closeOnBackdropTap = false;
    // The host width is read once, at opening. A host of 1200 gets a card at any later width
    // (cardFromWidth 0); one of 800 gets cardFromWidth 961 and no margin.
    if (host->width() >= kDialogFromWidth) {
        options.cardFromWidth = 0;
        options.margin = 32;
        options.verticalMargin = 24;
    } else {
        // A full page, until the window grows past the card width.
        options.cardFromWidth = kCardAboveWidth + 1;
        options.margin = 0;
    }
    // `host` is given as parent because the constructor passes it on to the state, which opens its
    // date picker over it.
    auto *wizard = new OrderCreationDialog(container, std::move(order), host);
    auto *dialog = new OverlayDialog(host, wizard, options);
    dialog->setDismissible(false);
    dialog->open();
    return dialog;
}

QCoro::Task<std::optional<QString>>
OrderCreationDialog::show(QWidget *host, Container &container, std::optional<OrderEntity> order)
{
    OverlayDialog *dialog = open(host, container, std::move(order));
    auto *wizard = qobject_cast<OrderCreationDialog *>(dialog->content());
    // Shared between the handler, which lives as long as the dialog, and this coroutine, so the id
    // is read after the await without touching the wizard.
    auto result = std::make_shared<QString>();
    QObject::connect(&wizard->state(), &OrderCreationDialogState::closeRequested, dialog,
                     [result](const QString &id) { *result = id; });
    co_await qCoro(dialog, &HostOverlay::finished);
    if (result->isEmpty())
        co_return std::nullopt;
    co_return *result;
}

} // namespace korvane
