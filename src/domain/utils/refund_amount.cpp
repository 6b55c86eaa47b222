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

qint64
RefundAmount::lineCents(qint64 netCents, double soldQuantity, Returned earlier, double returning)
{
    if (!(soldQuantity > 0))
        return 0;
    const qint64 left = std::max<qint64>(netCents - earlier.cents, 0);
    const double returned = earlier.quantity + returning;
    // Compared in millionths of the selling unit, as the quantity left to return is, so 0.1 +
    // 0.2 of a 0.3 line is the whole line.
    if (std::llround(returned * 1e6) >= std::llround(soldQuantity * 1e6))
        return left;
    const qint64 share = qint64(std::llround(double(netCents) * returned / soldQuantity));
    return std::clamp<qint64>(share - earlier.cents, 0, left);
}

} // namespace korvane
