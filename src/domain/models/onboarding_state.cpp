#include "domain/models/onboarding_state.h"

#include "platform/prefs/preferences.h"

#include <stdexcept>

namespace korvane {

namespace {

// A missing or null key gives `fallback`; any other type than the one asked for throws.
template<typename T>
T onboardingField(const Json &object, const char *key, T fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if constexpr (std::is_same_v<T, QString>) {
        if (!it->is_string())
            throw std::invalid_argument(std::string(key) + " is no text");
        return it->template get<QString>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean())
            throw std::invalid_argument(std::string(key) + " is no flag");
        return it->template get<bool>();
    } else {
        if (!it->is_number())
            throw std::invalid_argument(std::string(key) + " is no number");
        return it->template get<double>();
    }
}

// The object under `key`; missing or null is an empty object, anything else but an object throws.
Json onboardingObject(const Json &parent, const char *key)
{
    const auto it = parent.find(key);
    if (it == parent.end() || it->is_null())
        return Json::object();
    if (!it->is_object())
        throw std::invalid_argument(std::string(key) + " is no object");
    return *it;
}

} // namespace

QString setupModeName(SetupMode mode)
{
    return mode == SetupMode::standard ? QStringLiteral("standard") : QStringLiteral("demo");
}

Json BusinessInfo::toJson() const
{
    Json j = Json::object();
    j["businessName"] = businessName;
    j["ownerName"] = ownerName;
    j["phone"] = phone;
    j["email"] = email;
    j["taxNumber"] = taxNumber;
    j["city"] = city;
    j["district"] = district;
    j["currency"] = currency;
    j["taxIncluded"] = taxIncluded;
    j["businessType"] = businessType;
    j["logoPath"] = logoPath ? Json(*logoPath) : Json(nullptr);
    return j;
}

BusinessInfo BusinessInfo::fromJson(const Json &j)
{
    BusinessInfo b;
    b.businessName = onboardingField(j, "businessName", QString());
    b.ownerName = onboardingField(j, "ownerName", QString());
    b.phone = onboardingField(j, "phone", QString());
    b.email = onboardingField(j, "email", QString());
    b.taxNumber = onboardingField(j, "taxNumber", QString());
    b.city = onboardingField(j, "city", QString());
    b.district = onboardingField(j, "district", QString());
    b.currency = onboardingField(j, "currency", QStringLiteral("₺"));
    b.taxIncluded = onboardingField(j, "taxIncluded", true);
    b.businessType = onboardingField(j, "businessType", QString());
    if (j.contains("logoPath") && !j["logoPath"].is_null())
        b.logoPath = onboardingField(j, "logoPath", QString());
    return b;
}

Json AdminInfo::toJson() const
{
    Json j = Json::object();
    j["adminFullName"] = adminFullName;
    j["username"] = username;
    return j;
}

AdminInfo AdminInfo::fromJson(const Json &j)
{
    AdminInfo a;
    a.adminFullName = onboardingField(j, "adminFullName", QString());
    a.username = onboardingField(j, "username", QString());
    return a;
}

Json InitialSettings::toJson() const
{
    Json j = Json::object();
    j["defaultVat"] = defaultVat;
    j["defaultPrinter"] = defaultPrinter;
    j["autoBackup"] = autoBackup;
    j["smsNotifications"] = smsNotifications;
    j["stockTracking"] = stockTracking;
    j["preventNegativeStock"] = preventNegativeStock;
    j["decimalSales"] = decimalSales;
    return j;
}

InitialSettings InitialSettings::fromJson(const Json &j)
{
    InitialSettings s;
    s.defaultVat = onboardingField(j, "defaultVat", 20.0);
    s.defaultPrinter = onboardingField(j, "defaultPrinter", QString());
    s.autoBackup = onboardingField(j, "autoBackup", true);
    s.smsNotifications = onboardingField(j, "smsNotifications", false);
    s.stockTracking = onboardingField(j, "stockTracking", true);
    s.preventNegativeStock = onboardingField(j, "preventNegativeStock", false);
    s.decimalSales = onboardingField(j, "decimalSales", false);
    return s;
}

Json InitialDataSetup::toJson() const
{
    Json j = Json::object();
    j["mode"] = setupModeName(mode);
    return j;
}

InitialDataSetup InitialDataSetup::fromJson(const Json &j)
{
    InitialDataSetup d;
    if (j.contains("mode") && !j["mode"].is_null()) {
        d.mode = onboardingField(j, "mode", QString()) == QStringLiteral("standard")
                ? SetupMode::standard
                : SetupMode::demo;
        return d;
    }
    const bool catalogue = onboardingField(j, "installDemoCatalog", true);
    const bool customer = onboardingField(j, "keepDemoCustomer", true);
    d.mode = catalogue && customer ? SetupMode::demo : SetupMode::standard;
    return d;
}

Json OnboardingState::toJson() const
{
    Json j = Json::object();
    j["business"] = business.toJson();
    j["admin"] = admin.toJson();
    j["settings"] = settings.toJson();
    j["initialData"] = initialData.toJson();
    return j;
}

OnboardingState OnboardingState::fromJson(const Json &j)
{
    if (!j.is_object())
        throw std::invalid_argument("state is no object");
    OnboardingState s;
    s.business = BusinessInfo::fromJson(onboardingObject(j, "business"));
    s.admin = AdminInfo::fromJson(onboardingObject(j, "admin"));
    s.settings = InitialSettings::fromJson(onboardingObject(j, "settings"));
    const bool hasData = j.contains("initialData") && !j["initialData"].is_null();
    s.initialData = InitialDataSetup::fromJson(
            onboardingObject(j, hasData ? "initialData" : "trialData"));
    return s;
}

void OnboardingPersistence::saveStep(int step)
{
    m_prefs.setInt(kStepKey, step);
}

void OnboardingPersistence::saveState(const OnboardingState &state)
{
    m_prefs.setString(kStateKey, QString::fromStdString(state.toJson().dump()));
}

void OnboardingPersistence::markCompleted()
{
    m_prefs.setBool(kCompletedKey, true);
}

OnboardingState OnboardingPersistence::loadState() const
{
    const std::optional<QString> stored = m_prefs.getString(kStateKey);
    if (!stored)
        return {};
    try {
        return OnboardingState::fromJson(Json::parse(stored->toStdString()));
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace korvane
