#!/usr/bin/env bash
# fuzz/run.sh [RUNS]: builds the libFuzzer targets with clang and runs the path
# safety fuzzer for RUNS inputs (default 10,000,000). The build folder is
# build-fuzz in the source tree, or $FUZZ_BUILD_DIR. FUZZ_ASAN=ON adds
# AddressSanitizer (about half the speed); UBSan is always on.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-10000000}"
dir="${FUZZ_BUILD_DIR:-$top/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_FUZZ_ASAN="${FUZZ_ASAN:-OFF}" -DVELMORA_WITH_QT=OFF -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$dir" --target is_safe_fuzzer
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
"$dir/fuzz/is_safe_fuzzer" -runs="$runs" -dict="$top/fuzz/is_safe.dict" -max_len=256 \
  -print_final_stats=1 "$corpus"
