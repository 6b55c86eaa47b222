#pragma once

#include "domain/models/customer_entity.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVariantAnimation;

namespace korvane {

class Container;
class CircularProgress;
class KorvaneSwitch;

// The customer's debt or credit at the top of the collection form.
class CustomerSummaryCard : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerSummaryCard(QWidget *parent = nullptr);
    void setCustomer(const CustomerEntity &customer);
};

// The amount the cashier takes, with the take-all chip while the customer owes something.
class AmountInputField : public QWidget
{
    Q_OBJECT
public:
    explicit AmountInputField(QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    void setDebt(bool hasDebt, double debt);
    // The check made on submit; its message is shown under the input. True when it passed.
    bool validate();
    // The message for `text`, none when it is a positive amount.
    static std::optional<QString> refusal(const QString &text);

private:
    QLineEdit *m_input = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_takeAll = nullptr;
    double m_debt = 0;
};

// The balance the account will show once the entered amount is collected.
class BalancePreviewCard : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QString line;
        bool positive; // the card's green look with the check mark
        bool lineGreen;
    };
    static Look look(double balanceAfter);

    explicit BalancePreviewCard(QWidget *parent = nullptr);
    void setBalanceAfter(double balanceAfter);

private:
    QLabel *m_icon = nullptr;
    QLabel *m_line = nullptr;
};

// One of the two method buttons; its fill follows the selection over 180 ms.
class MethodToggle : public QAbstractButton
{
    Q_OBJECT
public:
    MethodToggle(const QString &label, const QString &icon, const QColor &color, QWidget *parent);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return { 160, 56 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
    bool m_selected = false;
    qreal m_fill = 0;
    QVariantAnimation *m_animation = nullptr;
};

// The receipt switch and the workstation's receipt printer, or the warning that none is routed.
class CollectionPrinterSettingsCard : public QWidget
{
    Q_OBJECT
public:
    CollectionPrinterSettingsCard(Container &container,
                                  bool print,
                                  std::function<void(bool)> onChanged,
                                  QWidget *parent = nullptr);
    void setPrint(bool print);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();

    Container &m_container;
    std::function<void(bool)> m_onChanged;
    QLabel *m_icon = nullptr;
    QLabel *m_printer = nullptr;
    KorvaneSwitch *m_switch = nullptr;
};

// A payment taken from one customer against the account, in cash or by card. Wider than 800 the
// form is a card over the dimmed previous screen; a tap beside it closes the screen.
class CollectionPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCardBreakpoint = 800;

    CollectionPage(Container &container, QString customerId, QWidget *parent = nullptr);
    ~CollectionPage() override;

    bool isSubmitting() const { return m_submitting; }
    QString method() const { return m_method; }
    bool printReceipt() const { return m_printReceipt; }
    // Whether the form is shown as a card over the dimmed previous screen.
    bool isCard() const { return width() > kCardBreakpoint; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void render();
    void showStatus(const QString &text, bool withClose);
    void buildForm();
    void updateForm();
    void placeCard();
    void setMethod(const QString &method);
    void setSubmitting(bool submitting);
    double enteredAmount() const;
    void close();
    QCoro::Task<> submit();
    QCoro::Task<> queueReceipt(double amount, QString method, std::optional<QString> note);
    void invalidateViews();

    Container &m_container;
    QString m_id;
    std::optional<CustomerEntity> m_customer;
    QString m_method = QStringLiteral("cash");
    bool m_submitting = false;
    bool m_recorded = false;
    bool m_printReceipt = true;
    bool m_printLatched = false;
    QPixmap m_backdrop;

    QWidget *m_card = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_subtitle = nullptr;
    CustomerSummaryCard *m_summary = nullptr;
    AmountInputField *m_amount = nullptr;
    BalancePreviewCard *m_preview = nullptr;
    MethodToggle *m_cash = nullptr;
    MethodToggle *m_cardMethod = nullptr;
    QPlainTextEdit *m_note = nullptr;
    CollectionPrinterSettingsCard *m_printer = nullptr;
    QPushButton *m_save = nullptr;
    CircularProgress *m_progress = nullptr;
};

} // namespace korvane
