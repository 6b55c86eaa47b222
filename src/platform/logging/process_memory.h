#pragma once

// The process's own memory figures, for diagnostics logs and benchmarks. None where the platform
// does not tell them.

#include <QtGlobal>

#include <optional>

namespace korvane {

// Resident memory now, in bytes.
std::optional<qint64> processResidentBytes();
// The highest resident memory so far, in bytes.
std::optional<qint64> processPeakResidentBytes();

} // namespace korvane
