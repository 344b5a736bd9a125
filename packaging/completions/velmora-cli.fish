# fish completion for velmora-cli

# The category ids of the layout the command line names (--layout), else Linux's.
function __velmora_cli_categories
    set -l tokens (commandline -opc)
    set -l layout linux
    for i in (seq (count $tokens))
        if test "$tokens[$i]" = --layout; and test $i -lt (count $tokens)
            set layout $tokens[(math $i + 1)]
        else if string match -q -- '--layout=*' $tokens[$i]
            set layout (string replace -- '--layout=' '' $tokens[$i])
        end
    end
    if test "$layout" = macos
        printf '%s\n' caches logs derived devcaches installers olddownloads devicesupport simulators large backups archives trash
    else
        printf '%s\n' caches logs devcaches buildfolders emulators toolchains leftovers installers olddownloads large trash
    end
end

set -l commands scan clean usage help
complete -c velmora-cli -f
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a scan -d 'List the findings by tier, then the tips'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a clean -d 'Clean a selection after confirmation'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a usage -d 'Map the whole home folder, biggest folders first'
complete -c velmora-cli -n "not __fish_seen_subcommand_from $commands" -a help -d 'The options of a command'
complete -c velmora-cli -n "__fish_seen_subcommand_from help" -a 'scan clean usage'

complete -c velmora-cli -l version -d 'Show the version'
complete -c velmora-cli -s h -l help -d 'Show the help'
set -l cmd "__fish_seen_subcommand_from scan clean usage"
complete -c velmora-cli -n $cmd -l home -x -a '(__fish_complete_directories)' -d 'Read this home folder instead of yours'
complete -c velmora-cli -n $cmd -l layout -x -a 'linux macos' -d 'Home-folder layout'
complete -c velmora-cli -n $cmd -l json -d 'Print JSON instead of text'
complete -c velmora-cli -n $cmd -s q -l quiet -d 'No progress line on a terminal'
complete -c velmora-cli -n $cmd -l apps -r -F -d 'Running apps from a JSON list'
complete -c velmora-cli -n $cmd -l tool -x -a 'gio= xcrun= mdfind=' -d 'Another path for a tool'
set -l clean "__fish_seen_subcommand_from clean"
complete -c velmora-cli -n $clean -l preselected -d 'Select what the scan pre-selects'
complete -c velmora-cli -n $clean -l category -x -a '(__velmora_cli_categories)' -d 'Select a whole category'
complete -c velmora-cli -n $clean -l item -r -F -d 'Select the item at PATH'
complete -c velmora-cli -n $clean -l exclude -r -F -d 'Leave the item at PATH out'
complete -c velmora-cli -n $clean -l dry-run -d 'Print the plan and change nothing'
complete -c velmora-cli -n $clean -s y -l yes -d 'Do not ask for confirmation'
set -l usage "__fish_seen_subcommand_from usage"
complete -c velmora-cli -n $usage -a '(__fish_complete_directories)' -d 'Folder to map'
complete -c velmora-cli -n $usage -l depth -x -d 'How many levels of folders to show'
