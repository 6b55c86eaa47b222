/*
 * Builds the shell texts that take over once the program has ended: one kind installs an update,
 * the other puts a backed-up executable back, each for Windows and for POSIX sh. The builders hand
 * fixed lines to one joiner together with the line ending they want, and a separate writer stores
 * a finished text on disk. Nothing here starts a script; whoever does must pass the paths in the
 * order its text expects.
 */
#include "infrastructure/update/update_scripts.h"

#include <QSaveFile>
#include <QStringList>

namespace korvane {
namespace {

QString joinScriptLines(const QStringList &lines, const char *ending)
{
    // The join only puts endings between lines, so one more closes the last: "a", "b" with LF
    // gives a LF b LF.
    return lines.join(QLatin1String(ending)) + QLatin1String(ending);
}

} // namespace

QString windowsUpdateRunnerScript()
{
    // The exit code is stored before the block because cmd expands %...% for a whole parenthesised
    // block as it reads it. The redirection stands before echo so that a code at the end of the
    // text, such as 2, is not taken as a handle number in "2>>". start reads its first quoted
    // argument as a window title, hence the empty one.
    return joinScriptLines(
            {
                    QStringLiteral("@echo off"),
                    QStringLiteral("timeout /t 2 /nobreak >nul"),
                    QStringLiteral("start \"\" /wait \"%~1\" /SILENT /SP- /NOCANCEL"),
                    QStringLiteral("set \"KORVANE_INSTALL_EXIT=%ERRORLEVEL%\""),
                    QStringLiteral("if not \"%KORVANE_INSTALL_EXIT%\"==\"0\" ("),
                    QStringLiteral("  >>\"%TEMP%\\korvane_update_error.log\" echo [ERROR] "
                                   "Installer exited with error %KORVANE_INSTALL_EXIT%"),
                    QStringLiteral("  if exist \"%~2\" start \"\" \"%~2\""),
                    QStringLiteral("  exit /b %KORVANE_INSTALL_EXIT%"),
                    QStringLiteral(")"),
                    QStringLiteral("if exist \"%ProgramFiles%\\Korvane OS\\korvaneos.exe\" ("),
                    QStringLiteral("  start \"\" \"%ProgramFiles%\\Korvane OS\\korvaneos.exe\""),
                    QStringLiteral(") else if exist \"%~2\" ("),
                    QStringLiteral("  start \"\" \"%~2\""),
                    QStringLiteral(")"),
                    QStringLiteral("(goto) 2>nul & del \"%~f0\""),
            },
            "\r\n");
}

QString windowsRollbackScript()
{
    // A bare (goto) fails and ends batch processing, but the rest of its line still runs, so del
    // removes the file when cmd no longer needs to read from it.
    return joinScriptLines(
            {
                    QStringLiteral("@echo off"),
                    QStringLiteral("timeout /t 2 /nobreak >nul"),
                    QStringLiteral("copy /y \"%~1\" \"%~2\" >nul"),
                    QStringLiteral("start \"\" \"%~2\""),
                    QStringLiteral("(goto) 2>nul & del \"%~f0\""),
            },
            "\n");
}

QString posixUpdateRunnerScript()
{
    // $? must be saved at once, since the next command overwrites it. nohup, the redirections and
    // & let the started program outlive the script.
    return joinScriptLines(
            {
                    QStringLiteral("#!/bin/sh"),
                    QStringLiteral("sleep 2"),
                    QStringLiteral("chmod +x \"$1\""),
                    QStringLiteral("\"$1\" /SILENT /SP- /NOCANCEL"),
                    QStringLiteral("code=$?"),
                    QStringLiteral("if [ \"$code\" -ne 0 ]; then"),
                    QStringLiteral("  printf '[ERROR] Installer exited with error %s\\n' "
                                   "\"$code\" >>\"$3\""),
                    QStringLiteral("  if [ -e \"$2\" ]; then"),
                    QStringLiteral("    nohup \"$2\" </dev/null >/dev/null 2>&1 &"),
                    QStringLiteral("  fi"),
                    QStringLiteral("  exit \"$code\""),
                    QStringLiteral("fi"),
                    QStringLiteral("if [ -e \"$4\" ]; then"),
                    QStringLiteral("  nohup \"$4\" </dev/null >/dev/null 2>&1 &"),
                    QStringLiteral("elif [ -e \"$2\" ]; then"),
                    QStringLiteral("  nohup \"$2\" </dev/null >/dev/null 2>&1 &"),
                    QStringLiteral("fi"),
                    QStringLiteral("rm -f -- \"$0\""),
            },
            "\n");
}

QString posixRollbackScript()
{
    // "--" ends the options, so a path starting with a dash is still taken as a file.
    return joinScriptLines(
            {
                    QStringLiteral("#!/bin/sh"),
                    QStringLiteral("sleep 2"),
                    QStringLiteral("cp -f -- \"$1\" \"$2\""),
                    QStringLiteral("nohup \"$2\" </dev/null >/dev/null 2>&1 &"),
                    QStringLiteral("rm -f -- \"$0\""),
            },
            "\n");
}

std::optional<QString> writeUpdateScript(const QString &path, const QString &text)
{
    // The text goes to a temporary file that replaces `path` only in commit(). When an earlier
    // step fails, commit() is skipped and a file already at `path` stays as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
        return std::nullopt;
    return file.errorString();
}

} // namespace korvane
