/*
 * Pushes live events to web-socket clients, each tied to one company. A client first gets a
 * short-lived ticket over HTTP, then spends it in the handshake: upgrade() moves it from m_tickets
 * to m_admitted, and adopt() trades it there for an entry in m_clients. From then on receive()
 * handles pings and subscriptions, and publish() sends an event to the clients whose company and
 * topics match. Nothing is queued, so a client that is not connected or not subscribed misses the
 * event.
 */
#include "realtime_hub.h"

#include "api_error.h"
#include "cloud_database.h"
#include "credentials.h"

#include "platform/crypto/uuid.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace korvane::cloud_double {
namespace {

constexpr qint64 TicketSeconds = 60;
constexpr QLatin1StringView LivePath("/api/v1/realtime/live");

// Which event types each topic carries: a type belongs to a topic when it contains one of the
// topic's words (the program's rule, written again: the double links none of the program's code,
// so a wrong table there fails against this one instead of agreeing with it).
const QHash<QString, QStringList> &topicWords()
{
    static const QHash<QString, QStringList> words {
        { QStringLiteral("orders"), { QStringLiteral("order"), QStringLiteral("sale") } },
        { QStringLiteral("inventory"), { QStringLiteral("inventory"), QStringLiteral("price") } },
        { QStringLiteral("payments"), { QStringLiteral("payment") } },
        { QStringLiteral("customers"), { QStringLiteral("customer") } },
        { QStringLiteral("notifications"), { QStringLiteral("notification") } },
        { QStringLiteral("backup"), { QStringLiteral("backup") } },
        { QStringLiteral("auth"),
          { QStringLiteral("user"), QStringLiteral("auth"), QStringLiteral("log") } },
        { QStringLiteral("hardware"), { QStringLiteral("hardware"), QStringLiteral("print") } },
        { QStringLiteral("settings"), { QStringLiteral("setting") } },
        { QStringLiteral("reports"), { QStringLiteral("report") } },
    };
    return words;
}

// The words match anywhere in the type: "sale.refund_updated" reaches orders through "sale". A
// short word such as "log" therefore also matches inside longer ones, so new type names need care.
bool matches(const QSet<QString> &topics, const QString &type)
{
    const QString lower = type.toLower();
    for (const QString &topic : topics) {
        for (const QString &word : topicWords().value(topic)) {
            if (lower.contains(word))
                return true;
        }
    }
    return false;
}

// The event type of a sync change, named so that it reaches the topic the record belongs to.
QString changeType(const QString &entityType, const QString &operation)
{
    // Whatever is not exactly DELETE counts as an update, the creation of a record included.
    const QString verb = operation == QLatin1String("DELETE") ? QStringLiteral("deleted")
                                                              : QStringLiteral("updated");
    // Plain "product.updated" or "refund.updated" contains no topic word and would reach nobody,
    // so these kinds get a prefix that does. An "installment_plan" becomes
    // "customer.installment_plan_updated" and goes to customers.
    if (entityType == QLatin1String("product"))
        return QStringLiteral("inventory.product_") + verb;
    if (entityType == QLatin1String("refund"))
        return QStringLiteral("sale.refund_") + verb;
    if (entityType == QLatin1String("financial_transaction")
        || entityType.startsWith(QLatin1String("installment")))
        return QStringLiteral("customer.") + entityType + QLatin1Char('_') + verb;
    return entityType + QLatin1Char('.') + verb;
}

} // namespace

RealtimeHub::RealtimeHub(QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("korvane_cloud_double"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection())
            adopt(socket);
    });
}

RealtimeHub::~RealtimeHub()
{
    // The sockets are ours; close them before the server goes.
    const auto sockets = m_clients.keys();
    m_clients.clear();
    for (QWebSocket *socket : sockets) {
        socket->abort();
        delete socket;
    }
}

HttpResponse RealtimeHub::issueTicket(const RequestContext &context)
{
    const QString ticket = newToken();
    const qint64 now = CloudDatabase::nowSeconds();
    // Expired tickets are cleared out whenever a new one is issued, so unused ones do not pile up.
    for (auto it = m_tickets.begin(); it != m_tickets.end();)
        it = it->expiresAt <= now ? m_tickets.erase(it) : std::next(it);
    // Only the hash of the ticket is kept here. A ticket issued at second 1000 works up to 1059
    // and is refused from 1060 on.
    m_tickets.insert(secretHash(ticket),
                     Ticket { context.caller().companyId, now + TicketSeconds });
    return HttpResponse::json(
            200, Json { { "ticket", ticket.toStdString() }, { "expires_in", TicketSeconds } });
}

