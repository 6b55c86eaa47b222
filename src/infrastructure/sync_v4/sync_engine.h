#pragma once

#include "infrastructure/sync_v4/sync_v4_service.h"

#include <QCoro/QCoroTask>

namespace korvane {

// The outcome of one legacy cycle as the state holder reads it.
using SyncCycleOutcome = SyncV4Result;

// The legacy cycle and the server-side resets, as the state holder drives them: the program's
// engine runs SyncV4Service on the legacy database; a test driver may run a scripted one.
class SyncEngine
{
public:
    virtual ~SyncEngine() = default;

    // One cycle; fails with the error that stopped it.
    virtual QCoro::Task<SyncCycleOutcome> sync() = 0;
    virtual QCoro::Task<> resetOperationalData() = 0;
    virtual QCoro::Task<> resetProductCatalog() = 0;
};

// The program's engine: one SyncV4Service and what it needs kept alive with it.
class SyncV4Engine final : public SyncEngine
{
public:
    // `keepAlive` holds the objects the service refers to (client, database, peers, ...).
    SyncV4Engine(std::unique_ptr<SyncV4Service> service, std::shared_ptr<void> keepAlive);

    QCoro::Task<SyncCycleOutcome> sync() override;
    QCoro::Task<> resetOperationalData() override;
    QCoro::Task<> resetProductCatalog() override;

    SyncV4Service &service() const { return *m_service; }

private:
    std::shared_ptr<void> m_keepAlive;
    std::unique_ptr<SyncV4Service> m_service;
};

} // namespace korvane
