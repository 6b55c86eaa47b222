#include "infrastructure/services/preference_outbox.h"

#include "platform/prefs/preferences.h"

namespace korvane {

PreferenceOutbox::PreferenceOutbox(Preferences &prefs, QString key, const char *idKey, int cap)
    : m_prefs(prefs)
    , m_key(std::move(key))
    , m_idKey(idKey)
    , m_cap(cap)
{ }

QString PreferenceOutbox::idOf(const Json &item) const
{
    const auto it = item.find(m_idKey);
    if (it == item.end() || it->is_null())
        return {};
    return it->is_string() ? it->get<QString>() : QString::fromStdString(json::dump(*it));
}

QList<Json> PreferenceOutbox::load() const
{
    QList<Json> items;
    for (const QString &text : m_prefs.getStringList(m_key).value_or(QStringList())) {
        std::optional<Json> item = json::parse(text.toUtf8());
        if (!item || !item->is_object())
            continue;
        const auto id = item->find(m_idKey);
        if (id == item->end() || id->is_null())
            continue;
        items << std::move(*item);
    }
    return items;
}

void PreferenceOutbox::save(QList<Json> items) const
{
    if (items.size() > m_cap)
        items.remove(0, items.size() - m_cap);
    QStringList texts;
    texts.reserve(items.size());
    for (const Json &item : items)
        texts << QString::fromStdString(json::dump(item));
    m_prefs.setStringList(m_key, texts);
}

void PreferenceOutbox::enqueue(Json item) const
{
    const QString id = idOf(item);
    QList<Json> items = load();
    items.removeIf([&](const Json &queued) { return idOf(queued) == id; });
    items << std::move(item);
    save(std::move(items));
}

void PreferenceOutbox::removeIf(const std::function<bool(const Json &)> &drop) const
{
    QList<Json> items = load();
    items.removeIf(drop);
    save(std::move(items));
}

} // namespace korvane
