#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace korvane {

// Changes to several keys that must land together: a store applies them in order as one write,
// so a crash leaves all of them or none.
class PreferencesBatch
{
public:
    // std::monostate removes the key.
    using Value = std::variant<std::monostate, QString, qint64, double, bool, QStringList>;

    PreferencesBatch &setString(const QString &key, const QString &value)
    {
        return add(key, value);
    }
    PreferencesBatch &setInt(const QString &key, qint64 value) { return add(key, value); }
    PreferencesBatch &setDouble(const QString &key, double value) { return add(key, value); }
    PreferencesBatch &setBool(const QString &key, bool value) { return add(key, value); }
    PreferencesBatch &remove(const QString &key) { return add(key, std::monostate {}); }

    const std::vector<std::pair<QString, Value>> &changes() const { return m_changes; }

private:
    PreferencesBatch &add(const QString &key, Value value)
    {
        m_changes.emplace_back(key, std::move(value));
        return *this;
    }

    std::vector<std::pair<QString, Value>> m_changes;
};

// The key/value preference store: typed values under snake_case keys. Reading a key as the wrong
// type answers nullopt, as an absent key does; the one widening allowed is an integer read as a
// real. A store that persists has written every change by the time the setter returns; when it
// cannot, the setter throws PreferencesWriteError and the store keeps its previous value, so what
// is read always matches what is on disk. One process-wide instance; tests install an in-memory
// one. Used from the GUI thread.
class Preferences
{
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual std::optional<double> getDouble(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString &key) const = 0;

    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void setDouble(const QString &key, double value) = 0;
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setStringList(const QString &key, const QStringList &value) = 0;

    virtual bool containsKey(const QString &key) const = 0;
    virtual void remove(const QString &key) = 0;
    virtual QStringList keys() const = 0;
    virtual void clear() = 0;
    // All of the batch or, when it cannot be made durable, none of it (PreferencesWriteError).
    virtual void apply(const PreferencesBatch &batch) = 0;

    // The process-wide store. Until one is installed this is an in-memory store.
    static Preferences &instance();
    // The same store, shared: a holder that keeps it goes on reading the store it started with
    // after another is installed, instead of one already freed.
    static std::shared_ptr<Preferences> shared();
    // Installs the process-wide store; nullptr goes back to a fresh in-memory one.
    static void setInstance(std::shared_ptr<Preferences> prefs);
};

// A change that could not be made durable.
class PreferencesWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Installs a store for the life of a scope (tests), restoring the previous one after.
class ScopedPreferences
{
public:
    explicit ScopedPreferences(std::shared_ptr<Preferences> prefs);
    ~ScopedPreferences();
    ScopedPreferences(const ScopedPreferences &) = delete;
    ScopedPreferences &operator=(const ScopedPreferences &) = delete;

private:
    std::shared_ptr<Preferences> m_previous;
};

} // namespace korvane
