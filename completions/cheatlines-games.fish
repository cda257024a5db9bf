# fish completion for cheatlines-games: its one argument, the cheat list,
# completes as a file name.

complete -c cheatlines-games -f
complete -c cheatlines-games -n 'test (count (commandline -opc)) -eq 1' -F
