#include "presentation/pages/reports/denomination_sheet.h"

namespace korvane {

const QList<int> &DenominationSheet::denominations()
{
    static const QList<int> list { 200, 100, 50, 20, 10, 5, 1 };
    return list;
}

DenominationSheet::DenominationSheet(QWidget *parent) : QWidget(parent) { }
QCoro::Task<std::optional<double>> DenominationSheet::open(QWidget *) { co_return std::nullopt; }
void DenominationSheet::increment(int denomination) { m_counts[denomination] = count(denomination) + 1; }
void DenominationSheet::decrement(int) { }
double DenominationSheet::total() const { return 0.0; }
void DenominationSheet::refresh() { }

} // namespace korvane
