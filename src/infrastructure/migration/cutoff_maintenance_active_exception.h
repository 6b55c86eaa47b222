#pragma once

#include "infrastructure/migration/cutoff_maintenance_state.h"
#include "platform/errors/app_error.h"

#include <QDateTime>

namespace korvane {

// Raised by every write the cut-off maintenance lock refuses.
class CutoffMaintenanceActiveException : public AppError
{
public:
    CutoffMaintenanceActiveException(const QString &message,
                                     CutoffMaintenancePhase phase,
                                     QString operation,
                                     QDateTime time);

    const QString &rawMessage() const { return m_rawMessage; }
    CutoffMaintenancePhase phase() const { return m_phase; }
    const QString &operation() const { return m_operation; }
    const QDateTime &time() const { return m_time; }

    static const QString kLockActiveMessage; // asked by assertWritePermitted
    static const QString kWriteRefusedMessage; // refused before a write is queued

private:
    QString m_rawMessage;
    CutoffMaintenancePhase m_phase;
    QString m_operation;
    QDateTime m_time;
};

} // namespace korvane
