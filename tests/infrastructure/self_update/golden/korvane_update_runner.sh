#!/bin/sh
sleep 2
chmod +x "$1"
"$1" /SILENT /SP- /NOCANCEL
code=$?
if [ "$code" -ne 0 ]; then
  printf '[ERROR] Installer exited with error %s\n' "$code" >>"$3"
  if [ -e "$2" ]; then
    nohup "$2" </dev/null >/dev/null 2>&1 &
  fi
  exit "$code"
fi
if [ -e "$4" ]; then
  nohup "$4" </dev/null >/dev/null 2>&1 &
elif [ -e "$2" ]; then
  nohup "$2" </dev/null >/dev/null 2>&1 &
fi
rm -f -- "$0"
