#pragma once

#include "platform/prefs/json_object_preferences.h"

#include <string>
#include <unordered_map>

namespace korvane {

// The store on disk: one JSON object in `shared_preferences.json` in the application-support
// folder (or a given file). Every change rewrites the whole file through QSaveFile before the
// setter returns, so a crash leaves either the old or the new file, never half of one. A file
// that exists but cannot be read as a JSON object opens as an empty store; it is kept beside
// the new one as `<name>.corrupt-<timestamp>` before the first write replaces it.
class JsonFilePreferences final : public JsonObjectPreferences
{
public:
    JsonFilePreferences();
    explicit JsonFilePreferences(const QString &filePath);

    QString filePath() const { return m_path; }
    static QString defaultFilePath();

protected:
    void persist(const Json &next) override;

private:
    struct Loaded
    {
        Json values;
        bool unreadable = false;
    };
    JsonFilePreferences(const QString &filePath, Loaded loaded);
    static Loaded load(const QString &filePath);
    void setAsideUnreadableFile();
    std::string fileText(const Json &next);

    // Each text key's `"key":"text"` as last written: every change rewrites the whole file, but
    // only the keys that changed are encoded again (the saved cart is one long text).
    struct WrittenText
    {
        std::string value;
        std::string member;
    };

    QString m_path;
    bool m_unreadablePending = false;
    std::unordered_map<std::string, WrittenText> m_written;
};

} // namespace korvane
