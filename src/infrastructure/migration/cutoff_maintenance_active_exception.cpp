#include "infrastructure/migration/cutoff_maintenance_active_exception.h"

namespace korvane {
namespace {

QString describe(const QString &message,
                 CutoffMaintenancePhase phase,
                 const QString &operation,
                 const QDateTime &time)
{
    return QStringLiteral("CutoffMaintenanceActiveException: [CutoffMaintenancePhase.")
            + cutoffMaintenancePhaseName(phase) + QStringLiteral("] ") + message
            + QStringLiteral(" (operation: ") + operation + QStringLiteral(", time: ")
            + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(")");
}

} // namespace

const QString CutoffMaintenanceActiveException::kLockActiveMessage
        = QStringLiteral("Merkezi kesim kilidi devrede. Veritabanına yazma engellendi.");
const QString CutoffMaintenanceActiveException::kWriteRefusedMessage
        = QStringLiteral("Yazma işlemi reddedildi. Sistem bakım/geçiş modunda.");

CutoffMaintenanceActiveException::CutoffMaintenanceActiveException(const QString &message,
                                                                   CutoffMaintenancePhase phase,
                                                                   QString operation,
                                                                   QDateTime time)
    : AppError(describe(message, phase, operation, time))
    , m_rawMessage(message)
    , m_phase(phase)
    , m_operation(std::move(operation))
    , m_time(std::move(time))
{ }

} // namespace korvane
