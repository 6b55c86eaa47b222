#pragma once

#include "domain/models/order_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QToolButton;

namespace korvane {

class Container;
class OrderCreationDialogState;
class OrderWizardStepper;
class OverlayDialog;

// The order wizard's frame: a header with the close button and the step header, a divider, the
// body of the current step (each built on first showing) and the action bar. Opened on a screen
// at least 900 wide it is a dialog kept 32 × 24 from the edges, at most 920 × 820; narrower it
// fills the screen, and becomes a centred card of that size once the window is widened past 960.
class OrderCreationDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDialogFromWidth = 900;
    static constexpr int kCardAboveWidth = 960;
    static constexpr QSize kMaxSize { 920, 820 };

    OrderCreationDialog(Container &container,
                        std::optional<OrderEntity> order = std::nullopt,
                        QWidget *parent = nullptr);
    ~OrderCreationDialog() override;

    // Opens the wizard over `host` and completes with the stored order's id, or none when it
    // was closed with the close button.
    static QCoro::Task<std::optional<QString>>
    show(QWidget *host, Container &container, std::optional<OrderEntity> order = {});
    // Opens it without awaiting, for screens and tests that look at it while it is open.
    static OverlayDialog *open(QWidget *host,
                               Container &container,
                               std::optional<OrderEntity> order = {});

    OrderCreationDialogState &state() const { return *m_state; }
    OrderWizardStepper *stepper() const { return m_stepper; }
    QToolButton *closeButton() const { return m_close; }
    QStackedWidget *body() const { return m_body; }
    // The body of step `index` (0..3), built when first asked for.
    QWidget *stepWidget(int index);
    QWidget *actionBar() const { return m_actionBar; }
    const QString &result() const { return m_result; }

private:
    void showStep(int index);

    OrderCreationDialogState *m_state = nullptr;
    OrderWizardStepper *m_stepper = nullptr;
    QToolButton *m_close = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_actionBar = nullptr;
    QWidget *m_steps[4] = { nullptr, nullptr, nullptr, nullptr };
    QString m_result;
};

} // namespace korvane
