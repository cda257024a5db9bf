#!/usr/bin/env bash
# Ctrl-C under Wine: Wine turns a SIGINT to a console program into a Ctrl-C
# event, so this checks from Linux what a Windows user gets. A run is held in
# the middle of a conversion by feeding its input through a FIFO, then
# interrupted; the output must be as it was, and the run must end with the
# status of a Ctrl-C (0xC000013A, whose low byte 0x3A is what Linux sees).
# Usage: wine_interrupt.sh CHEATLINES_EXE
set -euo pipefail
exe=$1
wine=${WINE:-wine}
export WINEDEBUG=-all
dir=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"
cp "$exe" cheatlines.exe

list() {
  printf '[g1:Title]\r\n'
  for ((i = 0; i < 20000; i++)); do printf 'E%d=%d:A1B2C3D4:0:3:entry %d\r\n' $i $((1000 + i)) $i; done
}
list >head.txt

failed=0
for case in existing new; do
  rm -f fifo out.txt
  mkfifo fifo
  [[ $case == existing ]] && printf 'old:0:1:00:000:x\r\n' >out.txt
  before=$(cat out.txt 2>/dev/null | od -An -tx1 || true)
  set -m
  "$wine" cheatlines.exe fifo out.txt g1 >console.txt 2>/dev/null &
  pid=$!
  set +m
  exec 3>fifo
  cat head.txt >&3
  # Held once some code lines reached the output; wait for that, at most 20 s.
  for ((tries = 0; tries < 2000; tries++)); do
    (($(stat -c %s out.txt 2>/dev/null || echo 0) > 18)) && break
    sleep 0.01
  done
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  after=$(cat out.txt 2>/dev/null | od -An -tx1 || true)
  if [[ $case == new && -e out.txt ]]; then
    echo "FAIL ($case output): the created output was not removed"
    failed=1
  elif [[ $before != "$after" ]]; then
    echo "FAIL ($case output): the output was not cut back"
    failed=1
  elif ((status != 0x3A)); then
    echo "FAIL ($case output): status $status, not that of a Ctrl-C (58)"
    failed=1
  else
    echo "ok ($case output): Ctrl-C left the output as it was, status $status"
  fi
done
exit $failed
