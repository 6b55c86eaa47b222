#pragma once

#include "domain/notifications/notification_services.h"
#include "domain/notifications/template_resolver.h"
#include "infrastructure/notifications/sms_log_repository.h"
#include "infrastructure/notifications/sms_notification_handler.h"
#include "infrastructure/notifications/sms_service.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "platform/async/timer_source.h"
#include "platform/container/container.h"
#include "platform/sms/sms_platform.h"

namespace korvane {

class ApiClient;
class DeviceManager;

// The timers of the SIM retries and the WhatsApp outbox's periodic flush.
extern const Provider<TimerSource> notificationTimerSourceProvider;

// The host's SIM sender; on the desktop the channel that is never available.
extern const Provider<SmsPlatform> smsPlatformProvider;

extern const Provider<ITemplateResolver> templateResolverProvider;

// The SMS sender over the current settings (rebuilt on every change of them), counting each SMS
// in the settings and reporting each outcome to the cloud.
extern const Provider<ISmsService> smsServiceProvider;

// The program's WhatsApp outbox: flushed once when built and then every 15 seconds.
extern const Provider<IWhatsappNotificationOutbox> whatsappNotificationOutboxProvider;

extern const Provider<ISmsLogRepository> smsLogRepositoryProvider;

// The one long-lived handler that turns business events into customer messages.
extern const Provider<SmsNotificationHandler> smsNotificationHandlerProvider;

// Holds what the SIM sender needs while the program runs; releases it when disposed.
class SmsGatewayService
{
public:
    SmsGatewayService(std::shared_ptr<ApiClient> api,
                      std::shared_ptr<ISmsService> sms,
                      std::shared_ptr<DeviceManager> devices);
    ~SmsGatewayService();
    void start() { }

private:
    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<ISmsService> m_sms;
    std::shared_ptr<DeviceManager> m_devices;
};
extern const Provider<SmsGatewayService> smsGatewayServiceProvider;

} // namespace korvane
