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
# A few well-formed units to start from: a mute frame, a filter load, a codec stream.
seed() { printf "$2" > "$out/corpus/$1"; }
seed mute '\x1b\x00\xf1\x02\x00\x01\x1b\x01'
seed load '\x1b\x00\xf1\x00\x20\x00\x00\x00\x00\x01\x1b\x1b\x00\x00\x00\x1b\x01\x1b\x00\xf1\x00\x20\x20\x00\x05\x00\x00\x1b\x01'
seed codec '\x1b\x80\x88\x88\x88\x88\x89\x88\x88\x89\x8d\x04'
seed reset '\x1b\x00\xf1\x00\x00\x00\x00\x00\x00\x10\x00\x08\x11\x10\x00\x10\x22\x10\x00\x18\x33\x10\x00\x00\x00\x01\x1b\x01'

cd "$out"
exec "$build/emulator/fuzz/fuzz_wire_decoder" -max_total_time="$seconds" -max_len=140000 -print_final_stats=1 corpus
