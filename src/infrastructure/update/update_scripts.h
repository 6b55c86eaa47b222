#pragma once

#include <QString>

#include <optional>

namespace korvane {

// The scripts that finish an update after the program has ended. Their texts are constant: every
// path reaches them as an argument, never written into the text, so no file name can become a
// command.

// Windows batch (CR LF): %1 the installer, %2 the running executable. Waits 2 s, runs the
// installer silently and waits; a failure is logged to %TEMP%\korvane_update_error.log and the
// old executable comes back; otherwise the installed program (or the old one) starts and the
// script deletes itself.
QString windowsUpdateRunnerScript();

// Windows batch (LF): %1 the backed-up executable, %2 the executable it replaces.
QString windowsRollbackScript();

// The same runner as a POSIX sh script: $1 the installer, $2 the running executable, $3 the
// error log, $4 the installed program's executable.
QString posixUpdateRunnerScript();

// The rollback as a POSIX sh script: $1 the backed-up executable, $2 the executable it replaces.
QString posixRollbackScript();

// Writes a script whole or not at all (UTF-8, owner-readable); the reason when it fails.
std::optional<QString> writeUpdateScript(const QString &path, const QString &text);

} // namespace korvane
