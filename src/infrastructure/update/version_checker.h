#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace korvane {

class ApiClient;

// The running program's version as the update check and the cloud API hear it, and the one
// comparison that decides whether a release is newer.
class VersionChecker
{
public:
    // The version and build number ("1.2.3+45"; the version alone without a build number). A
    // lookup that finds no version keeps what was remembered before. The text is remembered
    // for the about page and becomes `apiClient`'s version header when one is given.
    static QCoro::Task<QString> getAppVersion(ApiClient *apiClient = nullptr);
    // The version and, when there is one (above 0), "+" and the build number.
    static QString versionText(const QString &version, int buildNumber);
    // What getAppVersion last remembered (the build's own version before the first lookup).
    static QString currentVersion();

    // Whether `current` is older than `candidate`: dotted numbers position by position (at
    // least three, missing ones are 0, pieces that are no whole number are 0), then the build
    // after "+". A leading "v" is ignored.
    static bool isVersionOlder(const QString &current, const QString &candidate);
};

} // namespace korvane
