#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

namespace korvane {

// One row of the plain audit log (`audit_logs`): an action name and its details, no chain.
struct AuditLog
{
    QString id; // UUID v4
    QString userId; // "system" when nobody is signed in
    QString userName; // "System" when nobody is signed in
    QString action; // snake_case, "user_created"
    QString details; // by convention a JSON object
    QDateTime createdAt; // local time

    // The six columns in order; `created_at` as local ISO-8601 text without a zone.
    Json toMap() const
    {
        Json row = Json::object();
        row["id"] = id;
        row["user_id"] = userId;
        row["user_name"] = userName;
        row["action"] = action;
        row["details"] = details;
        row["created_at"] = json::toIso8601(createdAt.toLocalTime());
        return row;
    }
};

} // namespace korvane
