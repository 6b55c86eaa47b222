@echo off
timeout /t 2 /nobreak >nul
copy /y "%~1" "%~2" >nul
start "" "%~2"
(goto) 2>nul & del "%~f0"
