#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace korvane {

class MoneyField;

// The dialog that sets a discount on a whole cart, as an amount in lira or a percentage of the
// subtotal, with one-tap percentage presets and the resulting grand total. The amount it hands
// to the apply action is never below 0 nor above the subtotal; it stores nothing itself.
class DiscountDialog : public QWidget
{
    Q_OBJECT
public:
    using ApplyAction = std::function<void(double discount)>;

    static constexpr int kPresets[] = { 5, 10, 15, 20, 25, 50 };

    DiscountDialog(ApplyAction onApply,
                   double currentDiscount,
                   double subtotal,
                   QWidget *parent = nullptr);

    // Opens the dialog over `host` and finishes once it has closed. The close button, "Vazgeç"
    // and a tap outside call nothing.
    static QCoro::Task<> show(QWidget *host, ApplyAction onApply, double currentDiscount,
                              double subtotal);
    using QWidget::show;

    bool isPercentageMode() const { return m_percentageMode; }
    double discountAmount() const { return m_discount; }
    // The field text without decimals ",00": "12", "12,50"; empty for 0 or less.
    static QString amountFieldText(double amount);

    MoneyField *field() const { return m_field; }
    QLabel *fieldLabel() const { return m_fieldLabel; }
    QLabel *discountLabel() const { return m_discountLabel; }
    QLabel *totalLabel() const { return m_totalLabel; }
    QPushButton *amountModeButton() const { return m_amountMode; }
    QPushButton *percentageModeButton() const { return m_percentageModeButton; }
    QList<QPushButton *> presetChips() const { return m_presets; }
    // None when the dialog opened without a discount.
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *applyButton() const { return m_apply; }
    QToolButton *closeButton() const { return m_close; }

private:
    void onValueChanged();
    void setPercentagePreset(int percentage);
    void setPercentageMode(bool on);
    void setDiscount(double amount);
    void refresh();
    void finish(bool apply, double amount);

    ApplyAction m_onApply;
    double m_subtotal;
    double m_discount = 0.0;
    bool m_percentageMode = false;
    MoneyField *m_field = nullptr;
    QLabel *m_fieldLabel = nullptr;
    QLabel *m_discountLabel = nullptr;
    QLabel *m_totalLabel = nullptr;
    QPushButton *m_amountMode = nullptr;
    QPushButton *m_percentageModeButton = nullptr;
    QList<QPushButton *> m_presets;
    QPushButton *m_remove = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace korvane
