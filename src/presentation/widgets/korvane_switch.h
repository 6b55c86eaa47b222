#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace korvane {

// An on/off switch, which Qt lacks: on, a green thumb on a pale green track; off, a grey thumb
// on a #DFE6E1 track. Emits toggled(bool) like any checkable button.
class KorvaneSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KorvaneSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return { 52, 32 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *m_thumb = nullptr;
};

} // namespace korvane
