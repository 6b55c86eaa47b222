#pragma once

#include "domain/services/customer_ledger_model.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvane {

// The customer's ledger by month, painted as one widget: a heading per month and a card of rows
// under it, each row with its icon, title, time, note, amount, status and the item lines of its
// sale. An account of thousands of rows opens without a widget per row; only the rows in view
// are painted. Its height follows its width (notes wrap).
class CustomerLedgerView : public QWidget
{
    Q_OBJECT
public:
    // The item lines of a row, {"name", "quantity", "unit_price"} each; empty for none.
    using ItemLookup = std::function<QList<Json>(const FinancialTransactionEntity &)>;

    explicit CustomerLedgerView(QWidget *parent = nullptr);

    void setLedger(QList<LedgerMonth> months, const ItemLookup &items);
    const QList<LedgerMonth> &months() const { return m_months; }
    // The item lines shown under a row, in the months' order.
    const QList<Json> &itemsOf(int month, int row) const;

    static QColor foreground(LedgerTone tone);
    static QColor background(LedgerTone tone);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Block
    {
        int month = 0;
        int row = -1; // -1: the month's heading
        int top = 0;
        int height = 0;
        int noteHeight = 0;
        bool firstInCard = false;
        bool lastInCard = false;
    };

    void relayout();
    void paintRow(QPainter &painter, const Block &block) const;

    QList<LedgerMonth> m_months;
    QList<QList<QList<Json>>> m_items; // per month, per row
    std::vector<Block> m_blocks;
    int m_height = 0;
    int m_laidOutWidth = -1;
};

} // namespace korvane
