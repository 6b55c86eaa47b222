#pragma once

#include <QLayout>
#include <QList>

namespace korvane {

// Its items at their natural sizes, left to right, wrapped onto a further line where the width
// ends: chips and presets that must stay readable on narrow screens.
class KitFlowLayout final : public QLayout
{
public:
    explicit KitFlowLayout(QWidget *parent, int gap = 8);
    ~KitFlowLayout() override;

    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_gap;
};

} // namespace korvane
