#pragma once

#include "domain/models/end_of_day_report.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace korvane {

class CircularProgress;
class Container;

// The drawer reconciliation of one day: what went into and out of the drawer, the cash that
// should be there, the counted cash (typed, or from the banknote sheet), the surplus or
// shortfall, and the save. The opening float may be changed here for the next save; expenses
// are recorded and removed at once. Every write goes through the day's actions, which refresh
// the report; the counted-cash input belongs to the screen and keeps its text across reports.
class EodCashCountPanel : public QWidget
{
    Q_OBJECT
public:
    EodCashCountPanel(Container &container, QLineEdit *countedCashInput, QWidget *parent = nullptr);

    void setReport(const EndOfDayReport &report);

    double counted() const { return m_counted; }
    double openingBalance() const { return m_openingBalance; }
    double expected() const;
    // Counted minus expected in whole kuruş, so rounding noise never shows as a difference.
    qint64 differenceCents() const;
    bool hasCounted() const;
    bool isSaving() const { return m_saving; }
    bool showsExpenses() const { return m_showExpenses; }
    void setShowExpenses(bool show);

    void saveCashCount();
    // Each opens its dialog or sheet over the window and returns at once.
    void openDenominationSheet();
    void editOpeningBalance();
    void openAddExpenseDialog();

private:
    void takeReport(const EndOfDayReport &report, bool first);
    void render();
    void renderResult();
    void deleteExpense(const QString &expenseId);
    static QCoro::Task<> runDenominationSheet(QPointer<EodCashCountPanel> panel);
    static QCoro::Task<> runOpeningBalanceDialog(QPointer<EodCashCountPanel> panel);

    Container &m_container;
    QPointer<QLineEdit> m_input;
    std::optional<EndOfDayReport> m_report;
    double m_counted = 0.0;
    double m_openingBalance = 0.0;
    bool m_showExpenses = false;
    bool m_saving = false;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_resultArea = nullptr;
    QVBoxLayout *m_resultLayout = nullptr;
};

// The opening-float dialog: the typed float on "Uygula" (an empty field is 0), nothing on
// "İptal". It writes nothing.
class EodOpeningBalanceDialog : public QWidget
{
    Q_OBJECT
public:
    explicit EodOpeningBalanceDialog(double current, QWidget *parent = nullptr);

    // Shows the dialog over `host` and finishes with the value, or nothing when cancelled.
    static QCoro::Task<std::optional<double>> ask(QWidget *host, double current);

    QLineEdit *field() const { return m_field; }

Q_SIGNALS:
    void applied(double value);
    void cancelled();

private:
    QLineEdit *m_field = nullptr;
};

// Records cash taken out of the drawer for one day: a category, an amount and a description.
// A refused amount or a failed write keeps the dialog open.
class EodAddExpenseDialog : public QWidget
{
    Q_OBJECT
public:
    static const QStringList &categories();

    EodAddExpenseDialog(Container &container,
                        QDateTime day,
                        std::function<void()> onDone,
                        QWidget *parent = nullptr);

    // Shows the dialog over `host` and returns at once.
    static void open(QWidget *host, Container &container, QDateTime day, std::function<void()> onDone);

    void submit();
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    void closeRequested();

private:
    void setSaving(bool saving);

    Container &m_container;
    QDateTime m_day;
    std::function<void()> m_onDone;
    bool m_saving = false;
    QComboBox *m_category = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_description = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_submit = nullptr;
    CircularProgress *m_ring = nullptr;
};

} // namespace korvane
