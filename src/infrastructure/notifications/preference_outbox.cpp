#include "infrastructure/notifications/preference_outbox.h"

#include "platform/prefs/preferences.h"

#include <QHash>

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
    write(std::move(texts));
}

PreferenceOutbox::Pending PreferenceOutbox::loadPending() const
{
    Pending pending;
    pending.items = load();
    pending.texts.reserve(pending.items.size());
    for (const Json &item : pending.items)
        pending.texts << QString::fromStdString(json::dump(item));
    return pending;
}

void PreferenceOutbox::save(const Pending &pending) const
{
    write(pending.texts);
}

void PreferenceOutbox::write(QStringList texts) const
{
    if (texts.size() > m_cap)
        texts.remove(0, texts.size() - m_cap);
    m_prefs.setStringList(m_key, texts);
}

// The identities of the texts an outbox last wrote, so that an enqueue onto a full queue (every
// sale's notice) compares texts instead of decoding hundreds of objects and writing them again.
// Only texts equal to those written are taken from it; any other list is decoded anew.
struct PreferenceOutbox::Identities
{
    QStringList texts;
    // The identity of each text; none for one a read would drop.
    QList<std::optional<QString>> ids;
};

PreferenceOutbox::Identities &PreferenceOutbox::lastWritten() const
{
    // Outboxes work on the event loop only.
    static QHash<QString, Identities> written;
    return written[m_key];
}

void PreferenceOutbox::enqueue(Json item) const
{
    // What a read keeps: an object with its identity key set.
    const auto identity = [this](const Json &object) -> std::optional<QString> {
        const auto it = object.find(m_idKey);
        if (it == object.end() || it->is_null())
            return std::nullopt;
        return idOf(object);
    };
    const QString id = idOf(item);
    const QStringList stored = m_prefs.getStringList(m_key).value_or(QStringList());
    Identities &known = lastWritten();
    if (known.texts != stored) {
        known.texts = stored;
        known.ids.clear();
        known.ids.reserve(stored.size());
        for (const QString &text : stored) {
            const std::optional<Json> queued = json::parse(text.toUtf8());
            known.ids << (queued && queued->is_object() ? identity(*queued) : std::nullopt);
        }
    }
    Identities next;
    next.texts.reserve(stored.size() + 1);
    next.ids.reserve(stored.size() + 1);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (!known.ids[i] || *known.ids[i] == id)
            continue;
        next.texts << stored[i];
        next.ids << known.ids[i];
    }
    next.texts << QString::fromStdString(json::dump(item));
    next.ids << identity(item);
    if (next.texts.size() > m_cap) {
        next.texts.remove(0, next.texts.size() - m_cap);
        next.ids.remove(0, next.ids.size() - m_cap);
    }
    m_prefs.setStringList(m_key, next.texts);
    known = std::move(next);
}

void PreferenceOutbox::removeIf(const std::function<bool(const Json &)> &drop) const
{
    QList<Json> items = load();
    items.removeIf(drop);
    save(std::move(items));
}

} // namespace korvane
