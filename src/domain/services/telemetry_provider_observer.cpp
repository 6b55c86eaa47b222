/*
 * Turns failures of the container's providers into telemetry errors, whose context is a prefix
 * naming the kind of failure followed by the provider's name.
 */
#include "domain/services/telemetry_provider_observer.h"

#include "domain/services/telemetry_service.h"

namespace korvane {

namespace {

QString providerLabel(const QString &provider)
{
    return provider.isEmpty() ? QStringLiteral("unnamed_provider") : provider;
}

} // namespace

TelemetryProviderObserver::TelemetryProviderObserver(TelemetryService &telemetry)
    : m_telemetry(telemetry)
{ }

void TelemetryProviderObserver::updated(const QString &provider,
                                        const ProviderValue &previous,
                                        const ProviderValue &next)
{
    // Only the new value decides whether there is anything to log, so leaving an error state is
    // silent.
    const std::optional<AsyncError> &error = next.asyncError();
    if (!error)
        return;
    // The same failure published again (a listener re-read the state) is not a new error.
    const std::optional<AsyncError> &before = previous.asyncError();
    // Compares the identity of the exception objects, not their text: a fresh throw with the same
    // message is logged again, and so is an error carrying no exception.
    if (before && before->exception && before->exception == error->exception)
        return;
    ErrorInfo info = error->exception ? ErrorInfo::from(error->exception)
                                      : ErrorInfo(QStringLiteral("AsyncError"), error->message);
    // The state's own message outranks the exception's text, while the type stays.
    if (!error->message.isEmpty())
        info.text = error->message;
    m_telemetry.logError(info, QString(), kErrorStatePrefix + providerLabel(provider));
}

void TelemetryProviderObserver::failed(const QString &provider, const std::exception_ptr &error)
{
    m_telemetry.logError(
            ErrorInfo::from(error), QString(), kFailedPrefix + providerLabel(provider));
}

} // namespace korvane
