#pragma once

#include "domain/models/user_role.h"

#include <QString>

namespace korvane {

// The role names of the user management list and dialogs.
QString userRoleLabel(UserRole role);

} // namespace korvane
