/*
 * Declares the container provider for the backup service, so that callers depend on the interface
 * and not on a concrete class.
 */
#pragma once

#include "domain/services/backup_service.h"
#include "platform/container/container.h"
#include "providers/app/database_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/reports/report_providers.h"

#include <QDir>

namespace korvane {

extern const Provider<IBackupService> backupServiceProvider;

} // namespace korvane
