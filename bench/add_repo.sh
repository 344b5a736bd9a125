#!/usr/bin/env bash
# bench/add_repo.sh FOLDER [FILES]
#
# Makes FOLDER (new) a git repository of about FILES tracked files (default
# 200,000) in folders of 500, as a big project keeps them, with a
# package.json and an installed node_modules the repository ignores: a
# build folder whose repository's index the scan must read.
set -euo pipefail

usage() { echo "usage: add_repo.sh FOLDER [FILES]" >&2; }
case "${1:-}" in
    -h | --help) usage; exit 0 ;;
    -*) echo "add_repo.sh: unknown option ${1}" >&2; usage; exit 2 ;;
    "") usage; exit 2 ;;
esac
folder="$1"
files="${2:-200000}"
if ! [[ "$files" =~ ^[0-9]+$ ]] || [ "$files" -lt 1 ]; then
    echo "add_repo.sh: FILES must be a whole number above 0" >&2
    exit 2
fi
if [ -e "$folder" ]; then
    echo "add_repo.sh: $folder exists already" >&2
    exit 2
fi
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null

mkdir -p "$folder"
cd "$folder"
git init -q
printf '{"name": "monorepo", "version": "1.0.0"}\n' > package.json
printf 'node_modules/\n' > .gitignore
# Every tracked file holds the same line: one blob, written once, and the
# index made from a list rather than by hashing each file again.
blob=$(printf 'export const x = 1;\n' | git hash-object -w --stdin)
python3 - "$files" "$blob" <<'PY'
import os, sys
files, blob = int(sys.argv[1]), sys.argv[2]
content = b'export const x = 1;\n'
with open('.git/bench-index-info', 'w') as listing:
    for i in range(files):
        folder = f'src/m{i // 500:04d}'
        if i % 500 == 0:
            os.makedirs(folder, exist_ok=True)
        path = f'{folder}/f{i % 500:03d}.js'
        with open(path, 'wb') as f:
            f.write(content)
        listing.write(f'100644 {blob}\t{path}\n')
PY
git update-index --add --index-info < .git/bench-index-info
rm .git/bench-index-info
git add package.json .gitignore
git -c user.name=bench -c user.email=bench@example.org commit -q -m "the project"
# Refreshes the stat data git keeps, as after any checkout.
git update-index -q --refresh >/dev/null || true
mkdir -p node_modules
for p in $(seq 1 50); do
    mkdir -p "node_modules/pkg$p/lib"
    printf '{"name": "pkg%d", "version": "1.0.0"}\n' "$p" > "node_modules/pkg$p/package.json"
    for f in $(seq 1 20); do head -c 4096 /dev/zero > "node_modules/pkg$p/lib/f$f.js"; done
done
echo "$(git ls-files | wc -l) tracked files, index $(stat -c %s .git/index) bytes"
