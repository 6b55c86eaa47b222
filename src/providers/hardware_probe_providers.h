#pragma once

#include "infrastructure/services/native_printer_bridge.h"
#include "platform/async/timer_source.h"
#include "platform/container/container.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace korvane {

// Where the device checks get their time limits: the event loop's timers, a manual source in
// tests.
inline const Provider<TimerSource> hardwareProbeTimersProvider {
    "hardwareProbeTimersProvider",
    [](Ref &) { return std::shared_ptr<TimerSource>(&TimerSource::system(), [](TimerSource *) { }); }
};

// The system's print queues a spooler printer is looked up among.
using HardwarePrintQueues = std::function<QStringList()>;
inline const Provider<HardwarePrintQueues> hardwarePrintQueuesProvider {
    "hardwarePrintQueuesProvider",
    [](Ref &) {
        return std::make_shared<HardwarePrintQueues>(
                [] { return NativePrinterBridge::defaultInstance()->getWindowsPrinters(); });
    }
};

} // namespace korvane
