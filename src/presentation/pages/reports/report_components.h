#pragma once

#include "platform/container/async_value.h"
#include "presentation/widgets/pull_to_refresh.h"

#include <QColor>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace korvane {

class CircularProgress;

// A report amount without a currency sign in Turkish format: no decimals when the amount is
// whole, else two ("1.234", "1.234,50", "13,00" for 12.999). Callers append " TL".
QString formatReportCurrency(double amount);

// A chart's short amount: millions with one decimal and `millions` after them, else thousands
// rounded to whole ones and `thousands`, else the whole amount; a point before decimals. The
// thousands are not carried up: 999,999 gives 1000 thousands.
QString reportCompactAmount(double amount, const QString &millions, const QString &thousands);

// The colours every report tab shares.
struct ReportColors
{
    static QColor green();      // revenue, the eyebrows
    static QColor darkGreen();  // header icons
    static QColor paleGreen();  // header icon tiles
    static QColor gold();       // credit sales
    static QColor red();        // errors
    static QColor ink();        // values
    static QColor muted();      // grey-green small texts and chart labels
    static QColor border();     // light grey-green card edges
};

// The scrolling page of a report tab: the sections stacked at full width, 24 at the sides from
// 720 wide (12 below), 18 above and 32 below. The pull-down gesture, dragging the page down by
// 64 from its top (a finger or the mouse) or turning the wheel up there, runs the refresh action
// and shows the indicator until it ends, however short the content is.
class ReportScrollView : public QScrollArea
{
    Q_OBJECT
public:
    using RefreshAction = std::function<QCoro::Task<void>()>;

    static int sideMargin(int width) { return width >= 720 ? 24 : 12; }
    static constexpr int kPullDistance = PullToRefresh::kPullDistance;

    ReportScrollView(const QList<QWidget *> &sections,
                     RefreshAction refresh,
                     QWidget *parent = nullptr);

    // What the pull gesture does; ignored while a refresh runs.
    void refresh();
    bool isRefreshing() const { return m_refreshing; }
    QWidget *body() const { return m_body; }

Q_SIGNALS:
    void refreshFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> runRefresh();
    void applyMargins();

    RefreshAction m_refresh;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_sections = nullptr;
    CircularProgress *m_indicator = nullptr;
    bool m_refreshing = false;
};

// The card frame of the reports screen: radius 12, a light grey-green edge, a soft shadow, the
// background and then the content inside `padding` (18 for charts and summaries, 0 for lists).
class ReportPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kChartPadding = 18;

    explicit ReportPanel(QWidget *content,
                         int padding = kChartPadding,
                         const QColor &background = Qt::white,
                         QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content = nullptr;
    QColor m_background;
};

// A small capsule tinted with its colour, holding the icon and the label in that colour; as
// wide as its content.
class ReportPill : public QWidget
{
    Q_OBJECT
public:
    ReportPill(const QString &label,
               const QString &icon,
               const QColor &color,
               QWidget *parent = nullptr);

    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
};

// A section's heading: the icon tile, then the eyebrow in spaced green capitals, the bold title
// and the small subtitle. A pill stands at the row's end from 560 wide and on a line of its own
// under the row, at the right, below that.
class ReportSectionHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPillBesideFrom = 560;

    ReportSectionHeader(const QString &title,
                        const QString &subtitle,
                        const QString &eyebrow,
                        const QString &icon,
                        ReportPill *pill = nullptr,
                        QWidget *parent = nullptr);

    ReportPill *pill() const { return m_pill; }
    // True while the pill stands beside the texts (false without a pill).
    bool pillBeside() const { return m_pill && m_beside; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool beside);

    QBoxLayout *m_row = nullptr;
    QVBoxLayout *m_column = nullptr;
    ReportPill *m_pill = nullptr;
    bool m_beside = false;
};

// A one-line label cut with an ellipsis when its room is short; the whole text is its tooltip.
class ReportElidedLabel : public QLabel
{
    Q_OBJECT
public:
    ReportElidedLabel(const QString &text,
                      const QFont &font,
                      const QColor &color,
                      QWidget *parent = nullptr);

    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_full;
};

