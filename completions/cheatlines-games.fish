# fish completion for cheatlines-games: the options until "--", then the one
# cheat list as a file name.

# Whether the words so far leave room for the list, and, with "options",
# still for an option. An option is "-" and at least one more character; a
# regular expression says so, since fish 4 no longer reads "?" as a
# wildcard.
function __cheatlines_games_open
    set -l ended 0
    for token in (commandline -opc)[2..-1]
        if test $ended -eq 0 -a "$token" = --
            set ended 1
        else if test $ended -eq 1; or not string match -qr -- '(?s)^-.' $token
            return 1
        else if contains -- $token --help --version
            return 1
        end
    end
    if test "$argv[1]" = options
        test $ended -eq 0
    end
end

# Files are fish's default; they are turned off once nothing may follow
# (fish 3.1, Debian 11's, cannot turn them back on with -F).
complete -c cheatlines-games -n 'not __cheatlines_games_open' -f
complete -c cheatlines-games -n '__cheatlines_games_open options' -l count \
    -d 'each game\'s entries and code lines'
complete -c cheatlines-games -n '__cheatlines_games_open options' -l check \
    -d 'the lines that cheatlines does not read as they look'
complete -c cheatlines-games -n '__cheatlines_games_open options' -l help -d 'show the usage'
complete -c cheatlines-games -n '__cheatlines_games_open options' -l version -d 'show the version'
