/*
 * Loads the stored settings, saves edits to them and keeps their company part in step with the
 * cloud's company record. Construction puts the local row into the state first and then syncs: a
 * set dirty flag turns that sync into a push of the stored record, otherwise the cloud record may
 * be merged in. A save writes the repository, raises the flag and only then pushes, so a failed
 * push leaves the flag set for a later sync. Push and pull share the flag and the last known
 * version in the preferences. A confirmed push or a completed merge clears the flag.
 */
#include "providers/settings/settings_notifier.h"

#include "infrastructure/network/api_exception.h"
#include "platform/logging/log_categories.h"
#include "platform/prefs/preferences.h"
#include "providers/app/network_providers.h"
#include "providers/settings/settings_providers.h"

#include <QDate>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace korvane {
namespace {

// These keys persist in the preferences, apart from the settings row. Renaming the dirty key would
// forget a change that still waits to be pushed.
const QString kDirtyKey = QStringLiteral("sync_v4_company_dirty");
const QString kVersionKey = QStringLiteral("sync_v4_company_version");
const QString kSyncedAtKey = QStringLiteral("sync_v4_company_synced_at");
const QString kCompanyPath = QStringLiteral("/api/v1/company");
const QString kDefaultBusinessName = QStringLiteral("Korvane OS");

void console(const QString &line)
{
    qCInfo(lcSettings).noquote() << QStringLiteral("[SettingsNotifier] ") + line;
}

bool hasToken(const ApiClient &api)
{
    const auto token = api.jwtToken();
    return token && !token->isEmpty();
}

// An empty name and the default name both count as not chosen by the shop, which lets the cloud's
// name replace them.
bool isCustomised(const QString &name)
{
    return !name.isEmpty() && name != kDefaultBusinessName;
}

// The text form of a JSON value as the cloud's loosely typed fields are read; none for absent
// or null.
std::optional<QString> textForm(const Json &object, const char *key)
{
    // Object and key are checked before the value is read, so a list, a bare value or a missing
    // key gives none instead of a failed lookup.
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return std::nullopt;
    const Json &v = object[key];
    if (v.is_string())
        return v.get<QString>();
    // A number or boolean is kept as its JSON text: a phone sent as 5551234 is read as "5551234".
    return QString::fromStdString(json::dump(v));
}

// The company record's `version` when it is an integer, else its text form (or `fallbackText`
// when missing) parsed, else `fallbackNumber`.
qint64 readVersion(const Json &object, const QString &fallbackText, qint64 fallbackNumber)
{
    // With a fallback number of 5, the versions 7 and "7" both give 7, while "abc" and 7.0 give 5
    // because their text does not parse as a whole number.
    if (object.contains("version") && object["version"].is_number_integer())
        return object["version"].get<qint64>();
    // A version that is present but null becomes the text "null", which fails to parse, so it ends
    // at `fallbackNumber` and not at `fallbackText`.
    const QString text = object.contains("version")
            ? textForm(object, "version").value_or(QStringLiteral("null"))
            : fallbackText;
    bool ok = false;
    const qint64 parsed = text.trimmed().toLongLong(&ok);
    return ok ? parsed : fallbackNumber;
}

// None becomes a JSON null, so the key stays in the body instead of being left out.
Json orNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json();
}

// The logo is a parameter of its own because the stored one may be a path on this machine; the
// caller passes the encoded form.
Json companyBody(const Settings &s, qint64 expectedVersion, const std::optional<QString> &logo)
{
    Json body = Json::object();
    body["expected_version"] = expectedVersion;
    body["force"] = true;
    body["name"] = s.businessName;
    body["address"] = s.businessAddress;
    body["phone"] = s.businessPhone;
    body["email"] = orNull(s.businessEmail);
    body["tax_number"] = orNull(s.businessTaxId);
    body["owner_name"] = s.ownerName;
    body["type"] = s.businessType;
    body["city"] = s.businessCity;
    body["district"] = s.businessDistrict;
    body["currency"] = s.currency;
    body["logo_url"] = orNull(logo);
    return body;
}

// The successful body as a JSON object; none for an answer outside 2xx or a body that is no
// company record at all (null, a list, a bare value), which carries no version to send back.
std::optional<Json> decodedCompany(const ApiResponse &answer)
{
    if (!answer.isSuccess())
        return std::nullopt;
    Json decoded = answer.json();
    if (!decoded.is_object())
        return std::nullopt;
    return decoded;
}

