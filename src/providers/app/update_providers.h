#pragma once

#include "infrastructure/update/release_manager_service.h"
#include "infrastructure/update/rollback_manager.h"
#include "platform/container/container.h"
#include "platform/lifecycle/app_exit.h"
#include "platform/shell/system_shell.h"
#include "providers/app/database_providers.h"

#include <QCoreApplication>
#include <QDir>

namespace korvane {

// The shell and the exit the self-update hands the machine over with; tests override them.
extern const Provider<SystemShell> updateSystemShellProvider;
extern const Provider<AppExit> appExitProvider;

extern const Provider<ReleaseManagerService> releaseManagerServiceProvider;

extern const Provider<RollbackManager> rollbackManagerProvider;

} // namespace korvane
