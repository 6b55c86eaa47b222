#include "core_next/infrastructure/repositories/combined_audit_trail.h"

#include "core_next/infrastructure/repositories/core_next_audit_repository.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"

#include <algorithm>

namespace korvane::core_next {

CombinedAuditTrail::CombinedAuditTrail(std::shared_ptr<SqliteAuditRepository> legacy,
                                       std::shared_ptr<CoreNextAuditRepository> coreNext)
    : m_legacy(std::move(legacy))
    , m_coreNext(std::move(coreNext))
{ }

AuditEvent CombinedAuditTrail::logEvent(const AuditEvent &event)
{
    return m_legacy->logEvent(event);
}

std::vector<AuditEvent> CombinedAuditTrail::merged(std::vector<AuditEvent> legacy,
                                                   std::vector<AuditEvent> coreNext) const
{
    const QSet<QString> copied = m_legacy->ids();
    std::erase_if(coreNext, [&](const AuditEvent &event) { return copied.contains(event.id()); });
    if (coreNext.empty())
        return legacy;
    legacy.insert(legacy.end(),
                  std::make_move_iterator(coreNext.begin()),
                  std::make_move_iterator(coreNext.end()));
    std::stable_sort(legacy.begin(), legacy.end(), [](const AuditEvent &a, const AuditEvent &b) {
        return a.timestamp().microsecondsSinceEpoch() > b.timestamp().microsecondsSinceEpoch();
    });
    return legacy;
}

std::vector<AuditEvent> CombinedAuditTrail::getEvents(const std::optional<QString> &eventType,
                                                      const std::optional<AuditTimestamp> &from,
                                                      const std::optional<AuditTimestamp> &to)
{
    return merged(m_legacy->getEvents(eventType, from, to),
                  m_coreNext->getEvents(eventType, from, to));
}

std::vector<AuditEvent> CombinedAuditTrail::search(const QString &query)
{
    return merged(m_legacy->search(query), m_coreNext->search(query));
}

bool CombinedAuditTrail::verifyIntegrity()
{
    return m_legacy->verifyIntegrity() && m_coreNext->verifyIntegrity(m_legacy->ids());
}

} // namespace korvane::core_next
