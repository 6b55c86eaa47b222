#pragma once

#include "presentation/widgets/laid_out_text.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QStyledItemDelegate>

namespace korvane {

// Paints one cart line as a rounded card: the name, the price, quantity and line total, and at
// the right the stepper of a piece line or the "Yeniden tart" button of a weighed one. Clicks on
// those controls are reported; the rest of the card takes none.
class CartLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kLineHeight = 88;

    struct Geometry
    {
        QRect card;
        QRect name;
        QRect details;
        QRect minus;
        QRect quantity;
        QRect plus;
        QRect reweigh;
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    static Geometry geometry(const QRect &cell, bool weighed);

    // The line of `id` drawn `offset` pixels to the left (0 or more), over the red "Sil" ground.
    void setSwipe(const QString &id, int offset);
    QString swipedId() const { return m_swipeId; }

    // Qt's item-delegate overrides: the product card's are alike in name only, not in drawing.
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event,
                   QAbstractItemView *view,
                   const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    void decrementClicked(const QString &id);
    void incrementClicked(const QString &id);
    void quantityClicked(const QString &id);

protected:
    bool editorEvent(QEvent *event,
                     QAbstractItemModel *model,
                     const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // What one line drew last, shaped once: a repaint of an unchanged line only draws glyphs.
    // Made again when the line's texts, its width or the fonts change.
    struct LineTexts
    {
        QString name;
        int nameWidth = -1;
        QString details;
        QString total;
        QString stepper;
        LaidOutText first;
        LaidOutText rest;
        LaidOutText detailsText;
        LaidOutText totalText;
        LaidOutText stepperText;
    };

    const LineTexts &textsOf(const QModelIndex &index,
                             const Geometry &g,
                             const QFont &boldFont,
                             const QFont &bodyFont,
                             bool weighed) const;
    void paintStepper(QPainter *painter, const Geometry &g, const QColor &card) const;

    QString m_swipeId;
    int m_swipeOffset = 0;
    mutable QHash<QString, LineTexts> m_texts;
    // The stepper's frame and buttons as drawn on a resting and on a newly glowing card, copied
    // in place of drawing them.
    mutable QImage m_stepper[2];
};

} // namespace korvane
