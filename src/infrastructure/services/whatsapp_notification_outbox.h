#pragma once

#include "domain/notifications/notification_services.h"

#include <memory>

namespace korvane {

class ApiClient;

// The cloud service's WhatsApp channel: events go to POST /api/v1/whatsapp/events under the
// idempotency key "wa-event-" + client_event_id. All instances share one process-wide serial
// chain, so their sends never overlap.
class WhatsappNotificationOutbox final : public IWhatsappNotificationOutbox
{
public:
    explicit WhatsappNotificationOutbox(std::shared_ptr<ApiClient> api);

    // True only when the answer is a JSON object whose "queued", "duplicate" or "skipped" is
    // true; every other answer and every failure gives false. Never throws, never queues.
    QCoro::Task<bool> sendSingleDirectly(Json event) override;

    static bool isAccepted(const Json &answer);

private:
    std::shared_ptr<ApiClient> m_api;
};

} // namespace korvane
