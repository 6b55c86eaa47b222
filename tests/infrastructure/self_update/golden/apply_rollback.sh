#!/bin/sh
sleep 2
cp -f -- "$1" "$2"
nohup "$2" </dev/null >/dev/null 2>&1 &
rm -f -- "$0"
