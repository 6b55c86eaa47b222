#pragma once

#include "domain/models/auth_user.h"
#include "domain/models/permission.h"
#include "domain/models/settings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

// The rows of the settings page and who sees them.
enum class SettingsRowId {
    account,
    businessInfo,
    catalog,
    users,
    eArchive,
    hardware,
    notifications,
    sound,
    dataTransfer,
    backup,
    support,
    about,
    admin,
    logout,
};

struct SettingsMenuRow
{
    SettingsRowId id;
    QString icon;
    QString title;
};

// One card of the page; the account and sign-out cards have no caption.
struct SettingsMenuGroup
{
    QString caption;
    QList<SettingsMenuRow> rows;
};

struct SettingsMenu
{
    // Owners and system administrators pass every check; anyone else needs the key.
    static bool hasPermission(const AuthUser &user, Permission permission);
    // The search field's text lower-cased (plain Unicode rules, not the Turkish ones), then
    // trimmed.
    static QString queryOf(const QString &text);
    // True for an empty query, else when one keyword lower-cased contains it.
    static bool matchesQuery(const QString &query, const QStringList &keywords);
    // The cards shown to `user` for `query`, in page order; a group none of whose rows is shown
    // is left out whole.
    static QList<SettingsMenuGroup>
    shown(const Settings &settings, const AuthUser &user, const QString &query);
};

} // namespace korvane
