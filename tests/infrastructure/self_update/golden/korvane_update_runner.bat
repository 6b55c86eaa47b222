@echo off
timeout /t 2 /nobreak >nul
start "" /wait "%~1" /SILENT /SP- /NOCANCEL
set "KORVANE_INSTALL_EXIT=%ERRORLEVEL%"
if not "%KORVANE_INSTALL_EXIT%"=="0" (
  >>"%TEMP%\korvane_update_error.log" echo [ERROR] Installer exited with error %KORVANE_INSTALL_EXIT%
  if exist "%~2" start "" "%~2"
  exit /b %KORVANE_INSTALL_EXIT%
)
if exist "%ProgramFiles%\Korvane OS\korvaneos.exe" (
  start "" "%ProgramFiles%\Korvane OS\korvaneos.exe"
) else if exist "%~2" (
  start "" "%~2"
)
(goto) 2>nul & del "%~f0"
