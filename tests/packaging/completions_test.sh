#!/usr/bin/env bash
# completions_test.sh COMPLETIONS_DIR VELMORA_CLI
# The bash and fish completions, run for real, offer every command the help lists, every
# option of each command and every category id of the layout on the command
# line; the zsh one parses and names them all.
set -euo pipefail
dir="$1" cli="$2"
. "$(dirname "$0")/options_of.sh"

# bash: the completion function on a made-up command line.
bash_offers() {
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        COMP_LINE="$2"; COMP_POINT=${#COMP_LINE}
        read -ra COMP_WORDS <<< "$COMP_LINE"
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _velmora_cli
        printf "%s\n" "${COMPREPLY[@]}"' _ "$dir/velmora-cli.bash" "$1"
}
fish_offers() {
    fish --no-config -c "source '$dir/velmora-cli.fish'; complete -C '$1'" | cut -f1
}

commands="$(commands_of "$cli")"
[ -n "$commands" ] || fail "no commands in velmora-cli --help"
for shell in bash fish; do
    offers=${shell}_offers
    for command in $commands; do
        got="$($offers "velmora-cli $command --" | sort -u)"
        for option in $(options_of "$cli" "$command" | grep -- '^--'); do
            grep -qx -- "$option" <<<"$got" || fail "$shell: 'velmora-cli $command' does not offer $option"
        done
        # Nothing of clean's own in another command.
        if [ "$command" != clean ]; then
            grep -qx -- --item <<<"$got" && fail "$shell: scan offers --item"
        fi
    done
    got="$($offers "velmora-cli " | sort -u)"
    for command in $commands; do grep -qx "$command" <<<"$got" || fail "$shell: no command $command"; done
    for layout in linux macos; do
        got="$($offers "velmora-cli clean --layout $layout --category " | sort)"
        want="$(category_ids "$cli" "$layout" | sort)"
        [ "$got" = "$want" ] || fail "$shell: categories of $layout: got [$(echo $got)], want [$(echo $want)]"
    done
    # Without --layout: the layout of this system.
    got="$($offers "velmora-cli clean --category " | sort)"
    [ "$got" = "$(category_ids "$cli" linux | sort)" ] || fail "$shell: default categories: [$(echo $got)]"
done

zsh -n "$dir/_velmora-cli" || fail "zsh: _velmora-cli does not parse"
for command in $commands; do
    grep -qe "$command" "$dir/_velmora-cli" || fail "zsh: command $command missing"
    for option in $(options_of "$cli" "$command"); do
        grep -qe "$option" "$dir/_velmora-cli" || fail "zsh: $option missing"
    done
done
for layout in linux macos; do
    for id in $(category_ids "$cli" "$layout"); do grep -qw -e "$id" "$dir/_velmora-cli" || fail "zsh: $id missing"; done
done
exit $status
