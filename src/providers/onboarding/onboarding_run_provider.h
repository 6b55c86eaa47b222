#pragma once

#include "platform/container/container.h"
#include "platform/container/state_notifier.h"

namespace korvane {

// Whether a registration or an onboarding runs in this run of the program. Both sign the new
// administrator in midway, and only while one runs may a signed-in user stay on the steps that
// follow that sign-in; afterwards those routes lead home like every other public one.
class OnboardingRunNotifier : public StateNotifier<bool>
{
public:
    OnboardingRunNotifier()
        : StateNotifier<bool>(false)
    { }
};

extern const Provider<OnboardingRunNotifier> onboardingRunProvider;

} // namespace korvane
