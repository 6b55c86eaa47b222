/*
 * Encodes cart transitions as JSON text and inserts them as audit rows. A single action is passed
 * on as a list of one; the list is encoded at once, and write() then runs the inserts under
 * m_lock. Failures end in a warning in the log, not in the caller.
 */
#include "infrastructure/audit/audit_logger.h"

#include "platform/clock/clock.h"
#include "platform/crypto/uuid.h"
#include "platform/logging/log_categories.h"

namespace korvane {

namespace {

// The row's `details` text; none when the metadata cannot be encoded.
std::optional<QString> auditDetails(AuditLogger::Transition &transition)
{
    // A transition that cannot be encoded gives none, and logActions() leaves it out while keeping
    // the rest.
    try {
        Json json = Json::object();
        json["before"] = transition.previousState;
        json["after"] = transition.newState;
        json["metadata"] = std::move(transition.metadata);
        return QString::fromStdString(json::dump(json));
    } catch (...) {
        return std::nullopt;
    }
}

void auditWarn()
{
    qCWarning(lcAudit).noquote() << "Cart audit entry not written:" << currentErrorText();
}

} // namespace

AuditLogger::AuditLogger(std::shared_ptr<DbGateway> gateway)
    : m_gateway(std::move(gateway))
{ }

QCoro::Task<void>
AuditLogger::logAction(QString action, QString newState, QString previousState, Json metadata)
{
    return logActions({ Transition { std::move(action),
                                     std::move(newState),
                                     std::move(previousState),
                                     std::move(metadata) } });
}

QCoro::Task<void> AuditLogger::logActions(QList<Transition> transitions)
{
    // Encoded before anything suspends: the coroutine below carries only plain text.
    QList<Entry> entries;
    for (Transition &transition : transitions)
        if (std::optional<QString> details = auditDetails(transition))
            entries.push_back({ transition.action, std::move(*details) });
    return write(std::move(entries));
}

void AuditLogger::insertRow(const Entry &entry)
{
    Json row = Json::object();
    row["id"] = crypto::uuidV4();
    // Cart rows carry this fixed identity, not the signed-in user.
    row["user_id"] = "system";
    row["user_name"] = "AuditLogger";
    row["action"] = entry.first;
    row["details"] = entry.second;
    row["created_at"] = json::nowIso8601();
    m_gateway->insert(QString::fromLatin1("audit_logs"), row);
}

QCoro::Task<void> AuditLogger::write(QList<Entry> entries)
{
    // Also the case when no transition could be encoded; no lock is taken then.
    if (entries.isEmpty())
        co_return;
    try {
        // Named, not a temporary inside the co_await: g++ 12 destroys such temporaries twice.
        std::function<QCoro::Task<void>()> insertRows = [this, entries]() -> QCoro::Task<void> {
            // A single row has no others to be committed with, so it needs no transaction around
            // it.
            if (entries.size() == 1) {
                insertRow(entries.front());
                co_return;
            }
            m_gateway->transaction([&] {
                for (const Entry &entry : entries) {
                    // Caught inside the outer transaction's body: if the second of three entries
                    // fails, the loop still reaches the third and the outer transaction does not
                    // see the exception.
                    try {
                        m_gateway->transaction([&] { insertRow(entry); });
                    } catch (...) {
                        auditWarn();
                    }
                }
            });
            co_return;
        };
        co_await m_lock.run<void>(std::move(insertRows));
    } catch (...) {
        // The cart's audit trail is best effort: a sale must never fail for it.
        auditWarn();
    }
}

} // namespace korvane
