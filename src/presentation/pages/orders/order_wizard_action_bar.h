#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;

namespace korvane {

class CircularProgress;
class OrderCreationDialogState;
class OrderWizardSubmission;

// The white bar under every step of the order wizard: "Kapat" or "Geri" on the left, the way
// forward on the right, and on the payment step the confirm that stores the order. The confirm
// is disabled while a submission runs, so one runs at a time; a stored order closes the wizard
// with its id, a failure keeps every entry.
class OrderWizardActionBar : public QWidget
{
    Q_OBJECT
public:
    OrderWizardActionBar(OrderCreationDialogState &state, QWidget *parent);

    // Whether the forward button of steps 0 to 2 is disabled.
    static bool _isNextDisabled(const OrderCreationDialogState &state);
    static QString forwardLabel(const OrderCreationDialogState &state);

    // The confirm's run; completes with the stored order's id, none when it failed or did not
    // start.
    QCoro::Task<std::optional<QString>> _submitOrder();

    QPushButton *backButton() const { return m_back; }
    QPushButton *forwardButton() const { return m_forward; }
    CircularProgress *busyRing() const { return m_busy; }
    OrderWizardSubmission *submission() const { return m_submission; }

private:
    void refresh();
    void goForward();

    OrderCreationDialogState &m_state;
    OrderWizardSubmission *m_submission = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_forward = nullptr;
    CircularProgress *m_busy = nullptr;
};

} // namespace korvane
