#pragma once

#include <QWidget>

namespace korvane {

// The hairline between two rows of a settings card: half a pixel of #DFE6E1, starting 56 from
// the card's left edge (under the row titles, after the badges) unless a list indents it by
// another amount.
class IOSDivider : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIndent = 56;

    explicit IOSDivider(QWidget *parent = nullptr, int indent = kIndent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_indent;
};

} // namespace korvane
