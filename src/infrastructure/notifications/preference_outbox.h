#pragma once

#include "platform/async/completer.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

class Preferences;

// Actions that run one after another: each starts once every action queued before it has
// finished, whether that one succeeded or failed. An outbox class keeps one for the whole
// process, so no two of its instances ever work on the queue at the same time.
class SerialChain
{
public:
    template<typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> action)
    {
        const Completer<> previous = m_tail;
        Completer<> mine;
        m_tail = mine;
        try {
            co_await previous.future();
        } catch (...) {
            // The action before only says when this one may start; its failure is its own
            // caller's to hear.
        }
        struct Done
        {
            Completer<> done;
            ~Done() { done.complete(); }
        } finish { mine };
        co_return co_await action();
    }

    // True when every action queued so far has finished.
    bool isIdle() const { return m_tail.isCompleted(); }

private:
    Completer<> m_tail = [] {
        Completer<> done;
        done.complete();
        return done;
    }();
};

// A queue of JSON objects kept as a list of texts under one preference key, oldest first. Each
// read decodes the list anew: a text that is no JSON object reads as an empty one, and an object
// without its identity key is dropped. Each write keeps the newest `cap` objects. Every change
// is one synchronous read and write, so changes on the event loop never lose one another.
class PreferenceOutbox
{
public:
    PreferenceOutbox(Preferences &prefs, QString key, const char *idKey, int cap);

    QList<Json> load() const;
    void save(QList<Json> items) const;

    // The queue as load() gives it, beside the text save() writes for each item: a flush that
    // takes the items off one by one writes what is left after each without encoding it again
    // (encoding all of it after every send made a flush of hundreds quadratic).
    struct Pending
    {
        QList<Json> items;
        QStringList texts;
        bool isEmpty() const { return items.isEmpty(); }
        const Json &first() const { return items.first(); }
        void removeFirst()
        {
            items.removeFirst();
            texts.removeFirst();
        }
    };
    Pending loadPending() const;
    // Writes `pending` as save() would write its items.
    void save(const Pending &pending) const;
    // Appends `item`, first removing a queued one with the same identity (compared as text).
    void enqueue(Json item) const;
    // Removes the items `drop` selects.
    void removeIf(const std::function<bool(const Json &)> &drop) const;

    // The identity of `item` as text ("" when absent); non-text values by their JSON text.
    QString idOf(const Json &item) const;

private:
    void write(QStringList texts) const;

    struct Identities;
    Identities &lastWritten() const;

    Preferences &m_prefs;
    QString m_key;
    const char *m_idKey;
    int m_cap;
};

} // namespace korvane
