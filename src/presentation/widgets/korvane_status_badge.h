#pragma once

#include <QColor>
#include <QWidget>

namespace korvane {

// A short coloured label: the text in the colour on a 10 % tint of it, corners of radius 6,
// only as wide as the label.
class KorvaneStatusBadge : public QWidget
{
    Q_OBJECT
public:
    KorvaneStatusBadge(const QString &label, const QColor &color, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    void setLabel(const QString &label);
    void setColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
};

} // namespace korvane
