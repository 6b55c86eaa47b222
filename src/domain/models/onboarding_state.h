#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace korvane {

class Preferences;

// How a new installation starts: with sample data or empty.
enum class SetupMode { demo, standard };

QString setupModeName(SetupMode mode);

// The business as the first onboarding step collects it.
struct BusinessInfo
{
    QString businessName;
    QString ownerName;
    QString phone;
    QString email;
    QString taxNumber;
    QString city;
    QString district;
    QString currency = QStringLiteral("₺");
    bool taxIncluded = true;
    QString businessType;
    std::optional<QString> logoPath;

    Json toJson() const;
    // Missing or null keys read as the defaults; a wrongly typed value throws.
    static BusinessInfo fromJson(const Json &json);
    bool operator==(const BusinessInfo &) const = default;
};

// The administrator as the second step collects it. The PIN, the password and the legal
// consents live only in memory: they are never part of the stored JSON, and a consent is sent
// only once the user ticked it.
struct AdminInfo
{
    QString adminFullName;
    QString username;
    QString pin;
    QString password;
    bool acceptTerms = false;
    bool acceptPrivacy = false;
    bool acceptKvkk = false;
    bool acceptMarketing = false;

    Json toJson() const;
    static AdminInfo fromJson(const Json &json);
    bool operator==(const AdminInfo &) const = default;
};

// Carried in the state and stored with it; no step edits it.
struct InitialSettings
{
    double defaultVat = 20;
    QString defaultPrinter;
    bool autoBackup = true;
    bool smsNotifications = false;
    bool stockTracking = true;
    bool preventNegativeStock = false;
    bool decimalSales = false;

    Json toJson() const;
    static InitialSettings fromJson(const Json &json);
    bool operator==(const InitialSettings &) const = default;
};

struct InitialDataSetup
{
    SetupMode mode = SetupMode::demo;

    Json toJson() const;
    // Reads `mode` by name (an unknown name is demo); without it, the older flags
    // installDemoCatalog and keepDemoCustomer (each true when missing) give demo only together.
    static InitialDataSetup fromJson(const Json &json);
    bool operator==(const InitialDataSetup &) const = default;
};

struct OnboardingState
{
    BusinessInfo business;
    AdminInfo admin;
    InitialSettings settings;
    InitialDataSetup initialData;

    Json toJson() const;
    // Reads `initialData`, falling back to the older `trialData`; throws on a wrongly typed value.
    static OnboardingState fromJson(const Json &json);
    bool operator==(const OnboardingState &) const = default;
};

// The onboarding's records in the preference store, so what was typed survives leaving a step or
// closing the program midway. Each page makes its own over the same store.
class OnboardingPersistence
{
public:
    static inline const QString kStepKey = QStringLiteral("korvane_onboarding_step_v2");
    static inline const QString kStateKey = QStringLiteral("korvane_onboarding_state_v2");
    static inline const QString kCompletedKey = QStringLiteral("korvane_onboarding_completed_v2");

    explicit OnboardingPersistence(Preferences &prefs)
        : m_prefs(prefs)
    {}

    // The writes throw the store's failure.
    void saveStep(int step);
    void saveState(const OnboardingState &state);
    void markCompleted();
    // Never fails: an absent, undecodable or mistyped value gives the empty state.
    OnboardingState loadState() const;

private:
    Preferences &m_prefs;
};

} // namespace korvane
