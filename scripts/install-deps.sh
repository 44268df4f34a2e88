#!/usr/bin/env bash
# Installs the Debian packages the build, the panel, the emulator and the tests need,
# and only those that are missing. Runs apt-get through sudo when not root.
# Usage: scripts/install-deps.sh [run|test|deb|fpga]   (deb: what `make deb` needs besides
# running; fpga: only what `make fpga` needs)
set -euo pipefail

mode=${1:-test}

run_pkgs=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  libasound2-dev libsndfile1-dev libsoxr-dev libcli11-dev nlohmann-json3-dev
  fonts-wine fonts-dejavu-core
  verilator
)
test_pkgs=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick libxcb1-dev
  clang libclang-rt-14-dev
  locales sox hyperfine jq python3 zlib1g-dev
  yosys nextpnr-ice40 fpga-icestorm
)

deb_pkgs=(
  dpkg-dev file binutils lintian
)

fpga_pkgs=(
  cmake yosys nextpnr-ice40 fpga-icestorm
)

pkgs=("${run_pkgs[@]}")
[ "$mode" = fpga ] && pkgs=("${fpga_pkgs[@]}")
[ "$mode" = test ] && pkgs+=("${test_pkgs[@]}")
[ "$mode" = deb ] && pkgs+=("${deb_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The locale tests format numbers with a decimal comma; make sure one such locale exists.
if [ "$mode" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale for the tests"
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "warning: could not generate de_DE.UTF-8; the decimal-comma test will be skipped"
fi
