#!/bin/bash
# Stops what services-up.sh started.
S=${NADRIX_STATE:-/tmp/nadrix-services}
for f in "$S/xvfb.pid" "$S/smb/run/smbd.pid" "$S/avahi.pid"; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
done
[ -f /run/dbus/pid ] && kill "$(cat /run/dbus/pid)" 2>/dev/null
sleep 0.5
rm -f /run/dbus/pid /run/avahi-daemon/pid "$S/xvfb.pid" "$S/avahi.pid"
echo "services down"
