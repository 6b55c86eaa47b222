#pragma once

#include <QMargins>
#include <QWidget>

namespace korvane {

// The white card of the application: a thin #DFE6E1 border, corners of radius 12, the padding
// and then the child at full width, only as tall as the child needs.
class KorvaneSurface : public QWidget
{
    Q_OBJECT
public:
    explicit KorvaneSurface(QWidget *child = nullptr,
                            QMargins padding = QMargins(16, 16, 16, 16),
                            QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // Replaces the child; the previous one is deleted.
    void setChild(QWidget *child);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child = nullptr;
};

} // namespace korvane
