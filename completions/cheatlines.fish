# fish completion for cheatlines. The two lists complete as file names; the
# game completes to the names that cheatlines-games lists for the input list
# on the line.

function __cheatlines_games
    set -l tokens (commandline -opc)
    set -q tokens[2]; or return
    set -l list (string replace -r '^~/' "$HOME/" -- $tokens[2])
    test -f "$list"; and cheatlines-games -- "$list" 2>/dev/null
end

complete -c cheatlines -f
complete -c cheatlines -n 'test (count (commandline -opc)) -le 2' -F
complete -c cheatlines -n 'test (count (commandline -opc)) -eq 3' -a '(__cheatlines_games)' -d game
