#include "domain/utils/order_status.h"

#include "config/turkish_normalization.h"

#include <QHash>

namespace korvane {

namespace {

const QHash<QString, OrderStatusKind> &orderStatusTable()
{
    static const QHash<QString, OrderStatusKind> kinds {
        { QStringLiteral("created"), OrderStatusKind::created },
        { QStringLiteral("new"), OrderStatusKind::created },
        { QStringLiteral("pending"), OrderStatusKind::created },
        { QStringLiteral("yeni"), OrderStatusKind::created },
        { QStringLiteral("preparing"), OrderStatusKind::preparing },
        { QStringLiteral("hazırlanıyor"), OrderStatusKind::preparing },
        { QStringLiteral("processing"), OrderStatusKind::preparing },
        { QStringLiteral("in_progress"), OrderStatusKind::preparing },
        { QStringLiteral("ready"), OrderStatusKind::ready },
        { QStringLiteral("hazır"), OrderStatusKind::ready },
        { QStringLiteral("shipped"), OrderStatusKind::shipped },
        { QStringLiteral("yolda"), OrderStatusKind::shipped },
        { QStringLiteral("kargoda"), OrderStatusKind::shipped },
        { QStringLiteral("on_way"), OrderStatusKind::shipped },
        { QStringLiteral("out_for_delivery"), OrderStatusKind::shipped },
        { QStringLiteral("kuryede"), OrderStatusKind::shipped },
        { QStringLiteral("dagitimda"), OrderStatusKind::shipped },
        { QStringLiteral("delivered"), OrderStatusKind::delivered },
        { QStringLiteral("completed"), OrderStatusKind::delivered },
        { QStringLiteral("teslim"), OrderStatusKind::delivered },
        { QStringLiteral("teslim edildi"), OrderStatusKind::delivered },
        { QStringLiteral("tamamlandı"), OrderStatusKind::delivered },
        { QStringLiteral("cancelled"), OrderStatusKind::cancelled },
        { QStringLiteral("canceled"), OrderStatusKind::cancelled },
        { QStringLiteral("iptal"), OrderStatusKind::cancelled },
        { QStringLiteral("iptal edildi"), OrderStatusKind::cancelled },
    };
    return kinds;
}

} // namespace

QStringList orderStatusWords(OrderStatusKind kind)
{
    QStringList words = orderStatusTable().keys(kind);
    words.sort();
    return words;
}

OrderStatusKind orderStatusKind(const QString &status)
{
    // Compared by the key the SQL compares too: folded the program's Turkish way, so "İptal",
    // "IPTAL", "Hazır" and "HAZIR" find their words, and a status read back as its folded key
    // ("hazir") means what it meant.
    static const QHash<QString, OrderStatusKind> folded = [] {
        QHash<QString, OrderStatusKind> keys;
        for (auto it = orderStatusTable().cbegin(); it != orderStatusTable().cend(); ++it)
            keys.insert(TurkishNormalization::normalizeTurkish(it.key()), it.value());
        return keys;
    }();
    return folded.value(TurkishNormalization::normalizeTurkish(status), OrderStatusKind::other);
}

} // namespace korvane
