#pragma once

#include "domain/hardware/hardware_config.h"
#include "domain/hardware/payment_terminal_adapter.h"
#include "platform/async/timer_source.h"

#include <memory>

namespace korvane {

// The terminal adapter the legacy terminal settings describe. No settings (still loading, or
// failed to load) or no address give the unconfigured terminal; the bridge's settings are taken
// as they stand, the serial terminal's empty vendor and protocol become "pax" and "pax_d230".
std::shared_ptr<IPaymentTerminalAdapter>
paymentTerminalAdapterFor(const HardwareConfig *config, TimerSource &timers = TimerSource::system());

} // namespace korvane
