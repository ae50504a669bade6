#!/usr/bin/env bash
# Does what a newcomer does on a fresh machine and fails loudly when any of it fails: bootstraps a
# minimal Debian 12 with only git and ca-certificates (debootstrap into a temporary folder),
# clones the repository's committed HEAD in it (uncommitted changes are not checked) and runs, in
# a chroot, the README's two commands — scripts/run.sh, then scripts/test.sh — and then
# scripts/build-deb.sh. Each installs what it needs itself, so a package missing from
# scripts/install-deps.sh shows up here. Prints how long each step took, the disk the build
# folders use (the figures the README quotes) and the tests that were skipped.
# Not part of the test suite (it builds everything from nothing: about an hour on 2 cores); run it
# by hand before a release. Needs root, network access to a Debian mirror and about 6 GB in TMPDIR.
# Usage: check-fresh-clone.sh [EXISTING-CHROOT]
# (KEEP=1 keeps the chroot; an existing one saves the debootstrap, but is no longer fresh.)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }
[[ $(id -u) == 0 ]] || fail "run as root (debootstrap and chroot need it)"
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null

commit=$(git -C "$here" rev-parse HEAD)
changed=$(git -C "$here" status --porcelain --untracked-files=no | wc -l)
[[ $changed == 0 ]] || echo "note: $changed changed files are not committed; the check uses the committed HEAD $commit" >&2

root=${1:-}
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true; done
  # Never delete through a file system that is still mounted inside the chroot.
  if [[ ${KEEP:-0} != 1 && -n ${made_root:-} ]]; then
    if grep -q " $root/" /proc/mounts; then
      echo "not removing $root: something is still mounted in it" >&2
    else
      rm -rf --one-file-system "$root"
    fi
  fi
}
trap cleanup EXIT
mount_in() {  # mount_in TYPE TARGET [OPTIONS]
  mountpoint -q "$root/$2" && return 0
  mkdir -p "$root/$2"
  mount -t "$1" ${3:+-o "$3"} "$1" "$root/$2"
  mounts+=("$root/$2")
}

start=$SECONDS
if [[ -z $root ]]; then
  root=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-fresh.XXXXXX")
  made_root=1
  echo "== debootstrap of a minimal Debian 12 (bookworm) with git and ca-certificates into $root"
  debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" http://deb.debian.org/debian >/dev/null ||
    fail "debootstrap"
  echo "   took $((SECONDS - start)) s"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_in proc proc
mount_in sysfs sys ro
mount_in tmpfs dev/shm mode=1777
# Pseudo-terminals of the chroot's own (the progress line's test draws on one).
mount_in devpts dev/pts newinstance,ptmxmode=0666,mode=0620
if [[ ! -L $root/dev/ptmx ]] && ! mountpoint -q "$root/dev/ptmx"; then
  mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
  mounts+=("$root/dev/ptmx")
fi
for node in null zero full random urandom tty; do
  [[ -e $root/dev/$node ]] || fail "$root/dev/$node is missing (debootstrap makes the device nodes)"
done

bundle=$root/tmp/quorvel.bundle
git -C "$here" bundle create "$bundle" HEAD 2>/dev/null || fail "git bundle of HEAD"
rm -rf "$root/root/quorvel"
log=$root/root/steps.log
: >"$log"

# Runs a step in the chroot, as root in a login-like environment without a display.
in_chroot() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    TERM=dumb DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$1"
}
# Runs `command` in the clone, with its output shown and kept; says how long it took.
step() {
  local name=$1 command=$2 t=$SECONDS status=0
  echo "== $name"
  # CPU time as well as elapsed time: other work on the machine stretches only the latter.
  in_chroot "cd /root/quorvel && TIMEFORMAT='   $name: %U s user + %S s system CPU' && time ( $command )" 2>&1 |
    tee -a "$log" || status=$?
  echo "   $name: exit $status after $(((SECONDS - t) / 60)) min $(((SECONDS - t) % 60)) s"
  times+=("$name: $(((SECONDS - t) / 60)) min $(((SECONDS - t) % 60)) s")
  [[ $status == 0 ]] || fail "$name exited with $status on a fresh Debian $(cat "$root/etc/debian_version") (see above)"
}
size() { du -sm "$root/root/$1" 2>/dev/null | cut -f1; }
times=()
system_before=$(du -smx "$root" | cut -f1)

echo "== git clone of $commit"
in_chroot "git clone -q -c advice.detachedHead=false /tmp/quorvel.bundle /root/quorvel && cd /root/quorvel &&
           git log -1 --format='   %h %s'" || fail "git clone in the chroot"

step "scripts/run.sh" "scripts/run.sh"
[[ -s $root/tmp/quorvel-sample.pdf ]] || fail "scripts/run.sh made no /tmp/quorvel-sample.pdf"
after_run=$(size quorvel/build)
system_after_run=$(du -smx "$root" --exclude=root/quorvel | cut -f1)
echo "   build/ holds $after_run MB; the system $system_after_run MB (from $system_before MB)"

step "scripts/test.sh" "scripts/test.sh"
echo "   build/ holds $(size quorvel/build) MB, build-asan/ $(size quorvel/build-asan) MB, ccache $(size .cache/ccache) MB"
step "scripts/build-deb.sh" "scripts/build-deb.sh"

# ctest names the tests it did not run after each of its runs; the first is the normal build's.
skipped=$(awk '/^Test project .*\/build$/ {b = "build"} /^Test project .*\/build-asan$/ {b = "build-asan"}
               /\(Skipped\)|\(Not Run\)|\(Disabled\)/ {sub(/^[ \t]+/, ""); print "   " b ": " $0}' "$log")

echo
echo "== fresh Debian $(cat "$root/etc/debian_version"), commit ${commit:0:12}: every step passed"
printf '   %s\n' "${times[@]}"
echo "   total (with the debootstrap, if made here): $(((SECONDS - start) / 60)) min"
echo "   disk: build/ $after_run MB after run.sh, $(size quorvel/build) MB after test.sh;" \
     "build-asan/ $(size quorvel/build-asan) MB; build-deb/ $(size quorvel/build-deb) MB;" \
     "ccache $(size .cache/ccache) MB; the clone's sources $(du -sm --exclude='build*' "$root/root/quorvel" | cut -f1) MB"
echo "   system: $system_before MB after debootstrap, $system_after_run MB once run.sh installed its packages," \
     "$(du -smx "$root" --exclude=root/quorvel --exclude=root/.cache | cut -f1) MB with the test packages"
if [[ -n $skipped ]]; then echo "   skipped tests:"; echo "$skipped"; else echo "   no test was skipped"; fi
