/*
 * Keeps the layouts sorted by breakpoint and holds at most one of them in its box at a time.
 * Adding a layout and resizing both ask layoutFor for the fitting one and pass it to select, which
 * swaps the widgets and emits currentChanged only on a real change.
 */
#include "presentation/widgets/responsive_switch.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane {

ResponsiveSwitch::ResponsiveSwitch(QWidget *parent)
    : QWidget(parent)
    , m_box(new QVBoxLayout(this))
{
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    // The shown layout's minimum width must not hold the switch open: only a narrower width
    // lets it choose the narrower layout.
    m_box->setSizeConstraint(QLayout::SetNoConstraint);
}

QSize ResponsiveSwitch::minimumSizeHint() const
{
    return { 0, m_current ? m_current->minimumSizeHint().height() : 0 };
}

void ResponsiveSwitch::addLayout(int fromWidth, QWidget *layout)
{
    layout->setParent(this);
    layout->hide();
    // An equal breakpoint goes in after the existing ones, and layoutFor lets the last match win,
    // so the layout added later shows.
    const auto at = std::upper_bound(m_entries.begin(),
                                     m_entries.end(),
                                     fromWidth,
                                     [](int w, const Entry &e) { return w < e.fromWidth; });
    m_entries.insert(at, Entry { fromWidth, layout });
    select(layoutFor(width()));
}

QWidget *ResponsiveSwitch::layoutFor(int width) const
{
    if (m_entries.isEmpty())
        return nullptr;
    // The fallback is the entry with the lowest breakpoint. With 600 and 900, a width of 300 or
    // 700 gives the 600 layout and 1000 gives the 900 one.
    QWidget *chosen = m_entries.first().layout;
    for (const Entry &entry : m_entries) {
        if (entry.fromWidth <= width)
            chosen = entry.layout;
    }
    return chosen;
}

void ResponsiveSwitch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    select(layoutFor(event->size().width()));
}

void ResponsiveSwitch::select(QWidget *layout)
{
    if (layout == m_current)
        return;
    if (m_current) {
        m_box->removeWidget(m_current);
        m_current->hide();
    }
    m_current = layout;
    if (m_current) {
        m_box->addWidget(m_current);
        m_current->show();
    }
    Q_EMIT currentChanged(m_current);
}

} // namespace korvane
