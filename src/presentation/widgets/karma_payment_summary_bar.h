#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace korvane {

struct MixedPaymentResult;

// What the mixed-payment strip shows, in lira. The strip computes nothing itself: callers pass
// what the mixed split gave them (see fromSplit).
struct KarmaSummaryValues
{
    double total = 0.0;
    double paid = 0.0;
    double remaining = 0.0;
    double credit = 0.0;
    double change = 0.0;
    bool balanced = false;

    // The values for `split` of `total`: paid is cash applied plus card to the kuruş; the credit
    // part counts only once a customer is chosen, as nothing can be left on nobody's account.
    static KarmaSummaryValues
    fromSplit(double total, const MixedPaymentResult &split, bool customerSelected);
};

// One tile of the strip as drawn.
struct KarmaSummaryTile
{
    QString caption;
    QString value;
    QColor valueColor;
    QColor fill;
    QString icon;
    // Empty: no badge. Green for "Tamam", red for any other text.
    QString badge;
    QString subtitle;
};

// The compact status strip of a mixed payment: the total, what is paid, and what is missing or
// left as credit, with the change to hand back under the tiles.
class KarmaPaymentSummaryBar : public QWidget
{
    Q_OBJECT
public:
    explicit KarmaPaymentSummaryBar(QWidget *parent = nullptr);

    void setValues(const KarmaSummaryValues &values);
    const KarmaSummaryValues &values() const { return m_values; }

    // The three tiles for `values`, left to right.
    static KarmaSummaryTile totalTile(const KarmaSummaryValues &values);
    static KarmaSummaryTile paidTile(const KarmaSummaryValues &values);
    static KarmaSummaryTile thirdTile(const KarmaSummaryValues &values);
    // The line under the tiles; empty while there is no change.
    static QString changeText(const KarmaSummaryValues &values);

    // The tile widget `index` (0..2) and the change line, for whoever lays the strip out.
    QWidget *tile(int index) const { return m_tiles[index]; }
    QWidget *changeLine() const { return m_changeLine; }
    // The strip's border: green and thicker while balanced.
    QColor borderColor() const;
    int borderWidth() const { return m_values.balanced ? 2 : 1; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KarmaSummaryValues m_values;
    QWidget *m_tiles[3] = {};
    QWidget *m_changeLine = nullptr;
    QLabel *m_changeText = nullptr;
};

} // namespace korvane
