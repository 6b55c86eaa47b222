#include "platform/prefs/json_object_preferences.h"

#include <limits>

namespace korvane {

JsonObjectPreferences::JsonObjectPreferences(Json values)
    : m_values(values.is_object() ? std::move(values) : Json::object())
{ }

const Json *JsonObjectPreferences::find(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    return it == m_values.end() ? nullptr : &*it;
}

std::optional<QString> JsonObjectPreferences::getString(const QString &key) const
{
    const Json *value = find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> JsonObjectPreferences::getInt(const QString &key) const
{
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        // A hand-edited file may hold an integer beyond qint64; that is not an int we can give.
        const auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    return std::nullopt;
}

std::optional<double> JsonObjectPreferences::getDouble(const QString &key) const
{
    const Json *value = find(key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<bool> JsonObjectPreferences::getBool(const QString &key) const
{
    const Json *value = find(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<QStringList> JsonObjectPreferences::getStringList(const QString &key) const
{
    const Json *value = find(key);
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList list;
    list.reserve(static_cast<qsizetype>(value->size()));
    for (const Json &item : *value) {
        if (!item.is_string())
            return std::nullopt;
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

void JsonObjectPreferences::setString(const QString &key, const QString &value)
{
    put(key, value.toStdString());
}

void JsonObjectPreferences::setInt(const QString &key, qint64 value)
{
    put(key, static_cast<std::int64_t>(value));
}

void JsonObjectPreferences::setDouble(const QString &key, double value)
{
    put(key, value);
}

void JsonObjectPreferences::setBool(const QString &key, bool value)
{
    put(key, value);
}

void JsonObjectPreferences::setStringList(const QString &key, const QStringList &value)
{
    Json list = Json::array();
    for (const QString &item : value)
        list.push_back(item.toStdString());
    put(key, std::move(list));
}

bool JsonObjectPreferences::containsKey(const QString &key) const
{
    return find(key) != nullptr;
}

void JsonObjectPreferences::remove(const QString &key)
{
    if (!containsKey(key))
        return;
    Json next = m_values;
    next.erase(key.toStdString());
    commit(std::move(next));
}

QStringList JsonObjectPreferences::keys() const
{
    QStringList result;
    for (const auto &item : m_values.items())
        result.append(QString::fromStdString(item.key()));
    return result;
}

void JsonObjectPreferences::clear()
{
    commit(Json::object());
}

void JsonObjectPreferences::apply(const PreferencesBatch &batch)
{
    Json next = m_values;
    for (const auto &[key, value] : batch.changes()) {
        const std::string name = key.toStdString();
        std::visit(
                [&](const auto &v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::monostate>) {
                        next.erase(name);
                    } else if constexpr (std::is_same_v<V, QString>) {
                        next[name] = v.toStdString();
                    } else if constexpr (std::is_same_v<V, QStringList>) {
                        Json list = Json::array();
                        for (const QString &item : v)
                            list.push_back(item.toStdString());
                        next[name] = std::move(list);
                    } else if constexpr (std::is_same_v<V, qint64>) {
                        next[name] = static_cast<std::int64_t>(v);
                    } else {
                        next[name] = v;
                    }
                },
                value);
    }
    commit(std::move(next));
}

void JsonObjectPreferences::put(const QString &key, Json value)
{
    Json next = m_values;
    next[key.toStdString()] = std::move(value);
    commit(std::move(next));
}

void JsonObjectPreferences::commit(Json next)
{
    persist(next);
    m_values = std::move(next);
}

} // namespace korvane
