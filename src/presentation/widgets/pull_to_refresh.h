#pragma once

#include <QObject>

#include <optional>

class QAbstractScrollArea;

namespace korvane {

// The pull-to-refresh gesture on a desktop scroll view: a wheel turned up while the view stands
// at its top, or a drag that starts at the top and goes down by `kPullDistance` pixels. Events of
// the view's content reach it as they bubble up to the viewport, so a press on a card pulls too.
// It only reports the pull; what a refresh is, and whether one is already running, is the
// owner's business.
class PullToRefresh : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPullDistance = 64;

    explicit PullToRefresh(QAbstractScrollArea *view);

Q_SIGNALS:
    void pulled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop() const;

    QAbstractScrollArea *m_view;
    // Where a drag that started at the view's top began, while it lasts.
    std::optional<qreal> m_pullFrom;
};

} // namespace korvane
