#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class OrderCreationDialogState;
class OrderWizardLineStepper;
struct OrderCartLine;

// One cart line of the wizard's cart step: name, category, unit price, the quantity control,
// the line total and its remove button. Below 430 wide its parts stack in two rows.
class OrderWizardCartLineCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStackBelow = 430;

    OrderWizardCartLineCard(OrderCreationDialogState &state, const OrderCartLine &line,
                            QWidget *parent = nullptr);

    void setLine(const OrderCartLine &line);
    bool isStacked() const { return m_stacked; }
    OrderWizardLineStepper *stepper() const { return m_stepper; }
    QToolButton *removeButton() const { return m_remove; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *categoryLabel() const { return m_category; }
    QLabel *unitPriceLabel() const { return m_unitPrice; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool stacked);

    QWidget *m_info = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_category = nullptr;
    QLabel *m_unitPrice = nullptr;
    OrderWizardLineStepper *m_stepper = nullptr;
    QLabel *m_total = nullptr;
    QToolButton *m_remove = nullptr;
    QGridLayout *m_grid = nullptr;
    bool m_stacked = false;
    bool m_arranged = false;
};

// The order wizard's cart step: the lines with their quantity controls beside the order's
// customer, delivery day, note, totals and discount; side by side from 720 wide, one column
// below. Every change goes through the wizard state, so the header and the bottom bar follow.
class OrderWizardCartStep : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 720;

    OrderWizardCartStep(OrderCreationDialogState &state, QWidget *parent);
    ~OrderWizardCartStep() override;

    // The quantity control's steps: 0.1 kg for a weighed product, one piece otherwise, the
    // result rounded to three decimals so 0.7 + 0.1 is 0.8.
    static double stepOf(const QString &saleType);
    static double roundedQuantity(double quantity);

    void plusLine(const QString &productId);
    void minusLine(const QString &productId);
    // A typed quantity: above 0.0001 it replaces the line's, otherwise the line goes.
    void typeLine(const QString &productId, double quantity);
    QCoro::Task<> askToEmptyCart();
    QCoro::Task<> editDiscount();

    bool isEmptyShown() const;
    bool isSideBySide() const { return m_sideBySide; }
    OrderWizardCartLineCard *lineCard(const QString &productId) const;
    QLabel *badgeLabel() const { return m_badge; }
    QLabel *customerLabel() const { return m_customerName; }
    QLabel *phoneLabel() const { return m_customerPhone; }
    QLabel *deliveryLabel() const { return m_deliveryDate; }
    QPlainTextEdit *noteField() const { return m_note; }
    QLabel *lineCountLabel() const { return m_lineCount; }
    QLabel *totalQuantityLabel() const { return m_totalQuantity; }
    QLabel *subtotalLabel() const { return m_subtotal; }
    QLabel *discountLabel() const { return m_discountValue; }
    QPushButton *discountButton() const { return m_discountButton; }
    QLabel *totalLabel() const { return m_total; }
    QPushButton *emptyCartButton() const { return m_emptyCart; }
    QPushButton *startAddingButton() const { return m_startAdding; }
    QPushButton *changeCustomerButton() const { return m_changeCustomer; }
    QPushButton *changeDeliveryButton() const { return m_changeDelivery; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildEmpty();
    QWidget *buildLines();
    QWidget *buildSummary();
    void refresh();
    void arrange(bool sideBySide);
    const OrderCartLine *lineOf(const QString &productId) const;

    OrderCreationDialogState &m_state;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_lines = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    QWidget *m_summary = nullptr;
    QWidget *m_divider = nullptr;
    QScrollArea *m_linesScroll = nullptr;
    QScrollArea *m_summaryScroll = nullptr;
    QScrollArea *m_columnScroll = nullptr;
    QWidget *m_column = nullptr;
    QLabel *m_badge = nullptr;
    QPushButton *m_emptyCart = nullptr;
    QPushButton *m_startAdding = nullptr;
    QHash<QString, OrderWizardCartLineCard *> m_cards;
    QStringList m_cardOrder;
    QWidget *m_customerBox = nullptr;
    QLabel *m_customerName = nullptr;
    QLabel *m_customerPhone = nullptr;
    QPushButton *m_changeCustomer = nullptr;
    QWidget *m_deliveryBox = nullptr;
    QLabel *m_deliveryDate = nullptr;
    QPushButton *m_changeDelivery = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_lineCount = nullptr;
    QLabel *m_totalQuantity = nullptr;
    QLabel *m_subtotal = nullptr;
    QWidget *m_discountRow = nullptr;
    QLabel *m_discountValue = nullptr;
    QPushButton *m_discountButton = nullptr;
    QLabel *m_total = nullptr;
    bool m_sideBySide = true;
    bool m_arranged = false;
};

} // namespace korvane