// A missing, null or blank cloud value keeps the local one, so the cloud cannot clear a field this
// way. " Izmir " is taken as "Izmir", while "  " leaves the local text.
QString pick(const Json &server, const char *key, const QString &local)
{
    const auto value = textForm(server, key);
    if (value && !value->trimmed().isEmpty())
        return value->trimmed();
    return local;
}

// The cloud record merged into the stored one; a customised local name survives a default or
// empty cloud name.
Settings merged(const Settings &s, const Json &d, const QString &serverName)
{
    // Starting from a copy keeps every field that is not assigned below, the currency included, at
    // its stored value.
    Settings m = s;
    // With the local name "Corner Shop", a cloud name "Korvane OS" is ignored and "Main Street
    // Shop" is taken. With an empty or default local name, any non-empty cloud name is taken.
    if (!serverName.isEmpty()
        && (serverName != kDefaultBusinessName || !isCustomised(s.businessName)))
        m.businessName = serverName;
    m.businessPhone = pick(d, "phone", s.businessPhone);
    m.businessAddress = pick(d, "address", s.businessAddress);
    m.ownerName = pick(d, "owner_name", s.ownerName);
    m.businessCity = pick(d, "city", s.businessCity);
    m.businessDistrict = pick(d, "district", s.businessDistrict);
    m.businessType = pick(d, "type", s.businessType);
    // The three optional fields from here on always hold a value after the merge: when neither
    // side has one, the result is an empty text, not none.
    m.businessTaxId = pick(d, "tax_number", s.businessTaxId.value_or(QString()));
    m.businessEmail = pick(d, "email", s.businessEmail.value_or(QString()));
    m.businessLogo = pick(d, "logo_url", s.businessLogo.value_or(QString()));
    return m;
}

// The fixed id 1 together with the callers' replace rule makes each insert overwrite the same
// profile row. The version is not set here; the sync from the cloud adds it.
Json profileRow(const Settings &s)
{
    const QString now = json::nowIso8601();
    Json row = Json::object();
    row["id"] = 1;
    row["name"] = s.businessName;
    row["owner_name"] = s.ownerName;
    row["type"] = s.businessType;
    row["phone"] = s.businessPhone;
    row["email"] = s.businessEmail.value_or(QString());
    row["tax_number"] = s.businessTaxId.value_or(QString());
    row["city"] = s.businessCity;
    row["district"] = s.businessDistrict;
    row["currency"] = s.currency;
    row["logo_path"] = orNull(s.businessLogo);
    row["tax_included"] = 1;
    row["created_at"] = now;
    row["updated_at"] = now;
    return row;
}

QString exceptionText(const std::exception_ptr &error)
{
    return exceptionMessage(error);
}

} // namespace

// The task returned by load() is dropped, but the coroutine keeps running. It starts at once and
// runs up to its first real wait, so the local row or the error is already in the state when the
// constructor returns.
SettingsNotifier::SettingsNotifier(Ref ref)
    : StateNotifier<AsyncValue<Settings>>(AsyncValue<Settings>::loading())
    , m_ref(std::move(ref))
{
    load();
}

// The local row is published before the network is asked, so screens have data while the cloud is
// slow or out of reach. If the row cannot be read, the error stays in the state and no sync is
// tried.
QCoro::Task<> SettingsNotifier::load()
{
    try {
        setState(AsyncValue<Settings>::data(m_ref.read(settingsRepositoryProvider)->getSettings()));
    } catch (...) {
        setState(AsyncValue<Settings>::error(std::current_exception()));
        co_return;
    }
    auto sync = syncCompanyFromServer();
    co_await std::move(sync);
}

// Settings outside this list can change without causing a push. For the optional fields, none and
// an empty text count as different.
bool SettingsNotifier::identityChanged(const Settings &a, const Settings &b)
{
    return a.businessName != b.businessName || a.businessPhone != b.businessPhone
            || a.businessAddress != b.businessAddress || a.businessTaxId != b.businessTaxId
            || a.businessLogo != b.businessLogo || a.ownerName != b.ownerName
            || a.businessEmail != b.businessEmail || a.businessCity != b.businessCity
            || a.businessDistrict != b.businessDistrict || a.businessType != b.businessType
            || a.currency != b.currency;
}

