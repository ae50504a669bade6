#!/usr/bin/env bash
# The window started where no display answers (a text console, ssh without X forwarding, a stale
# DISPLAY) says so in plain words and points to quorvel-cli, exit 1, instead of Qt's abort
# (exit 134, "Reinstalling the application may fix this problem"); --help and --version answer
# without a display. Usage: no-display-test.sh QUORVEL
set -uo pipefail
quorvel=$1
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# An X display with no server: the first number from 4711 on without a socket.
stale=4711
while [[ -e /tmp/.X11-unix/X$stale ]]; do stale=$((stale + 1)); done

# expect STATUS TEXT... -- ENV-ASSIGNMENTS/ARGUMENTS: runs quorvel without the display settings
# of this session, with those given, and checks the exit status and that each TEXT is printed.
expect() {
  local status=$1; shift
  local texts=()
  while [[ $1 != -- ]]; do texts+=("$1"); shift; done
  shift
  local out got=0
  out=$(timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE "$@" 2>&1) || got=$?
  [[ $got == "$status" ]] || fail "$*: exit $got, expected $status: $out"
  for text in "${texts[@]}"; do
    grep -qF -- "$text" <<<"$out" || fail "$*: '$text' is not in: $out"
  done
  if grep -q "Reinstalling" <<<"$out"; then fail "$*: Qt's reinstall advice is shown: $out"; fi
}
expect 1 "quorvel: no display was found" "quorvel-cli" -- "$quorvel"
expect 1 "quorvel: no display was found" "quorvel-cli" -- "$quorvel" some.jpg
expect 1 "quorvel: the display :$stale could not be opened" "could not connect to display :$stale" "quorvel-cli" -- \
  DISPLAY=:$stale "$quorvel"
expect 0 "Usage:" "[FILE...]" -- "$quorvel" --help
expect 0 "Quorvel" -- "$quorvel" --version
exit $((failures > 0))
