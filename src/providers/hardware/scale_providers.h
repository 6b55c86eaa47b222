#pragma once

#include "providers/hardware/hardware_providers.h"
#include "providers/hardware/scale_hardware_notifier.h"

namespace korvane {

// The scale adapter chosen by the older scale settings; without a scale (or while the settings
// cannot be read) the unconfigured adapter, whose connect says so. A real adapter is disposed
// when the settings change.
extern const Provider<IScaleAdapter> scaleAdapterProvider;

// The live scale's state; a new holder (which connects at once) for every new adapter.
extern const Provider<ScaleHardwareNotifier> scaleHardwareProvider;

} // namespace korvane
