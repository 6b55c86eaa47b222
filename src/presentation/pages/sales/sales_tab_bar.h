#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// The "Sepet" tab's icon: a basket with a red badge counting the cart's quantities (a weighed
// line counts its grams). A count larger than the last one shown makes the icon pulse once.
class AnimatedCartTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPulseMs = 500;

    explicit AnimatedCartTab(QWidget *parent = nullptr);

    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    // Empty while the count is 0.
    QString badgeText() const;
    qreal scale() const { return m_scale; }
    // How many pulses were started.
    int pulses() const { return m_pulses; }
    bool isPulsing() const;
    // The icon's colour follows the tab's selection.
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_pulse = nullptr;
    qint64 m_count = 0;
    qreal m_scale = 1.0;
    int m_pulses = 0;
    QColor m_color;
};

// The bottom tab bar of the narrow counter: "Katalog" and "Sepet" with the animated cart icon.
class SalesTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit SalesTabBar(QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    AnimatedCartTab *cartIcon() const { return m_cartIcon; }
    // The tab's rectangle, for a tap.
    QRect tabRect(int index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tabTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AnimatedCartTab *m_cartIcon = nullptr;
    int m_current = 0;
};

} // namespace korvane