// One headline figure: the accent-tinted icon tile and the label, value and caption, each on one
// line and cut with an ellipsis when it does not fit; the card never grows taller for them.
class ReportMetricCard : public QWidget
{
    Q_OBJECT
public:
    ReportMetricCard(const QString &label,
                     const QString &value,
                     const QString &icon,
                     const QColor &accent,
                     const QString &caption,
                     QWidget *parent = nullptr);

    QString value() const;
    // The value as shown now, possibly cut.
    QString shownValue() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ReportElidedLabel *> m_labels; // label, value, caption
};

// The label of one chart line: a short rounded bar in its colour and the label.
class ReportLegend : public QWidget
{
    Q_OBJECT
public:
    ReportLegend(const QString &label, const QColor &color, QWidget *parent = nullptr);
};

// A white panel holding a thin spinner in a content area of the given height, standing in for
// figures that are loading so the page does not jump when they arrive.
class ReportLoadingCard : public ReportPanel
{
    Q_OBJECT
public:
    explicit ReportLoadingCard(qreal height, QWidget *parent = nullptr);
};

// A white panel saying a section has nothing to show: large grey-green icon, title, message.
class ReportEmptyState : public ReportPanel
{
    Q_OBJECT
public:
    ReportEmptyState(const QString &icon,
                     const QString &title,
                     const QString &message,
                     QWidget *parent = nullptr);
};

// A pale red card with the error icon, the message and "Tekrar dene", which runs the retry.
class ReportErrorCard : public QWidget
{
    Q_OBJECT
public:
    ReportErrorCard(const QString &message, std::function<void()> retry, QWidget *parent = nullptr);

    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_message;
};

// The place of one section's figures on a tab: shows one widget at a time (loading, empty, error
// or the content) and deletes the one it replaces.
class ReportSlot : public QWidget
{
    Q_OBJECT
public:
    explicit ReportSlot(QWidget *parent = nullptr);

    void setWidget(QWidget *widget);
    QWidget *current() const { return m_current; }

private:
    QVBoxLayout *m_box = nullptr;
    QWidget *m_current = nullptr;
};

// The cards a tab's section stands in with while its figure is not shown.
struct ReportSectionCards
{
    qreal loadingHeight;
    QString failure;
    QString emptyIcon;
    QString emptyTitle;
    QString emptyMessage;
};

// A single figure is never empty; a list is when it has no rows.
template<class T>
bool reportFigureEmpty(const T &)
{
    return false;
}
template<class Row>
bool reportFigureEmpty(const QList<Row> &rows)
{
    return rows.isEmpty();
}

// Shows a figure's state in its section: the loading card only while the section shows nothing
// yet (a reload keeps what is shown until the answer; a new range starts empty), the error card,
// the empty state, or the content, updated in place when it is already on screen.
template<class T, class Shown>
void showReportFigure(ReportSlot *slot,
                      const AsyncValue<T> &state,
                      Shown *&shown,
                      const ReportSectionCards &cards,
                      std::function<void()> retry,
                      const std::function<void(Shown *, const T &)> &update,
                      const std::function<std::pair<Shown *, QWidget *>(const T &)> &make)
{
    if (state.status() == AsyncValue<T>::Status::Error) {
        shown = nullptr;
        slot->setWidget(new ReportErrorCard(cards.failure, std::move(retry)));
        return;
    }
    if (!state.hasValue()) {
        if (!slot->current()) {
            shown = nullptr;
            slot->setWidget(new ReportLoadingCard(cards.loadingHeight));
        }
        return;
    }
    const T &figure = state.value();
    if (reportFigureEmpty(figure)) {
        shown = nullptr;
        slot->setWidget(new ReportEmptyState(cards.emptyIcon, cards.emptyTitle, cards.emptyMessage));
        return;
    }
    if (shown) {
        update(shown, figure);
        return;
    }
    const auto [content, widget] = make(figure);
    shown = content;
    slot->setWidget(widget);
}

} // namespace korvane
