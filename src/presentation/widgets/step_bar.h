#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// A row of numbered steps: each a round sign (32 across) with its label under it, joined by
// short lines. Steps before the current one show a check mark, the current one its icon on the
// accent colour, later ones their icon in grey. A step may carry a small badge text at the top
// right of its sign. A tap on a step emits stepTapped; the owner decides whether to move.
class StepBar : public QWidget
{
    Q_OBJECT
public:
    struct Step
    {
        QString label;
        // A kit icon name (resources/icons).
        QString icon;
    };

    static constexpr int kSignSize = 32;
    static constexpr int kLineWidth = 28;
    static constexpr int kAnimationMs = 250;

    explicit StepBar(QList<Step> steps, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    QString badge(int index) const;
    // An empty text hides the badge.
    void setBadge(int index, const QString &text);
    void setAccentColor(const QColor &color);
    int count() const { return int(m_steps.size()); }

    // The sign of step `index`, in the bar's coordinates (for taps in tests).
    QRect signRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void stepTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int stepWidth() const;
    int stepAt(const QPoint &pos) const;

    QList<Step> m_steps;
    QStringList m_badges;
    int m_current = 0;
    int m_previous = 0;
    qreal m_progress = 1.0;
    QColor m_accent { 0x16, 0xA3, 0x4A };
    QVariantAnimation *m_animation = nullptr;
};

} // namespace korvane
