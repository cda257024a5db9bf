#!/usr/bin/env bash
# Ctrl-C under Wine: Wine turns a SIGINT to a console program into a Ctrl-C
# event, so this checks from Linux what a Windows user gets. A run is held in
# the middle of a conversion by feeding its input through a FIFO, then
# interrupted; the output must be as it was, and the run must end with the
# status of a Ctrl-C (0xC000013A, whose low byte 0x3A is what Linux sees).
# A run that waits for the lock of such a run, one that created the output,
# must not lose its block. Then ROUNDS runs each (30 unless set) on a list read straight from a file
# are interrupted after a random delay: anywhere from the start through the
# writes, the close and the release to the end. Each must leave the output
# as it was (with the status of a Ctrl-C once the run has begun to print),
# or whole with the block of a run that was not interrupted, and must end.
# Last, HEAP_INTERRUPT_EXE holds a new output with its main thread busy in
# the heap, ROUNDS times: each Ctrl-C must end it and remove the output.
# Usage: wine_interrupt.sh CHEATLINES_EXE HEAP_INTERRUPT_EXE
set -euo pipefail
exe=$1
heap_exe=$2
wine=${WINE:-wine}
export WINEDEBUG=-all
dir=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"
cp "$exe" cheatlines.exe
cp "$heap_exe" heap_interrupt.exe

# A list of one game with $1 entries.
list() {
  printf '[g1:Title]\r\n'
  for ((i = 0; i < $1; i++)); do printf 'E%d=%d:A1B2C3D4:0:3:entry %d\r\n' $i $((1000 + i)) $i; done
}
list 20000 >head.txt

# True once file $1 is gone, waiting up to 5 s. A file that a run marks for
# removal goes when its last handle closes. Windows closes a process's
# handles before the process counts as ended; wineserver closes them a moment
# after the Linux process has ended, so after `wait` has returned.
gone() {
  for ((tries = 0; tries < 50; tries++)); do
    [[ -e $1 ]] || return 0
    sleep 0.1
  done
  return 1
}

# Starts a run that reads head.txt through a FIFO into out.txt, its process
# in pid, and returns once some code lines reached the output (at most 20 s
# later): the run then holds the lock in the middle of its conversion until
# descriptor 3, the FIFO's writing end, closes.
hold() {
  rm -f fifo
  mkfifo fifo
  set -m
  "$wine" cheatlines.exe fifo out.txt g1 >console.txt 2>/dev/null &
  pid=$!
  set +m
  exec 3>fifo
  cat head.txt >&3
  for ((tries = 0; tries < 2000; tries++)); do
    (($(stat -c %s out.txt 2>/dev/null || echo 0) > 18)) && break
    sleep 0.01
  done
}

failed=0
for case in existing new; do
  rm -f out.txt
  [[ $case == existing ]] && printf 'old:0:1:00:000:x\r\n' >out.txt
  before=$(cat out.txt 2>/dev/null | od -An -tx1 || true)
  hold
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  after=$(cat out.txt 2>/dev/null | od -An -tx1 || true)
  if [[ $case == new ]] && ! gone out.txt; then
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

# A run that waits behind an interrupted run that created the output. The
# first run, held on its FIFO with code lines written, has the lock; the
# second is started on a list of one entry and, 3 s later, must still be
# waiting, silent. Then the first gets Ctrl-C. The second must start again on
# the name and leave exactly its own block in a new list (status 0), or fail
# with status 3 and leave nothing; its block must never be lost with a
# status 0.
printf '[g1:Title]\r\nB=5:6:0:0:waiting\r\n' >waiting.txt
rm -f waiting-whole.txt
"$wine" cheatlines.exe waiting.txt waiting-whole.txt g1 >/dev/null 2>&1
rm -f out.txt
hold
"$wine" cheatlines.exe waiting.txt out.txt g1 >waiting-console.txt 2>/dev/null &
waiting=$!
sleep 3
held=0
kill -0 "$waiting" 2>/dev/null && [[ ! -s waiting-console.txt ]] && held=1
kill -INT "$pid"
wait "$pid" || true
exec 3>&-
ended=0
for ((tries = 0; tries < 200; tries++)); do
  kill -0 "$waiting" 2>/dev/null || { ended=1; break; }
  sleep 0.1
