#pragma once

#include <QList>
#include <QtGlobal>

namespace korvane {

// What a return of sold goods gives back, in whole kuruş. The refund store and the refund a
// workstation pulls from the cloud price returns through here, so both record the same amounts.
struct RefundAmount
{
    // Each line's share of the sale after its discount: the discount is spread over the lines
    // in proportion to their subtotals, with the kuruş left over by rounding going to the lines
    // that lost the most, so the shares always add up to the subtotals less the discount.
    static QList<qint64> netLineCents(const QList<qint64> &lineSubtotalCents, qint64 discountCents);

    // The refund for `returnedQuantity` of a line sold as `soldQuantity` for `netCents`,
    // rounded to the kuruş with halves away from zero: 1 of 3 sold for 10.00 is 333.
    static qint64 lineCents(qint64 netCents, double soldQuantity, double returnedQuantity);
};

} // namespace korvane
