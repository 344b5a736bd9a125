# Sourced by the packaging tests: the options a program's help lists, one a
# line ("--home", "-h"), and the category ids of both layouts, which the
# companion names when it is given one it does not know.

# options_of PROGRAM ARGS...: every option its help text lists.
options_of() {
    "$@" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | tr ',' '\n' | tr -d ' ' | sort -u
}

# commands_of VELMORA_CLI: the commands its help lists.
commands_of() {
    LANGUAGE=C LC_ALL=C.UTF-8 "$1" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z]\+\) .*/\1/p'
}

# category_ids VELMORA_CLI LAYOUT
category_ids() {
    { "$1" clean --layout "$2" --category none 2>&1 >/dev/null || true; } | sed -n 's/.*(one of \(.*\))$/\1/p' | tr -d ',' | tr ' ' '\n'
}

fail() {
    echo "FAIL: $*" >&2
    status=1
}
status=0
