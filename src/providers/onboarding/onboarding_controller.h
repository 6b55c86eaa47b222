#pragma once

#include "domain/models/onboarding_state.h"
#include "infrastructure/sync_v4/bootstrap_sync_service.h"
#include "platform/container/container.h"
#include "platform/container/state_notifier.h"
#include "platform/errors/app_error.h"
#include "providers/onboarding/onboarding_run_provider.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvane {

// The account exists and its recovery codes were issued, but a later local step failed: the
// codes must still reach the user, and a retry must not register again.
class OnboardingLocalStepError : public AppError
{
public:
    OnboardingLocalStepError(QString message, QStringList codes)
        : AppError(std::move(message))
        , m_codes(std::move(codes))
    { }
    const QStringList &codes() const { return m_codes; }

private:
    QStringList m_codes;
};

// Registers the new business and its administrator with the cloud, signs the administrator in,
// writes the business fields and the PIN digest over the current settings row and the profile,
// and seeds the demo data; also runs the installation's first synchronisation.
class OnboardingController : public QObject
{
    Q_OBJECT
public:
    using Status = std::function<void(const QString &)>;

    static inline const QString kCodesFailedText
            = QStringLiteral("Kurtarma kodları oluşturulamadı. Kayıt güvenle tamamlanamadı.");
    static inline const QString kRefusedText = QStringLiteral("Sunucu kayıt hatası.");

    explicit OnboardingController(Container &container);

    // Returns the 10 recovery codes in the order received. A refusal fails with the server's
    // error.message (or kRefusedText), a count other than 10 with kCodesFailedText; a local step
    // failing after the account was made fails with OnboardingLocalStepError, and the next call
    // for the same user name then skips the registration.
    QCoro::Task<QStringList> saveOnboardingData(Status status, OnboardingState state);
    QCoro::Task<> performBootstrapSync(BootstrapSyncService::Progress progress);

    bool isLoading() const { return m_loading; }

    // The PIN as the settings row keeps it: salted and slow (AdminPin), never its bare digest.
    static QString hashPin(const QString &pin);
    // district + ", " + city.
    static QString addressOf(const BusinessInfo &business);
    // The register request in its key order.
    static Json registerBody(const OnboardingState &state);
    // The codes of a register answer; throws StateError(kCodesFailedText) unless exactly 10.
    static QStringList recoveryCodes(const Json &answer);

private:
    void writeLocalRecords(const OnboardingState &state);

    QPointer<Container> m_container;
    bool m_loading = false;
    // Kept once the service issued codes for this user name, until the save completes.
    std::optional<std::pair<QString, QStringList>> m_registered;
};

extern const Provider<OnboardingController> onboardingControllerProvider;

} // namespace korvane
