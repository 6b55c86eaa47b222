#include "infrastructure/repositories/printing_queries.h"

namespace korvane::printing_queries {

std::optional<Json> firstRow(Rows rows)
{
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::optional<Json> routeRow(DbGateway &gateway, PrintDocumentKind kind)
{
    return firstRow(
            gateway.rawQuery(QStringLiteral("SELECT * FROM printer_routes WHERE kind = ? LIMIT 1"),
                             { toName(kind) }));
}

std::optional<Json> enabledDeviceRow(DbGateway &gateway, const QString &id)
{
    return firstRow(gateway.rawQuery(
            QStringLiteral("SELECT * FROM printer_devices WHERE id = ? AND enabled = 1 LIMIT 1"),
            { id }));
}

std::optional<Json> enabledDeviceRowOfLanguage(DbGateway &gateway, PrinterLanguage language)
{
    return firstRow(gateway.rawQuery(
            QStringLiteral(
                    "SELECT * FROM printer_devices WHERE enabled = 1 AND language = ? LIMIT 1"),
            { toName(language) }));
}

std::optional<Json> defaultProfileRow(DbGateway &gateway, PrintDocumentKind kind)
{
    return firstRow(gateway.rawQuery(
            QStringLiteral("SELECT * FROM print_design_profiles WHERE kind = ? AND is_default = 1 "
                           "LIMIT 1"),
            { toName(kind) }));
}

std::optional<Json> profileRowOfKind(DbGateway &gateway, const QString &id, PrintDocumentKind kind)
{
    return firstRow(gateway.rawQuery(
            QStringLiteral("SELECT * FROM print_design_profiles WHERE id = ? AND kind = ? LIMIT 1"),
            { id, toName(kind) }));
}

std::optional<Json> settingsRow(DbGateway &gateway)
{
    return firstRow(gateway.rawQuery(QStringLiteral("SELECT * FROM settings LIMIT 1")));
}

std::optional<QString> trimmedSettingsText(const Json &settings, const char *column)
{
    const auto it = settings.find(column);
    if (it == settings.end() || it->is_null())
        return std::nullopt;
    return json::text(settings, column).trimmed();
}

} // namespace korvane::printing_queries
