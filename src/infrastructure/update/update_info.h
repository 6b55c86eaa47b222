#pragma once

#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace korvane {

// One answer of the release service. Keys are read in camelCase first, snake_case when the first
// is missing or null.
struct UpdateInfo
{
    bool hasUpdate = false;
    bool isForceUpdate = false;
    QString latestVersion;
    std::optional<QString> downloadUrl;
    std::optional<QString> sha256Hash;
    // Base64 of the RSA signature over the digest's 64 hex characters. Only the digest is signed:
    // the version and the forced flag are the server's word.
    std::optional<QString> signature;
    std::optional<qint64> fileSizeBytes;
    std::optional<QString> releaseNotes;

    // Throws UpdateInfoError for a present key whose value has the wrong JSON kind.
    static UpdateInfo fromJson(const Json &object);
    static UpdateInfo noUpdate(const QString &currentVersion);

    bool operator==(const UpdateInfo &) const = default;
};

class UpdateInfoError : public AppError
{
public:
    using AppError::AppError;
};

} // namespace korvane
