#include "infrastructure/sync_v4/company_profile_sync.h"

#include "infrastructure/catalog/product_image_files.h"
#include "infrastructure/database/gateway/db_gateway.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/sync_v4/sync_values.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"
#include "platform/prefs/preferences.h"

#include <QLoggingCategory>

namespace korvane::CompanyProfileSync {
namespace {

const QString kDirtyKey = QStringLiteral("sync_v4_company_dirty");
const QString kVersionKey = QStringLiteral("sync_v4_company_version");
const QString kSyncedAtKey = QStringLiteral("sync_v4_company_synced_at");
const QString kTaxNumberKey = QStringLiteral("settings_tax_number");
const QString kCompanyPath = QStringLiteral("/api/v1/company");
const QString kPlaceholderName = QStringLiteral("Korvane OS");
constexpr qint64 kMaxLogoBytes = 3 * 1024 * 1024;

// `settings` column and company field, `business_name`/`name` apart.
const std::pair<const char *, const char *> kProfileFields[] = {
    { "business_phone", "phone" },       { "business_address", "address" },
    { "business_tax_id", "tax_number" }, { "business_logo", "logo_url" },
    { "owner_name", "owner_name" },      { "business_email", "email" },
    { "business_city", "city" },         { "business_district", "district" },
    { "business_type", "type" },         { "currency", "currency" },
};

bool isPlaceholderName(const QString &name)
{
    return name.trimmed().isEmpty() || name == kPlaceholderName;
}

// The company record of a 2xx answer that is a JSON object; none otherwise.
QCoro::Task<std::optional<Json>> fetchCompany(ApiClient &api)
{
    const ApiResponse answer = co_await api.get(kCompanyPath);
    if (!answer.isSuccess())
        co_return std::nullopt;
    Json company = answer.json();
    if (!company.is_object())
        co_return std::nullopt;
    co_return company;
}

QString profileText(const Json &object, const char *key)
{
    return syncText(syncField(object, key));
}

QString nowText()
{
    return json::toIso8601(Clock::instance().nowUtc());
}

void storeExchanged(Preferences &prefs, const Json &company)
{
    prefs.apply(PreferencesBatch()
                        .setInt(kVersionKey, syncInt(syncField(company, "version")))
                        .setString(kSyncedAtKey, profileText(company, "updated_at").isEmpty()
                                           ? nowText()
                                           : profileText(company, "updated_at"))
                        .setBool(kDirtyKey, false));
}

QCoro::Task<bool> takeServerProfile(ApiClient &api, DbGateway &db, Preferences &prefs, Json local)
{
    const std::optional<Json> company = co_await fetchCompany(api);
    if (!company)
        co_return false;
    const qint64 serverVersion = syncInt(syncField(*company, "version"));
    const std::optional<qint64> storedVersion = prefs.getInt(kVersionKey);
    const QString localName = profileText(local, "business_name");
    if (!isPlaceholderName(localName)) {
        if (storedVersion && *storedVersion >= serverVersion)
            co_return false;
        if (!storedVersion) {
            // The first exchange of a named local profile keeps the local data.
            if (serverVersion > 0)
                prefs.setInt(kVersionKey, serverVersion);
            co_return false;
        }
    }
    const QString serverName = profileText(*company, "name");
    const bool takeName = !serverName.isEmpty()
            && (serverName != kPlaceholderName || isPlaceholderName(localName));
    Json values = Json::object();
    values["business_name"] = takeName ? serverName : localName;
    for (const auto &[column, field] : kProfileFields) {
        const QString fallback = QLatin1String(column) == QLatin1String("currency")
                ? QStringLiteral("₺")
                : QString();
        values[column] = pick(profileText(*company, field), profileText(local, column), fallback);
    }
    const QString serverUpdatedAt = profileText(*company, "updated_at");
    values["updated_at"] = serverUpdatedAt.isEmpty() ? nowText() : serverUpdatedAt;
    db.update(QStringLiteral("settings"),
              values,
              QStringLiteral("id = ?"),
              { syncField(local, "id") });
    storeExchanged(prefs, *company);
    co_return true;
}

// The change object of the push direction, keys in the server's documented order.
Json profileChange(const Json &local, qint64 expectedVersion, const std::optional<QString> &logo)
{
    Json change = Json::object();
    change["expected_version"] = expectedVersion;
    change["force"] = true;
    const auto trimmedIfAny = [&](const char *column, const char *field) {
        const QString value = profileText(local, column).trimmed();
        if (!value.isEmpty())
            change[field] = value;
    };
    const auto ifPresent = [&](const char *column, const char *field) {
        if (!syncField(local, column).is_null())
            change[field] = profileText(local, column);
    };
    trimmedIfAny("business_name", "name");
    ifPresent("business_address", "address");
    ifPresent("business_phone", "phone");
    ifPresent("business_email", "email");
    trimmedIfAny("business_tax_id", "tax_number");
    ifPresent("owner_name", "owner_name");
    ifPresent("business_type", "type");
    ifPresent("business_city", "city");
    ifPresent("business_district", "district");
    ifPresent("currency", "currency");
    if (logo && !logo->isEmpty())
        change["logo_url"] = *logo;
    return change;
}

QCoro::Task<bool> pushLocalProfile(ApiClient &api, Preferences &prefs, Json local)
{
    try {
        const std::optional<Json> company = co_await fetchCompany(api);
        if (!company) {
            qCWarning(lcSync) << "[SyncV4] Server unreachable for company sync. Preserving local "
                                 "dirty state.";
            co_return false;
        }
        const std::optional<QString> logo
                = co_await portableLogo(api, profileText(local, "business_logo"));
        Json change = profileChange(local, syncInt(syncField(*company, "version")), logo);
        std::optional<ApiResponse> accepted;
        std::optional<QString> conflictBody;
        try {
            accepted = co_await api.send(QStringLiteral("PATCH"), kCompanyPath, change);
        } catch (const ApiException &error) {
            if (error.status() != 409) {
                qCWarning(lcSync).noquote()
                        << QStringLiteral("[SyncV4] Company PATCH failed with status %1: %2")
                                   .arg(error.status() ? QString::number(*error.status())
                                                       : QStringLiteral("null"),
                                        error.message());
                co_return false;
            }
            conflictBody = error.body().value_or(QString());
        }
        if (conflictBody) {
            const std::optional<Json> fresh = co_await fetchCompany(api);
            if (!fresh)
                co_return false;
            change["expected_version"] = syncInt(syncField(*fresh, "version"));
            if (conflictBody->contains(QLatin1String("TAX_NUMBER_CONFLICT"))) {
                change.erase("tax_number");
                const QString serverTax = profileText(*fresh, "tax_number");
                if (!serverTax.isEmpty())
                    prefs.setString(kTaxNumberKey, serverTax);
            }
            try {
                accepted = co_await api.send(QStringLiteral("PATCH"), kCompanyPath, change);
            } catch (const std::exception &retryError) {
                qCWarning(lcSync).noquote()
                        << QStringLiteral("[SyncV4] Retry company PATCH failed: ")
                                + QString::fromUtf8(retryError.what());
                co_return false;
            }
        }
        if (!accepted || !accepted->isSuccess())
            co_return false;
        const Json record = accepted->json();
        if (!record.is_object())
            co_return false;
        storeExchanged(prefs, record);
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcSync).noquote() << QStringLiteral("[SyncV4] Error pushing dirty company profile: ")
                        + QString::fromUtf8(error.what());
        co_return false;
    }
}

} // namespace