std::optional<HttpResponse> RealtimeHub::upgrade(const HttpRequest &request, QTcpSocket *socket)
{
    if (request.path != LivePath)
        return ApiError(404, "NOT_FOUND", "Bilinmeyen adres.").response();
    const QString ticket
            = request.query.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
    const auto found = m_tickets.constFind(secretHash(ticket));
    if (ticket.isEmpty() || found == m_tickets.constEnd()
        || found->expiresAt <= CloudDatabase::nowSeconds())
        return ApiError(401, "INVALID_TICKET", "Geçersiz veya kullanılmış bilet.").response();
    // Single use: the ticket is spent by this handshake.
    m_admitted.insert(ticket, found->companyId);
    m_tickets.erase(found);
    // The HTTP connection deletes itself after a successful upgrade and would take the socket
    // along if it were still its parent.
    socket->setParent(this);
    m_server.handleConnection(socket);
    // The handshake arrived before the server listened to the socket: once the HTTP layer has
    // let go of it, tell the server there is something to read.
    QTimer::singleShot(0, socket, [socket] { Q_EMIT socket->readyRead(); });
    return std::nullopt;
}

// Called once the web-socket server has completed a handshake. The URL is the only link back to
// the ticket, and take() removes the entry so that it admits one socket.
void RealtimeHub::adopt(QWebSocket *socket)
{
    const QString ticket = QUrlQuery(socket->requestUrl())
                                   .queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
    const QString companyId = m_admitted.take(ticket);
    if (companyId.isEmpty()) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no ticket"));
        socket->deleteLater();
        return;
    }
    // The socket starts out as the server's child; the hub takes it over and frees it on
    // disconnect or in its destructor.
    socket->setParent(this);
    m_clients.insert(socket, Client { companyId, {} });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        receive(socket, text);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        m_clients.remove(socket);
        socket->deleteLater();
    });
}

void RealtimeHub::receive(QWebSocket *socket, const QString &text)
{
    const auto frame = json::parse(text.toUtf8());
    // Broken frames are dropped without an answer. The lookup also matters for m_clients[socket]
    // below, which would add an empty client for an unknown socket.
    if (!frame || !frame->is_object() || !m_clients.contains(socket))
        return;
    const QString action = json::text(*frame, "action");
    if (action == QLatin1String("ping")) {
        if (m_answerPings)
            sendJson(socket, Json { { "action", "pong" } });
        return;
    }
    if (action != QLatin1String("subscribe"))
        return; // anything else is not ours to answer
    Client &client = m_clients[socket];
    const QString topic = json::text(*frame, "topic");
    const QString prefix = QStringLiteral("tenant/") + client.companyId + QLatin1Char('/');
    Json answer { { "topic", topic.toStdString() },
                  { "correlationId", json::text(*frame, "correlationId").toStdString() } };
    // For company c1, "tenant/c1/orders" is accepted, while "tenant/c2/orders" and
    // "tenant/c1/unknown" are refused. The bare topic is stored, since that is what matches()
    // looks up; subscribing twice changes nothing.
    if (topic.startsWith(prefix) && topicWords().contains(topic.mid(prefix.size()))) {
        client.topics.insert(topic.mid(prefix.size()));
        answer["action"] = "subscribed";
        answer["status"] = "ok";
    } else {
        answer["action"] = "error";
        answer["status"] = "forbidden";
        answer["message"] = "Bu konuya abone olunamaz.";
    }
    sendJson(socket, answer);
}

// The change must carry the four fields read here. Clients learn which record changed and at which
// revision, but not its content, and the mutation id lets them link the event to its cause.
void RealtimeHub::publishChange(const QString &companyId, const Json &change)
{
    publish(companyId,
            changeType(json::text(change, "entity_type"), json::text(change, "operation")),
            Json { { "entity_type", change["entity_type"] },
                   { "entity_id", change["entity_id"] },
                   { "revision", change["revision"] },
                   { "device_id", change["device_id"] } },
            json::text(change, "mutation_id"));
}

// Builds one event, with one id for all receivers, and returns how many clients it was sent to,
// not how many confirmed it. A client subscribed to both orders and payments gets a
// "sale.payment_updated" once.
int RealtimeHub::publish(const QString &companyId,
                         const QString &type,
                         const Json &payload,
                         const QString &correlationId)
{
    const Json event { { "id", crypto::uuidV4().toStdString() },
                       { "type", type.toStdString() },
                       { "tenantId", companyId.toStdString() },
                       { "timestamp", CloudDatabase::nowText().toStdString() },
                       { "payload", payload },
                       { "version", 1 },
                       { "correlationId", correlationId.toStdString() } };
    int delivered = 0;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->companyId == companyId && matches(it->topics, type)) {
            sendJson(it.key(), event);
            ++delivered;
        }
    }
    return delivered;
}

int RealtimeHub::closeAll(int code, const QString &reason)
{
    // Only the codes the web-socket library names can be passed through it.
    if (code < QWebSocketProtocol::CloseCodeNormal
        || code > QWebSocketProtocol::CloseCodeTlsHandshakeFailed)
        throw ApiError(400, "VALIDATION_ERROR", "'code' must be a standard close code (1000-1015)");
    // The keys are copied because closing can lead to the disconnected handler, which removes
    // entries from m_clients. That handler does the clean-up, so nothing is removed here.
    const auto sockets = m_clients.keys();
    for (QWebSocket *socket : sockets)
        socket->close(QWebSocketProtocol::CloseCode(code), reason);
    return int(sockets.size());
}

void RealtimeHub::sendJson(QWebSocket *socket, const Json &frame)
{
    socket->sendTextMessage(QString::fromStdString(json::dump(frame)));
}

} // namespace korvane::cloud_double
