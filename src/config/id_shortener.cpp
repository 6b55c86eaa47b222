#include "config/id_shortener.h"

#include <array>

namespace korvane {
namespace {

constexpr qsizetype kTailLength = 6;
constexpr qsizetype kPlainLength = 8;

// "sp-" followed by at least six ASCII digits and nothing else.
bool isOrderNumber(const QString &lower)
{
    if (!lower.startsWith(QLatin1String("sp-")) || lower.size() < 3 + 6)
        return false;
    return std::all_of(lower.cbegin() + 3, lower.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

QString tail(const QString &id)
{
    const qsizetype dash = id.indexOf(QLatin1Char('-'));
    const qsizetype underscore = id.indexOf(QLatin1Char('_'));
    qsizetype cut = dash;
    if (cut < 0 || (underscore >= 0 && underscore < cut))
        cut = underscore;
    QString rest = id.mid(cut + 1);
    if (rest.size() > kTailLength)
        rest = rest.right(kTailLength);
    return rest.toUpper();
}

struct Kind
{
    std::array<const char *, 4> prefixes;
    const char *letter;
};

const Kind kKinds[] = {
    { { "sale-", "sale_", nullptr, nullptr }, "S-" },
    { { "order-", "order_", "ord-", "ord_" }, "O-" },
    { { "trans-", "trans_", nullptr, nullptr }, "T-" },
};

} // namespace

QString IdShortener::toShortId(const QString &id)
{
    const QString lower = id.toLower();
    if (isOrderNumber(lower))
        return id.toUpper();
    for (const Kind &kind : kKinds) {
        for (const char *prefix : kind.prefixes) {
            if (prefix && lower.startsWith(QLatin1String(prefix)))
                return QLatin1String(kind.letter) + tail(id);
        }
    }
    return id.left(kPlainLength).toUpper();
}

} // namespace korvane
