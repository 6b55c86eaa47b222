/*
 * Declares the backup service provider against the provider headers that sit directly in the
 * providers directory.
 */
#pragma once

#include "domain/services/backup_service.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"
#include "providers/preferences_providers.h"
#include "providers/report_providers.h"

#include <QDir>

namespace korvane {

extern const Provider<IBackupService> backupServiceProvider;

} // namespace korvane
