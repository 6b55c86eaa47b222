#pragma once

#include <QStyledItemDelegate>

namespace korvane {

// Paints one audit event as a card: the type badge in the event's colour and the time on top,
// the title, then the user and the device with their icons.
class AuditEventCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 104;
    static constexpr int kGap = 10;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace korvane
