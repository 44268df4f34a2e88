#!/usr/bin/env bash
# Builds the wire decoder's libFuzzer target (CMake option ZUV_FUZZ, clang, with address and
# undefined-behaviour sanitizers) in its own build folder and runs it for a bounded time. Exits
# non-zero on a crash, a sanitizer report or a failed check.
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS]      (defaults: build-fuzz, 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-fuzz}
seconds=${2:-30}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cc=${CLANG:-$(command -v clang || command -v clang-14 || true)}
cxx=${CLANGXX:-$(command -v clang++ || command -v clang++-14 || true)}
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz.sh: clang is not installed (Debian: clang, libclang-rt-14-dev)"; exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  CC="$cc" CXX="$cxx" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUV_FUZZ=ON -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target fuzz_wire_decoder

out="$build/fuzz"
mkdir -p "$out/corpus"
# The seeds to start from (emulator/fuzz/seeds.txt: NAME: hex bytes), each the file NAME.
while IFS=: read -r name bytes; do
  case "$name" in ''|'#'*) continue ;; esac
  escaped=""
  for byte in $bytes; do escaped+="\\x$byte"; done
  printf "$escaped" > "$out/corpus/$name"
done < "$root/emulator/fuzz/seeds.txt"

cd "$out"
exec "$build/emulator/fuzz/fuzz_wire_decoder" -max_total_time="$seconds" -max_len=140000 -print_final_stats=1 corpus
