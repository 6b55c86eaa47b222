/*
 * Turns the release server's JSON answer into an UpdateInfo, accepting camelCase and snake_case
 * keys. Each field goes through a small reader that finds the value and then checks its kind: text
 * and flags of the wrong kind throw UpdateInfoError, while an unusable file size only comes back
 * empty.
 */
#include "infrastructure/update/update_info.h"

#include <cmath>

namespace korvane {
namespace {

// The value under the camelCase key, else under the snake_case one; null when neither holds one.
const Json *updateInfoValue(const Json &object, const char *camel, const char *snake)
{
    // A null under the camelCase key does not end the search, so the snake_case value is still
    // used. The returned pointer refers into the object and is valid only while that object lives
    // unchanged.
    for (const char *key : { camel, snake }) {
        if (!key)
            continue;
        const auto found = object.find(key);
        if (found != object.end() && !found->is_null())
            return &*found;
    }
    return nullptr;
}

UpdateInfoError wrongKind(const char *key)
{
    return UpdateInfoError(QStringLiteral("Release answer: wrong type for ")
                           + QLatin1String(key));
}

// An absent or null value gives nullopt, an empty string stays an empty string. The error names
// the camelCase key even when the value was found under the other one.
std::optional<QString> updateInfoText(const Json &object, const char *camel, const char *snake)
{
    const Json *value = updateInfoValue(object, camel, snake);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw wrongKind(camel);
    return value->get<QString>();
}

std::optional<bool> updateInfoFlag(const Json &object, const char *camel, const char *snake)
{
    const Json *value = updateInfoValue(object, camel, snake);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw wrongKind(camel);
    return value->get<bool>();
}

// Accepts a number or a decimal string: 1024.9 gives 1024 and " 2048 " gives 2048, while "2048.5"
// gives nullopt.
std::optional<qint64> updateInfoSize(const Json &object)
{
    const Json *value = updateInfoValue(object, "fileSizeBytes", "file_size_bytes");
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Converting a double outside the qint64 range, about 9.22e18, is undefined behaviour, so
        // the limit stays below it.
        if (!std::isfinite(number) || std::abs(number) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(number));
    }
    if (value->is_string()) {
        bool ok = false;
        const qint64 parsed = value->get<QString>().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

UpdateInfo UpdateInfo::fromJson(const Json &object)
{
    if (!object.is_object())
        throw UpdateInfoError(QStringLiteral("Release answer is not a JSON object"));
    UpdateInfo info;
    info.downloadUrl = updateInfoText(object, "downloadUrl", "download_url");
    const std::optional<bool> has = updateInfoFlag(object, "hasUpdate", "has_update");
    // An explicit flag wins, even false beside a download address. Without one, a non-empty
    // address means there is an update, so downloadUrl has to be read first.
    info.hasUpdate = has.value_or(info.downloadUrl && !info.downloadUrl->isEmpty());
    info.isForceUpdate = updateInfoFlag(object, "isForceUpdate", "is_force_update").value_or(false);
    info.latestVersion = updateInfoText(object, "latestVersion", "latest_version").value_or(QString());
    info.sha256Hash = updateInfoText(object, "sha256Hash", "sha256_hash");
    info.signature = updateInfoText(object, "signature", nullptr);
    info.fileSizeBytes = updateInfoSize(object);
    info.releaseNotes = updateInfoText(object, "releaseNotes", "release_notes");
    // Read for their kind only.
    updateInfoText(object, "minRequiredVersion", "min_required_version");
    updateInfoText(object, "channel", nullptr);
    return info;
}

// Repeats the caller's current version as the latest one and leaves the other fields at their
// defaults.
UpdateInfo UpdateInfo::noUpdate(const QString &currentVersion)
{
    UpdateInfo info;
    info.latestVersion = currentVersion;
    return info;
}

} // namespace korvane
