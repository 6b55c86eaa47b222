/*
 * Supplies the device checks with a timer source and a print queue lookup as container entries, so
 * that either can be replaced.
 */
#include "providers/hardware/hardware_probe_providers.h"

#include "infrastructure/printing/direct/native_printer_bridge.h"

namespace korvane {

const Provider<TimerSource> hardwareProbeTimersProvider { "hardwareProbeTimersProvider", [](Ref &) {
                                                             // The system source is returned by reference and not
                                                             // owned here, so the deleter does nothing; the
                                                             // default one would delete it.
                                                             return std::shared_ptr<TimerSource>(
                                                                     &TimerSource::system(),
                                                                     [](TimerSource *) {});
                                                         } };

const Provider<HardwarePrintQueues> hardwarePrintQueuesProvider {
    "hardwarePrintQueuesProvider",
    [](Ref &) {
        // Holds a function and not a list, so the bridge is asked for its queues on each call.
        return std::make_shared<HardwarePrintQueues>(
                [] { return NativePrinterBridge::defaultInstance()->getWindowsPrinters(); });
    }
};

} // namespace korvane
