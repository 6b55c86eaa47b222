/*
 * Defines the program's logging categories and turns the exception being handled into text for a
 * log line.
 */
#include "platform/logging/log_categories.h"

#include "platform/errors/diagnostics.h"

#include <exception>

namespace korvane {

// No minimum level is given, so debug messages are on too unless a logging rule turns them off.
Q_LOGGING_CATEGORY(lcAudit, "korvane.audit")
Q_LOGGING_CATEGORY(lcAuth, "korvane.auth")
Q_LOGGING_CATEGORY(lcCatalog, "korvane.catalog")
Q_LOGGING_CATEGORY(lcConfig, "korvane.config")
Q_LOGGING_CATEGORY(lcDatabase, "korvane.database")
Q_LOGGING_CATEGORY(lcMigration, "korvane.migration")
Q_LOGGING_CATEGORY(lcNetwork, "korvane.network")
Q_LOGGING_CATEGORY(lcPlatform, "korvane.platform")
Q_LOGGING_CATEGORY(lcPrint, "korvane.print")
Q_LOGGING_CATEGORY(lcSecurity, "korvane.security")
Q_LOGGING_CATEGORY(lcSettings, "korvane.settings")
Q_LOGGING_CATEGORY(lcStartup, "korvane.startup")
Q_LOGGING_CATEGORY(lcSync, "korvane.sync")
Q_LOGGING_CATEGORY(lcTelemetry, "korvane.telemetry")
Q_LOGGING_CATEGORY(lcUi, "korvane.ui")
Q_LOGGING_CATEGORY(lcUpdate, "korvane.update")

QString currentErrorText()
{
    // std::current_exception() is null outside a handler, so call this only while the exception is
    // being handled.
    return ErrorInfo::from(std::current_exception()).describe();
}

} // namespace korvane
