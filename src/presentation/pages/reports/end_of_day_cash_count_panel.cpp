#include "presentation/pages/reports/end_of_day_cash_count_panel.h"

#include <QLineEdit>

namespace korvane {

EodCashCountPanel::EodCashCountPanel(Container &container, QLineEdit *countedCashInput, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_input(countedCashInput)
{ }

void EodCashCountPanel::setReport(const EndOfDayReport &report) { m_report = report; }
double EodCashCountPanel::expected() const { return 0.0; }
qint64 EodCashCountPanel::differenceCents() const { return 0; }
bool EodCashCountPanel::hasCounted() const { return false; }
void EodCashCountPanel::setShowExpenses(bool show) { m_showExpenses = show; }
void EodCashCountPanel::saveCashCount() { }
void EodCashCountPanel::openDenominationSheet() { }
void EodCashCountPanel::editOpeningBalance() { }
void EodCashCountPanel::openAddExpenseDialog() { }
double EodCashCountPanel::readAmount(const QString &) { return 0.0; }
double EodCashCountPanel::readGroupedAmount(const QString &) { return 0.0; }
void EodCashCountPanel::restrictToAmountCharacters(QLineEdit *) { }
void EodCashCountPanel::takeReport(const EndOfDayReport &, bool) { }
void EodCashCountPanel::render() { }
void EodCashCountPanel::renderResult() { }
void EodCashCountPanel::deleteExpense(const QString &) { }
QCoro::Task<> EodCashCountPanel::runDenominationSheet(QPointer<EodCashCountPanel>) { co_return; }
QCoro::Task<> EodCashCountPanel::runOpeningBalanceDialog(QPointer<EodCashCountPanel>) { co_return; }

EodOpeningBalanceDialog::EodOpeningBalanceDialog(double, QWidget *parent) : QWidget(parent) { }
QCoro::Task<std::optional<double>> EodOpeningBalanceDialog::ask(QWidget *, double) { co_return std::nullopt; }

const QStringList &EodAddExpenseDialog::categories()
{
    static const QStringList list { QStringLiteral("Kargo"), QStringLiteral("Yemek & Çay"),
                                    QStringLiteral("Temizlik & Sarf"), QStringLiteral("Personel Avansı"),
                                    QStringLiteral("Kırtasiye"), QStringLiteral("Genel Gider") };
    return list;
}

EodAddExpenseDialog::EodAddExpenseDialog(Container &container,
                                         QDateTime day,
                                         std::function<void()> onDone,
                                         QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_day(std::move(day))
    , m_onDone(std::move(onDone))
{ }

void EodAddExpenseDialog::open(QWidget *, Container &, QDateTime, std::function<void()>) { }
void EodAddExpenseDialog::submit() { }
void EodAddExpenseDialog::setSaving(bool saving) { m_saving = saving; }

} // namespace korvane
