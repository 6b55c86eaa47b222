#pragma once

#include "infrastructure/migration/cutoff_maintenance_state.h"
#include "infrastructure/migration/in_flight_transaction_drainer.h"
#include "infrastructure/migration/maintenance_persistence_storage.h"

#include <QObject>

#include <functional>
#include <memory>

namespace korvane {

// The process-wide switch that stops writes while a cut-off was requested or left unfinished.
// The phase is decided once at start from the stored state and fails closed: a record that
// cannot be read locks the run.
class CutoffMaintenanceLock : public QObject
{
    Q_OBJECT
public:
    static const QString kInterruptedMessage;

    explicit CutoffMaintenanceLock(std::shared_ptr<IMaintenancePersistenceStorage> storage,
                                   QObject *parent = nullptr);

    // Restores the phase from storage; never throws.
    void initializeFromStorage();

    // The current state with the live count of writes in flight.
    CutoffMaintenanceState state() const;
    CutoffMaintenancePhase phase() const { return m_state.phase; }
    bool isIdle() const { return m_state.phase == CutoffMaintenancePhase::idle; }

    // Delivers the current state at once, then each published state, while `context` lives.
    QMetaObject::Connection listen(QObject *context,
                                   std::function<void(const CutoffMaintenanceState &)> onState);

    // Throws CutoffMaintenanceActiveException unless the phase is idle.
    void assertWritePermitted(const QString &operation) const;

    InFlightTransactionDrainer &drainer() { return m_drainer; }

Q_SIGNALS:
    void statePublished(const korvane::CutoffMaintenanceState &state);

private:
    void publish(CutoffMaintenanceState next);

    std::shared_ptr<IMaintenancePersistenceStorage> m_storage;
    CutoffMaintenanceState m_state;
    InFlightTransactionDrainer m_drainer;
};

} // namespace korvane
