#pragma once

#include <QWidget>

namespace korvane {

// The hairline between two rows of a settings card: half a pixel of #DFE6E1, starting 56 from
// the card's left edge (under the row titles, after the badges).
class IOSDivider : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIndent = 56;

    explicit IOSDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace korvane
