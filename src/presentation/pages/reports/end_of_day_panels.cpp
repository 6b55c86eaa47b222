#include "presentation/pages/reports/end_of_day_panels.h"

namespace korvane {

EodSalesSummaryPanel::EodSalesSummaryPanel(QWidget *parent) : QWidget(parent) { }
void EodSalesSummaryPanel::setReport(const EndOfDayReport &) { }
void EodSalesSummaryPanel::resizeEvent(QResizeEvent *) { }
void EodSalesSummaryPanel::arrange() { }

EodPaymentBreakdownPanel::EodPaymentBreakdownPanel(QWidget *parent) : QWidget(parent) { }
void EodPaymentBreakdownPanel::setReport(const EndOfDayReport &report) { m_report = report; }
void EodPaymentBreakdownPanel::setExpanded(bool expanded) { m_expanded = expanded; }
void EodPaymentBreakdownPanel::render() { }

EodOrderPanel::EodOrderPanel(QWidget *parent) : QWidget(parent) { }
void EodOrderPanel::setReport(const EndOfDayReport &report) { m_breakdown = report.orderBreakdown; }
void EodOrderPanel::setExpanded(bool expanded) { m_expanded = expanded; }
void EodOrderPanel::render() { }

EodReceivablesPanel::EodReceivablesPanel(QWidget *parent) : QWidget(parent) { }
void EodReceivablesPanel::setReport(const EndOfDayReport &report) { m_receivables = report.receivables; }
void EodReceivablesPanel::setExpanded(bool expanded) { m_expanded = expanded; }
void EodReceivablesPanel::render() { }

} // namespace korvane
