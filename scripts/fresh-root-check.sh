#!/usr/bin/env bash
# The two commands on a brand-new machine, as a new user meets them: bootstraps a minimal
# Debian 12 root, clones the project into it and, in a mount and pid namespace of its own (its
# own /proc and devpts, a /dev with only null, zero, full, random, urandom and tty, no /sys, no
# serial device, QT_QPA_PLATFORM=offscreen), runs `make run` until the panel is up (then ends
# it), then `make test`, and prints how long each took. With --deb it also runs `make deb`,
# installs the package with apt-get and asks the installed panel for --version.
#
#   scripts/fresh-root-check.sh [--deb] [--jobs N] [--keep] [--work DIR] [REPO]
#
# REPO is a git repository (default: the one this script is in); its checked-out commit is
# cloned, so commit first. Needs root (or runs itself under `unshare --map-root-user`), network
# access to the Debian archive, mmdebstrap and util-linux. Not part of `make test`: it takes a
# while (the packages are downloaded afresh and everything is built from nothing).
set -euo pipefail

all_args=("$@")
with_deb=0
keep=0
jobs=6
work=
repo=
while [ $# -gt 0 ]; do
  case "$1" in
    --deb) with_deb=1 ;;
    --keep) keep=1 ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    --work) work=${2:?--work needs a folder}; shift ;;
    --work=*) work=${1#--work=} ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
tar -C "$root" --exclude='./dev/*' -xf "$work/root.tar"
rm -f "$work/root.tar"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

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
now() { date +%s.%N; }
took() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f s", b - a }'; }
report() { echo "$1" >> /results; }

git config --global --add safe.directory '*'
git clone -q /project.bundle /root/zuv-filter-demo
cd /root/zuv-filter-demo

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
  t0=$(now)
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./zuv-filter-demo_*.deb > /apt-deb.txt 2>&1 \
    || { tail -30 /apt-deb.txt; report "apt-get install ./zuv-filter-demo_*.deb: FAILED"; exit 1; }
  t1=$(now)
  report "apt-get install ./zuv-filter-demo_*.deb: $(took "$t0" "$t1")"
  report "installed /usr/bin/zuv-filter-demo --version: $(env -u QT_QPA_PLATFORM /usr/bin/zuv-filter-demo --version 2>&1 | head -1)"
fi
INNER
chmod 755 "$root/fresh-check.sh"
: > "$root/results"

# The namespaces: a private mount table and pid space, no network change (apt needs it).
set +e
unshare --mount --pid --fork --propagation private -- /bin/bash -euo pipefail -c '
  root=$1 jobs=$2 with_deb=$3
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
    LANG=C.UTF-8 TERM=dumb QT_QPA_PLATFORM=offscreen /fresh-check.sh "$jobs" "$with_deb"
' fresh-root "$root" "$jobs" "$with_deb"
status=$?
set -e

echo "Fresh Debian 12 root, commit $(git -C "$repo" rev-parse --short HEAD) of $repo:"
for r in "${results[@]}"; do echo "  $r"; done
sed 's/^/  /' "$root/results"
[ $status -eq 0 ] && echo "fresh-root-check: passed" || echo "fresh-root-check: FAILED (status $status)"
exit $status
