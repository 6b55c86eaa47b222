/*
 * Turns the filled-in onboarding form into a cloud account, a signed-in session and local records.
 * A save runs in a fixed order: register, sign in, write the profile and settings, then seed
 * sample data if that mode was chosen. A registration that succeeded is remembered in the
 * controller, so a repeated save for the same user name goes straight to the sign-in. The first
 * synchronisation is a separate, later call, and it is the one that lowers the run flag raised by
 * the save. The coroutines check guarded pointers after a wait, because the controller may be
 * destroyed meanwhile.
 */
#include "providers/onboarding/onboarding_controller.h"

#include "domain/services/admin_pin.h"

#include "domain/models/business_profile.h"
#include "domain/models/settings.h"
#include "domain/repositories/i_business_profile_repository.h"
#include "domain/repositories/i_settings_repository.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "infrastructure/onboarding/demo_data_seeder.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_categories.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/customers/ledger_providers.h"
#include "providers/orders/order_providers.h"
#include "providers/sales/sales_service_providers.h"
#include "providers/settings/settings_providers.h"
#include "providers/sync/sync_providers.h"

#include <QCoro/QCoroTask>

namespace korvane {

namespace {

// Lets the optional profile and settings fields hold no value instead of an empty string. Text
// made only of spaces is not empty and is kept.
std::optional<QString> onboardingNoneWhenEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The text under error.message of a refusal's JSON body, when there is one.
std::optional<QString> onboardingRefusalMessage(const ApiException &error)
{
    if (!error.body())
        return std::nullopt;
    // A body that is not JSON makes the parse throw; the empty catch turns that into "no message",
    // and the caller then uses its own text.
    try {
        const Json body = Json::parse(error.body()->toStdString());
        if (body.is_object() && body.contains("error") && body["error"].is_object()
            && body["error"].contains("message") && body["error"]["message"].is_string())
            return body["error"]["message"].get<QString>();
    } catch (const std::exception &) { }
    return std::nullopt;
}

} // namespace

OnboardingController::OnboardingController(Container &container)
    : m_container(&container)
{ }

QString OnboardingController::hashPin(const QString &pin)
{
    return AdminPin::hash(pin);
}

// The register request and the settings row both take their address from here, so the two carry
// the same text.
QString OnboardingController::addressOf(const BusinessInfo &business)
{
    return business.district + QStringLiteral(", ") + business.city;
}

Json OnboardingController::registerBody(const OnboardingState &state)
{
    const BusinessInfo &b = state.business;
    const AdminInfo &a = state.admin;
    Json body = Json::object();
    body["company_name"] = b.businessName;
    body["name"] = a.adminFullName;
    // The user name serves as the account's email, and the same value is passed to the login after
    // registering. The business's own email address is not part of this request.
    body["email"] = a.username;
    body["password"] = a.password;
    body["phone"] = b.phone;
    body["tax_number"] = b.taxNumber;
    body["city"] = b.city;
    body["district"] = b.district;
    body["address"] = addressOf(b);
    body["accept_terms"] = a.acceptTerms;
    body["accept_privacy"] = a.acceptPrivacy;
    body["accept_kvkk"] = a.acceptKvkk;
    body["accept_marketing"] = a.acceptMarketing;
    return body;
}

QStringList OnboardingController::recoveryCodes(const Json &answer)
{
    QStringList codes;
    if (answer.is_object() && answer.contains("recovery_codes")
        && answer["recovery_codes"].is_array()) {
        // A code that arrives as a number is taken by its JSON text, so 48213 becomes "48213".
        for (const Json &code : answer["recovery_codes"])
            codes << (code.is_string() ? code.get<QString>() : QString::fromStdString(code.dump()));
    }
    // An answer that is no object, or has no list of codes, leaves the list empty and fails here
    // just as 9 or 11 codes would.
    if (codes.size() != 10)
        throw StateError(kCodesFailedText);
    return codes;
}

QCoro::Task<QStringList> OnboardingController::saveOnboardingData(Status status,
                                                                  OnboardingState state)
{
    // Becomes null when the controller is destroyed during a wait, so it must be checked after a
    // co_await before a member is touched.
    QPointer<OnboardingController> self = this;
    m_loading = true;
    if (m_container)
        m_container->read(onboardingRunProvider)->setState(true);
    status(QStringLiteral("Hesabınız oluşturuluyor..."));
    const QString username = state.admin.username;

    QStringList codes;
    // Only one registration is remembered. A retry under another user name registers anew, and its
    // codes replace the ones held.
    if (m_registered && m_registered->first == username) {
        codes = m_registered->second;
    } else {
        const std::shared_ptr<ApiClient> api = m_container->read(apiClientProvider);
        Json answer;
        try {
            auto call = api->post(QStringLiteral("/auth/register"), registerBody(state));
            const ApiResponse response = co_await call;
            // Parsing with exceptions switched off yields a discarded value for bad JSON, which
            // recoveryCodes then rejects like any other answer without codes.
            answer = Json::parse(response.body().toStdString(), nullptr, false);
        } catch (const ApiException &error) {
            // With a status the server did answer, so its own message is used when it gave one.
            // Without a status the exception goes on unchanged.
            if (error.status())
                throw AppError(onboardingRefusalMessage(error).value_or(kRefusedText));
            throw;
        }
        codes = recoveryCodes(answer);
        if (!self)
            co_return codes;
        // Stored before the sign-in, so that a failing login or local step still leaves the codes
        // for the next attempt.
        m_registered = std::make_pair(username, codes);
    }

    const std::shared_ptr<AppAuthNotifier> auth = m_container->read(authNotifierProvider);
    auto login = auth->login(state.admin.username, state.admin.password);
    co_await login;
    if (!self || !m_container)
        co_return codes;
    qCInfo(lcAuth).noquote() << QStringLiteral("[Onboarding] Registration succeeded");
    status(QStringLiteral("Yerel ayarlar kaydediliyor..."));
    // From here on a failure is wrapped together with the codes. A failing login above is not
    // wrapped and reaches the caller as it was thrown.
    try {
        writeLocalRecords(state);
        status(QStringLiteral("Kurulum modu uygulanıyor..."));
        // Seeding sits inside the same try, so its failure also counts as a failed local step; the
        // retry writes the local records again before it seeds.
        if (state.initialData.mode == SetupMode::demo) {
            Container &c = *m_container;
            DemoDataSeeder(c.read(productRepositoryProvider),
                           c.read(customerRepositoryProvider),
                           c.read(orderRepositoryProvider),
                           c.read(saleRepositoryProvider),
                           c.read(orderCommandServiceProvider),
                           c.read(salesServiceProvider))
                    .seed(state.business.businessType);
        }
    } catch (const std::exception &error) {
        throw OnboardingLocalStepError(QString::fromUtf8(error.what()), codes);
    }
    // Dropped only after the local steps have passed. Clearing it earlier would make a retry
    // register the same user name twice.
    m_registered.reset();
    m_loading = false;
    co_return codes;
}

// Writes three stores one after the other: the preferences, the profile and the settings row. A
// retry after a failure starts again with the first.
void OnboardingController::writeLocalRecords(const OnboardingState &state)
{
    Container &c = *m_container;
    const BusinessInfo &b = state.business;
    const AdminInfo &a = state.admin;
    const QString pinHash = hashPin(a.pin);
    Preferences &prefs = *c.read(sharedPreferencesProvider);
    prefs.setString(QStringLiteral("admin_username"), a.username);
    prefs.setString(QStringLiteral("admin_full_name"), a.adminFullName);

    BusinessProfile profile;
    profile.name = b.businessName;
    profile.ownerName = b.ownerName;
    profile.type = b.businessType;
    profile.phone = b.phone;
    profile.email = onboardingNoneWhenEmpty(b.email);
    profile.taxNumber = onboardingNoneWhenEmpty(b.taxNumber);
    profile.city = b.city;
    profile.district = b.district;
    profile.currency = b.currency;
    profile.taxIncluded = b.taxIncluded;
    profile.logoPath = b.logoPath;
    profile.createdAt = Clock::instance().now();
    c.read(businessProfileRepositoryProvider)->saveProfile(profile);

    // Only the business fields and the PIN go over the row as it is: the workstation's other
    // settings (printers, receipts, messages) stay as they were.
    const std::shared_ptr<ISettingsRepository> settings = c.read(settingsRepositoryProvider);
    Settings next = settings->getSettings();
    next.businessName = b.businessName;
    next.businessPhone = b.phone;
    next.businessAddress = addressOf(b);
    next.adminPinCode = pinHash;
    next.businessTaxId = onboardingNoneWhenEmpty(b.taxNumber);
    next.businessLogo = b.logoPath;
    next.ownerName = b.ownerName;
    next.businessEmail = onboardingNoneWhenEmpty(b.email);
    next.businessCity = b.city;
    next.businessDistrict = b.district;
    next.businessType = b.businessType;
    next.currency = b.currency;
    next.updatedAt = Clock::instance().now();
    settings->updateSettings(next);
}

QCoro::Task<> OnboardingController::performBootstrapSync(BootstrapSyncService::Progress progress)
{
    QPointer<OnboardingController> self = this;
    // Made afresh so it knows the company the administrator has just signed in to.
    m_container->invalidate(bootstrapSyncServiceProvider);
    const std::shared_ptr<BootstrapSyncService> service
            = m_container->read(bootstrapSyncServiceProvider);
    auto run = service->runBootstrap(std::move(progress));
    co_await run;
    // Reached only when the synchronisation ends without an exception; a failed run leaves the
    // flag raised.
    if (self && m_container)
        m_container->read(onboardingRunProvider)->setState(false);
}

const Provider<OnboardingController> onboardingControllerProvider {
    "onboardingControllerProvider",
    [](Ref &ref) {
        return std::make_shared<OnboardingController>(ref.container());
    }
};

} // namespace korvane
