#include "domain/services/category_pool.h"

#include "domain/models/row_fields.h"

#include <QRegularExpression>

#include <algorithm>

namespace korvane {
namespace {

QList<Json> entries(const std::optional<QString> &poolText)
{
    QList<Json> result;
    if (!poolText || poolText->trimmed().isEmpty())
        return result;
    const std::optional<Json> pool = json::parse(poolText->toUtf8());
    if (!pool || !pool->is_array())
        return result;
    for (const Json &item : *pool) {
        if (item.is_object())
            result.push_back(item);
    }
    return result;
}

QString nameOf(const Json &entry)
{
    const auto it = entry.find("name");
    if (it == entry.end() || it->is_null())
        return {};
    return row::textForm(*it);
}

} // namespace

QList<Json> CategoryPool::decode(const std::optional<QString> &poolText)
{
    QList<Json> result = entries(poolText);
    std::stable_sort(result.begin(), result.end(), [](const Json &a, const Json &b) {
        return nameOf(a).toLower() < nameOf(b).toLower();
    });
    return result;
}

QStringList CategoryPool::names(const std::optional<QString> &poolText)
{
    QStringList result;
    for (const Json &entry : entries(poolText)) {
        if (const auto it = entry.find("name"); it != entry.end() && !it->is_null())
            result.push_back(row::textForm(*it));
    }
    return result;
}

QStringList CategoryPool::offeredNames(const QStringList &loaded,
                                       const std::optional<QString> &poolText)
{
    QStringList offered { QStringLiteral("Genel") };
    offered += loaded;
    offered += names(poolText);
    offered.removeDuplicates();
    offered.removeIf([](const QString &name) { return name.trimmed().isEmpty(); });
    std::sort(offered.begin(), offered.end());
    return offered;
}

QString CategoryPool::canonicalName(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QStringList words = text.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    for (QString &word : words) {
        // The first letter may be outside the basic plane (two UTF-16 units).
        const qsizetype head = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        word = word.left(head).toUpper() + word.mid(head).toLower();
    }
    return words.join(QLatin1Char(' '));
}

} // namespace korvane
