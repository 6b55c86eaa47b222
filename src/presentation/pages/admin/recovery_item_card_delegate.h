#pragma once

#include <QStyledItemDelegate>

namespace korvane {

// Paints one binned row as a card (title, second line, deletion time, and under a divider the
// buttons "Kalıcı Sil" and "Kurtar") and reports a click on either button.
class RecoveryItemCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 124;
    static constexpr int kGap = 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the buttons of the card in `itemRect` lie.
    static QRect purgeButtonRect(const QRect &itemRect);
    static QRect restoreButtonRect(const QRect &itemRect);

Q_SIGNALS:
    void purgeClicked(int row);
    void restoreClicked(int row);

protected:
    bool editorEvent(QEvent *event,
                     QAbstractItemModel *model,
                     const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

} // namespace korvane
