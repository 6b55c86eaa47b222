#pragma once

#include "presentation/widgets/host_overlay.h"

#include <QEvent>

class QMouseEvent;

namespace korvane {

// A modal sheet that slides up from the bottom of its host over a scrim: white, top corners of
// radius 18, a drag handle on top. Dragging the handle down by more than a third of the sheet,
// a tap on the scrim or Escape close it as rejected (unless not dismissible). At most 640 wide,
// centred, as tall as its content (following it while open) but at most a fraction of the
// host's height (9/10 unless set). A sheet given drag heights instead opens at a set fraction
// of the host's height, and its handle drags it between the minimum and the maximum; let go
// below the minimum, it closes as rejected.
class BottomSheet : public HostOverlay
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;
    static constexpr int kHandleArea = 32;

    // The sheet takes ownership of `content`.
    BottomSheet(QWidget *host, QWidget *content);

    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    void setMaxHeightFraction(qreal fraction);
    // Fractions of the host's height: where the sheet opens and the range it is dragged in.
    void setDragHeights(qreal openFraction, qreal minFraction, qreal maxFraction);
    // The sheet's height as a fraction of the host's, while it has drag heights; else 0.
    qreal heightFraction() const { return m_sizeFraction; }

    // Opens a sheet with `content` over `host` and finishes with its result.
    static QCoro::Task<int> show(QWidget *host, QWidget *content);
    using QWidget::show;

protected:
    void layoutContent() override;
    bool isOnScrim(const QPoint &pos) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Follows a drag that started on the handle; true when the event belonged to it.
    bool dragHandle(QEvent::Type type, const QMouseEvent &mouse);

    QWidget *m_panel = nullptr;
    QWidget *m_content = nullptr;
    qreal m_maxHeightFraction = 0.9;
    qreal m_dragOffset = 0;
    qreal m_dragStartY = -1;
    qreal m_sizeFraction = 0;
    qreal m_minFraction = 0;
    qreal m_maxFraction = 0;
    qreal m_dragStartFraction = 0;
};

} // namespace korvane
