#include "infrastructure/services/whatsapp_notification_outbox.h"

#include "infrastructure/network/api_client.h"
#include "platform/async/completer.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWhatsappOutbox, "korvane.whatsapp_outbox")

namespace korvane {
namespace {

// The end of the process-wide chain: each action waits for the one before it, whether that one
// succeeded or failed.
Completer<> &whatsappChainTail()
{
    static Completer<> tail = [] {
        Completer<> done;
        done.complete();
        return done;
    }();
    return tail;
}

QString whatsappEventText(const Json &event, const char *key)
{
    const auto it = event.find(key);
    if (it == event.end() || it->is_null())
        return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

} // namespace

WhatsappNotificationOutbox::WhatsappNotificationOutbox(std::shared_ptr<ApiClient> api)
    : m_api(std::move(api))
{ }

bool WhatsappNotificationOutbox::isAccepted(const Json &answer)
{
    if (!answer.is_object())
        return false;
    for (const char *key : { "queued", "duplicate", "skipped" }) {
        const auto it = answer.find(key);
        if (it != answer.end() && it->is_boolean() && it->get<bool>())
            return true;
    }
    return false;
}

QCoro::Task<bool> WhatsappNotificationOutbox::sendSingleDirectly(Json event)
{
    const Completer<> previous = whatsappChainTail();
    Completer<> mine;
    whatsappChainTail() = mine;
    try {
        co_await previous.future();
    } catch (...) {
    }
    std::shared_ptr<ApiClient> api = m_api;
    bool accepted = false;
    try {
        const ApiResponse answer = co_await api->send(
                QStringLiteral("POST"), QStringLiteral("/api/v1/whatsapp/events"), event,
                QStringLiteral("wa-event-") + whatsappEventText(event, "client_event_id"));
        const std::optional<Json> body = json::parse(answer.body().toUtf8());
        accepted = body && isAccepted(*body);
    } catch (const std::exception &error) {
        qCWarning(lcWhatsappOutbox).noquote()
                << QStringLiteral("WhatsApp direct send failed: ") + QString::fromUtf8(error.what());
    }
    mine.complete();
    co_return accepted;
}

} // namespace korvane
