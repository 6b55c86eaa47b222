#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace korvane {

class Keypad;
class OverlayDialog;

// The dialog in which the cashier enters the cash handed over: the amount due, the received
// amount from the keypad or a banknote chip, and the change or the shortfall as it is typed. It
// writes nothing and never closes itself on completion: the submit action receives the received
// amount in lira and is expected to close it (`dismiss`).
class CashPaymentDialog : public QWidget
{
    Q_OBJECT
public:
    using SubmitAction = std::function<void(double received)>;

    static constexpr int kExactDelayMs = 250;

    CashPaymentDialog(double amountDue, SubmitAction onSubmit, QWidget *parent = nullptr);

    // Opens the dialog over `host` (a tap outside closes it) and returns it, so the submit
    // action can close it.
    static CashPaymentDialog *open(QWidget *host, double amountDue, SubmitAction onSubmit);
    // The same, finishing once the dialog has closed.
    static QCoro::Task<> show(QWidget *host, double amountDue, SubmitAction onSubmit);
    using QWidget::show;
    // Closes the overlay the dialog sits in; nothing when it is not in one.
    void dismiss();

    // Banknote suggestions for `amountDue`: for each note of 5 … 500 the smallest multiple not
    // below the amount (one note more when that equals the amount), distinct, ascending, at most
    // five; none for an amount of 0 or less.
    static QList<double> quickCashOptions(double amountDue);
    // A chip's input text: a whole number without decimals, otherwise two.
    static QString quickCashText(double option);

    QString input() const;
    // The received amount the input stands for: a comma read as a point, 0 when empty or
    // unreadable.
    double given() const;
    double change() const { return given() - m_amountDue; }
    bool canComplete() const;

    Keypad *keypad() const { return m_keypad; }
    QLabel *receivedLabel() const { return m_received; }
    // The change or shortfall text; its line is hidden while the input is empty.
    QLabel *changeLabel() const { return m_change; }
    QWidget *changeLine() const { return m_changeRow; }
    QList<QPushButton *> quickCashChips() const { return m_chips; }
    QPushButton *exactButton() const { return m_exact; }
    QPushButton *completeButton() const { return m_complete; }
    QToolButton *closeButton() const { return m_close; }

private:
    static OverlayDialog *overlay(QWidget *host, double amountDue, SubmitAction onSubmit);
    void refresh();
    void setChangeColor(const QColor &color);
    void submit();
    void submitExact();

    double m_amountDue;
    SubmitAction m_onSubmit;
    Keypad *m_keypad = nullptr;
    QFrame *m_receivedBox = nullptr;
    QLabel *m_received = nullptr;
    QWidget *m_changeRow = nullptr;
    QLabel *m_changeArrow = nullptr;
    QLabel *m_change = nullptr;
    QList<QPushButton *> m_chips;
    QScrollArea *m_chipRow = nullptr;
    QPushButton *m_exact = nullptr;
    QPushButton *m_complete = nullptr;
    QToolButton *m_close = nullptr;
    QTimer *m_exactTimer = nullptr;
    QVariantAnimation *m_changeColor = nullptr;
    QColor m_changeShown;
};

} // namespace korvane
