#pragma once

#include "domain/events/event_publisher.h"
#include "domain/models/customer_entity.h"
#include "domain/models/settings.h"
#include "domain/notifications/notification_services.h"
#include "domain/notifications/template_resolver.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class ICustomerRepository;

// Turns the business events of sales, collections, manual debts, orders and hazelnut escrow into
// customer messages: for each event with a customer who has a phone it builds the event's
// variables, hands the WhatsApp text to the WhatsApp sender and sends the SMS text with a row in
// the delivery log. Listeners only start the handling; the publisher never waits.
//
// One handler lives as long as the program: it reads the settings, the SMS sender and the
// customers as they are when an event comes, so saving the settings or counting an SMS never
// leaves a moment in which events go unheard.
class SmsNotificationHandler : public std::enable_shared_from_this<SmsNotificationHandler>
{
public:
    // clientEventId, eventType, phone, fallbackBody, variables.
    using WhatsappSender
            = std::function<void(QString, QString, QString, QString, TemplateVariables)>;

    struct Sources
    {
        std::function<std::optional<Settings>()> settings;
        std::function<std::shared_ptr<ICustomerRepository>()> customers;
        std::function<std::shared_ptr<ISmsService>()> sms;
        std::function<std::shared_ptr<ISmsLogRepository>()> logs;
    };

    SmsNotificationHandler(EventPublisher &bus, Sources sources, WhatsappSender whatsapp);
    ~SmsNotificationHandler();

    // Subscribes the eleven listeners; call once, on a handler owned by a shared_ptr.
    void subscribe();
    // Unsubscribes them; handlings under way finish.
    void dispose();

    // The parameters of the cloud's WhatsApp template of `eventType`, in their order.
    static Json whatsappParameters(const QString &eventType, const TemplateVariables &variables);
    // The sender that queues the event in the outbox `outbox` gives at that moment, then
    // flushes it.
    static WhatsappSender
    outboxSender(std::function<std::shared_ptr<IWhatsappNotificationOutbox>()> outbox);

private:
    template<typename Event, typename Handle>
    void listen(Handle handle);

    // Who the message goes to: the customer's record, or the phone and name an event carries.
    struct Recipient
    {
        QString phone;
        QString name;
        std::optional<CustomerEntity> customer;
    };
    using Messages = QList<std::pair<QString, TemplateVariables>>;
    using Build = std::function<Messages(const Settings &, const Recipient &)>;

    void handle(const QString &customerId,
                std::optional<std::pair<QString, QString>> carried,
                const Build &build);
    void sendIfEnabled(const QString &eventId,
                       const QString &phone,
                       const Settings &settings,
                       const TemplateVariables &variables);
    void sendAndLog(const QString &eventId, const QString &message, const QString &phone);

    EventPublisher &m_bus;
    Sources m_sources;
    WhatsappSender m_whatsapp;
    const TemplateResolver m_resolver;
    std::vector<std::function<void()>> m_unsubscribe;
};

} // namespace korvane
