#!/usr/bin/env bash
# The two commands on a brand-new machine, as a new user meets them: bootstraps a minimal
# Debian 12 root, clones the project into it and, in a mount and pid namespace of its own (its
# own /proc and devpts, a /dev with only null, zero, full, random, urandom and tty, no /sys, no
# serial device, QT_QPA_PLATFORM=offscreen), runs `make run` until the panel is up (then ends
# it), then `make test` and `make deb`; then installs the package with apt-get in a second
# fresh root of the same bootstrap (so that nothing the build installed helps it) and asks the
# installed programs for --version. Prints how long each step took. --no-deb stops after
# `make test`; --test-alone also runs `make test` on its own in a third fresh root (a clone
# that never saw `make run`).
#
#   scripts/fresh-root-check.sh [--no-deb] [--test-alone] [--jobs N] [--keep] [--work DIR] [REPO]
#
# REPO is a git repository (default: the one this script is in); its checked-out commit is
# cloned, so commit first. Needs root (or runs itself under `unshare --map-root-user`), network
# access to the Debian archive, mmdebstrap and util-linux. Not part of `make test`: it takes a
# while (the packages are downloaded afresh and everything is built from nothing).
set -euo pipefail

all_args=("$@")
with_deb=1
test_alone=0
keep=0
jobs=6
work=
repo=
while [ $# -gt 0 ]; do
  case "$1" in
    --deb) with_deb=1 ;;
    --no-deb) with_deb=0 ;;
    --test-alone) test_alone=1 ;;
    --keep) keep=1 ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    --work) work=${2:?--work needs a folder}; shift ;;
    --work=*) work=${1#--work=} ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --) shift; repo=${1:-}; break ;;
    -*) echo "fresh-root-check: unknown option '${1:0:80}'" >&2; exit 2 ;;
    *) repo=$1 ;;
  esac
  shift
done
case "$jobs" in ''|*[!0-9]*) echo "fresh-root-check: --jobs needs a number, not '${jobs:0:80}'" >&2; exit 2 ;; esac

if [ -z "$repo" ]; then
  repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
fi
repo=$(cd "$repo" && pwd)
git -C "$repo" rev-parse --verify -q HEAD >/dev/null || { echo "fresh-root-check: '${repo:0:80}' is not a git repository" >&2; exit 2; }

# Not root: the same again as root of a user namespace of our own (apt then downloads without
# its sandbox user, and says so).
if [ "$(id -u)" -ne 0 ]; then
  exec unshare --map-root-user -- "$0" "${all_args[@]}"
fi

for tool in mmdebstrap unshare tar; do
  command -v "$tool" >/dev/null || { echo "fresh-root-check: $tool is not installed" >&2; exit 1; }
done

if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/var/tmp}/zuv-fresh-root-XXXXXX")
fi
mkdir -p "$work"
root="$work/root"
log="$work/log"
mkdir -p "$log"
cleanup() {
  if [ $keep = 0 ]; then
    rm -rf "$work"
  else
    echo "kept: $work"
  fi
}
trap cleanup EXIT

now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f s", b - a }'; }
results=()

# 1. The root: Debian 12 with apt, and the three packages the README's user starts with.
t0=$(now)
mmdebstrap --quiet --variant=apt --include=ca-certificates,git,make,sudo bookworm "$work/root.tar" \
  >"$log/mmdebstrap.txt" 2>&1 || { cat "$log/mmdebstrap.txt"; exit 1; }
t1=$(now)
results+=("mmdebstrap --variant=apt --include=ca-certificates,git,make,sudo bookworm root.tar: $(took "$t0" "$t1")")
mkdir -p "$root"
unpack_root() {
  mkdir -p "$1"
  tar -C "$1" --exclude='./dev/*' -xf "$work/root.tar"
  cp /etc/resolv.conf "$1/etc/resolv.conf" 2>/dev/null || true
}
unpack_root "$root"

# The project, cloned inside from a bundle of REPO's checked-out commit (and its branch, if on
# one): a worktree's or a linked repository's object store would not be visible inside.
branch=$(git -C "$repo" symbolic-ref -q --short HEAD || true)
git -C "$repo" bundle create -q "$root/project.bundle" HEAD ${branch:+"$branch"}

