#include "domain/utils/order_status.h"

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
    const QHash<QString, OrderStatusKind> &kinds = orderStatusTable();
    // Turkish dotted capitals lower to "i" plus a combining dot under toLower; fold them first.
    QString key = status.trimmed();
    key.replace(QChar(0x0130), QLatin1Char('i'));
    key.replace(QLatin1Char('I'), QChar(0x0131));
    key = key.toLower();
    // "I" lowered as "ı" suits Turkish words; English ones spelled in capitals need the plain i.
    auto found = kinds.constFind(key);
    if (found == kinds.constEnd()) {
        key.replace(QChar(0x0131), QLatin1Char('i'));
        found = kinds.constFind(key);
    }
    return found == kinds.constEnd() ? OrderStatusKind::other : *found;
}

} // namespace korvane
