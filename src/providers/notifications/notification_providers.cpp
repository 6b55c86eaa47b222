#include "providers/notifications/notification_providers.h"

#include "config/device_manager.h"
#include "infrastructure/notifications/sms_cloud_outbox.h"
#include "platform/prefs/preferences.h"
#include "platform/sms/at_modem_sms_platform.h"
#include "providers/app/core_service_providers.h"
#include "providers/app/database_providers.h"
#include "providers/app/network_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/customers/customer_repository_provider.h"
#include "providers/settings/settings_providers.h"

namespace korvane {

const Provider<TimerSource> notificationTimerSourceProvider {
    "notificationTimerSourceProvider",
    [](Ref &) {
        return std::shared_ptr<TimerSource>(&TimerSource::system(), [](TimerSource *) {});
    }
};

const Provider<SmsPlatform> smsPlatformProvider {
    "smsPlatformProvider",
    [](Ref &) -> std::shared_ptr<SmsPlatform> {
#ifdef Q_OS_LINUX
        // A run with a stand-in modem names its port; the settings then show it chosen.
        if (const QString port = qEnvironmentVariable("KORVANE_SMS_MODEM").trimmed();
            !port.isEmpty())
            Preferences::instance().setString(AtModemSmsPlatform::kModemPortKey, port);
        return std::make_shared<AtModemSmsPlatform>();
#else
        return std::make_shared<UnavailableSmsPlatform>();
#endif
    }
};

const Provider<ITemplateResolver> templateResolverProvider {
    "templateResolverProvider",
    [](Ref &) -> std::shared_ptr<ITemplateResolver> {
        return std::make_shared<TemplateResolver>();
    }
};

const Provider<ISmsService> smsServiceProvider {
    "smsServiceProvider",
    [](Ref &ref) -> std::shared_ptr<ISmsService> {
        std::optional<Settings> settings;
        try {
            settings = *ref.watch(settingsProvider);
        } catch (const std::exception &) {
            // Settings that cannot be read leave SMS without a configuration.
        }
        std::shared_ptr<ApiClient> api = ref.watch(apiClientProvider);
        auto reports = std::make_shared<SmsCloudOutbox>(api);
        reports->flush();
        const std::weak_ptr<SettingsNotifier> counter = ref.read(settingsNotifierProvider);
        SmsService::OnSent onSent = [counter]() -> QCoro::Task<> {
            if (const std::shared_ptr<SettingsNotifier> notifier = counter.lock())
                co_await notifier->incrementSmsCounter();
        };
        SmsService::OnDispatchReport onReport = [reports](QString recipient,
                                                          QString body,
                                                          QString status,
                                                          std::optional<QString> error,
                                                          QString id) {
            reports->reportOutcome(SmsCloudOutbox::report(recipient, body, status, error, id));
        };
        std::shared_ptr<TimerSource> timers = ref.watch(notificationTimerSourceProvider);
        return std::make_shared<SmsService>(SmsConfig::fromSettings(settings),
                                            ref.watch(smsPlatformProvider),
                                            std::move(onSent),
                                            std::move(onReport),
                                            nullptr,
                                            std::move(timers));
    }
};

const Provider<IWhatsappNotificationOutbox> whatsappNotificationOutboxProvider {
    "whatsappNotificationOutboxProvider",
    [](Ref &ref) -> std::shared_ptr<IWhatsappNotificationOutbox> {
        std::shared_ptr<TimerSource> timers = ref.watch(notificationTimerSourceProvider);
        auto outbox = std::make_shared<WhatsappNotificationOutbox>(
                ref.watch(apiClientProvider), nullptr, timers.get());
        outbox->flush();
        outbox->startPeriodicFlush();
        ref.onDispose([weak = std::weak_ptr<WhatsappNotificationOutbox>(outbox)] {
            if (const auto held = weak.lock())
                held->stopPeriodicFlush();
        });
        return outbox;
    }
};

const Provider<ISmsLogRepository> smsLogRepositoryProvider {
    "smsLogRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<ISmsLogRepository> {
        return std::make_shared<SmsLogRepository>(ref.watch(dbGatewayProvider));
    }
};

const Provider<SmsNotificationHandler> smsNotificationHandlerProvider {
    "smsNotificationHandlerProvider",
    [](Ref &ref) {
        // The handler reads its collaborators when an event comes, so it is never rebuilt and
        // never misses an event while the settings change.
        const Ref keep = ref;
        SmsNotificationHandler::Sources sources;
        // While a save or reload runs the holder has no record; the stored one serves then, so
        // events of that moment are not dropped.
        sources.settings = [keep]() -> std::optional<Settings> {
            const AsyncValue<Settings> state = keep.read(settingsNotifierProvider)->state();
            if (state.hasValue())
                return state.value();
            try {
                return *keep.read(settingsProvider);
            } catch (const std::exception &) {
                return std::nullopt;
            }
        };
        sources.customers = [keep] {
            return keep.read(customerRepositoryProvider);
        };
        sources.sms = [keep] {
            return keep.read(smsServiceProvider);
        };
        sources.logs = [keep] {
            return keep.read(smsLogRepositoryProvider);
        };
        SmsNotificationHandler::WhatsappSender whatsapp = SmsNotificationHandler::outboxSender(
                [keep] { return keep.read(whatsappNotificationOutboxProvider); });
        auto handler = std::make_shared<SmsNotificationHandler>(
                *ref.watch(eventPublisherProvider), std::move(sources), std::move(whatsapp));
        handler->subscribe();
        ref.onDispose([weak = std::weak_ptr<SmsNotificationHandler>(handler)] {
            if (const auto held = weak.lock())
                held->dispose();
        });
        return handler;
    }
};

SmsGatewayService::SmsGatewayService(std::shared_ptr<ApiClient> api,
                                     std::shared_ptr<ISmsService> sms,
                                     std::shared_ptr<DeviceManager> devices)
    : m_api(std::move(api))
    , m_sms(std::move(sms))
    , m_devices(std::move(devices))
{ }

SmsGatewayService::~SmsGatewayService()
{
    if (const auto sender = std::dynamic_pointer_cast<SmsService>(m_sms))
        sender->releaseWakeLock();
}

const Provider<SmsGatewayService> smsGatewayServiceProvider {
    "smsGatewayServiceProvider",
    [](Ref &ref) {
        return std::make_shared<SmsGatewayService>(ref.watch(apiClientProvider),
                                                   ref.watch(smsServiceProvider),
                                                   ref.watch(deviceManagerProvider));
    }
};

} // namespace korvane
