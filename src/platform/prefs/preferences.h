#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace korvane {

// The key/value preference store: typed values under snake_case keys. Reading a key as the wrong
// type answers nullopt, as an absent key does. One process-wide instance; tests install an
// in-memory one.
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

    // The process-wide store. Until one is installed this is an in-memory store.
    static Preferences &instance();
    static void setInstance(std::shared_ptr<Preferences> prefs);
};

} // namespace korvane
