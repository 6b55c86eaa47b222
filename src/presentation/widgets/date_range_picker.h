#pragma once

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCalendarWidget;
class QLabel;
class QPushButton;

namespace korvane {

class OverlayDialog;

// A first and a last day, picked on one month calendar: the first tap sets the first day, the
// next one on or after it the last day (a tap before it starts again there), a third tap starts
// a new range. "Tamam" takes the range (a single tapped day is a one-day range), "İptal" and the
// backdrop keep the old one.
class DateRangePicker : public QWidget
{
    Q_OBJECT
public:
    using Range = std::pair<QDate, QDate>;

    DateRangePicker(QDate minimum,
                    QDate maximum,
                    std::optional<Range> initial,
                    QWidget *parent = nullptr);

    // Opens a picker over `host`; `onChosen` runs only when a range is taken.
    static OverlayDialog *open(QWidget *host,
                               QDate minimum,
                               QDate maximum,
                               std::optional<Range> initial,
                               std::function<void(Range)> onChosen);

    // As a tap on the day.
    void tap(QDate day);
    std::optional<Range> range() const;
    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *acceptButton() const { return m_accept; }

    // "dd.MM.yy - dd.MM.yy".
    static QString format(const Range &range);

    // Replaces the heading and the two buttons' texts ("Tarih Aralığı Seçin", "Tamam", "İptal").
    void setTexts(const QString &heading, const QString &accept, const QString &cancel);

Q_SIGNALS:
    void accepted(korvane::DateRangePicker::Range range);
    void rejected();

private:
    void paintRange();

    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_cancel = nullptr;
    std::optional<QDate> m_first;
    std::optional<QDate> m_last;
    std::optional<Range> m_painted;
};

} // namespace korvane
