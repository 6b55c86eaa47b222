#pragma once

#include "domain/models/end_of_day_report.h"
#include "domain/models/report_models.h"
#include "platform/container/container.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace korvane {

class CircularProgress;
class EodCashCountPanel;
class EodOrderPanel;
class EodPaymentBreakdownPanel;
class EodReceivablesPanel;
class EodSalesSummaryPanel;
class OverlayDialog;

// What the day-end print of one day carries: the headline figures and the printed lines.
struct EndOfDayPrint
{
    ReportSummary summary;
    QList<CategoryRevenue> lines;

    // The paid figure is what the day took in, cash and card, without the drawer's opening float;
    // the period is the day shown, so only today's report is labelled as today.
    static EndOfDayPrint of(const EndOfDayReport &report, QDate today);
};

// The end-of-day screen: the day report of one chosen day in five sections (sales summary,
// payment mix, cash count, orders, receivables), the choice of another day, a reload, the
// WhatsApp summary and the day-end print.
//
// Reports stay cached per day, so a day read before shows its figures at once; a reload of the
// day shown keeps the previous figures (or the failure) and the buttons until the new answer.
// The counted-cash input belongs to the screen and survives day changes and reloads.
class EndOfDayPage : public QWidget
{
    Q_OBJECT
public:
    static inline const QDate kFirstDay { 2024, 1, 1 };

    explicit EndOfDayPage(Container &container, QWidget *parent = nullptr);
    ~EndOfDayPage() override;

    QDate selectedDay() const { return m_day; }
    // As a pick in the date picker; days outside 1 January 2024 … today are refused.
    void selectDay(QDate day);
    void reload();

    // Opens the date picker over the window; it offers 1 January 2024 to today.
    OverlayDialog *pickDate();
    QCoro::Task<> printReport(EndOfDayReport report);
    OverlayDialog *showWhatsAppReportDialog(const EndOfDayReport &report);

    QLineEdit *countedCashInput() const { return m_countedCash; }
    QPushButton *dateButton() const { return m_dateButton; }
    QPushButton *whatsAppButton() const { return m_whatsApp; }
    QPushButton *printButton() const { return m_print; }
    // The report on screen, if any (it may be the previous one while a reload runs).
    const std::optional<EndOfDayReport> &shownReport() const { return m_shown; }

    // A floating message, red for an error.
    static void snack(const QString &text, bool error = false);
    // The line that tells how many of the day's rows could not be read and are not in the
    // figures; empty when every row was read.
    static QString skippedRowsText(qint64 skippedRows);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Below this width the WhatsApp and print buttons show their icons only, so the title bar
    // fits a narrow window.
    static constexpr int kCompactBelow = 720;
    void fitTitleBar();
    void watchDay();
    void render();
    void showReport(const EndOfDayReport &report);
    QWidget *buildBody();
    QWidget *buildFailure();
    void setPrinting(bool printing);

    Container &m_container;
    QDate m_day;
    ProviderSubscription m_subscription;
    QLineEdit *m_countedCash = nullptr;
    bool m_printing = false;
    // The report on screen and the day it belongs to.
    std::optional<EndOfDayReport> m_shown;
    QDate m_shownDay;
    bool m_showingFailure = false;

    QPushButton *m_dateButton = nullptr;
    QPushButton *m_reload = nullptr;
    QPushButton *m_whatsApp = nullptr;
    QPushButton *m_print = nullptr;
    CircularProgress *m_printProgress = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_salesCaption = nullptr;
    QLabel *m_skippedRows = nullptr;
    EodSalesSummaryPanel *m_salesPanel = nullptr;
    EodPaymentBreakdownPanel *m_paymentPanel = nullptr;
    EodCashCountPanel *m_cashPanel = nullptr;
    EodOrderPanel *m_orderPanel = nullptr;
    EodReceivablesPanel *m_receivablesPanel = nullptr;
};

} // namespace korvane
