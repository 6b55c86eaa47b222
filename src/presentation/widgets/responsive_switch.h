#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace korvane {

// Shows one of several layouts of the same content chosen by the width it is given: the layout
// with the largest `fromWidth` not above the current width (the first one added below every
// breakpoint). The switch asks for no minimum width of its own, so a wide layout's minimum
// width never holds the switch open against a narrower window. A rule "wider than 800" is fromWidth
// 801.
class ResponsiveSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit ResponsiveSwitch(QWidget *parent = nullptr);

    // Takes ownership of `layout`.
    void addLayout(int fromWidth, QWidget *layout);

    QWidget *current() const { return m_current; }
    // The layout that a width of `width` shows.
    QWidget *layoutFor(int width) const;

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void currentChanged(QWidget *layout);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void select(QWidget *layout);

    struct Entry
    {
        int fromWidth;
        QWidget *layout;
    };
    QList<Entry> m_entries;
    QVBoxLayout *m_box = nullptr;
    QWidget *m_current = nullptr;
};

} // namespace korvane
