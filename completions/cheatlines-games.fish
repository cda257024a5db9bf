# fish completion for cheatlines-games: the options until "--", then the one
# cheat list as a file name.

# Whether the words so far leave room for the list, and, with "options",
# still for an option.
function __cheatlines_games_open
    set -l ended 0
    for token in (commandline -opc)[2..-1]
        if test $ended -eq 0 -a "$token" = --
            set ended 1
        else if test $ended -eq 1; or not string match -q -- '-?*' $token
            return 1
        else if contains -- $token --help --version
            return 1
        end
    end
    if test "$argv[1]" = options
        test $ended -eq 0
    end
end

complete -c cheatlines-games -f
complete -c cheatlines-games -n '__cheatlines_games_open options' -l count \
    -d 'each game\'s entries and code lines'
complete -c cheatlines-games -n '__cheatlines_games_open options' -l check \
    -d 'what cheatlines reads otherwise than it looks'
complete -c cheatlines-games -n '__cheatlines_games_open options' -l help -d 'show the usage'
complete -c cheatlines-games -n '__cheatlines_games_open options' -l version -d 'show the version'
complete -c cheatlines-games -n '__cheatlines_games_open' -F
