#pragma once

#include <QWidget>

namespace korvane {

// The update's progress: 12 high with rounded ends on a light grey track, blue below half, cyan
// from half and green from 90 %.
class UpdateProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateProgressBar(QWidget *parent = nullptr);

    void setProgress(double progress);
    double progress() const { return m_progress; }
    QColor fillColor() const;
    QSize sizeHint() const override { return { 240, 12 }; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress = 0.0;
};

} // namespace korvane