# 2. Everything else runs inside the namespaces; this is the script the root's shell runs.
cat >"$root/fresh-check.sh" <<'INNER'
#!/bin/bash
set -euo pipefail
jobs=$1
with_deb=$2
mode=${3:-full} # full: make run, make test, make deb; test-alone: make test only
now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f s", b - a }'; }
report() { echo "$1" >> /results; }

git config --global --add safe.directory '*'
git clone -q /project.bundle /root/zuv-filter-demo
cd /root/zuv-filter-demo

if [ "$mode" = test-alone ]; then
  t0=$(now)
  if make test JOBS="$jobs" > /make-test.txt 2>&1; then
    report "make test alone (third fresh root): $(took "$t0" "$(now)") ($(grep -E 'tests passed' /make-test.txt | tail -1))"
    exit 0
  fi
  grep -E 'tests passed|\(Failed\)|\*\*\*|Error|error:' /make-test.txt | tail -40
  report "make test alone (third fresh root): FAILED after $(took "$t0" "$(now)")"
  exit 1
fi

# The panel's process, once it exists: its pid.
panel_pid() {
  local d
  for d in /proc/[0-9]*; do
    [ "$(cat "$d/comm" 2>/dev/null)" = zuv-filter-demo ] && { echo "${d#/proc/}"; return 0; }
  done
  return 1
}
# Up: the panel's main thread sleeps in poll or ppoll, that is, in its event loop with the
# port dialog shown (an offscreen window: nobody can press OK here).
panel_idle() {
  local sys
  sys=$(cut -d' ' -f1 "/proc/$1/syscall" 2>/dev/null) || return 1
  [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = S ] && { [ "$sys" = 7 ] || [ "$sys" = 271 ]; }
}

t0=$(now)
make run JOBS="$jobs" > /make-run.txt 2>&1 &
make_pid=$!
up=
while kill -0 "$make_pid" 2>/dev/null; do
  if pid=$(panel_pid) && panel_idle "$pid"; then up=$pid; break; fi
  sleep 0.2
done
t1=$(now)
if [ -z "$up" ]; then
  wait "$make_pid" || true
  tail -30 /make-run.txt
  report "make run: FAILED after $(took "$t0" "$t1") (the panel never came up; log above)"
  exit 1
fi
report "make run (until the panel is up): $(took "$t0" "$t1")"
kill -TERM "$up"
wait "$make_pid" || true
grep -E 'zuv-emulator: ' /make-run.txt | head -3 >> /results || true

t0=$(now)
if make test JOBS="$jobs" > /make-test.txt 2>&1; then
  t1=$(now)
  report "make test: $(took "$t0" "$t1") ($(grep -E 'tests passed' /make-test.txt | tail -1))"
else
  t1=$(now)
  grep -E 'tests passed|\(Failed\)|\*\*\*|Error|error:' /make-test.txt | tail -40
  report "make test: FAILED after $(took "$t0" "$t1") ($(grep -E 'tests passed' /make-test.txt | tail -1))"
  exit 1
fi

if [ "$with_deb" = 1 ]; then
  t0=$(now)
  make deb JOBS="$jobs" > /make-deb.txt 2>&1 || { tail -30 /make-deb.txt; report "make deb: FAILED"; exit 1; }
  t1=$(now)
  report "make deb: $(took "$t0" "$t1")"
fi
INNER
chmod 755 "$root/fresh-check.sh"
: > "$root/results"

# Runs COMMAND... inside ROOT in namespaces of its own: a private mount table and pid space
# (the network is left alone: apt needs it), its own /proc, devpts, /dev/shm and /tmp, a /dev
# with only null, zero, full, random, urandom and tty, no /sys, no serial device, and a clean
# environment with QT_QPA_PLATFORM=offscreen.
in_root() {
  local dir=$1
  shift
  unshare --mount --pid --fork --propagation private -- /bin/bash -euo pipefail -c '
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
    for n in null zero full random urandom tty; do
      touch "$root/dev/$n"
      mount --bind "/dev/$n" "$root/dev/$n"
    done
    mkdir -p "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    ln -s /proc/self/fd "$root/dev/fd"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmp "$root/tmp"
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 TERM=dumb QT_QPA_PLATFORM=offscreen "$@"
  ' fresh-root "$dir" "$@"
}

