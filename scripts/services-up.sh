#!/bin/bash
# Starts the real peers the tests talk to, all bound to loopback: the system D-Bus and an Avahi daemon on lo
# only (each unless one runs already), Samba on 127.0.0.1 with the unit shares and the unit's Samba account (no
# account of this machine is added), and one Xvfb display for the whole run. State and logs go under
# $NADRIX_STATE; services-down.sh stops everything started here. Run as root.
set -euo pipefail
S=${NADRIX_STATE:-/tmp/nadrix-services}
mkdir -p "$S/log"

# System bus (Avahi needs it).
mkdir -p /run/dbus
if ! dbus-send --system --dest=org.freedesktop.DBus --type=method_call --print-reply / \
        org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    rm -f /run/dbus/pid /run/dbus/system_bus_socket
    dbus-daemon --system --fork
    cp /run/dbus/pid "$S/dbus.pid"
fi

# Avahi on loopback only: never announce or browse on the machine's real interface.
cat > "$S/avahi-daemon.conf" <<CONF
[server]
host-name=nadrix-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
[rlimits]
CONF
if ! avahi-daemon -c 2>/dev/null; then
    rm -f /run/avahi-daemon/pid
    avahi-daemon -f "$S/avahi-daemon.conf" --no-rlimits >"$S/log/avahi.log" 2>&1 &
    echo $! >"$S/avahi.pid"
    for _ in $(seq 1 200); do grep -q 'Server startup complete' "$S/log/avahi.log" && break; sleep 0.05; done
    grep -q 'Server startup complete' "$S/log/avahi.log" || { cat "$S/log/avahi.log"; echo "avahi failed" >&2; exit 1; }
fi

# Samba on 127.0.0.1: the unit's drive under both of its share names, and this computer's disc share. smbd
# starts its RPC helpers (samba-dcerpcd, rpcd_*) on demand in sessions of their own; services-down.sh finds
# them by this configuration file.
mkdir -p "$S"/smb/{run,lock,state,cache,private,ncalrpc,log} "$S/share" "$S/share-hd" "$S/vazuzev"
chmod 777 "$S/share" "$S/share-hd" "$S/vazuzev"
cat >"$S/smb.conf" <<CONF
[global]
   workgroup = BELVAN
   server role = standalone server
   interfaces = 127.0.0.1
   bind interfaces only = yes
   disable netbios = yes
   smb ports = 445
   map to guest = Bad User
   guest account = nobody
   username map = $S/smb/usermap
   pid directory = $S/smb/run
   lock directory = $S/smb/lock
   state directory = $S/smb/state
   cache directory = $S/smb/cache
   private dir = $S/smb/private
   ncalrpc dir = $S/smb/ncalrpc
   passdb backend = tdbsam:$S/smb/private/passdb.tdb
   log file = $S/smb/log/log.%m
   load printers = no
   printing = bsd
   printcap name = /dev/null
   disable spoolss = yes
[Hard Drive]
   path = $S/share
   read only = no
   guest ok = yes
   force user = root
   create mask = 0666
[Studio A HD]
   path = $S/share-hd
   read only = no
   guest ok = yes
   force user = root
   create mask = 0666
[vazuzev]
   path = $S/vazuzev
   read only = yes
   guest ok = yes
CONF
# The unit's account, Atrld with the password xgvf, without a Unix account of that name: Samba takes the name
# for the existing unprivileged account nobody, whose Samba password lives in this folder's own database. (The
# shares write as root whoever logs in.)
echo 'nobody = Atrld' >"$S/smb/usermap"
printf 'xgvf\nxgvf\n' | smbpasswd -c "$S/smb.conf" -a -s nobody >/dev/null
# Samba's programs open a log in /var/log/samba before they read "log file" above, and samba-dcerpcd asks each
# rpcd_* helper for its interfaces with no log option at all (smbd's -l reaches the others, not these): no
# command line keeps them out of that folder. So smbd and all it starts run in a mount namespace of their own in
# which this state folder's smb/log stands at /var/log/samba, and this machine's Samba logs are left alone.
# (Where that folder is missing Samba writes nothing there: it does not create it.) Slave: mounts made later on
# this machine still reach the shares.
if ! [ -f "$S/smb/run/smbd.pid" ] || ! kill -0 "$(cat "$S/smb/run/smbd.pid")" 2>/dev/null; then
    unshare --mount --propagation slave bash -c \
        'set -e; if [ -d /var/log/samba ]; then mount --bind "$1" /var/log/samba; fi; exec smbd -D -s "$2"' \
        bash "$S/smb/log" "$S/smb.conf"
fi
for _ in $(seq 1 200); do ss -ltn | grep -q '127.0.0.1:445 ' && break; sleep 0.05; done
ss -ltn | grep -q '127.0.0.1:445 ' || { echo "smbd is not listening" >&2; exit 1; }

# One display for the whole run (or, with NADRIX_KEEP_DISPLAY set, the display in $DISPLAY). It never resets:
# a program that holds its last connection (a benchmark's probe) must not find it gone.
if [ -n "${NADRIX_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
    echo "$DISPLAY" >"$S/DISPLAY"
    echo "services up: DISPLAY=$DISPLAY, state in $S"
    exit 0
fi
if ! [ -f "$S/xvfb.pid" ] || ! kill -0 "$(cat "$S/xvfb.pid")" 2>/dev/null; then
    rm -f "$S/xvfb.displayfd"
    exec 9>"$S/xvfb.displayfd"
    Xvfb -displayfd 9 -noreset -screen 0 1280x800x24 -nolisten tcp >"$S/log/xvfb.log" 2>&1 &
    echo $! >"$S/xvfb.pid"
    exec 9>&-
    for _ in $(seq 1 200); do [ -s "$S/xvfb.displayfd" ] && break; sleep 0.05; done
fi
echo ":$(tr -d '\n' <"$S/xvfb.displayfd")" >"$S/DISPLAY"
echo "services up: DISPLAY=$(cat "$S/DISPLAY"), state in $S"
