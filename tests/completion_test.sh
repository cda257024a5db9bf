#!/usr/bin/env bash
# Drives the shell completion of cheatlines and cheatlines-games in a real
# shell: completion_test.sh SHELL BINDIR COMPLETIONS, SHELL one of bash, fish,
# zsh; BINDIR holds the programs; COMPLETIONS is the source's completions/
# folder, or an installed data folder (PREFIX/share) with each shell's file in
# that shell's own folder. Exits 77 (skipped), saying why, when that shell,
# bash's completion library or a pseudo-terminal for zsh is missing.
set -u
shell=$1
bindir=$(cd "$2" && pwd)
completions=$(cd "$3" && pwd)
if [[ ! -f $completions/cheatlines.fish ]]; then
  case $shell in
  bash) completions=$completions/bash-completion/completions ;;
  fish) completions=$completions/fish/vendor_completions.d ;;
  zsh)
    [[ -f $completions/zsh/site-functions/_cheatlines ]] && completions=$completions/zsh/site-functions ||
      completions=$completions/zsh/vendor-completions
    ;;
  esac
fi
export PATH="$bindir:$PATH"

skip() {
  echo "skipped: $*"
  exit 77
}
failures=0
expect() { # what, expected, actual
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/cheatlines-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Names with spaces, a repeated section, CR LF, leading colons, capitals.
printf '[moonbase:x]\r\n[desert rally:y]\r\n[Big:z]\r\n[::desk:w]\r\n[moonbase:again]\r\n' >'my list.txt'
cp 'my list.txt' in.txt
cp 'my list.txt' ./-in.txt
mkdir sub
touch sub/inner.txt ./-dash.txt

case $shell in
bash)
  lib=/usr/share/bash-completion/bash_completion
  [[ -f $lib ]] || skip "bash-completion is not installed ($lib)"
  # Without the library the completions fall back to plain compgen: both ways.
  for with in library plain; do
    got=$(with=$with completions=$completions bash --norc --noprofile <<'SCRIPT'
      [[ $with == library ]] && source /usr/share/bash-completion/bash_completion
      source "$completions/cheatlines"
      source "$completions/cheatlines-games"
      # What the completion asks of the shell: "-o filenames" makes it quote
      # the file names it puts on the line; the games come quoted already.
      compopt() { local IFS=" "; options+="$* "; }
      complete_line() { # the words; the last one is the word being completed
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        options=
        local function
        function=$(complete -p "$1" | sed 's/.*-F \([^ ]*\) .*/\1/')
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s|' "${COMPREPLY[@]}" | LC_ALL=C tr '\n' '\a'
        echo "$options"
      }
      complete_line cheatlines in.txt out.txt ''
      complete_line cheatlines in.txt out.txt de
      complete_line cheatlines 'my\ list.txt' out.txt m
      complete_line cheatlines '"my list.txt"' out.txt desert
      complete_line cheatlines "'my list.txt'" out.txt desk
      complete_line cheatlines missing.txt out.txt ''
      complete_line cheatlines in.txt out.txt moonbase ''
      complete_line cheatlines su
      complete_line cheatlines in.txt sub/i
      complete_line cheatlines-games my
      complete_line cheatlines-games in.txt ''
      complete_line cheatlines-games --c
      complete_line cheatlines-games --count -
      complete_line cheatlines-games --check my
      complete_line cheatlines-games -- -d
      complete_line cheatlines-games in.txt --
      complete_line cheatlines-games --help ''
      complete_line cheatlines -in.txt out.txt desk
      complete_line cheatlines-games --convert my
      complete_line cheatlines-games --convert in.txt out.txt de
      complete_line cheatlines-games --convert -- in.txt out.txt moonbase m
SCRIPT
    )
    expected='moonbase|desert\ rally|desk|
desert\ rally|desk|
moonbase|
desert\ rally|
desk|
|
|
sub|-o filenames 
sub/inner.txt|-o filenames 
my list.txt|-o filenames 
|
--count|--check|--convert|
--|--help|--version|
my list.txt|-o filenames 
-dash.txt|-o filenames 
|
|
desk|
my list.txt|-o filenames 
desert\ rally|desk|
moonbase|'
    expect "bash completion ($with)" "$expected" "$got"
  done
  ;;