done
((ended)) || kill -KILL "$waiting"
status=0
wait "$waiting" || status=$?
# The first run's file goes once wineserver has closed its handles.
sleep 1
if ((!held)); then
  echo "FAIL (waiting run): it did not wait for the interrupted run's lock"
  failed=1
elif ((!ended)); then
  echo "FAIL (waiting run): it did not end within 20 s of the interruption"
  failed=1
elif ((status == 0)) && cmp -s out.txt waiting-whole.txt; then
  echo "ok (waiting run): it started again on the name and wrote its block into a new list"
elif ((status == 3)) && [[ ! -e out.txt ]]; then
  echo "ok (waiting run): it failed with status 3 and left nothing"
else
  echo "FAIL (waiting run): status $status, $(stat -c %s out.txt 2>/dev/null || echo no) bytes of output; console: $(tr -d '\r\n' <waiting-console.txt)"
  failed=1
fi

# Sends SIGINT to process $1 after $2 seconds. A run that has not ended 10 s
# later is stuck: it is killed, and the answer is false.
interrupt() {
  sleep "$2"
  kill -INT "$1" 2>/dev/null || true
  for ((tries = 0; tries < 100; tries++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$1"
  return 1
}

# The random moments: a run of some 46 MB of code lines takes Wine about as
# long to start as to write them.
awk 'BEGIN { printf "[g1:Title]\r\n"
  for (i = 0; i < 300000; i++) printf "E%d=%d:A1B2C3D4:0:3:entry %d\r\n", i, 1000 + i, i }' >long.txt
printf 'old:0:1:00:000:x\r\n' >old.txt
rm -f block.txt
"$wine" cheatlines.exe long.txt block.txt g1 >/dev/null 2>&1
cat old.txt block.txt >whole-existing.txt
mv block.txt whole-new.txt
rounds=${ROUNDS:-30}
for case in existing new; do
  early=0 undone=0 whole=0
  for ((round = 0; round < rounds; round++)); do
    rm -f out.txt
    [[ $case == existing ]] && cp old.txt out.txt
    set -m
    "$wine" cheatlines.exe long.txt out.txt g1 >console.txt 2>&1 &
    pid=$!
    set +m
    if ! interrupt "$pid" "0.$(printf %03d $((RANDOM % 200)))"; then
      echo "FAIL ($case output, round $round): the interrupted run did not end"
      failed=1
      wait "$pid" || true
      continue
    fi
    status=0
    wait "$pid" || status=$?
    unchanged=0
    if [[ $case == existing ]]; then
      cmp -s out.txt old.txt && unchanged=1
    # A new output that is not whole must go.
    elif ! cmp -s out.txt whole-new.txt && gone out.txt; then
      unchanged=1
    fi
    if ((unchanged)) && [[ ! -s console.txt ]]; then
      # Stopped while Wine was still starting it (Wine's own status).
      early=$((early + 1))
    elif ((unchanged)) && [[ $status == 58 ]]; then
      undone=$((undone + 1))
    elif cmp -s out.txt "whole-$case.txt" && ((status == 58 || status == 0)); then
      whole=$((whole + 1))
    else
      echo "FAIL ($case output, round $round): status $status, $(stat -c %s out.txt 2>/dev/null || echo no) bytes of output, neither as they were nor whole; console: $(tr -d '\r\n' <console.txt)"
      failed=1
    fi
  done
  echo "random moments ($case output): $rounds runs: $early before the start, $undone undone, $whole left whole"
done

stuck=0 left=0 unheld=0
for ((round = 0; round < rounds; round++)); do
  rm -f armed out.txt
  set -m
  "$wine" heap_interrupt.exe out.txt >/dev/null 2>&1 &
  pid=$!
  set +m
  for ((tries = 0; tries < 2000; tries++)); do
    [[ -e armed ]] && break
    sleep 0.01
  done
  [[ -e armed ]] || unheld=$((unheld + 1))
  interrupt "$pid" "0.$(printf %03d $((RANDOM % 100)))" || stuck=$((stuck + 1))
  wait "$pid" 2>/dev/null || true
  gone out.txt || left=$((left + 1))
done
if ((stuck + left + unheld > 0)); then
  echo "FAIL (main thread in the heap): of $rounds runs, $unheld did not hold the output, $stuck did not end within 10 s and $left left their output"
  failed=1
else
  echo "ok (main thread in the heap): $rounds runs, each ended by Ctrl-C without its output"
fi
exit $failed
