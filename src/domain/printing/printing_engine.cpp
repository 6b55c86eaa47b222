#include "domain/printing/printing_engine.h"

namespace korvane {

Json PrintTransportObservation::toJsonObject() const
{
    Json object = Json::object();
    object["transport"] = transport;
    object["acceptedAt"] = printTimeText(acceptedAt);
    object["details"] = details;
    object["physicalConfirmationRequired"] = physicalConfirmationRequired;
    return object;
}

QString PrintTransportObservation::toJson() const
{
    return QString::fromStdString(json::dump(toJsonObject()));
}

} // namespace korvane
