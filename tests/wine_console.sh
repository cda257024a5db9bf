#!/usr/bin/env bash
# Gives console_check a real console under Wine: a pseudo-terminal made by
# script(1), since Wine makes a Windows console of a terminal only.
# Usage: wine_console.sh CONSOLE_CHECK_EXE CHEATLINES_EXE LIST
set -euo pipefail
wine=${WINE:-wine}
export WINEDEBUG=-all
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1" "$dir/console_check.exe"
cp "$2" "$dir/cheatlines.exe"
cp "$3" "$dir/list.txt"
cd "$dir"
script -qec "$wine console_check.exe cheatlines.exe list.txt" /dev/null </dev/null >/dev/null &&
  status=0 || status=$?
cat console_check.txt 2>/dev/null || echo "console_check: no verdict"
exit "$status"
