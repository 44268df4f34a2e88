#!/usr/bin/env bash
# Builds the wire decoder's libFuzzer target with clang (address and undefined-behaviour
# sanitizers) into <build>/fuzz and runs it for a bounded time. Exits non-zero on a crash,
# a sanitizer report or a failed check.
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS]      (defaults: build, 30)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
seconds=${2:-30}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
out="$build/fuzz"
cxx=${CLANGXX:-$(command -v clang++ || command -v clang++-14 || true)}
if [ -z "$cxx" ]; then
  echo "fuzz.sh: clang++ is not installed (Debian: clang, libclang-rt-dev)"; exit 1
fi
mkdir -p "$out/corpus"

"$cxx" -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" \
  "$root/emulator/fuzz/fuzz_wire_decoder.cpp" \
  "$root/emulator/core/wire_decoder.cpp" \
  "$root/emulator/core/processor_model.cpp" \
  "$root/emulator/core/codec_bus.cpp" \
  "$root/emulator/core/emulator_session.cpp" \
  -o "$out/fuzz_wire_decoder"

# A few well-formed units to start from: a mute frame, a filter load, a codec stream.
seed() { printf "$2" > "$out/corpus/$1"; }
seed mute '\x1b\x00\xf1\x02\x00\x01\x1b\x01'
seed load '\x1b\x00\xf1\x00\x20\x00\x00\x00\x00\x01\x1b\x1b\x00\x00\x00\x1b\x01\x1b\x00\xf1\x00\x20\x20\x00\x05\x00\x00\x1b\x01'
seed codec '\x1b\x80\x88\x88\x88\x88\x89\x88\x88\x89\x8d\x04'
seed reset '\x1b\x00\xf1\x00\x00\x00\x00\x00\x00\x10\x00\x08\x11\x10\x00\x10\x22\x10\x00\x18\x33\x10\x00\x00\x00\x01\x1b\x01'

cd "$out"
exec ./fuzz_wire_decoder -max_total_time="$seconds" -max_len=140000 -print_final_stats=1 corpus
