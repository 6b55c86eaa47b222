#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace korvane {

// Only `idle` lets writes through. Stored by name, in this order.
enum class CutoffMaintenancePhase { idle, lockingRequested, draining, locked, releasing, error };

QString cutoffMaintenancePhaseName(CutoffMaintenancePhase phase);
// The phase whose name equals `name` exactly; anything else is idle.
CutoffMaintenancePhase cutoffMaintenancePhaseFromName(const QString &name);

struct CutoffMaintenanceState
{
    CutoffMaintenancePhase phase = CutoffMaintenancePhase::idle;
    int activeWriteCount = 0;
    std::optional<QString> tenantId;
    std::optional<QString> reason;
    std::optional<QDateTime> lockAcquiredAt;
    std::optional<QString> errorMessage;

    // Replaces only the given fields; tenant, reason and acquisition time carry over.
    CutoffMaintenanceState copyWith(std::optional<CutoffMaintenancePhase> phase = std::nullopt,
                                    std::optional<int> activeWriteCount = std::nullopt,
                                    std::optional<QString> errorMessage = std::nullopt) const;

    Json toJson() const;
    // Throws std::invalid_argument when the value is not an object or a field has the wrong
    // type; an unparsable `lockAcquiredAt` text reads as no date.
    static CutoffMaintenanceState fromJson(const Json &json);

    bool operator==(const CutoffMaintenanceState &) const = default;
};

} // namespace korvane
