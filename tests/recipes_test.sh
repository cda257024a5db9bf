#!/bin/sh
# Runs the recipes that convert every game of a list into one output list,
# as a user types them, on a list of many games: recipes_test.sh BINDIR
# [GAMES]. The output of --convert and of the loop must equal one run per
# game joined in the order of the list; the parallel form must hold the same blocks, each whole, in
# some order.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bindir=$(cd "$1" && pwd)
games=${2:-60}
PATH="$bindir:$PATH"
export PATH

work=$(mktemp -d "${TMPDIR:-/tmp}/cheatlines-recipes.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*"
  exit 1
}

sh "$here/manygames_list.sh" "$games" >list.txt

cheatlines-games list.txt >names.txt 2>warnings.txt
[ "$(wc -l <names.txt)" -eq "$games" ] || fail "cheatlines-games lists $(wc -l <names.txt) games, not $games"
grep -q "section 'Capital Game' can never be selected" warnings.txt || fail "no warning for the capitals"

# One run per game, joined in the order of the list.
n=0
while IFS= read -r g; do
  n=$((n + 1))
  cheatlines list.txt "one-$n.txt" "$g" >/dev/null
  cat "one-$n.txt" >>expected.txt
done <names.txt

# The one run of every game.
cheatlines-games --convert list.txt conv.txt >/dev/null 2>&1 || fail "cheatlines-games --convert failed"
cmp -s expected.txt conv.txt || fail "--convert's output differs from one run per game joined"

# The POSIX sh loop.
cheatlines-games list.txt 2>/dev/null | while IFS= read -r g; do cheatlines list.txt all.txt "$g" || break; done >/dev/null
cmp -s expected.txt all.txt || fail "the loop's output differs from one run per game joined"

# Every entry of a selectable section, and nothing else: one code line for A
# and two for B of each game, one for each repeated C.
lines=$(grep -c ':g[0-9]* ' all.txt)
again=$(grep -c ' again' list.txt)
[ "$lines" -eq $((3 * games + again)) ] || fail "$lines code lines, not $((3 * games + again))"
! grep -q never all.txt || fail "the capitalised section was converted"

# The parallel form: the same blocks, each whole, in some order. A block ends
# with its empty line: CR LF right after a line's CR LF.
cheatlines-games list.txt 2>/dev/null | xargs -d '\n' -n 1 -P 4 cheatlines list.txt par.txt >/dev/null
blocks() {
  awk 'BEGIN { RS = "\r\n\r\n" } NF { gsub(/\r\n/, "|"); print }' "$@" | sort
}
[ "$(blocks par.txt)" = "$(blocks one-*.txt)" ] || fail "the parallel runs' blocks differ from one run per game"
[ "$(wc -c <par.txt)" -eq "$(wc -c <all.txt)" ] || fail "the parallel output's size differs"

# One output per game, in parallel, joined in the order of the list. A name
# never holds a colon, so one parts the number from the name.
mkdir parts
cheatlines-games list.txt 2>/dev/null | awk '{ printf "%06d:%s\n", NR, $0 }' |
  xargs -d '\n' -n 1 -P 4 sh -c 'cheatlines list.txt "parts/${1%%:*}.txt" "${1#*:}" >/dev/null' sh
cat parts/*.txt >joined.txt
cmp -s expected.txt joined.txt || fail "the joined parallel outputs differ from one run per game joined"

echo "recipes: $games games, $lines code lines, --convert, loop and parallel runs agree"