set +e
in_root "$root" /fresh-check.sh "$jobs" "$with_deb"
status=$?
set -e

# 3. The package on a second fresh root: apt-get install ./zuv-filter-demo_*.deb, then the
# installed programs' --version (the panel's with QT_QPA_PLATFORM unset as well, so that it
# could not have started a platform).
if [ $status -eq 0 ] && [ "$with_deb" = 1 ]; then
  root2="$work/root2"
  unpack_root "$root2"
  cp "$root"/root/zuv-filter-demo/zuv-filter-demo_*.deb "$root2/"
  cat >"$root2/install-check.sh" <<'INSTALL'
#!/bin/bash
set -euo pipefail
now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f s", b - a }'; }
report() { echo "$1" >> /results; }
cd /
# The bootstrap leaves no package lists; a machine of one's own has them from its installer.
t0=$(now)
apt-get update -q > /apt-update.txt 2>&1 \
  || { tail -30 /apt-update.txt; report "apt-get update (second fresh root): FAILED"; exit 1; }
report "apt-get update (second fresh root): $(took "$t0" "$(now)")"
t0=$(now)
DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./zuv-filter-demo_*.deb > /apt-deb.txt 2>&1 \
  || { tail -30 /apt-deb.txt; report "apt-get install ./zuv-filter-demo_*.deb (second fresh root): FAILED"; exit 1; }
t1=$(now)
report "apt-get install ./zuv-filter-demo_*.deb (second fresh root): $(took "$t0" "$t1") ($(grep -cE '^Get:' /apt-deb.txt) packages fetched)"
version=$(dpkg-query -W -f='${Version}' zuv-filter-demo)
failed=0
for program in zuv-filter-demo zuv-design zuv-emulator zuv-rtl-sim zuv-ctl; do
  [ -x "/usr/bin/$program" ] || continue
  set +e
  answer=$(env -u QT_QPA_PLATFORM "/usr/bin/$program" --version 2>&1)
  code=$?
  set -e
  # The first line in the house style: "PROGRAM (ZUV Filter Demo) VERSION".
  if [ $code -eq 0 ] && [ "$(echo "$answer" | head -1)" = "$program (ZUV Filter Demo) $version" ]; then
    report "installed /usr/bin/$program --version: $(echo "$answer" | head -1)"
  else
    report "installed /usr/bin/$program --version: FAILED (status $code: $(echo "$answer" | head -1))"
    failed=1
  fi
done
# A render as the package installs it: the sound-file library is loaded only when a file needs
# it (here the FLAC output), so the package's own dependencies must bring it.
printf 'RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\xbb\x00\x00\x00\x77\x01\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x00\x01\x00\x02\x00\x03\x00\x04' > /tiny.wav
for out in /tiny-out.wav /tiny-out.flac; do
  if /usr/bin/zuv-emulator render --coeffs 16777216,0,0,0,0 /tiny.wav "$out" > /render.txt 2>&1 && [ -s "$out" ]; then
    report "installed zuv-emulator render to ${out##*.}: ok"
  else
    report "installed zuv-emulator render to ${out##*.}: FAILED ($(head -1 /render.txt))"
    failed=1
  fi
done
exit $failed
INSTALL
  chmod 755 "$root2/install-check.sh"
  : > "$root2/results"
  set +e
  in_root "$root2" /install-check.sh
  status=$?
  set -e
  cat "$root2/results" >> "$root/results"
fi

# 4. make test in a clone that never saw make run.
if [ $status -eq 0 ] && [ "$test_alone" = 1 ]; then
  root3="$work/root3"
  unpack_root "$root3"
  cp "$root/project.bundle" "$root/fresh-check.sh" "$root3/"
  : > "$root3/results"
  set +e
  in_root "$root3" /fresh-check.sh "$jobs" 0 test-alone
  status=$?
  set -e
  cat "$root3/results" >> "$root/results"
fi
rm -f "$work/root.tar"

echo "Fresh Debian 12 root, commit $(git -C "$repo" rev-parse --short HEAD) of $repo:"
for r in "${results[@]}"; do echo "  $r"; done
sed 's/^/  /' "$root/results"
[ $status -eq 0 ] && echo "fresh-root-check: passed" || echo "fresh-root-check: FAILED (status $status)"
exit $status
