#pragma once

#include "platform/json/json.h"
#include "platform/prefs/preferences.h"

namespace korvane {

// The typed store over one JSON object, shared by the in-memory and the file store. Values keep
// their JSON types (text, integer, real, bool, list of texts), so a file written by one version
// reads back exactly in the next. Every change builds the next object and hands it to persist()
// before it becomes visible; a persist() that throws leaves the store as it was.
class JsonObjectPreferences : public Preferences
{
public:
    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<double> getDouble(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<QStringList> getStringList(const QString &key) const override;

    void setString(const QString &key, const QString &value) override;
    void setInt(const QString &key, qint64 value) override;
    void setDouble(const QString &key, double value) override;
    void setBool(const QString &key, bool value) override;
    void setStringList(const QString &key, const QStringList &value) override;

    bool containsKey(const QString &key) const override;
    void remove(const QString &key) override;
    QStringList keys() const override;
    void clear() override;
    void apply(const PreferencesBatch &batch) override;

protected:
    explicit JsonObjectPreferences(Json values = Json::object());

    // Makes `next` durable; throws PreferencesWriteError when it cannot.
    virtual void persist(const Json &next) = 0;

private:
    const Json *find(const QString &key) const;
    void put(const QString &key, Json value);
    void commit(Json next);

    Json m_values;
};

} // namespace korvane
