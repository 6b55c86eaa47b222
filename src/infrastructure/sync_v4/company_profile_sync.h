#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

class ApiClient;
class DbGateway;
class Preferences;

// The exchange of the business profile (the one `settings` row) with the server's company record
// at the start of a sync cycle. Without local edits (`sync_v4_company_dirty`) the server's
// profile is taken when its version is newer than the one last taken, or when the local profile
// is still the placeholder; with local edits they are sent (the logo uploaded first) and the
// flag is cleared once the server accepts.
//
// The PATCH carries `force` and the version just read, and a 409 is answered by a second PATCH
// with the fresh version: the last writer wins, as the settings screen's own exchange does.
namespace CompanyProfileSync {

// True when the local profile was replaced by the server's or the server accepted the local
// one. The push direction logs its failures and answers false; errors of the pull direction
// reach the caller.
QCoro::Task<bool> exchange(ApiClient &api, DbGateway &db, Preferences &prefs);

// The logo to send: an http(s) address as it is; a data URI's or a picture file's bytes
// uploaded (at most 3 MiB, decodable) and the server's `display_url`; else none. A file is read
// only inside `pictureFolders` (empty: the program's picture folders), since the value may have
// come from another workstation.
QCoro::Task<std::optional<QString>>
portableLogo(ApiClient &api, QString logo, QStringList pictureFolders = {});

// The server value trimmed when not empty, else the local value trimmed when not empty, else
// `fallback`.
QString pick(const QString &server, const QString &local, const QString &fallback = {});

} // namespace CompanyProfileSync

} // namespace korvane
