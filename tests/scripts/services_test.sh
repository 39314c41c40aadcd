#!/bin/bash
# The test services as they run on a fresh machine, in a network and mount namespace of their own (beside the
# services of the run) with copies of /etc/passwd and /etc/group that hold no account Atrld:
# - services-up.sh lets the unit's account (Atrld, xgvf) log in to Samba, refuses it a wrong password, and
#   adds no account to the machine;
# - services-down.sh leaves no process in that network, Samba's on-demand RPC helpers (samba-dcerpcd, rpcd_*)
#   included, which a share list starts;
# - none of them writes to this machine's /var/log/samba (Samba's logs stay in the state folder).
# Run as root (ctest runs it).
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${NADRIX_SERVICES_TEST_INNER:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "FAILED: this test needs root (private network, mounts, smbd)" >&2; exit 1; }
    exec env NADRIX_SERVICES_TEST_INNER=1 unshare --net --mount --fork --propagation private bash "$0"
fi
unset DISPLAY NADRIX_KEEP_DISPLAY
failures=0
Fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

ip link set lo up
for folder in /run/dbus /run/avahi-daemon /run/samba /var/run/samba; do
    mkdir -p "$folder"
    mount -t tmpfs tmpfs "$folder"
done
# X's socket folder of the test's own: its Xvfb, in a network of its own, picks the same display number as the
# run's and would take over, then remove, the run's socket file.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
# This machine's Samba log folder as the services see it: in this mount namespace a folder of the test's own
# at the same place, holding one log already, so that only the writes of the test's Samba count, not those of
# another Samba running beside it.
[ -d /var/log/samba ] || { Fail "expected /var/log/samba (Debian's samba package makes it)"; exit 1; }
mount -t tmpfs tmpfs /var/log/samba
echo "a line of this machine's own Samba" >/var/log/samba/log.smbd
SambaLogs() { find /var/log/samba -printf '%P %s %T@\n' | sort; }
logsBefore=$(SambaLogs)
work=$(mktemp -d /tmp/nadrix-services-test.XXXXXX)
export NADRIX_STATE=$work/state
trap 'bash "$top/scripts/services-down.sh" >/dev/null 2>&1; rm -rf "$work"' EXIT
for file in passwd group; do
    grep -v '^Atrld:' "/etc/$file" >"$work/$file"
    cp "$work/$file" "$work/$file.before"
    mount --bind "$work/$file" "/etc/$file"
done

# The processes of this private network but this script and unshare, which waits for it, in `inNetwork` as
# "PID COMMAND LINE". Builtins only, so the scan itself starts no process.
ScanNetwork() {
    local dir pid stat rest state args
    inNetwork=()
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [ "$pid" = $$ ] || [ "$pid" = "$PPID" ] && continue
        [ "$dir/ns/net" -ef /proc/$$/ns/net ] 2>/dev/null || continue
        { read -r stat <"$dir/stat"; } 2>/dev/null || continue
        rest=${stat##*) }
        read -r state _ <<<"$rest"
        [ "$state" = Z ] && continue
        { mapfile -d '' -t args <"$dir/cmdline"; } 2>/dev/null || continue
        inNetwork+=("$pid ${args[*]}")
    done
}

if ! bash "$top/scripts/services-up.sh" >"$work/up.log" 2>&1; then
    cat "$work/up.log" >&2
    Fail "services-up.sh failed"
    exit 1
fi

# The unit's account, and no account of this machine.
getent passwd Atrld >/dev/null && Fail "expected no account Atrld on the machine; came: $(getent passwd Atrld)"
for file in passwd group; do
    cmp -s "$work/$file.before" "/etc/$file" || Fail "expected /etc/$file unchanged; came: $(diff "$work/$file.before" "/etc/$file")"
done
output=$(smbclient "//127.0.0.1/Hard Drive" -U 'BELVAN\Atrld%xgvf' -c ls 2>&1) ||
    Fail "expected Atrld with xgvf to reach \"Hard Drive\"; smbclient said: $output"
output=$(smbclient "//127.0.0.1/Hard Drive" -U 'BELVAN\Atrld%wrong' -c ls 2>&1) &&
    Fail "expected Atrld with a wrong password refused; smbclient listed: $output"
[[ "$output" == *NT_STATUS_LOGON_FAILURE* ]] || Fail "expected a logon failure for a wrong password; came: $output"

# A share list, as the Plantory window asks for, starts Samba's RPC helpers.
output=$(smbclient -L 127.0.0.1 -N 2>&1) || Fail "expected the share list; smbclient said: $output"
ScanNetwork
started=$(printf '%s\n' "${inNetwork[@]}")
for program in smbd samba-dcerpcd rpcd_ avahi-daemon dbus-daemon Xvfb; do
    [[ "$started" == *"$program"* ]] || Fail "expected $program running before services-down.sh; running: $started"
done
[ -s "$NADRIX_STATE/smb/log/log.samba-dcerpcd" ] ||
    Fail "expected samba-dcerpcd's log in $NADRIX_STATE/smb/log; came: $(ls "$NADRIX_STATE/smb/log")"

output=$(bash "$top/scripts/services-down.sh" 2>&1)
status=$?
[ $status -eq 0 ] && [ "$output" = "services down" ] ||
    Fail "expected services-down.sh to end with \"services down\"; came status $status: $output"
ScanNetwork
[ ${#inNetwork[@]} -eq 0 ] ||
    Fail "expected no process of the services left after services-down.sh; left: $(printf '\n  %s' "${inNetwork[@]}")"
logsAfter=$(SambaLogs)
[ "$logsBefore" = "$logsAfter" ] || Fail "expected /var/log/samba unchanged (name, size, time); came:
$(diff <(echo "$logsBefore") <(echo "$logsAfter"))"
[ $failures -eq 0 ] && echo "services add no account, write no log of the machine and leave no process"
exit $((failures > 0))
