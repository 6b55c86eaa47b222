#include "infrastructure/repositories/sqlite_settings_repository.h"

#include "platform/clock/clock.h"

namespace korvane {
namespace {

const QString kSettingsTable = QStringLiteral("settings");

} // namespace

SqliteSettingsRepository::SqliteSettingsRepository(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

Settings SqliteSettingsRepository::defaultSettings()
{
    Settings s(QStringLiteral("Korvane OS"),
               QStringLiteral("+90-555-xxx-xxxx"),
               QStringLiteral("Istanbul, Turkiye"));
    // Unlike the record defaults, a fresh row prints no QR code or barcode and has QR off.
    s.printQRCode = false;
    s.printBarcode = false;
    s.qrEnabled = false;
    s.createdAt = Clock::instance().now();
    return s;
}

Settings SqliteSettingsRepository::getSettings()
{
    const Rows rows = m_gateway->query(kSettingsTable, QueryOptions { .limit = 1 });
    if (!rows.empty())
        return Settings::fromMap(rows.front());
    Settings s = defaultSettings();
    s.id = m_gateway->insert(kSettingsTable, s.toMap());
    return s;
}

void SqliteSettingsRepository::updateSettings(const Settings &settings)
{
    const Rows rows = m_gateway->query(kSettingsTable, QueryOptions { .limit = 1 });
    if (rows.empty()) {
        m_gateway->insert(kSettingsTable, settings.toMap());
        return;
    }
    Json values = settings.toMap();
    // The SMS key's column belongs to SmsApiKeyVault: a record read before it moved a key out
    // of the row would otherwise write that key back in the clear.
    values.erase("sms_api_key");
    values["updated_at"] = json::toIso8601(Clock::instance().nowUtc());
    m_gateway->update(
            kSettingsTable, values, QStringLiteral("id = ?"), SqlArgs { rows.front()["id"] });
}

void SqliteSettingsRepository::incrementSmsCounter(int month)
{
    if (m_gateway->query(kSettingsTable, QueryOptions { .limit = 1 }).empty())
        getSettings(); // inserts the default row
    m_gateway->rawUpdate(
            QStringLiteral("UPDATE settings SET sms_sent_this_month = CASE WHEN "
                           "sms_limit_reset_month = ? THEN COALESCE(sms_sent_this_month, 0) + 1 "
                           "ELSE 1 END, sms_limit_reset_month = ?, updated_at = ? WHERE id = "
                           "(SELECT id FROM settings ORDER BY id LIMIT 1)"),
            SqlArgs { Json(month), Json(month), Json(json::toIso8601(Clock::instance().nowUtc())) });
}

void SqliteSettingsRepository::updatePrintReceipt(bool printReceipt)
{
    Rows rows = m_gateway->query(kSettingsTable, QueryOptions { .limit = 1 });
    if (rows.empty()) {
        getSettings(); // inserts the default row
        rows = m_gateway->query(kSettingsTable, QueryOptions { .limit = 1 });
    }
    Json values = Json::object();
    values["print_receipt"] = printReceipt ? 1 : 0;
    values["updated_at"] = json::toIso8601(Clock::instance().nowUtc());
    m_gateway->update(
            kSettingsTable, values, QStringLiteral("id = ?"), SqlArgs { rows.front()["id"] });
}

} // namespace korvane