fish)
  command -v fish >/dev/null || skip "fish is not installed"
  # No configuration of the user's, and the completions found as fish finds
  # them, by the command's name in its completion path. fish before 3.3 (Debian
  # 11's 3.1) has no --no-config: there, folders of the test's own.
  noconfig=--no-config
  fish --no-config -c true 2>/dev/null || noconfig=
  mkdir fish-config fish-data
  # Each line's candidates in one order: fish 3.1 lists them as the file
  # defines them, later releases sorted.
  got=$(XDG_CONFIG_HOME=$work/fish-config XDG_DATA_HOME=$work/fish-data fish $noconfig -c "
    set fish_complete_path '$completions'
    for line in 'cheatlines in.txt out.txt de' \"cheatlines 'my list.txt' out.txt m\" \
        'cheatlines my\\ list.txt out.txt desert' 'cheatlines missing.txt out.txt ' \
        'cheatlines in.txt out.txt moonbase ' 'cheatlines su' 'cheatlines-games my' \
        'cheatlines-games in.txt ' 'cheatlines-games --c' 'cheatlines-games --check my' \
        'cheatlines-games -- -d' 'cheatlines-games -- --' 'cheatlines-games --help ' \
        'cheatlines -in.txt out.txt desk' 'cheatlines-games --convert my' \
        'cheatlines-games --convert in.txt out.txt de' 'cheatlines-games --convert in.txt out.txt moonbase m'
      complete -C \$line | env LC_ALL=C sort | string join '|'
      echo .
    end")
  expected=$(printf '%s\n' 'desert rally	game|desk	game' . 'moonbase	game' . 'desert rally	game' \
    . . . 'sub/' . 'my list.txt' . . \
    "--check	the lines that cheatlines does not read as they look|--convert	every game, or the games named, in one run|--count	each game's entries and code lines" . \
    'my list.txt' . '-dash.txt' . . . 'desk	game' . 'my list.txt' . 'desert rally	game|desk	game' . \
    'moonbase	game' .)
  expect "fish completion" "$expected" "$got"
  ;;
zsh)
  command -v zsh >/dev/null || skip "zsh is not installed"
  # An interactive zsh on a pseudo-terminal: each line is typed up to a Tab,
  # and a key bound to a widget of its own then prints what the completion
  # made of the line and clears it. The shell reads its keys in order, so
  # the key's answer comes once the Tab's completion is done; each line waits
  # for the answer to the one before it. A shell that does not answer at
  # all is stopped after a long bound.
  got=$(completions=$completions timeout 600 zsh -f <<'SCRIPT'
    zmodload zsh/zpty || exit 77
    zpty z zsh -f -i || exit 78
    zpty -w z "PS1='> '; fpath=($completions \$fpath); autoload -Uz compinit; compinit -u -D"
    # The answer's mark is written in two parts here, so that the shell's
    # echo of this line cannot pass for an answer.
    zpty -w z 'show() { zle -I; print -r -- "LINE""-:$BUFFER"; BUFFER=; }; zle -N show; bindkey "^G" show'
    out=
    for line in 'cheatlines in.txt out.txt desert' 'cheatlines my' \
        'cheatlines my\ list.txt out.txt m' 'cheatlines-games my' 'cheatlines-games --cou' \
        'cheatlines-games --check my' 'cheatlines-games --convert in.txt out.txt desert'; do
      zpty -n -w z "$line"$'\t\a'
      zpty -r -m z answer '*LINE-:*'$'\n' || exit 79
      out+=$answer
    done
    zpty -w z 'exit'
    # Read to the end of the shell.
    while zpty -r z chunk; do out+=$chunk; done
    zpty -d z
    print -r -- "$out" | tr -d '\r' | sed -n 's/^LINE-://p'
SCRIPT
  )
  case $? in
  77) skip "zsh has no zsh/zpty module" ;;
  78) skip "no pseudo-terminal for zsh (zpty failed; in a container, mount devpts on /dev/pts)" ;;
  79) echo "FAIL zsh completion: the shell ended before it answered every line" && failures=$((failures + 1)) ;;
  124) echo "FAIL zsh completion: the shell did not answer within 600 s" && failures=$((failures + 1)) ;;
  esac
  expected='cheatlines in.txt out.txt desert\ rally 
cheatlines my\ list.txt 
cheatlines my\ list.txt out.txt moonbase 
cheatlines-games my\ list.txt 
cheatlines-games --count 
cheatlines-games --check my\ list.txt 
cheatlines-games --convert in.txt out.txt desert\ rally '
  expect "zsh completion" "$expected" "$got"
  ;;
*)
  echo "unknown shell: $shell"
  exit 2
  ;;
esac
[[ $failures -eq 0 ]] || exit 1
echo "$shell completion: all lines completed as expected"
