/*
 * Gets the settings for a report print from the settings notifier, waiting for a load where needed
 * and turning failures into an empty result.
 */
#include "presentation/pages/reports/report_print_settings.h"

#include "platform/logging/log_categories.h"
#include "providers/settings/settings_providers.h"

#include <QCoro/QCoroSignal>

namespace korvane {

QCoro::Task<std::optional<Settings>> reportPrintSettings(Container &container)
{
    try {
        auto settings = container.read(settingsNotifierProvider);
        if (!settings->state().hasValue()) {
            // A failed load is read again; a running one is waited for.
            if (!settings->state().isLoading()) {
                // The notifier in hand keeps its failed state, so it has to be read again after
                // the invalidation to follow the new load.
                container.invalidate(settingsNotifierProvider);
                settings = container.read(settingsNotifierProvider);
            }
            // A change may still leave the state loading, so it is checked again after each
            // signal.
            while (settings->state().isLoading())
                co_await qCoro(static_cast<StateNotifierBase *>(settings.get()),
                               &StateNotifierBase::changed);
        }
        if (settings->state().hasValue())
            co_return settings->state().value();
    } catch (...) {
        qCWarning(lcUi).noquote() << "Settings for a report print not loaded:"
                                  << currentErrorText();
    }
    co_return std::nullopt;
}

} // namespace korvane
