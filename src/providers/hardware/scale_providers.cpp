/*
 * Chooses the scale adapter that fits the settings and builds the live state holder on top of it.
 * The holder watches the adapter entry, which watches the settings, so a settings change renews
 * both in turn. Their dispose callbacks differ: the holder unsubscribes and disconnects, the
 * configured adapter is disposed for good.
 */
#include "providers/hardware/scale_providers.h"

#include "domain/hardware/serial_scale_adapter.h"
#include "domain/hardware/tcp_scale_adapter.h"

namespace korvane {

const Provider<IScaleAdapter> scaleAdapterProvider {
    "scaleAdapterProvider",
    [](Ref &ref) -> std::shared_ptr<IScaleAdapter> {
        std::shared_ptr<HardwareConfig> config;
        try {
            config = ref.watch(hardwareConfigProvider);
        } catch (const std::exception &) {
            // Unreadable settings count as no scale, so whoever reads this entry still gets an
            // adapter.
            config.reset();
        }
        if (!config || !config->hasScale())
            return std::make_shared<UnconfiguredScaleAdapter>();
        std::shared_ptr<IScaleAdapter> adapter;
        // Any value other than serial, an empty one included, selects TCP.
        if (config->scaleConnection == u"serial") {
            adapter = std::make_shared<SerialScaleAdapter>(config->scaleSerialPort,
                                                           static_cast<int>(config->scaleBaudRate),
                                                           static_cast<int>(config->scaleDataBits),
                                                           static_cast<int>(config->scaleStopBits),
                                                           config->scaleParity,
                                                           config->scaleDefaultUnit);
        } else {
            adapter = std::make_shared<TcpScaleAdapter>(config->scaleHost,
                                                        static_cast<int>(config->scalePort),
                                                        config->scaleDefaultUnit);
        }
        // The strong capture keeps the adapter there to be disposed when its entry ends.
        ref.onDispose([adapter] { releaseScaleAdapter(adapter, true); });
        return adapter;
    }
};

const Provider<ScaleHardwareNotifier> scaleHardwareProvider {
    "scaleHardwareProvider",
    [](Ref &ref) {
        auto notifier = std::make_shared<ScaleHardwareNotifier>(ref.watch(scaleAdapterProvider));
        // Weak, so that the callback does not prolong the holder's life; if the holder is already
        // gone, its destructor has called dispose.
        ref.onDispose([held = std::weak_ptr<ScaleHardwareNotifier>(notifier)] {
            if (const auto alive = held.lock())
                alive->dispose();
        });
        return notifier;
    }
};

} // namespace korvane
