#pragma once

#include "platform/async/timer_source.h"
#include "platform/container/container.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace korvane {

// Where the device checks get their time limits: the event loop's timers, a manual source in
// tests.
extern const Provider<TimerSource> hardwareProbeTimersProvider;

// The system's print queues a spooler printer is looked up among.
using HardwarePrintQueues = std::function<QStringList()>;
extern const Provider<HardwarePrintQueues> hardwarePrintQueuesProvider;

} // namespace korvane
