#!/usr/bin/env bash
# The game names that the bash completion of cheatlines inserts, typed and
# run in a real interactive bash on a tmux terminal, where readline inserts
# the text: completion_quoting_test.sh BINDIR COMPLETIONS. Each row types a
# prefix of one name, Tab, then Enter, and the command must get the name
# exactly, whatever shell characters it holds. COMPLETIONS is the source's
# completions/ folder or an installed data folder (PREFIX/share). Exits 77
# (skipped), saying why, without tmux or without a pseudo-terminal for it.
set -u
bindir=$(cd "$1" && pwd)
completions=$(cd "$2" && pwd)
[[ -f $completions/cheatlines ]] || completions=$completions/bash-completion/completions
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/cheatlines-quoting.XXXXXX")
session=cheatlines-quoting-$$
# Each pass talks to a tmux server of its own, without a configuration, so
# that no other server, nor the last pass's one on its way out, stands in
# its way.
server=
tmux() { command tmux -L "$server" -f /dev/null "$@"; }
sockets=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)
trap 'for server in "$session-library" "$session-plain"; do
  tmux kill-server 2>/dev/null; rm -f "$sockets/$server"; done; rm -rf "$work"' EXIT
cd "$work" || exit 1

# Every wait ends on what the screen or the shell shows, or after this many
# seconds: long, for a loaded machine (a sanitized build, every test at once).
bound=120
wait_for() { # command...: until it succeeds, at most $bound seconds
  local end=$((SECONDS + bound))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}
cursor_line() { # the cursor's column and the text of its line
  local x y
  read -r x y < <(tmux display-message -p -t "$session" '#{cursor_x} #{cursor_y}')
  printf '%s %s' "$x" "$(tmux capture-pane -p -t "$session" -S "$y" -E "$y")"
}
at_prompt() { [[ $(cursor_line) == '2 $' ]]; }
changed() { [[ $(cursor_line) != "$1" ]]; }
type_keys() { # [-l] keys: sends them, and waits until the screen shows them
  local before
  before=$(cursor_line)
  tmux send-keys -t "$session" "$@"
  wait_for changed "$before" || { printf '(the screen did not change after %s within %s s)' "${*: -1}" "$bound"; return 1; }
}
screen() { tmux capture-pane -p -t "$session" | grep . | tail -n 3 | sed 's/^/  screen: /'; }

# Rows: what is typed before the Tab (keys), the name the command must get.
# Each name begins with its own letter, so that one Tab completes it; the
# last two rows share a prefix, which the first Tab inserts.
rows=(
  'a|a$5 x' 'b|b`id`' 'c|c\d' "d|d'e" 'e|e"f' 'f|f!g' 'g|g&h' 'h|h;i' 'i|i*j'
  $'j|j\tk' '-|-k' 'l|l(m)|n' 'n|n<o>' 'o|o#p' 'p|p{q,r}' 'q|q~r' 'r|r=s' 's|s^t'
  '~|~u' '#|#v' 'w|w  two' 'x|x $(id)'
)
{
  for row in "${rows[@]}" '|m$1' '|m$2'; do
    printf '[%s:t]\r\nK=0100:01:00:0:d\r\n' "${row#*|}"
  done
} >list.txt
PATH="$bindir:$PATH" cheatlines-games list.txt >listed.txt
failures=0

for with in library plain; do
  server=$session-$with
  lib=/usr/share/bash-completion/bash_completion
  if [[ $with == library && ! -f $lib ]]; then
    echo "without bash-completion: its row is skipped"
    continue
  fi
  # The command is a function of the shell's that keeps its third word.
  cat >rc <<RC
PS1='$ '
PATH="$bindir:\$PATH"
[[ $with == library ]] && source $lib
source "$completions/cheatlines"
cheatlines() { printf '%s' "\$3" >"$work/got"; }
RC
  if ! error=$(tmux new-session -d -s "$session" -x 200 -y 40 "bash --noprofile --rcfile $work/rc -i" 2>&1); then
    echo "skipped: tmux cannot start a terminal ($error; in a container, mount devpts on /dev/pts)"
    exit 77
  fi
  # Ready once the prompt stands alone on the cursor's line: readline puts
  # the terminal in its own mode before it shows the prompt, so what is typed
  # from then on reaches readline, and none of it the terminal's line editing.
  if ! wait_for at_prompt; then
    echo "FAIL $with: the shell did not show its prompt within $bound s"
    screen
    failures=$((failures + 1))
    tmux kill-session -t "$session"
    continue
  fi
  run() { # keys...: types them, then Enter; prints what the command got
    rm -f got
    # Each key waits for the screen to show what the one before it did: the
    # typed text, or what a Tab inserted.
    type_keys -l 'cheatlines list.txt out.txt ' || return
    for keys in "$@"; do
      if [[ $keys == Tab ]]; then type_keys Tab || return; else type_keys -l "$keys" || return; fi
    done
    tmux send-keys -t "$session" Enter
    if wait_for test -f got; then cat got; else printf '(nothing: the line did not run within %s s)' "$bound"; fi
  }
  check() { # name, keys...
    local name=$1 got
    shift
    got=$(run "$@")
    if [[ $got == "$name" ]]; then
      local line
      line=$(tmux capture-pane -p -t "$session" | grep '^\$ cheatlines ' | tail -n 1)
      printf '  %-8s name %-10s inserted %-18s got %q\n' "$with" "${name//$'\t'/<TAB>}" \
        "${line#'$ cheatlines list.txt out.txt '}" "$got"
    else
      printf 'FAIL %s: typed %s, expected %q, got %q\n' "$with" "$*" "$name" "$got"
      screen
      failures=$((failures + 1))
    fi
    # The next row starts at the next prompt; a line that did not run is
    # dropped first.
    [[ -f got ]] || type_keys C-c >/dev/null
    wait_for at_prompt || { echo "FAIL $with: no prompt again within $bound s"; screen; return 1; }
  }
  rows_of_pass() {
    for row in "${rows[@]}"; do
      check "${row#*|}" "${row%%|*}" Tab || return
    done
    check 'm$2' m Tab 2 Tab || return
    # After an opening quote, the rest must read back right inside it.
    for row in "\"|a\$5 x" "'|a\$5 x" "\"|b\`id\`" "\"|c\\d" "'|d'e" "\"|e\"f" "\"|f!g" "'|f!g"; do
      name=${row#*|}
      check "$name" "${row%%|*}${name:0:1}" Tab || return
    done
    check 'm$1' '"m' Tab 1 Tab || return
    check 'm$2' "'m" Tab 2 Tab
  }
  # A shell that stopped answering ends its pass.
  rows_of_pass || failures=$((failures + 1))
  tmux kill-session -t "$session"
done

grep -qxF 'x $(id)' listed.txt || { echo "FAIL: cheatlines-games does not list every name"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] || exit 1
echo "bash completion: every name came back as it is"
