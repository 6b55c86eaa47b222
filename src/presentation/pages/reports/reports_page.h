#pragma once

#include "domain/models/report_models.h"
#include "platform/container/container.h"
#include "presentation/pages/reports/reports_tab_parts.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>

class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class CircularProgress;
class KorvaneChip;
class OverlayDialog;

// One tab of the reports screen's tab bar: its icon above its text, 46 high; the selected one
// sits on a raised white indicator with a heavier, darker label.
class ReportsTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    ReportsTabButton(const QString &icon, const QString &text, QWidget *parent = nullptr);

    static constexpr int kHeight = 46;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

// The reports screen: a top bar with the export menu, the period selector, a bar of five tabs
// (sales, products, receivables, analysis, end of day) and the tab bodies under them, centred
// and at most 1440 wide. The period starts at this month and is handed to every tab that has
// one and to the report controller. A body is built when its tab is first shown and kept, except
// the end-of-day screen, which is discarded when another tab is shown. One export runs at a
// time; while it runs the menu gives way to a progress indicator.
class ReportsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 720;
    static constexpr int kMaxWidth = 1440;
    static constexpr int kTabCount = 5;
    static constexpr int kEndOfDayTab = 4;

    explicit ReportsPage(Container &container, QWidget *parent = nullptr);

    // "Bugünün" for today, else the first and last day as "d MMM" in Turkish joined by " – ".
    static QString rangeDescription(const DateRange &range);

    const DateRange &range() const { return m_range; }
    // As a tap on a preset chip or a confirmed custom range.
    void selectRange(const DateRange &range);
    // Opens the date range picker over the window: 1 January two years back to today, the shown
    // range preselected; a confirmed range becomes a custom period.
    OverlayDialog *pickCustomRange();

    // Writes and shares the export `type` of the shown period; a failure is shown as a notice.
    // Refused while another export runs.
    QCoro::Task<> exportReport(QString type);
    bool isExporting() const { return m_exporting; }
    // Opens the export menu under its button; none while an export runs.
    QMenu *openExportMenu();

    int currentTab() const { return m_current; }
    void setCurrentTab(int index);
    // The body of tab `index` when it has been built (and, for the end of day, not discarded).
    QWidget *tabBody(int index) const;

    bool isCompact() const { return m_compact; }
    QLabel *subtitle() const { return m_subtitle; }
    QWidget *liveBadge() const { return m_liveBadge; }
    QPushButton *exportButton() const { return m_exportButton; }
    QLabel *exportText() const { return m_exportText; }
    CircularProgress *exportProgress() const { return m_exportProgress; }
    const QList<KorvaneChip *> &presetChips() const { return m_chips; }
    QToolButton *customRangeButton() const { return m_customButton; }
    ReportsTabButton *tabButton(int index) const { return m_tabButtons.at(index); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildControls();
    QWidget *buildTabBar();
    void applyCompact();
    void showRange();
    void setExporting(bool exporting);
    void goBack();

    Container &m_container;
    DateRange m_range = DateRange::thisMonth();
    bool m_exporting = false;
    bool m_compact = false;
    int m_current = -1;

    QLabel *m_subtitle = nullptr;
    QWidget *m_liveBadge = nullptr;
    QPushButton *m_exportButton = nullptr;
    QLabel *m_exportText = nullptr;
    QLabel *m_exportArrow = nullptr;
    CircularProgress *m_exportProgress = nullptr;
    QBoxLayout *m_controlsBox = nullptr;
    QList<KorvaneChip *> m_chips;
    QList<DateRange> m_chipRanges;
    QToolButton *m_customButton = nullptr;
    QList<ReportsTabButton *> m_tabButtons;
    QStackedWidget *m_stack = nullptr;
    std::array<QVBoxLayout *, kTabCount> m_slots {};
    std::array<ReportsTabPart, kTabCount> m_parts {};
    QPointer<QWidget> m_endOfDay;
};

} // namespace korvane
