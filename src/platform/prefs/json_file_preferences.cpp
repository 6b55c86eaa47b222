/*
 * Keeps preferences in one JSON file that is read once at construction and rewritten whole by
 * persist(). An unreadable file starts the store empty and sets m_unreadablePending, which makes
 * the next persist() move that file aside before it writes. fileText() builds the new text and
 * reuses the members whose string value has not changed, kept in m_written. Failures while writing
 * are thrown as PreferencesWriteError, while a file that cannot be opened or parsed is only
 * logged.
 */
#include "platform/prefs/json_file_preferences.h"

#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"
#include "platform/paths/app_paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace korvane {

JsonFilePreferences::JsonFilePreferences()
    : JsonFilePreferences(defaultFilePath())
{ }

JsonFilePreferences::JsonFilePreferences(const QString &filePath)
    : JsonFilePreferences(filePath, load(filePath))
{ }

// Takes the result of a single load(), so the values and the unreadable flag come from the same
// read.
JsonFilePreferences::JsonFilePreferences(const QString &filePath, Loaded loaded)
    : JsonObjectPreferences(std::move(loaded.values))
    , m_path(filePath)
    , m_unreadablePending(loaded.unreadable)
{ }

QString JsonFilePreferences::defaultFilePath()
{
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("shared_preferences.json"));
}

JsonFilePreferences::Loaded JsonFilePreferences::load(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform).noquote() << "Cannot read" << filePath << ":" << file.errorString();
        // The flag leaves the file where it is until something is written; merely reading
        // preferences moves nothing.
        return { Json::object(), true };
    }
    const QByteArray bytes = file.readAll();
    Json values = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (values.is_discarded() || !values.is_object()) {
        qCWarning(lcPlatform).noquote() << "Not a JSON object, starting empty:" << filePath;
        return { Json::object(), true };
    }
    return { std::move(values), false };
}

void JsonFilePreferences::setAsideUnreadableFile()
{
    if (!QFileInfo::exists(m_path)) {
        m_unreadablePending = false;
        return;
    }
    const QString stem = m_path + QStringLiteral(".corrupt-")
            + Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString target = stem;
    // If the stamped name is taken, the endings -1, -2 and so on are tried until one is free.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    // Throwing here stops persist() before it replaces the unreadable file, and the flag stays set
    // so the next write tries again.
    if (!QFile::rename(m_path, target))
        throw PreferencesWriteError("cannot keep the unreadable preference file "
                                    + m_path.toStdString());
    qCWarning(lcPlatform).noquote() << "Unreadable preference file kept as" << target;
    m_unreadablePending = false;
}

// The same bytes as dumping `next` whole: a text is escaped alike by both (every text in the
// store is well-formed UTF-8, read from a parsed file or from a QString), other values are
// dumped as before.
std::string JsonFilePreferences::fileText(const Json &next)
{
    const auto dumped = [](const Json &value) {
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    // Filled only from `next`, so keys that were removed drop out of the cache when it replaces
    // m_written.
    std::unordered_map<std::string, WrittenText> written;
    std::string out = "{";
    for (const auto &[key, value] : next.items()) {
        if (out.size() > 1)
            out += ',';
        if (!value.is_string()) {
            out += dumped(Json(key)) + ':' + dumped(value);
            continue;
        }
        const std::string &text = value.get_ref<const std::string &>();
        WrittenText entry;
        // With "theme" stored as "dark" and unchanged, the ready member "theme":"dark" is moved
        // across; a new value is escaped afresh.
        if (const auto it = m_written.find(key); it != m_written.end() && it->second.value == text)
            entry = std::move(it->second);
        else
            entry = { text, json::dump(Json(key)) + ':' + json::dump(value) };
        out += entry.member;
        written.emplace(key, std::move(entry));
    }
    out += '}';
    m_written = std::move(written);
    return out;
}

void JsonFilePreferences::persist(const Json &next)
{
    if (m_unreadablePending)
        setAsideUnreadableFile();

    const auto fail = [this](const QString &why) {
        return PreferencesWriteError("cannot write " + m_path.toStdString() + ": "
                                     + why.toStdString());
    };
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        throw fail(QStringLiteral("folder cannot be created"));
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a throw before
    // that leaves the old file as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(file.errorString());
    const std::string text = fileText(next);
    if (file.write(text.data(), static_cast<qint64>(text.size()))
        != static_cast<qint64>(text.size()))
        throw fail(file.errorString());
    if (!file.commit())
        throw fail(file.errorString());
}

} // namespace korvane
