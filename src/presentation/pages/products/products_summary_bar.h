#pragma once

#include "domain/models/product_entity.h"
#include "domain/models/product_inventory_summary.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace korvane {

class SummaryChip;

// The two figures above the products list: the inventory (kinds and quantity) and the stock
// value with the number of critical products. Each figure comes from the catalogue summary
// when it is loaded, else from the products shown (then only the loaded pages count).
class ProductsSummaryBar : public QWidget
{
    Q_OBJECT
public:
    explicit ProductsSummaryBar(QWidget *parent = nullptr);

    void setFigures(const std::optional<ProductInventorySummary> &summary,
                    const QList<ProductEntity> &shown);

    // The figures the bar shows, from `summary` when given, else computed from `shown`.
    static ProductInventorySummary figures(const std::optional<ProductInventorySummary> &summary,
                                           const QList<ProductEntity> &shown);

    SummaryChip *inventoryChip() const { return m_inventory; }
    SummaryChip *valueChip() const { return m_value; }

private:
    SummaryChip *m_inventory = nullptr;
    SummaryChip *m_value = nullptr;
};

// One figure of the summary bar on a white box with a light grey border: the icon in a pale box
// of the accent colour, then the title (small, grey), the value (bold, in the accent colour)
// and the caption (smaller, grey).
class SummaryChip : public QWidget
{
    Q_OBJECT
public:
    SummaryChip(const QString &title,
                const QColor &accent,
                const QString &icon,
                QWidget *parent = nullptr);

    void setValue(const QString &value, const QString &caption);
    QString value() const;
    QString caption() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_value = nullptr;
    QLabel *m_caption = nullptr;
};

} // namespace korvane
