#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QScrollArea>

#include <functional>

class QHBoxLayout;
class QVariantAnimation;

namespace korvane {

// One status chip of a filter bar: the value given back on a tap, the label, the count shown in
// its pill (0 included), the fill while selected and the icon before the label.
struct PosFilterChipData
{
    QString value;
    QString label;
    int count = 0;
    QColor color;
    QString icon;
};

// One chip of PosFilterBar; its look fades between selected and not over 180 ms.
class PosFilterChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PosFilterChip(PosFilterChipData data, QWidget *parent = nullptr);

    const PosFilterChipData &data() const { return m_data; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosFilterChipData m_data;
    QVariantAnimation *m_fade = nullptr;
    qreal m_selection = 0;
    bool m_selected = false;
};

// A row of status chips with counts, scrolling sideways, of which the one whose value equals the
// selected value is selected. A tap reports the chip's value, also of the selected one; the bar
// changes nothing itself.
class PosFilterBar : public QScrollArea
{
    Q_OBJECT
public:
    PosFilterBar(QList<PosFilterChipData> chips,
                 const QString &selectedValue,
                 std::function<void(const QString &)> onSelected,
                 QWidget *parent = nullptr);

    void setChips(QList<PosFilterChipData> chips, const QString &selectedValue);
    QList<PosFilterChip *> chips() const { return m_chips; }

private:
    QHBoxLayout *m_row = nullptr;
    QList<PosFilterChip *> m_chips;
    std::function<void(const QString &)> m_onSelected;
};

} // namespace korvane
