#pragma once

#include <QMargins>
#include <QWidget>

namespace korvane {

// Holds one widget centred and at most `maxWidth` wide, with `padding` around it; narrower
// spaces give it the full width less the padding.
class MaxWidthBox : public QWidget
{
    Q_OBJECT
public:
    MaxWidthBox(QWidget *child, int maxWidth, QMargins padding = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateMargins(int width);

    QWidget *m_child;
    int m_maxWidth;
    QMargins m_padding;
};

} // namespace korvane
