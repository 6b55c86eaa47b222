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

    // What earlier returns of a sold line took back: the quantity and the kuruş paid for it.
    struct Returned
    {
        double quantity = 0.0;
        qint64 cents = 0;
    };

    // The refund for `returning` more of a line sold as `soldQuantity` for `netCents`: the
    // line's share of all it has returned with this one, rounded to the kuruş with halves away
    // from zero, less what `earlier` returns already paid. Rounding each return on its own would
    // let the pieces of a line add up to more than it cost; this way they add up to exactly that,
    // and the return of the last of a line pays what is left of it. 1 of 3 sold for 10.00 is 333,
    // the next one 334, the last 333.
    static qint64
    lineCents(qint64 netCents, double soldQuantity, Returned earlier, double returning);
};

} // namespace korvane
