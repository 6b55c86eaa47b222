#include "infrastructure/migration/cutoff_maintenance_state.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace korvane {
namespace {

constexpr std::array<const char *, 6> kPhaseNames
        = { "idle", "lockingRequested", "draining", "locked", "releasing", "error" };

std::optional<QString> optionalText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("field ") + key + " is not text");
    return QString::fromStdString(it->get<std::string>());
}

Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

QString cutoffMaintenancePhaseName(CutoffMaintenancePhase phase)
{
    return QString::fromLatin1(kPhaseNames[static_cast<size_t>(phase)]);
}

CutoffMaintenancePhase cutoffMaintenancePhaseFromName(const QString &name)
{
    for (size_t i = 0; i < kPhaseNames.size(); ++i) {
        if (name == QLatin1String(kPhaseNames[i]))
            return static_cast<CutoffMaintenancePhase>(i);
    }
    return CutoffMaintenancePhase::idle;
}

CutoffMaintenanceState
CutoffMaintenanceState::copyWith(std::optional<CutoffMaintenancePhase> newPhase,
                                 std::optional<int> newCount,
                                 std::optional<QString> newError) const
{
    CutoffMaintenanceState next = *this;
    if (newPhase)
        next.phase = *newPhase;
    if (newCount)
        next.activeWriteCount = *newCount;
    if (newError)
        next.errorMessage = std::move(newError);
    return next;
}

Json CutoffMaintenanceState::toJson() const
{
    Json json = Json::object();
    json["phase"] = cutoffMaintenancePhaseName(phase);
    json["activeWriteCount"] = activeWriteCount;
    json["tenantId"] = textOrNull(tenantId);
    json["reason"] = textOrNull(reason);
    json["lockAcquiredAt"]
            = lockAcquiredAt ? Json(json::toIso8601(*lockAcquiredAt)) : Json(nullptr);
    json["errorMessage"] = textOrNull(errorMessage);
    return json;
}

CutoffMaintenanceState CutoffMaintenanceState::fromJson(const Json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("state is not an object");
    CutoffMaintenanceState state;
    if (const auto phase = optionalText(json, "phase"))
        state.phase = cutoffMaintenancePhaseFromName(*phase);
    if (const auto it = json.find("activeWriteCount"); it != json.end() && !it->is_null()) {
        if (!it->is_number())
            throw std::invalid_argument("activeWriteCount is not a number");
        state.activeWriteCount = static_cast<int>(std::trunc(it->get<double>()));
    }
    state.tenantId = optionalText(json, "tenantId");
    state.reason = optionalText(json, "reason");
    state.errorMessage = optionalText(json, "errorMessage");
    if (const auto it = json.find("lockAcquiredAt"); it != json.end() && !it->is_null()) {
        // Any value is read through its text; one that is no date simply gives no date.
        const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                             : QString::fromStdString(it->dump());
        state.lockAcquiredAt = json::readDateTime(text);
    }
    return state;
}

} // namespace korvane
