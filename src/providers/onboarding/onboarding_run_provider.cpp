/*
 * Builds the notifier behind the run flag, which starts out as false.
 */
#include "providers/onboarding/onboarding_run_provider.h"

namespace korvane {

const Provider<OnboardingRunNotifier> onboardingRunProvider {
    "onboardingRunProvider",
    [](Ref &) {
        return std::make_shared<OnboardingRunNotifier>();
    }
};

} // namespace korvane
