#pragma once

#include "domain/models/settings.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace korvane {

class Container;

// The shop's settings a report print is made with: the held ones, else loaded again (a running
// load is waited for); none when they cannot be loaded.
QCoro::Task<std::optional<Settings>> reportPrintSettings(Container &container);

} // namespace korvane
