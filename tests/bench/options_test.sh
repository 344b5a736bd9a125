#!/usr/bin/env bash
# Every benchmark program, given each program or script to run: --help and -h
# print its usage and exit 0; an unknown option, alone or after a would-be
# folder, is a usage error (exit 2) on standard error. None of them makes
# anything: each runs in an empty folder of its own that is also its home and
# its temporary folder, and that folder is still empty afterwards.
#   options_test.sh PROGRAM...
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: options_test.sh PROGRAM..." >&2; exit 2; }
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

top="$(mktemp -d)"
trap 'rm -rf "$top"' EXIT

for program in "$@"; do
  name="$(basename "$program")"
  # What is run and what it must answer: arguments, then the exit status.
  while IFS='|' read -r args expected; do
    work="$top/work"
    rm -rf "$work"
    mkdir "$work"
    read -ra argv <<<"$args"
    status=0
    (cd "$work" && HOME="$work" TMPDIR="$work" DISPLAY= WAYLAND_DISPLAY= \
      timeout 60 "$program" "${argv[@]}" >"$top/out" 2>"$top/err") || status=$?
    what="$name $args"
    [ "$status" = "$expected" ] || fail "$what: exit status $status, expected $expected ($(head -c 300 "$top/err"))"
    left="$(find "$work" -mindepth 1 -print -quit)"
    [ -z "$left" ] && continue
    fail "$what: made ${left#"$work"/}"
  done <<'EOF'
--help|0
-h|0
--bogus|2
out --bogus|2
--bogus out|2
EOF
  # The usage goes to standard output when asked for, to standard error with the error.
  (cd "$top" && HOME="$top" TMPDIR="$top" timeout 60 "$program" --help >"$top/out" 2>"$top/err")
  grep -qi '^usage:' "$top/out" || fail "$name --help: no usage on standard output"
  [ -s "$top/err" ] && fail "$name --help: wrote to standard error: $(head -c 200 "$top/err")"
  (cd "$top" && HOME="$top" TMPDIR="$top" timeout 60 "$program" --bogus >"$top/out" 2>"$top/err")
  grep -q -- "--bogus" "$top/err" || fail "$name --bogus: the error does not name the option"
  grep -qi '^usage:' "$top/err" || fail "$name --bogus: no usage on standard error"
  [ -s "$top/out" ] && fail "$name --bogus: wrote to standard output"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "ok: $# programs"
