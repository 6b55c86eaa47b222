#include "infrastructure/migration/cutoff_maintenance_lock.h"

#include "infrastructure/migration/cutoff_maintenance_active_exception.h"
#include "platform/clock/clock.h"

namespace korvane {

const QString CutoffMaintenanceLock::kInterruptedMessage = QStringLiteral(
        "Önceki oturum kesim/bakım modundayken beklenmedik şekilde kapandı. Kilit aktif tutuldu.");

CutoffMaintenanceLock::CutoffMaintenanceLock(
        std::shared_ptr<IMaintenancePersistenceStorage> storage, QObject *parent)
    : QObject(parent)
    , m_storage(std::move(storage))
{ }

void CutoffMaintenanceLock::initializeFromStorage()
{
    try {
        const auto stored = m_storage ? m_storage->loadState() : std::nullopt;
        if (!stored)
            return;
        switch (stored->phase) {
        case CutoffMaintenancePhase::idle:
        case CutoffMaintenancePhase::releasing:
            return;
        case CutoffMaintenancePhase::lockingRequested:
        case CutoffMaintenancePhase::draining:
        case CutoffMaintenancePhase::locked:
        case CutoffMaintenancePhase::error:
            break;
        }
        CutoffMaintenanceState next = *stored;
        next.phase = CutoffMaintenancePhase::locked;
        next.activeWriteCount = 0;
        if (!next.errorMessage)
            next.errorMessage = kInterruptedMessage;
        publish(std::move(next));
    } catch (const std::exception &e) {
        CutoffMaintenanceState failed;
        failed.phase = CutoffMaintenancePhase::locked;
        failed.errorMessage = QStringLiteral("Kalıcı durum yüklenirken hata oluştu (")
                + QString::fromUtf8(e.what())
                + QStringLiteral("). Güvenlik için kilitli başlatıldı.");
        publish(std::move(failed));
    }
}

CutoffMaintenanceState CutoffMaintenanceLock::state() const
{
    return m_state.copyWith(std::nullopt, m_drainer.activeCount());
}

QMetaObject::Connection
CutoffMaintenanceLock::listen(QObject *context,
                              std::function<void(const CutoffMaintenanceState &)> onState)
{
    onState(state());
    return connect(this, &CutoffMaintenanceLock::statePublished, context, std::move(onState));
}

void CutoffMaintenanceLock::assertWritePermitted(const QString &operation) const
{
    if (isIdle())
        return;
    throw CutoffMaintenanceActiveException(CutoffMaintenanceActiveException::kLockActiveMessage,
                                           m_state.phase,
                                           operation,
                                           Clock::instance().now());
}

void CutoffMaintenanceLock::publish(CutoffMaintenanceState next)
{
    m_state = std::move(next);
    Q_EMIT statePublished(state());
}

} // namespace korvane
