# bash completion for velmora-cli and velmora

# The category ids of the layout the command line names (--layout), else Linux's.
_velmora_cli_categories()
{
    local layout=linux i
    for ((i = 1; i < ${#words[@]}; i++)); do
        case ${words[i]} in
            --layout=*) layout=${words[i]#--layout=} ;;
            --layout)
                if [[ ${words[i + 1]} == = ]]; then layout=${words[i + 2]}; else layout=${words[i + 1]}; fi ;;
        esac
    done
    if [[ $layout == macos ]]; then
        echo caches logs derived devcaches installers olddownloads devicesupport simulators large backups archives trash
    else
        echo caches logs devcaches buildfolders emulators toolchains leftovers installers olddownloads large trash
    fi
}

_velmora_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    local common="--home --layout --json --quiet -q --apps --tool --help -h --version"
    local clean="--preselected --category --item --exclude --dry-run --yes -y"
    local usage="--depth"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            scan | clean | usage | help) command=${words[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "scan clean usage help --version --help -h" -- "$cur"))
        return
    fi

    case $prev in
        --home) _filedir -d; return ;;
        --apps) _filedir json; return ;;
        --item | --exclude) _filedir; return ;;
        --depth) return ;;
        --layout) COMPREPLY=($(compgen -W "linux macos" -- "$cur")); return ;;
        --tool) COMPREPLY=($(compgen -W "gio= xcrun= mdfind=" -- "$cur")); compopt -o nospace; return ;;
        --category) COMPREPLY=($(compgen -W "$(_velmora_cli_categories)" -- "$cur")); return ;;
    esac
    $split && return

    case $command in
        help) COMPREPLY=($(compgen -W "scan clean usage" -- "$cur")) ;;
        scan) COMPREPLY=($(compgen -W "$common" -- "$cur")) ;;
        clean) COMPREPLY=($(compgen -W "$clean $common" -- "$cur")) ;;
        usage)
            # A folder to map, or an option.
            if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W "$usage $common" -- "$cur")); else _filedir -d; fi ;;
    esac
} &&
    complete -F _velmora_cli velmora-cli

_velmora()
{
    local cur prev words cword split
    _init_completion -s || return
    case $prev in
        --layout) COMPREPLY=($(compgen -W "linux macos" -- "$cur")); return ;;
    esac
    $split && return
    COMPREPLY=($(compgen -W "--layout --help -h --version" -- "$cur"))
} &&
    complete -F _velmora velmora
