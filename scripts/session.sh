#!/bin/bash
# Runs a command on a session bus of its own (GVfs mounts need one) and, before that bus goes away, unmounts
# the shares that GVfs mounted on it and ends the bus's GVfs daemon. GTK starts that daemon in every program
# it runs; a daemon left behind when its bus ends says "A connection to the bus can't be made" on the way out.
# usage: bash scripts/session.sh COMMAND [ARGUMENT...]   (the command's exit status is the script's)
set -uo pipefail
if [ -z "${NADRIX_SESSION_BUS_OWNED:-}" ]; then
    exec env NADRIX_SESSION_BUS_OWNED=1 dbus-run-session -- bash "$0" "$@"
fi
unset NADRIX_SESSION_BUS_OWNED
status=0
"$@" || status=$?

# Every program that this bus started for the command (GVfs and its backends and volume monitors, the keyring,
# the accessibility bus) is connected to it: each is asked to end, after GVfs has unmounted its shares.
BusPeers() {
    local names
    names=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.ListNames 2>/dev/null | grep -o "':[0-9.]*'" | tr -d "'")
    for name in $names; do
        gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
            sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
    done | sort -u | grep -v -x -e "$$" -e "$BASHPID" || true
}
if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.gtk.vfs.Daemon 2>/dev/null | grep -q true; then
    GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 timeout 10 gio mount --unmount-scheme smb >/dev/null 2>&1 || true
fi
peers=$(BusPeers)
if [ -n "$peers" ]; then
    kill -TERM $peers 2>/dev/null || true
    for _ in $(seq 1 100); do
        alive=0
        for pid in $peers; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ $alive -eq 0 ] && break
        sleep 0.05
    done
fi
exit "$status"
