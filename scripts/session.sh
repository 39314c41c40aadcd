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

# The daemon that owns GVfs's name on this bus (there is none when nothing started it).
reply=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.gtk.vfs.Daemon 2>/dev/null || true)
pid=$(sed -n 's/^(uint32 \([0-9]*\),)$/\1/p' <<<"$reply")
if [ -n "$pid" ]; then
    GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 timeout 10 gio mount --unmount-scheme smb >/dev/null 2>&1 || true
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
fi
exit "$status"
