#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// The progress of a short wizard, in one of two looks:
// - Dots: numbered dots joined by 2-high lines that fill the width. A done step shows a check
//   mark, the current one is larger with a soft glow and its number in white, a coming one is
//   white with a grey rim. A line is green once the step before it is done.
// - Bars: one bar per step across the width, 2 apart; a bar is green up to the current step.
// Colour and size changes take 300 ms. The indicator only shows; it takes no taps.
class StepIndicator : public QWidget
{
    Q_OBJECT
public:
    enum class Look { Dots, Bars };
    enum class StepState { Done, Current, Coming };

    static constexpr int kAnimationMs = 300;
    static constexpr int kDotSize = 26;
    static constexpr int kCurrentDotSize = 32;
    static constexpr int kBarGap = 2;

    static QColor green() { return QColor(0x11, 0x87, 0x5D); }
    static QColor grey() { return QColor(0xDF, 0xE6, 0xE1); }

    StepIndicator(int steps, Look look, QWidget *parent = nullptr);

    int count() const { return m_count; }
    Look look() const { return m_look; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The bars' height (3 by default).
    void setBarHeight(int height);

    StepState stepState(int index) const;
    // The colour a line (Dots: the one after `index`) or bar (Bars: bar `index`) settles on.
    QColor segmentColor(int index) const;
    // Where dot or bar `index` is drawn, in the indicator's coordinates.
    QRectF stepRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StepState stateFor(int index, int current) const;
    qreal dotSize(StepState state) const;
    void paintDots(QPainter &painter);
    void paintBars(QPainter &painter);

    int m_count = 0;
    Look m_look = Look::Dots;
    int m_current = 0;
    int m_previous = 0;
    int m_barHeight = 3;
    qreal m_progress = 1.0;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace korvane
