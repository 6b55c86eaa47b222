/*
 * Limits the text of a line edit through a filter and paints a fixed prefix and suffix inside its
 * frame. The validator rewrites the text in place on an edit instead of refusing it. The affixes
 * are not part of the text: setting one reserves a text margin, and the paint event draws into
 * that strip after the base class has drawn the field.
 */
#include "presentation/widgets/decimal_field.h"

#include "config/theme/app_colors.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace korvane {

namespace {

constexpr int kAffixGap = 4;

} // namespace

LeadingTextValidator::LeadingTextValidator(Filter filter, QObject *parent)
    : QValidator(parent)
    , m_filter(std::move(filter))
{ }

// Only the lengths are compared, so the filter must shorten the text to have an effect; swapping
// characters at equal length would go unnoticed.
QValidator::State LeadingTextValidator::validate(QString &input, int &pos) const
{
    const QString kept = m_filter(input);
    if (kept.size() != input.size()) {
        input = kept;
        // The cursor may have stood in the part just cut off, so it is pulled back to the new end.
        pos = qMin(pos, int(kept.size()));
    }
    return Acceptable;
}

DecimalField::DecimalField(Filter filter, QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new LeadingTextValidator(std::move(filter), this));
    setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

void DecimalField::setPrefix(const QString &prefix)
{
    m_prefix = prefix;
    updateMargins();
}

void DecimalField::setSuffix(const QString &suffix)
{
    m_suffix = suffix;
    updateMargins();
}

void DecimalField::updateMargins()
{
    const QFontMetrics metrics(font());
    const int left = m_prefix.isEmpty() ? 0 : metrics.horizontalAdvance(m_prefix) + kAffixGap;
    const int right = m_suffix.isEmpty() ? 0 : metrics.horizontalAdvance(m_suffix) + kAffixGap;
    setTextMargins(left, 0, right, 0);
    update();
}

void DecimalField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (m_prefix.isEmpty() && m_suffix.isEmpty())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // This rectangle does not take the text margins into account, so text drawn at its edges lands
    // in the strips that updateMargins reserved.
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(isEnabled() ? AppColors::muted : AppColors::hint);
    if (!m_prefix.isEmpty())
        painter.drawText(contents, Qt::AlignLeft | Qt::AlignVCenter, m_prefix);
    if (!m_suffix.isEmpty())
        painter.drawText(contents, Qt::AlignRight | Qt::AlignVCenter, m_suffix);
}

void DecimalField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // After the click that gave the focus has placed the cursor, so the selection stays.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

} // namespace korvane
