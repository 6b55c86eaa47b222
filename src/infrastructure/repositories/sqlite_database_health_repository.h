#pragma once

#include "domain/repositories/i_database_health_repository.h"

namespace korvane {

// The legacy database's health store; it holds nothing yet.
class SqliteDatabaseHealthRepository final : public IDatabaseHealthRepository
{ };

} // namespace korvane
