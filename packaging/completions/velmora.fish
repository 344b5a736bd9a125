# fish completion for velmora
complete -c velmora -f
complete -c velmora -l layout -x -a 'linux macos' -d 'Home-folder layout'
complete -c velmora -s h -l help -d 'Show the help'
complete -c velmora -l version -d 'Show the version'
