#pragma once

#include <QAbstractButton>

namespace korvane {

// A checkable chip: page grey, pale green when selected, a #DFE6E1 border and corners of radius
// 8, the label at 12 semi-bold ink. Group chips with a QButtonGroup for a single choice.
class KorvaneChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit KorvaneChip(const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hovered = false;
};

} // namespace korvane
