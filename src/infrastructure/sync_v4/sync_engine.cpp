/*
 * Passes each call on to the owned service. Members are destroyed in reverse order of declaration,
 * so the service goes before the objects that the keep-alive handle holds for it.
 */
#include "infrastructure/sync_v4/sync_engine.h"

namespace korvane {

SyncV4Engine::SyncV4Engine(std::unique_ptr<SyncV4Service> service, std::shared_ptr<void> keepAlive)
    : m_keepAlive(std::move(keepAlive))
    , m_service(std::move(service))
{ }

QCoro::Task<SyncCycleOutcome> SyncV4Engine::sync()
{
    return m_service->sync();
}

QCoro::Task<> SyncV4Engine::resetOperationalData()
{
    co_await m_service->resetOperationalData();
}

QCoro::Task<> SyncV4Engine::resetProductCatalog()
{
    co_await m_service->resetProductCatalog();
}

} // namespace korvane
