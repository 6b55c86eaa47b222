#pragma once

#include "domain/models/customer_entity.h"
#include "domain/services/mixed_payment_calculator.h"
#include "presentation/widgets/laid_out_text.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace korvane {

class CheckoutCustomerBar;
class Container;
class KarmaPaymentSummaryBar;
class SalesFlowNotifier;
struct SalesFlowState;

// One payment button of the checkout: icon, label and subtitle on its colour, or all grey while
// disabled (a disabled one takes no tap). The content shrinks to fit a narrow button and each
// text line ends with an ellipsis when it still does not fit.
class CheckoutPayButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 64;

    CheckoutPayButton(const QString &icon, const QColor &color, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    QString subtitle() const { return m_subtitle; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    // The small square buttons: their colour on a light face of it instead of filled.
    void setTinted(bool tinted);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A text as last painted: measured once, cut to the column when too wide, shaped once.
    struct PaintedText
    {
        QString text;
        QFont font;
        int width = -1;
        qreal advance = 0;
        LaidOutText shown;
    };
    static const PaintedText &
    paintedText(PaintedText &slot, const QString &text, const QFont &font, int width);

    QString m_icon;
    QColor m_color;
    QString m_subtitle;
    bool m_tinted = false;
    PaintedText m_labelText;
    PaintedText m_subtitleText;
};

// The payment area under the cart: whom the sale is for, the total with the discount chip, the
// payment buttons and, for a mixed payment, the split into cash, card and credit.
//
// It records nothing. The screen gives it the cart's values (setInputs) and five actions
// (setActions); a payment press calls the cart actions, which change the cart at once, and then
// the submit action directly, so no input event can come between the payment choice and the
// sale. The discount, the terminal setting and the cut-off lock it reads itself from the
// container; the discount is written through the cart state holder, and "POS YOK" pushes the
// device settings on the container's router.
//
// Wiring on the screen: setActions(Actions::forCart(cart, submitSale)) once, and
// setInputs(Inputs::of(cart->state())) on every change of the cart.
class CheckoutSection : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        // Lira, after the discount.
        double total = 0.0;
        std::optional<CustomerEntity> customer;
        // "cash", "card", "debt" or "karma".
        QString paymentMethod = QStringLiteral("cash");
        bool submitting = false;

        static Inputs of(const SalesFlowState &cart);
    };

    struct Actions
    {
        std::function<void(std::optional<CustomerEntity>)> selectCustomer;
        std::function<void(const QString &method)> setPaymentMethod;
        std::function<void(double paid)> setPaidAmount;
        std::function<void(double cashTendered, double card, double credit)> setMixedPayment;
        std::function<void()> submit;

        // The four cart actions bound to `cart`, with `submit` as the sale.
        static Actions forCart(std::shared_ptr<SalesFlowNotifier> cart,
                               std::function<void()> submit);
    };

    explicit CheckoutSection(Container &container, QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions);

    QSize sizeHint() const override;

    // The split as the three fields give it now; credit counts only with a customer.
    double karmaCash() const;
    double karmaCard() const;
    double karmaDebt() const;
    MixedPaymentResult karmaResult() const;
    // Every payment press is off: submitting, nothing to pay, or the cut-off lock holds.
    bool paymentsDisabled() const;
    bool maintenanceLocked() const;
    bool hasTerminal() const;

    CheckoutCustomerBar *customerBar() const { return m_customerBar; }
    QToolButton *discountChip() const { return m_discountChip; }
    QLabel *remainderLabel() const { return m_remainder; }
    QLabel *subtotalLabel() const { return m_subtotal; }
    QLabel *totalLabel() const { return m_total; }
    QWidget *lockWarning() const { return m_lockWarning; }
    QFrame *splitBox() const { return m_splitBox; }
    QLabel *splitBadge() const { return m_splitBadge; }
    KarmaPaymentSummaryBar *summaryBar() const { return m_summary; }
    QLineEdit *cashField() const { return m_fields[0].edit; }
    QLineEdit *cardField() const { return m_fields[1].edit; }
    QLineEdit *creditField() const { return m_fields[2].edit; }
    QWidget *creditFieldBox() const { return m_fields[2].box; }
    // The field's "+₺…" button; hidden while there is nothing to fill.
    QToolButton *fillButton(int field) const { return m_fields[field].fill; }
    QLabel *hintLabel() const { return m_hint; }
    CheckoutPayButton *cashButton() const { return m_cash; }
    CheckoutPayButton *cardButton() const { return m_card; }
    CheckoutPayButton *creditButton() const { return m_credit; }
    CheckoutPayButton *mixButton() const { return m_mix; }
    CheckoutPayButton *karmaConfirmButton() const { return m_karmaConfirm; }
    CheckoutPayButton *karmaCancelButton() const { return m_karmaCancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SplitField
    {
        QWidget *box = nullptr;
        QLineEdit *edit = nullptr;
        QToolButton *fill = nullptr;
        QColor color;
    };

    QWidget *buildTotalBox();
    QFrame *buildKarmaSplit();
    QWidget *buildPaymentButtons();
    SplitField buildSplitField(const QString &label,
                               const QString &icon,
                               const QColor &color,
                               int index,
                               QWidget *parent);
    void refresh();
    void refreshSplit(const MixedPaymentResult &result);
    double fillAmount(int field) const;
    void fillField(int field);
    void sendSplit();
    void clearSplit();
    void openDiscount();
    void openCashPayment();
    void payCash(double received);
    void handlePayment(const QString &method);
    void enterKarma();
    void cancelKarma();
    void handleKarmaSubmit();
    void openDeviceSettings();

    Container &m_container;
    Inputs m_inputs;
    Actions m_actions;
    bool m_cartWasEmpty = true;

    QWidget *m_content = nullptr;
    CheckoutCustomerBar *m_customerBar = nullptr;
    QToolButton *m_discountChip = nullptr;
    QLabel *m_remainder = nullptr;
    QLabel *m_subtotal = nullptr;
    QLabel *m_total = nullptr;
    QWidget *m_lockWarning = nullptr;
    QFrame *m_splitBox = nullptr;
    QLabel *m_splitBadge = nullptr;
    KarmaPaymentSummaryBar *m_summary = nullptr;
    SplitField m_fields[3];
    QLabel *m_hint = nullptr;
    QWidget *m_singleRow = nullptr;
    QWidget *m_karmaRow = nullptr;
    CheckoutPayButton *m_cash = nullptr;
    CheckoutPayButton *m_card = nullptr;
    CheckoutPayButton *m_credit = nullptr;
    CheckoutPayButton *m_mix = nullptr;
    CheckoutPayButton *m_karmaConfirm = nullptr;
    CheckoutPayButton *m_karmaCancel = nullptr;
};

} // namespace korvane
