# fish completion for cheatlines. The two lists complete as file names; the
# game completes to the names that cheatlines-games lists for the input list
# on the line.

function __cheatlines_games
    set -l tokens (commandline -opc)
    set -q tokens[2]; or return
    set -l list (string replace -r '^~/' "$HOME/" -- $tokens[2])
    test -f "$list"; and cheatlines-games -- "$list" 2>/dev/null
end

# Files are fish's default; they are turned off where the game and the words
# after it go (fish 3.1, Debian 11's, cannot turn them back on with -F).
complete -c cheatlines -n 'test (count (commandline -opc)) -ge 3' -f
complete -c cheatlines -n 'test (count (commandline -opc)) -eq 3' -a '(__cheatlines_games)' -d game
