#pragma once

#include "http_double/http_message.h"

#include <QString>

#include <optional>

namespace korvane::fault_proxy {

// One request passed on to the upstream server over a connection of its own, waited for in
// place. The proxy answers one request at a time, which is all its tests need: the workstations
// take turns, and a blocking call keeps the order in which the upstream saw requests the order
// in which they arrived here. nullopt when the upstream gave no whole answer within `timeoutMs`.
// The answer's headers leave out those of the hop (length, connection), which the server sets.
std::optional<http_double::HttpResponse>
callUpstream(quint16 port, const http_double::HttpRequest &request, int timeoutMs);

} // namespace korvane::fault_proxy
