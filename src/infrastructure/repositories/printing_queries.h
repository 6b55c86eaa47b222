#pragma once

// The reads of the print tables that the store and the provisioning share.

#include "domain/printing/printing_models.h"
#include "infrastructure/database/gateway/db_gateway.h"

#include <QString>

#include <optional>

namespace korvane::printing_queries {

std::optional<Json> firstRow(Rows rows);

std::optional<Json> routeRow(DbGateway &gateway, PrintDocumentKind kind);
// The device with that id, only while it is enabled.
std::optional<Json> enabledDeviceRow(DbGateway &gateway, const QString &id);
// The first enabled device of the language that the database returns.
std::optional<Json> enabledDeviceRowOfLanguage(DbGateway &gateway, PrinterLanguage language);
std::optional<Json> defaultProfileRow(DbGateway &gateway, PrintDocumentKind kind);
// The profile with that id, only when it is of the kind.
std::optional<Json> profileRowOfKind(DbGateway &gateway, const QString &id, PrintDocumentKind kind);
// The first row of the legacy settings table, if any.
std::optional<Json> settingsRow(DbGateway &gateway);

// A settings text column, trimmed; nullopt when it is NULL or absent.
std::optional<QString> trimmedSettingsText(const Json &settings, const char *column);

} // namespace korvane::printing_queries
