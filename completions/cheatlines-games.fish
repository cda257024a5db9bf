# fish completion for cheatlines-games: the options until "--", then the one
# cheat list as a file name; with --convert the two lists as file names, then
# the game names of its input list.

# What the words so far leave room for: "options" (an option, or a list),
# "list" (a list only), "games" (a game name of --convert), or nothing (the
# status is then 1). An option is "-" and at least one more character; a
# regular expression says so, since fish 4 no longer reads "?" as a
# wildcard. With "input", prints the input list of --convert instead.
function __cheatlines_games_state
    set -l ended 0
    set -l mode ''
    set -l lists
    for token in (commandline -opc)[2..-1]
        if test $ended -eq 0 -a "$token" = --
            set ended 1
        else if test $ended -eq 0 -a -z "$mode"; and contains -- $token --count --check
            set mode list
        else if test $ended -eq 0 -a -z "$mode" -a "$token" = --convert
            set mode convert
        else if test $ended -eq 0; and string match -qr -- '(?s)^-.' $token
            return 1
        else if test "$mode" != convert; and set -q lists[1]
            return 1
        else
            set -a lists $token
        end
    end
    if test "$argv[1]" = input
        test "$mode" = convert; and set -q lists[1]; and echo $lists[1]
    else if test "$mode" = convert; and set -q lists[2]
        echo games
    else if test "$mode" != convert; and set -q lists[1]
        return 1
    else if test $ended -eq 0 -a -z "$mode"
        echo options
    else
        echo list
    end
end

# A state of nothing is a word too, so that test always has its three.
function __cheatlines_games_is
    set -l state (__cheatlines_games_state)
    test "$state" = "$argv[1]"
end

function __cheatlines_games_convert_names
    set -l list (string replace -r '^~/' "$HOME/" -- (__cheatlines_games_state input))
    test -f "$list"; and cheatlines-games -- "$list" 2>/dev/null
end

# Files are fish's default; they are turned off where none may go (fish 3.1,
# Debian 11's, cannot turn them back on with -F).
complete -c cheatlines-games -n 'not __cheatlines_games_is options; and not __cheatlines_games_is list' -f
complete -c cheatlines-games -n '__cheatlines_games_is options' -l count \
    -d 'each game\'s entries and code lines'
complete -c cheatlines-games -n '__cheatlines_games_is options' -l check \
    -d 'the lines that cheatlines does not read as they look'
complete -c cheatlines-games -n '__cheatlines_games_is options' -l convert \
    -d 'every game, or the games named, in one run'
complete -c cheatlines-games -n '__cheatlines_games_is options' -l help -d 'show the usage'
complete -c cheatlines-games -n '__cheatlines_games_is options' -l version -d 'show the version'
complete -c cheatlines-games -n '__cheatlines_games_is games' -a '(__cheatlines_games_convert_names)' -d game
