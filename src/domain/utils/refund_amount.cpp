#include "domain/utils/refund_amount.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace korvane {

QList<qint64> RefundAmount::netLineCents(const QList<qint64> &lineSubtotalCents,
                                         qint64 discountCents)
{
    const qint64 subtotal
            = std::accumulate(lineSubtotalCents.begin(), lineSubtotalCents.end(), qint64(0));
    QList<qint64> net = lineSubtotalCents;
    if (discountCents <= 0 || subtotal <= 0)
        return net;
    const qint64 discount = std::min(discountCents, subtotal);

    // Floor shares first; the remainders decide who carries the kuruş still undistributed.
    QList<qint64> remainders(net.size());
    qint64 spread = 0;
    for (qsizetype i = 0; i < net.size(); ++i) {
        const qint64 scaled = discount * lineSubtotalCents[i];
        const qint64 share = scaled / subtotal;
        remainders[i] = scaled % subtotal;
        net[i] -= share;
        spread += share;
    }
    QList<qsizetype> order(net.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return remainders[a] > remainders[b];
    });
    for (qsizetype k = 0; spread < discount && k < order.size(); ++k, ++spread)
        net[order[k]] -= 1;
    return net;
}

qint64 RefundAmount::lineCents(qint64 netCents, double soldQuantity, double returnedQuantity)
{
    if (!(soldQuantity > 0))
        return 0;
    return qint64(std::llround(double(netCents) * returnedQuantity / soldQuantity));
}

} // namespace korvane
