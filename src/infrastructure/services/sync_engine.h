#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

namespace korvane {

// The outcome of one legacy cycle as the state holder reads it.
struct SyncCycleOutcome
{
    int synced = 0;
    int pulled = 0;
    int reconciled = 0;
    int failed = 0;
    QStringList errors;
    QSet<QString> changedEntityTypes;

    bool success() const { return failed == 0 && errors.isEmpty(); }
};

// The legacy cycle and the server-side resets, as the state holder drives them. The program's
// engine runs the cloud cycle on the legacy database; a test driver may run a scripted one.
class SyncEngine
{
public:
    virtual ~SyncEngine() = default;

    // One cycle; fails with the error that stopped it.
    virtual QCoro::Task<SyncCycleOutcome> sync() = 0;
    virtual QCoro::Task<> resetOperationalData() = 0;
    virtual QCoro::Task<> resetProductCatalog() = 0;
};

} // namespace korvane
