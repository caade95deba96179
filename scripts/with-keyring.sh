#!/usr/bin/env bash
# Runs a command against a private keyring: a fresh D-Bus session bus and a
# gnome-keyring-daemon whose login keyring is made and unlocked with a
# throwaway password, in a temporary home. The user's own keyring is never
# touched. Both are stopped afterwards; the exit code is the command's.
#   bash scripts/with-keyring.sh COMMAND [ARGS...]
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: with-keyring.sh COMMAND [ARGS...]" >&2
  exit 2
fi
if [ -z "${VENALTO_IN_PRIVATE_BUS:-}" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/run"
  chmod 700 "$scratch/run"
  # dbus-run-session ends the bus, and with it the keyring daemon, when the
  # command returns.
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" \
    XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config" \
    VENALTO_IN_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
  rc=$?
  set -e
  exit $rc
fi
# Inside the private bus: start the daemon with the throwaway password on
# standard input; it makes the login keyring on first use and unlocks it.
printf '%s' "venalto-test-$$-$RANDOM" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
daemon=$!
stop_daemon() { kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true; }
trap stop_daemon EXIT
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.05
done
set +e
"$@"
rc=$?
set -e
exit $rc
