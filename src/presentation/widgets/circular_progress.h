#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace korvane {

// A small spinning arc for work that is running (Qt's progress bar has no circular form).
class CircularProgress : public QWidget
{
    Q_OBJECT
public:
    explicit CircularProgress(const QColor &color, int diameter = 18, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QSize sizeHint() const override { return { m_diameter, m_diameter }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_diameter;
    QVariantAnimation *m_spin = nullptr;
};

} // namespace korvane
