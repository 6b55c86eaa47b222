#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QHash>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

class QAction;
class QGridLayout;
class QLabel;
class QToolButton;

namespace korvane {

class KarmaPaymentSummaryBar;
class MoneyField;
class OrderCreationDialogState;

// One print choice of the payment step: its switch, its label and, while switched on, the copy
// count between a minus and a plus button. The minus button stops at 1 copy.
class OrderWizardPrintChoice : public QFrame
{
    Q_OBJECT
public:
    OrderWizardPrintChoice(const QString &icon, const QString &label, QWidget *parent = nullptr);

    void setChoice(bool on, int copies);
    bool isOn() const { return m_on; }
    QToolButton *toggleButton() const { return m_toggle; }
    QToolButton *minusButton() const { return m_minus; }
    QToolButton *plusButton() const { return m_plus; }
    QLabel *copiesLabel() const { return m_copies; }

Q_SIGNALS:
    void toggled();
    void decremented();
    void incremented();

private:
    QString m_icon;
    QString m_label;
    bool m_on = false;
    QToolButton *m_toggle = nullptr;
    QToolButton *m_minus = nullptr;
    QToolButton *m_plus = nullptr;
    QLabel *m_copies = nullptr;
};

// The order wizard's payment step: what is ordered and for how much with the discount and the
// way back to the cart, what an edited order already collected, the payment method grid with
// the tendered cash and its change, the mixed-payment panel and the receipt and label choices.
// It edits the wizard state only; the action bar's confirm stores the order.
//
// The methods stand in one row of equal tiles from 460 wide, in two columns below. An edited
// order's cash is counted against what is still open on it, not against its whole total.
class OrderWizardPaymentStep : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOneRowFrom = 460;
    // The split parts, in the panel's order.
    enum Part { CashPart = 0, CardPart = 1, DebtPart = 2 };

    OrderWizardPaymentStep(OrderCreationDialogState &state, QWidget *parent);

    // The methods offered, in display order: "Vadeli" only with a customer.
    static QStringList methodsFor(bool hasCustomer);
    static QString methodLabel(const QString &method, bool terminal);
    // Tendered cash beyond what is due; 0 up to it.
    static double changeOf(double tendered, double due);
    static QString tenderedText(double tendered, double due);
    // The fill of one split field: what the other two leave of the total, with two decimals and
    // a point, or empty when nothing is left.
    static QString remainderFillText(double total, double otherParts);
    // The notice of an edited order that already collected `collected`; empty for nothing.
    static QString alreadyPaidText(double collected, double net);

    void chooseMethod(const QString &method);
    QCoro::Task<> showCashPaymentDialog();
    void fillRemainder(Part part);
    QCoro::Task<> editDiscount();

    // The tile of `method`, or none while it is not offered.
    QPushButton *methodTile(const QString &method) const;
    int gridColumns() const { return m_columns; }
    QPushButton *tenderedChip() const { return m_tendered; }
    QFrame *karmaPanel() const { return m_karma; }
    QLabel *karmaBadge() const { return m_karmaBadge; }
    KarmaPaymentSummaryBar *summaryBar() const { return m_summary; }
    MoneyField *splitField(Part part) const { return m_fields[part]; }
    QAction *fillAction(Part part) const { return m_fills[part]; }
    OrderWizardPrintChoice *receiptChoice() const { return m_receipt; }
    OrderWizardPrintChoice *labelChoice() const { return m_label; }
    QLabel *customerLabel() const { return m_customer; }
    QLabel *itemsBadge() const { return m_items; }
    QLabel *deliveryLabel() const { return m_delivery; }
    QLabel *grossLabel() const { return m_gross; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *alreadyPaidLabel() const { return m_alreadyPaid; }
    QToolButton *discountButton() const { return m_discount; }
    QToolButton *editCartButton() const { return m_editCart; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSummary();
    QWidget *buildGrid();
    QFrame *buildKarma();
    QWidget *buildPrints();
    void refresh();
    void arrangeGrid();
    void sizeTiles();
    void setPart(Part part, const QString &text);

    OrderCreationDialogState &m_state;
    QLabel *m_customer = nullptr;
    QLabel *m_items = nullptr;
    QLabel *m_delivery = nullptr;
    QLabel *m_gross = nullptr;
    QLabel *m_total = nullptr;
    QToolButton *m_discount = nullptr;
    QToolButton *m_editCart = nullptr;
    QFrame *m_alreadyPaidBox = nullptr;
    QLabel *m_alreadyPaidIcon = nullptr;
    QLabel *m_alreadyPaid = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QHash<QString, QPushButton *> m_tiles;
    QStringList m_shownMethods;
    int m_columns = 0;
    QPushButton *m_tendered = nullptr;
    QFrame *m_karma = nullptr;
    QLabel *m_karmaBadge = nullptr;
    KarmaPaymentSummaryBar *m_summary = nullptr;
    MoneyField *m_fields[3] = {};
    QAction *m_fills[3] = {};
    QLabel *m_fieldIcons[3] = {};
    QLabel *m_fieldLabels[3] = {};
    OrderWizardPrintChoice *m_receipt = nullptr;
    OrderWizardPrintChoice *m_label = nullptr;
};

} // namespace korvane
