/*
 * Turns sale, collection, order, debt and hazelnut events into customer messages by SMS and
 * WhatsApp. Each listener hands handle() a callback; handle() finds the settings and the
 * recipient, runs the callback and passes every resulting pair of event id and variables to
 * sendIfEnabled(), which resolves the text of each channel on its own. An SMS is logged as
 * pending, sent in the background and then marked sent or failed, while a WhatsApp text goes to
 * the sender given at construction. The object must already be owned by a shared_ptr when
 * subscribe() is called, and the bus must outlive it.
 */
#include "infrastructure/notifications/sms_notification_handler.h"

#include "config/id_shortener.h"
#include "domain/events/domain_events.h"
#include "domain/notifications/sms_template_vars.h"
#include "domain/repositories/i_customer_repository.h"
#include "platform/clock/clock.h"

#include <QLoggingCategory>
#include <QUuid>

Q_LOGGING_CATEGORY(lcSmsNotificationHandler, "korvane.sms_notification_handler")

namespace korvane {
namespace {

QString notificationHandlerUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString notificationHandlerShortOrderId(const QString &orderNumber)
{
    // An order without a number is shortened as "0", so the template still gets an id to show.
    return IdShortener::toShortId(orderNumber.isEmpty() ? QStringLiteral("0") : orderNumber);
}

QString notificationHandlerTrimmed(const std::optional<QString> &text)
{
    // A missing text and a blank one both come out empty, so callers have a single case to test.
    return text ? text->trimmed() : QString();
}

// The variables of an order event that carries its amounts.
template<typename Event>
TemplateVariables notificationHandlerOrderTotals(const Settings &settings,
                                                 const QString &name,
                                                 const Event &event,
                                                 const std::optional<QString> &note,
                                                 const std::optional<QString> &paymentStatus)
{
    // The note is a parameter because the events name it differently: OrderReadyEvent has note(),
    // the delivered and shipped events have notes(). The nullopt before the payment status stands
    // where the order_created message passes its payment method.
    return SmsTemplateVars::forOrder(settings.businessName,
                                     settings.currency,
                                     name,
                                     event.itemNames(),
                                     notificationHandlerTrimmed(note),
                                     notificationHandlerShortOrderId(event.orderNumber()),
                                     event.debtAmount(),
                                     event.discountAmount(),
                                     event.paidAmount(),
                                     event.totalAmount(),
                                     std::nullopt,
                                     paymentStatus);
}

} // namespace

SmsNotificationHandler::SmsNotificationHandler(EventPublisher &bus,
                                               Sources sources,
                                               WhatsappSender whatsapp)
    : m_bus(bus)
    , m_sources(std::move(sources))
    , m_whatsapp(std::move(whatsapp))
{ }

// The bus is held by reference and used here once more, so it has to be alive until the handler is
// destroyed.
SmsNotificationHandler::~SmsNotificationHandler()
{
    dispose();
}

template<typename Event, typename Handle>
void SmsNotificationHandler::listen(Handle handle)
{
    // Empty unless a shared_ptr already owns the object. Subscribing from the constructor would
    // therefore leave listeners whose lock() fails and which drop every event without a word.
    // Being weak, it also lets the handler be destroyed while the bus still holds the listener.
    const std::weak_ptr<SmsNotificationHandler> weak = weak_from_this();
    const EventPublisher::SubscriptionId id = m_bus.subscribe<Event>([weak,
                                                                      handle](const Event &event) {
        // The locked pointer keeps the handler alive until this event is dealt with, even if its
        // last other owner lets go meanwhile. An event without a customer id is dropped here, also
        // when it carries a phone of its own.
        const std::shared_ptr<SmsNotificationHandler> self = weak.lock();
        if (!self || event.customerId().isEmpty())
            return;
        // A failure in the settings, the customer lookup or the building of a message ends here,
        // so it does not reach whoever published the event. Sends that are already waiting on the
        // network have their own handling, as they go on after this block is left.
        try {
            handle(*self, event);
        } catch (const std::exception &error) {
            qCDebug(lcSmsNotificationHandler).noquote()
                    << QStringLiteral("Notification skipped: ") + QString::fromUtf8(error.what());
        }
    });
    EventPublisher *bus = &m_bus;
    // The closure remembers the event type, which unsubscribe needs, so dispose() can undo
    // listeners of all types from one plain list. It holds the bus and the id but not the handler.
    m_unsubscribe.push_back([bus, id] { bus->unsubscribe<Event>(id); });
}

// Each call adds a full set of listeners, so a second call without dispose() in between would send
// every message twice. Passing nullopt as the second argument of handle() means that the recipient
// must come from the customer repository; the hazelnut events pass the phone and name they carry
// instead.
void SmsNotificationHandler::subscribe()
{
    using Self = SmsNotificationHandler;
    listen<SaleCreatedEvent>([](Self &self, const SaleCreatedEvent &event) {
        self.handle(event.customerId(),
                    std::nullopt,
                    [event](const Settings &settings, const Recipient &to) {
                        Messages messages;
                        messages.append({ QStringLiteral("sale_created"),
                                          SmsTemplateVars::forSale(settings.businessName,
                                                                   settings.currency,
                                                                   to.name,
                                                                   event.itemNames(),
                                                                   event.saleId(),
                                                                   event.discountAmount(),
                                                                   event.paidAmount(),
                                                                   event.totalAmount()) });
                        // One sale can give two messages, the second when more than a rounding
                        // remainder is unpaid: with a total of 100, a payment of 99.9995 leaves
                        // 0.0005 and adds nothing, while 99.99 leaves 0.01 and adds the debt
                        // message. Reading to.customer is valid because, without a carried
                        // contact, handle() goes on only after finding the stored customer.
                        if (event.totalAmount() - event.paidAmount() > 0.001)
                            messages.append({ QStringLiteral("debt_created"),
                                              SmsTemplateVars::forDebt(settings.businessName,
                                                                       settings.currency,
                                                                       to.name,
                                                                       std::nullopt,
                                                                       event.saleId(),
                                                                       to.customer->balance,
                                                                       event.paidAmount(),
                                                                       event.totalAmount(),
                                                                       event.discountAmount()) });
                        return messages;
                    });
    });
    listen<CollectionRecordedEvent>([](Self &self, const CollectionRecordedEvent &event) {
        self.handle(
                event.customerId(),
                std::nullopt,
                [event](const Settings &settings, const Recipient &to) {
                    // The remaining debt is the one the event states for this collection, not the
                    // balance in the customer's row.
                    return Messages { { QStringLiteral("collection_recorded"),
                                        SmsTemplateVars::forCollection(settings.businessName,
                                                                       settings.currency,
                                                                       to.name,
                                                                       event.transactionId(),
                                                                       event.amount(),
                                                                       event.remainingDebt()) } };
                });
    });
    listen<OrderCreatedEvent>([](Self &self, const OrderCreatedEvent &event) {
        self.handle(event.customerId(),
                    std::nullopt,
                    [event](const Settings &settings, const Recipient &to) {
                        return Messages { { QStringLiteral("order_created"),
                                            SmsTemplateVars::forOrder(settings.businessName,
                                                                      settings.currency,
                                                                      to.name,
                                                                      event.itemNames(),
                                                                      event.notes(),
                                                                      event.orderNumber().isEmpty()
                                                                              ? QStringLiteral("0")
                                                                              : event.orderNumber(),
                                                                      event.debtAmount(),
                                                                      event.discountAmount(),
                                                                      event.paidAmount(),
                                                                      event.totalAmount(),
                                                                      event.paymentMethod(),
                                                                      event.paymentStatus()) } };
                    });
    });
    listen<OrderDeliveredEvent>([](Self &self, const OrderDeliveredEvent &event) {
        self.handle(
                event.customerId(),
                std::nullopt,
                [event](const Settings &settings, const Recipient &to) {
                    return Messages {
                        { QStringLiteral("order_delivered"),
                          notificationHandlerOrderTotals(
                                  settings, to.name, event, event.notes(), event.paymentStatus()) }
                    };
                });
    });
    // Serves the two events whose messages show no amounts, preparing and cancelled. The inner
    // lambda is generic, so any event with customerId(), orderNumber() and note() fits. It keeps
    // the bare eventId pointer for as long as the subscription lasts, so callers must pass a
    // string literal or other text that lives as long.
    const auto orderStep = [](const char *eventId) {
        return [eventId](Self &self, const auto &event) {
            self.handle(event.customerId(),
                        std::nullopt,
                        [eventId, number = event.orderNumber(), note = event.note()](
                                const Settings &settings, const Recipient &to) {
                            return Messages {
                                { QString::fromLatin1(eventId),
                                  SmsTemplateVars::forOrderStep(
                                          settings.businessName, to.name, number, note) }
                            };
                        });
        };
    };
    listen<OrderPreparingEvent>(orderStep("order_preparing"));
    listen<OrderReadyEvent>([](Self &self, const OrderReadyEvent &event) {
        self.handle(
                event.customerId(),
                std::nullopt,
                [event](const Settings &settings, const Recipient &to) {
                    return Messages {
                        { QStringLiteral("order_ready"),
                          notificationHandlerOrderTotals(
                                  settings, to.name, event, event.note(), event.paymentStatus()) }
                    };
                });
    });
    listen<OrderShippedEvent>([](Self &self, const OrderShippedEvent &event) {
        self.handle(
                event.customerId(),
                std::nullopt,
                [event](const Settings &settings, const Recipient &to) {
                    return Messages {
                        { QStringLiteral("order_shipped"),
                          notificationHandlerOrderTotals(
                                  settings, to.name, event, event.notes(), event.paymentStatus()) }
                    };
                });
    });
    listen<OrderCancelledEvent>(orderStep("order_cancelled"));
    // Shares the "debt_created" id with the unpaid part of a sale, so both are resolved under the
    // same id. The paid amount is 0 and the total is the debt just added, while the balance is the
    // customer's whole stored one.
    listen<ManualDebtAddedEvent>([](Self &self, const ManualDebtAddedEvent &event) {
        self.handle(event.customerId(),
                    std::nullopt,
                    [event](const Settings &settings, const Recipient &to) {
                        return Messages { { QStringLiteral("debt_created"),
                                            SmsTemplateVars::forDebt(settings.businessName,
                                                                     settings.currency,
                                                                     to.name,
                                                                     event.note(),
                                                                     event.transactionId(),
                                                                     to.customer->balance,
                                                                     0,
                                                                     event.amount()) } };
                    });
    });
    listen<HazelnutEscrowCreatedEvent>([](Self &self, const HazelnutEscrowCreatedEvent &event) {
        // A phone or name missing from the event becomes an empty string, which makes handle()
        // look the customer up. With a carried contact to.customer stays empty, so this callback
        // must not read it, unlike those for sales and manual debts.
        self.handle(event.customerId(),
                    std::pair(event.customerPhone().value_or(QString()),
                              event.customerName().value_or(QString())),
                    [event](const Settings &settings, const Recipient &to) {
                        // A receipt number of blanks trims to nothing and gives way to the
                        // shortened escrow id; " 42 " is shown as "42".
                        const QString receipt = notificationHandlerTrimmed(event.receiptNo());
                        const QString warehouse = event.warehouseName().value_or(QString());
                        // A total escrow of 0 or less is replaced by what remains of the lot: a
                        // total of 0 with 250 kg remaining shows 250. An empty warehouse name is
                        // shown as "Ana Depo".
                        return Messages {
                            { QStringLiteral("hazelnut_escrow_created"),
                              SmsTemplateVars::forHazelnutEscrow(
                                      settings.businessName,
                                      to.name,
                                      event.note(),
                                      receipt.isEmpty() ? IdShortener::toShortId(event.escrowId())
                                                        : receipt,
                                      event.sackCount(),
                                      warehouse.isEmpty() ? QStringLiteral("Ana Depo") : warehouse,
                                      event.grossKg(),
                                      event.netKg(),
                                      event.rendiment(),
                                      event.tareKg(),
                                      event.totalEscrowKg() > 0 ? event.totalEscrowKg()
                                                                : event.lotRemainingKg()) }
                        };
                    });
    });
    listen<HazelnutPriceCutEvent>([](Self &self, const HazelnutPriceCutEvent &event) {
        // Only the phone can be absent from this event, but an empty name leads to the customer
        // lookup just the same.
        self.handle(event.customerId(),
                    std::pair(event.customerPhone().value_or(QString()), event.customerName()),
                    [event](const Settings &settings, const Recipient &to) {
                        return Messages { { QStringLiteral("hazelnut_price_cut"),
                                            SmsTemplateVars::forHazelnutPriceCut(
                                                    settings.businessName,
                                                    settings.currency,
                                                    to.name,
                                                    event.note(),
                                                    event.settlementType(),
                                                    event.basePrice(),
                                                    event.cutKg(),
                                                    event.effectivePrice(),
                                                    event.remainingEscrowKg(),
                                                    event.rendiment(),
                                                    event.totalAmount()) } };
                    });
    });
}

// Can be called more than once: the list is emptied, so the destructor's call after an earlier one
// does nothing. subscribe() may then be used again.
void SmsNotificationHandler::dispose()
{
    for (const std::function<void()> &unsubscribe : m_unsubscribe)
        unsubscribe();
    m_unsubscribe.clear();
}

// Runs `build` before returning, and only once there are settings and a phone to send to, so the
// callbacks need not check for either.
void SmsNotificationHandler::handle(const QString &customerId,
                                    std::optional<std::pair<QString, QString>> carried,
                                    const Build &build)
{
    // Read anew for each event, so a changed setting counts from the next event on. Without
    // settings nothing is sent.
    const std::optional<Settings> settings = m_sources.settings();
    if (!settings)
        return;
    Recipient to;
    if (carried) {
        to.phone = carried->first;
        to.name = carried->second;
        // The repository is asked only when the event lacks a phone or a name. If the name is
        // still missing afterwards the message goes out without it; a blank phone stops it.
        if (to.phone.isEmpty() || to.name.isEmpty()) {
            if (const std::optional<CustomerEntity> stored
                = m_sources.customers()->findById(customerId)) {
                to.phone = stored->phone;
                if (to.name.isEmpty())
                    to.name = stored->name;
            }
        }
        if (to.phone.trimmed().isEmpty())
            return;
    } else {
        // Here the stored customer is required and is kept in `to`, since the debt messages also
        // read its balance.
        to.customer = m_sources.customers()->findById(customerId);
        if (!to.customer || to.customer->phone.isEmpty())
            return;
        to.phone = to.customer->phone;
        to.name = to.customer->name;
    }
    // Messages go out in the order the callback lists them, so a sale is announced before its
    // debt. Each is resolved separately, so one can be switched off without the other.
    for (const auto &[eventId, variables] : build(*settings, to))
        sendIfEnabled(eventId, to.phone, *settings, variables);
}

void SmsNotificationHandler::sendIfEnabled(const QString &eventId,
                                           const QString &phone,
                                           const Settings &settings,
                                           const TemplateVariables &variables)
{
    // An empty optional or a blank text means no message on that channel, and neither channel
    // depends on the other's text.
    const std::optional<QString> sms = m_resolver.resolve(eventId, settings, variables);
    const std::optional<QString> whatsapp
            = m_resolver.resolveWhatsApp(eventId, settings, variables);
    // The sender may be an empty function, in which case WhatsApp is left out and the SMS still
    // goes. The new UUID identifies this one message: the two messages of a sale get different
    // ids.
    if (whatsapp && !whatsapp->trimmed().isEmpty() && m_whatsapp)
        m_whatsapp(notificationHandlerUuid(), eventId, phone, *whatsapp, variables);
    if (sms && !sms->trimmed().isEmpty())
        sendAndLog(eventId, *sms, phone);
}

namespace {

// A free function that takes everything by value, because nobody waits for it: after the first
// suspension the handler and the caller's variables may be gone, while these copies live in the
// coroutine itself.
QCoro::Task<> notificationHandlerSend(std::shared_ptr<ISmsService> sms,
                                      std::shared_ptr<ISmsLogRepository> logs,
                                      QString id,
                                      QString phone,
                                      QString message)
{
    try {
        const bool sent = co_await sms->sendSms(phone, message);
        // The time is given on success alone. A false result has no reason of its own and is
        // logged with a fixed text, whereas an exception is logged with its message.
        if (sent)
            logs->updateStatus(id, SmsLogStatus::sent, Clock::instance().now());
        else
            logs->updateStatus(
                    id, SmsLogStatus::failed, std::nullopt, QStringLiteral("Send failed"));
    } catch (const std::exception &error) {
        // Caught here because the task is dropped by its caller, so an exception leaving it would
        // reach nobody and the row would stay pending.
        logs->updateStatus(id, SmsLogStatus::failed, std::nullopt, QString::fromUtf8(error.what()));
    }
}

} // namespace

// The row is written before the send starts, so the later status update has an id to find, and a
// program that stops in between leaves a pending row as a trace.
void SmsNotificationHandler::sendAndLog(const QString &eventId,
                                        const QString &message,
                                        const QString &phone)
{
    std::shared_ptr<ISmsService> sms = m_sources.sms();
    std::shared_ptr<ISmsLogRepository> logs = m_sources.logs();
    SmsLogEntry entry;
    entry.id = notificationHandlerUuid();
    entry.phone = phone;
    entry.eventType = eventId;
    entry.message = message;
    entry.status = SmsLogStatus::pending;
    entry.createdAt = Clock::instance().now();
    logs->insertLog(entry);
    // The returned task is dropped on purpose. A QCoro task starts at once and goes on without its
    // handle, so the event is done with at the first wait and not when the SMS has gone out.
    notificationHandlerSend(std::move(sms), std::move(logs), entry.id, phone, message);
}

// The result holds bare values without their names, so the order of each list below carries the
// meaning. For "collection_recorded" with an amount of 100 and a debt of 50 it is customer, 100,
// 50, business; swapping two names would swap what the reader sees.
Json SmsNotificationHandler::whatsappParameters(const QString &eventType,
                                                const TemplateVariables &variables)
{
    // Of the ids sent by this handler, "order_preparing" and "order_cancelled" reach the last
    // branch, with three values. The escrow list has five whether it shows the receipt number or
    // the id, so the values after it keep their positions.
    QStringList names;
    if (eventType == QLatin1String("sale_created") || eventType == QLatin1String("order_ready")
        || eventType == QLatin1String("order_shipped"))
        names = { "customer", "id", "amount", "business" };
    else if (eventType == QLatin1String("debt_created"))
        names = { "customer", "id", "balance", "business" };
    else if (eventType == QLatin1String("collection_recorded"))
        names = { "customer", "amount", "debt", "business" };
    else if (eventType == QLatin1String("order_created")
             || eventType == QLatin1String("order_delivered"))
        names = { "customer", "id", "amount", "paid", "business" };
    else if (eventType == QLatin1String("hazelnut_escrow_created"))
        names = { "customer",
                  variables.contains("receipt_no") ? "receipt_no" : "id",
                  "net_kg",
                  "total_escrow_kg",
                  "business" };
    else if (eventType == QLatin1String("hazelnut_price_cut"))
        names = { "customer", "cut_kg", "effective_price", "total_amount", "business" };
    else
        names = { "customer", "id", "business" };
    // A name without a variable still adds an element, so the values after it do not move up and
    // the count depends on the event type alone.
    Json parameters = Json::array();
    for (const QString &name : names)
        parameters.push_back(variables.value(name));
    return parameters;
}

namespace {

// Owns the outbox and the event by value, since the caller drops the task and returns while it may
// still be waiting.
QCoro::Task<> notificationHandlerQueueWhatsapp(std::shared_ptr<IWhatsappNotificationOutbox> outbox,
                                               Json event)
{
    try {
        // The event is stored before the flush, so the flush can already take it along. If storing
        // fails, the flush is skipped.
        co_await outbox->enqueue(std::move(event));
        co_await outbox->flush();
    } catch (const std::exception &error) {
        qCWarning(lcSmsNotificationHandler).noquote()
                << QStringLiteral("WhatsApp event not queued: ") + QString::fromUtf8(error.what());
    }
}

} // namespace

SmsNotificationHandler::WhatsappSender SmsNotificationHandler::outboxSender(
        std::function<std::shared_ptr<IWhatsappNotificationOutbox>()> outbox)
{
    // Captures only the function that finds the outbox, so the sender does not depend on any
    // handler. The parameters must keep the order in which sendIfEnabled() passes them: the first
    // four are all strings, so swapped ones would still compile.
    return [outbox](QString clientEventId,
                    QString eventType,
                    QString phone,
                    QString fallbackBody,
                    TemplateVariables variables) {
        Json event = Json::object();
        event["client_event_id"] = clientEventId;
        event["event_key"] = eventType;
        event["recipient"] = phone;
        // The event carries the message in two forms: the positional values here and the fully
        // resolved text as the fallback body.
        event["parameters"] = whatsappParameters(eventType, variables);
        event["fallback_body"] = fallbackBody;
        // The outbox is looked up for each message and not when the sender is made, so one that is
        // replaced later is picked up. The task is dropped, and failures while queueing end as a
        // warning inside it.
        notificationHandlerQueueWhatsapp(outbox(), std::move(event));
    };
}

} // namespace korvane
