/*
 * Lets the user choose a span of days with two clicks on a single calendar. Each click goes
 * through tap(), which moves m_first and m_last, and then through paintRange(), which recolours
 * the days and refreshes the summary and the accept button. range() derives the result from those
 * two fields, and m_painted remembers which days carry colour so that they can be reset. open()
 * wraps the picker in a dialog and passes the accepted range to a callback.
 */
#include "presentation/widgets/date_range_picker.h"

#include "config/theme/app_colors.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace korvane {

DateRangePicker::DateRangePicker(QDate minimum,
                                 QDate maximum,
                                 std::optional<Range> initial,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(12);
    m_heading
            = KitText::label(QStringLiteral("Tarih Aralığı Seçin"), AppTextStyle::titleLarge, this);
    column->addWidget(m_heading);
    m_summary = KitText::label(QString(), AppTextStyle::bodyMedium, this);
    m_summary->setObjectName(QStringLiteral("dateRangeSummary"));
    KitText::setColor(m_summary, AppColors::muted);
    column->addWidget(m_summary);

    m_calendar = new QCalendarWidget(this);
    // The calendar emits clicked only for days within these limits, so tap() does not check them
    // again.
    m_calendar->setDateRange(minimum, maximum);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    column->addWidget(m_calendar, 1);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate day) { tap(day); });

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("İptal"), this);
    m_cancel->setProperty("kind", "text");
    connect(m_cancel, &QPushButton::clicked, this, &DateRangePicker::rejected);
    buttons->addWidget(m_cancel);
    m_accept = new QPushButton(QStringLiteral("Tamam"), this);
    m_accept->setProperty("kind", "text");
    connect(m_accept, &QPushButton::clicked, this, [this] {
        if (const std::optional<Range> chosen = range())
            Q_EMIT accepted(*chosen);
    });
    buttons->addWidget(m_accept);
    column->addLayout(buttons);

    // The given pair is taken as it is, so its first day must not lie after its second. Setting
    // the selected date emits no clicked signal and therefore does not count as a tap.
    if (initial) {
        m_first = initial->first;
        m_last = initial->second;
        m_calendar->setSelectedDate(initial->second);
    }
    paintRange();
}

OverlayDialog *DateRangePicker::open(QWidget *host,
                                     QDate minimum,
                                     QDate maximum,
                                     std::optional<Range> initial,
                                     std::function<void(Range)> onChosen)
{
    auto *picker = new DateRangePicker(minimum, maximum, initial);
    OverlayDialogOptions options;
    options.maxCardSize = QSize(400, 440);
    options.cornerRadius = 16;
    auto *dialog = new OverlayDialog(host, picker, options);
    dialog->setObjectName(QStringLiteral("dateRangeDialog"));
    connect(picker, &DateRangePicker::rejected, dialog, [dialog] { dialog->reject(); });
    // The dialog is accepted before the callback runs. Cancelling only rejects the dialog and
    // never reaches onChosen, which may also be empty.
    connect(picker, &DateRangePicker::accepted, dialog, [dialog, onChosen](Range chosen) {
        dialog->accept();
        if (onChosen)
            onChosen(chosen);
    });
    dialog->open();
    return dialog;
}

void DateRangePicker::setTexts(const QString &heading, const QString &accept, const QString &cancel)
{
    m_heading->setText(heading);
    m_accept->setText(accept);
    m_cancel->setText(cancel);
}

void DateRangePicker::tap(QDate day)
{
    // A tap starts a new range when there is none, when the last one is complete, or when the day
    // lies before the start. Tapping 10 and 14 gives 10 to 14; a further tap on 12 starts again at
    // 12, and one on 8 then moves the start to 8. Tapping 8 once more completes a one-day range.
    if (!m_first || m_last || day < *m_first) {
        m_first = day;
        m_last.reset();
    } else {
        m_last = day;
    }
    paintRange();
}

std::optional<DateRangePicker::Range> DateRangePicker::range() const
{
    if (!m_first)
        return std::nullopt;
    // With only the start chosen the range is that single day, so one tap is enough to accept.
    return Range { *m_first, m_last.value_or(*m_first) };
}

QString DateRangePicker::format(const Range &range)
{
    // Days and months are padded and the year has two digits: 3 to 12 May 2024 gives "03.05.24 -
    // 12.05.24".
    const QString pattern = QStringLiteral("dd.MM.yy");
    return range.first.toString(pattern) + QStringLiteral(" - ") + range.second.toString(pattern);
}

void DateRangePicker::paintRange()
{
    // The old days are reset before m_painted is overwritten, because the calendar keeps a format
    // per date and days that left the range would otherwise stay coloured.
    if (m_painted)
        for (QDate d = m_painted->first; d <= m_painted->second; d = d.addDays(1))
            m_calendar->setDateTextFormat(d, QTextCharFormat());
    m_painted = range();
    m_accept->setEnabled(m_painted.has_value());
    if (!m_painted) {
        m_summary->setText(QStringLiteral("Başlangıç gününü seçin"));
        return;
    }
    QTextCharFormat inside;
    inside.setBackground(AppColors::primaryContainer);
    inside.setForeground(AppColors::onPrimaryContainer);
    for (QDate d = m_painted->first; d <= m_painted->second; d = d.addDays(1))
        m_calendar->setDateTextFormat(d, inside);
    // The end days are painted after the loop so that their stronger format replaces the inner
    // one. For a one-day range both calls hit the same date.
    QTextCharFormat end = inside;
    end.setBackground(AppColors::primary);
    end.setForeground(AppColors::onPrimary);
    end.setFontWeight(QFont::Bold);
    m_calendar->setDateTextFormat(m_painted->first, end);
    m_calendar->setDateTextFormat(m_painted->second, end);
    m_summary->setText(format(*m_painted));
}

} // namespace korvane