void SettingsNotifier::mirrorBusinessProfile(const Settings &s)
{
    // The settings row is already written when this runs, so a failed mirror is only logged and
    // the save goes on to the push.
    try {
        m_ref.read(dbGatewayProvider)
                ->insert(QStringLiteral("business_profile"),
                         profileRow(s),
                         ConflictAlgorithm::replace);
    } catch (const std::exception &e) {
        console(QStringLiteral("business_profile update skipped: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> SettingsNotifier::updateSettings(Settings next)
{
    // The push waits on the network and this object may be destroyed meanwhile, so no member may
    // be touched after the wait until this pointer has been checked.
    QPointer<SettingsNotifier> self(this);
    setState(AsyncValue<Settings>::loading());
    try {
        const auto repo = m_ref.read(settingsRepositoryProvider);
        // The old row has to be read before the write below; afterwards both sides of the
        // comparison would be the same.
        const Settings stored = repo->getSettings();
        const bool changed = identityChanged(stored, next);
        repo->updateSettings(next);
        // Cleared on every save, so a save that leaves the identity alone does not keep showing an
        // earlier refusal.
        m_companyRefusal.reset();
        if (changed) {
            // Raised before the push starts: if the push fails or the program ends during it, the
            // next sync finds the flag and sends the stored record. pushCompany() lowers it once
            // the cloud has confirmed.
            Preferences::instance().setBool(kDirtyKey, true);
            mirrorBusinessProfile(next);
            auto push = pushCompany(next);
            CompanyPush pushed = co_await std::move(push);
            if (!self)
                co_return;
            m_companyRefusal = std::move(pushed.refusal);
        }
        setState(AsyncValue<Settings>::data(repo->getSettings()));
        m_ref.container().invalidate(settingsProvider);
    } catch (...) {
        // The exception may arrive after the wait, when the object can already be gone.
        if (self)
            setState(AsyncValue<Settings>::error(std::current_exception()));
    }
}

// The body never waits, so the state has settled by the time the caller receives the task. The
// flag is no identity field, hence no dirty mark and no push.
QCoro::Task<bool> SettingsNotifier::setPrintReceipt(bool printReceipt)
{
    setState(AsyncValue<Settings>::loading());
    const auto repo = m_ref.read(settingsRepositoryProvider);
    bool written = false;
    try {
        repo->updatePrintReceipt(printReceipt);
        written = true;
    } catch (const std::exception &e) {
        console(QStringLiteral("print_receipt update failed: ") + QString::fromUtf8(e.what()));
    }
    try {
        setState(AsyncValue<Settings>::data(repo->getSettings()));
        m_ref.container().invalidate(settingsProvider);
    } catch (...) {
        setState(AsyncValue<Settings>::error(std::current_exception()));
    }
    co_return written;
}

QCoro::Task<> SettingsNotifier::incrementSmsCounter()
{
    // Counted in the stored row by one statement, also while a save or reload runs: the save
    // writes before it waits, so a count made meanwhile is kept and read back with it.
    const AsyncValue<Settings> current = state();
    // The exception leaves before anything is counted. It is held in the task, so a caller sees it
    // only by awaiting.
    if (current.hasError())
        current.value(); // rethrows the held error
    const std::shared_ptr<ISettingsRepository> repo = m_ref.read(settingsRepositoryProvider);
    // The month is the calendar number from 1 to 12; a message sent in March is counted under 3.
    repo->incrementSmsCounter(Clock::instance().now().date().month());
    setState(AsyncValue<Settings>::data(repo->getSettings()));
    m_ref.container().invalidate(settingsProvider);
    co_return;
}

// None from here becomes a null `logo_url` in the pushed body, so an unreadable logo file does not
// stop the rest of the profile from being sent.
std::optional<QString> SettingsNotifier::encodePortableLogo(const std::optional<QString> &logo)
{
    if (!logo || logo->trimmed().isEmpty())
        return std::nullopt;
    const QString trimmed = logo->trimmed();
    if (trimmed.startsWith(QLatin1String("http://"))
        || trimmed.startsWith(QLatin1String("https://"))
        || trimmed.startsWith(QLatin1String("data:image/")))
        return trimmed;
    QFile file(trimmed);
    if (!file.exists() || QFileInfo(trimmed).size() == 0)
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        console(QStringLiteral("Logo encode failed: ") + file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const QString lower = trimmed.toLower();
    // The type follows the file name, not the content: "Logo.PNG" gives image/png, and any ending
    // other than .png or .webp gives image/jpeg.
    const QString type = lower.endsWith(QLatin1String(".png")) ? QStringLiteral("image/png")
            : lower.endsWith(QLatin1String(".webp"))           ? QStringLiteral("image/webp")
                                                               : QStringLiteral("image/jpeg");
    // Base64 writes 4 characters for every 3 bytes, so a logo of 300,000 bytes adds 400,000
    // characters to the request.
    return QStringLiteral("data:") + type + QStringLiteral(";base64,")
            + QString::fromLatin1(bytes.toBase64());
}

// Passes on only whether the push was accepted. The refusal text is dropped, and companyRefusal()
// keeps what the last save left there.
QCoro::Task<bool> SettingsNotifier::pushCompanyToServer(Settings settings)
{
    auto pushing = pushCompany(std::move(settings));
    const CompanyPush pushed = co_await std::move(pushing);
    co_return pushed.accepted;
}

// Fetches the cloud's current version, sends the profile with it and, after a 409, fetches the
// version again and retries once. Members are used only before the first wait; later steps work on
// locals and the preferences, so the push can finish after the notifier is gone. Keep it that way
// when adding steps.
QCoro::Task<SettingsNotifier::CompanyPush> SettingsNotifier::pushCompany(Settings settings)
{
    // Only an answer refusing the change is the user's to hear; a service out of reach keeps
    // the change marked for the sync cycle.
    const auto refusal = [](const ApiException &e) -> std::optional<QString> {
        // A 422 gives the server's message, or "HTTP 422" without one. A 401, a 408, a 503 or an
        // exception without a status (read as 0) gives none.
        const int status = e.status().value_or(0);
        if (status < 400 || status >= 500 || status == 401 || status == 408)
            return std::nullopt;
        return e.serverMessage().value_or(QStringLiteral("HTTP ") + QString::number(status));
    };
    const auto api = m_ref.read(apiClientProvider);
    if (!api || !hasToken(*api)) {
        console(QString::fromUtf8("No active session token to push company profile."));
        co_return CompanyPush {};
    }
    try {
        auto firstGet = api->get(kCompanyPath);
        const ApiResponse current = co_await std::move(firstGet);
        const std::optional<Json> company = decodedCompany(current);
        // Without a readable company record there is no version to send, so nothing is patched and
        // the dirty flag stays set.
        if (!company) {
            console(QString::fromUtf8("Cannot reach server company endpoint (")
                    + QString::number(current.statusCode())
                    + QString::fromUtf8("). Keeping local dirty state."));
            co_return CompanyPush {};
        }
        // A record without a usable version counts as version 1.
        const qint64 expected = readVersion(*company, QString::fromUtf8("1"), 1);
        Json body = companyBody(settings, expected, encodePortableLogo(settings.businessLogo));

        // The exception is carried out of the handler in `refused` because C++ does not allow
        // `co_await` inside a catch block, and the conflict path has to wait for further requests.
        std::optional<ApiResponse> answer;
        std::optional<ApiException> refused;
        try {
            auto patch = api->send(QString::fromUtf8("PATCH"), kCompanyPath, body);
            answer = co_await std::move(patch);
        } catch (const ApiException &e) {
            refused = e;
        }
        if (refused) {
            // Only a 409 earns a second try; any other failure ends the push here with the dirty
            // flag still set.
            if (refused->status() != 409) {
                console(QString::fromUtf8("Company PATCH failed with status ")
                        + (refused->status() ? QString::number(*refused->status())
                                             : QString::fromUtf8("null"))
                        + QString::fromUtf8(": ") + refused->toString());
                co_return CompanyPush { false, refusal(*refused) };
            }
            console(QString::fromUtf8(
                    "409 conflict during company PATCH; retrying with fresh version..."));
            auto freshGet = api->get(kCompanyPath);
            const ApiResponse fresh = co_await std::move(freshGet);
            const std::optional<Json> freshCompany = decodedCompany(fresh);
            if (!freshCompany)
                co_return CompanyPush {};
            // If the fresh record has no usable version, the next number is assumed: after a first
            // try with 4, the retry sends 5.
            body["expected_version"] = readVersion(*freshCompany, QString(), expected + 1);
            // When the conflict names the tax number, the key is removed altogether, not sent as
            // null, and the other fields get their second try without it.
            if (refused->body().value_or(QString()).contains(QLatin1String("TAX_NUMBER_CONFLICT")))
                body.erase("tax_number");
            try {
                auto retry = api->send(QString::fromUtf8("PATCH"), kCompanyPath, body);
                answer = co_await std::move(retry);
            } catch (const ApiException &e) {
                // There is no third try. A second 409 counts as a refusal, and its message is
                // handed to the caller.
                console(QString::fromUtf8("Retry PATCH failed: ") + e.toString());
                co_return CompanyPush { false, refusal(e) };
            }
        }
        // `answer` holds a value here, since every path on which a PATCH threw has returned. An
        // answer that is no company record does not count as confirmation.
        const std::optional<Json> confirmed = decodedCompany(*answer);
        if (!confirmed)
            co_return CompanyPush {};
        const qint64 version = readVersion(*confirmed, QString(), expected + 1);
        Preferences &prefs = Preferences::instance();
        prefs.setInt(kVersionKey, version);
        prefs.setString(kSyncedAtKey, json::toIso8601(Clock::instance().nowUtc()));
        // Lowered last, so an interruption before this line leaves the change marked for another
        // push.
        prefs.setBool(kDirtyKey, false);
        console(QString::fromUtf8("Successfully synced company info to server v")
                + QString::number(version) + QString::fromUtf8("."));
        co_return CompanyPush { true, std::nullopt };
    } catch (...) {
        // Exceptions from either GET end here too and yield no refusal, whatever their status.
        console(QString::fromUtf8("Remote company update network error: ")
                + exceptionText(std::current_exception()));
        co_return CompanyPush {};
    }
}

// Either pushes or pulls, never both in one run. Failures are logged and the state keeps the local
// record.
QCoro::Task<> SettingsNotifier::syncCompanyFromServer()
{
    QPointer<SettingsNotifier> self(this);
    try {
        const auto repo = m_ref.read(settingsRepositoryProvider);
        const Settings stored = repo->getSettings();
        Preferences &prefs = Preferences::instance();
        // An unsent local change goes first, because merging the cloud record now could overwrite
        // it.
        if (prefs.getBool(kDirtyKey).value_or(false)) {
            console(QString::fromUtf8(
                    "Local changes are dirty. Pushing to server instead of pulling."));
            auto push = pushCompanyToServer(stored);
            co_await std::move(push);
            co_return;
        }
        const auto api = m_ref.read(apiClientProvider);
        if (!api || !hasToken(*api))
            co_return;
        auto get = api->get(kCompanyPath);
        const ApiResponse answer = co_await std::move(get);
        // The steps below use `m_ref` and the state, so the run stops if the notifier was
        // destroyed during the request.
        if (!self)
            co_return;
        const std::optional<Json> company = decodedCompany(answer);
        if (!company)
            co_return;
        const Json &d = *company;
        // A name that is a number, a list or an object rejects the whole record: the throw skips
        // every write below and ends in the log line.
        if (d.contains("name") && !d["name"].is_null() && !d["name"].is_string())
            throw std::runtime_error("company name is not a text");
        const QString serverName = d.contains("name") && d["name"].is_string()
                ? d["name"].get<QString>().trimmed()
                : QString();
        // On either side 0 means that no version is known.
        const qint64 local = prefs.getInt(kVersionKey).value_or(0);
        const qint64 remote = readVersion(d, QString(), 0);

        // With a customised local name, versions 5 here and 5 there keep the local record, and 5
        // against 7 merges. With none known here and 7 there, the local record stays and 7 is
        // noted, so only 8 or higher merges later. With an empty or default name the merge runs
        // whatever the versions are.
        if (isCustomised(stored.businessName) && (local >= remote || local == 0)) {
            if (remote > 0 && local == 0)
                prefs.setInt(kVersionKey, remote);
            co_return;
        }
        const Settings m = merged(stored, d, serverName);
        repo->updateSettings(m);
        Json row = profileRow(m);
        // The cloud's currency goes into the profile row alone; the merged settings keep the
        // stored one.
        if (const auto currency = textForm(d, "currency"))
            row["currency"] = *currency;
        row["version"] = remote;
        m_ref.read(dbGatewayProvider)
                ->insert(QStringLiteral("business_profile"), row, ConflictAlgorithm::replace);
        // Noted only after both writes. If the profile insert throws, the old number stays and a
        // later sync can merge the same record again.
        if (remote > 0)
            prefs.setInt(kVersionKey, remote);
        prefs.setBool(kDirtyKey, false);
        setState(AsyncValue<Settings>::data(m));
    } catch (...) {
        console(QString::fromUtf8("⚠️ Company sync from server skipped: ")
                + exceptionText(std::current_exception()));
    }
}

} // namespace korvane