QString pick(const QString &server, const QString &local, const QString &fallback)
{
    if (!server.trimmed().isEmpty())
        return server.trimmed();
    if (!local.trimmed().isEmpty())
        return local.trimmed();
    return fallback;
}

QCoro::Task<std::optional<QString>>
portableLogo(ApiClient &api, QString logo, QStringList pictureFolders)
{
    const QString value = logo.trimmed();
    if (value.isEmpty())
        co_return std::nullopt;
    if (value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://")))
        co_return value;
    QByteArray bytes;
    if (value.startsWith(QLatin1String("data:image/"))) {
        const qsizetype comma = value.indexOf(QLatin1Char(','));
        if (comma < 0)
            co_return std::nullopt;
        bytes = QByteArray::fromBase64(value.mid(comma + 1).toLatin1());
    } else {
        const QStringList folders
                = pictureFolders.isEmpty() ? ProductImageFiles::pictureFolders() : pictureFolders;
        const std::optional<QByteArray> file
                = ProductImageFiles::readPicture(value, folders, kMaxLogoBytes);
        if (!file)
            co_return std::nullopt;
        bytes = *file;
    }
    if (bytes.size() > kMaxLogoBytes || !ProductImageFiles::decodesAsImage(bytes))
        co_return std::nullopt;
    const ApiResponse answer = co_await api.uploadImage(bytes);
    const QString url = syncText(syncField(answer.json(), "display_url"));
    if (url.isEmpty())
        co_return std::nullopt;
    co_return url;
}

QCoro::Task<bool> exchange(ApiClient &api, DbGateway &db, Preferences &prefs)
{
    const Rows rows = db.rawQuery(QStringLiteral("SELECT * FROM settings LIMIT 1"));
    if (rows.empty())
        co_return false;
    Json local = rows.front();
    if (prefs.getBool(kDirtyKey).value_or(false))
        co_return co_await pushLocalProfile(api, prefs, std::move(local));
    co_return co_await takeServerProfile(api, db, prefs, std::move(local));
}

} // namespace korvane::CompanyProfileSync
