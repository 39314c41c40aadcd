#!/bin/sh
# Reads one file of the disc share as the unit does: as a guest, through a Samba of its own on 127.0.0.1:PORT
# with the smb.conf given. Everything runs in a mount namespace of its own (start it through
# `unshare --mount --propagation private`, as root), where /etc/fuse.conf is the file given, so the machine's
# own stays as it is. With a user, that user first mounts the disc with the command given, as the program does
# when it runs as that user, and takes the mount away with fusermount -u at the end.
# usage: read_disc_through_samba.sh SMBCONF PORT FUSECONF FILE COPY [UID GID MOUNTPOINT COMMAND...]
# Exits with the status of the step that failed; its first line on standard error says why.
set -u
conf=$1 port=$2 fuseconf=$3 file=$4 copy=$5
shift 5
mount --bind "$fuseconf" /etc/fuse.conf || exit 1
as_user=""
if [ $# -gt 0 ]; then
    uid=$1 gid=$2 mountpoint=$3
    shift 3
    as_user="setpriv --reuid=$uid --regid=$gid --clear-groups --"
    $as_user "$@" || exit $?
fi
# smbd leads a process group of its own (when it stops, it stops its group), from a folder every user may
# enter.
(cd / && exec smbd --foreground --debug-stdout -s "$conf") >"$copy.smbd.log" 2>&1 &
smbd=$!
finish() {
    kill "$smbd" 2>/dev/null
    wait "$smbd" 2>/dev/null
    [ -z "$as_user" ] || $as_user fusermount -u "$mountpoint" || echo "fusermount -u failed" >&2
}
trap finish EXIT
tries=0
until ss -ltn | grep -q "127.0.0.1:$port "; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 "$smbd" 2>/dev/null; then
        echo "smbd did not start listening on port $port: $(tail -n 1 "$copy.smbd.log")" >&2
        exit 1
    fi
    sleep 0.05
done
smbclient "//127.0.0.1/vazuzev" -p "$port" -N -c "get $file $copy" 1>&2
status=$?
exit $status
