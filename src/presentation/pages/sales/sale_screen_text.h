#pragma once

#include "domain/models/sale_entity.h"

#include <QColor>
#include <QLayout>
#include <QString>

namespace korvane {

// A label with its text and chip colours.
struct SaleChipLook
{
    QString text;
    QColor foreground;
    QColor background;
};

// A history card's colours: the accent bar, the background and the border.
struct SaleCardLook
{
    QColor accent;
    QColor background;
    QColor border;
};

// The texts and colours the sale screens derive from a stored sale, kept in one place so the
// history, the detail screen and their dialogs name a method or a status alike.
struct SaleScreenText
{
    // Two decimals with a point, no grouping: 125.5 is "125.50".
    static QString amount(double lira);
    static QString amountCents(qint64 cents);
    static bool isCancelled(const SaleEntity &sale);
    // The history's method chip; an unknown method shows as stored, in grey.
    static SaleChipLook historyMethodChip(const QString &paymentMethod);
    static SaleCardLook historyCardLook(const SaleEntity &sale);
    // The detail screen's method label: a mixed sale reads "mixed" there.
    static QString detailPaymentLabel(const QString &paymentMethod);
    static SaleChipLook detailStatusChip(const QString &status);
    static QString customerName(const QString &customerId, const QHash<QString, QString> &names);
};

// A dialog's title row: the icon in `color` before the text.
QLayout *saleDialogTitle(const QString &icon, const QString &text, const QColor &color);

} // namespace korvane
