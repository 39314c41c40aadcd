#!/bin/bash
# Stops everything that services-up.sh started for the state folder $NADRIX_STATE and waits until it has all
# ended: Xvfb, Samba (smbd, its children, and the RPC helpers samba-dcerpcd and rpcd_* that smbd starts on
# demand in sessions of their own, so that ending smbd does not end them), Avahi with its helper, and the system
# D-Bus if services-up.sh started it. A service that this machine ran already is left alone. Prints "services
# down", or names what did not end and fails.
set -uo pipefail
S=${NADRIX_STATE:-/tmp/nadrix-services}

# The process of a pid file, if it still runs the program named (a stale file's number may be another's now).
FromPidFile() {
    local pid comm
    [ -f "$1" ] || return 0
    { read -r pid <"$1"; } 2>/dev/null || return 0
    [[ "$pid" =~ ^[0-9]+$ ]] || return 0
    { read -r comm <"/proc/$pid/comm"; } 2>/dev/null || return 0
    [ "$comm" = "$2" ] && echo "$pid"
}

# Every process that runs on this state folder's Samba configuration.
SambaProcesses() {
    local dir args arg
    for dir in /proc/[0-9]*; do
        { mapfile -d '' -t args <"$dir/cmdline"; } 2>/dev/null || continue
        for arg in "${args[@]}"; do
            if [ "$arg" = "$S/smb.conf" ] || [ "$arg" = "--configfile=$S/smb.conf" ]; then
                echo "${dir#/proc/}"
                break
            fi
        done
    done
}

# The given processes and all their descendants.
WithDescendants() {
    local -A parentOf=()
    local dir stat rest state ppid pid
    for dir in /proc/[0-9]*; do
        { read -r stat <"$dir/stat"; } 2>/dev/null || continue
        rest=${stat##*) }
        read -r state ppid _ <<<"$rest"
        parentOf[${dir#/proc/}]=$ppid
    done
    local -a found=("$@")
    local -A seen=()
    for pid in "$@"; do seen[$pid]=1; done
    local i=0
    while [ $i -lt ${#found[@]} ]; do
        for pid in "${!parentOf[@]}"; do
            if [ "${parentOf[$pid]}" = "${found[$i]}" ] && [ -z "${seen[$pid]:-}" ]; then
                seen[$pid]=1
                found+=("$pid")
            fi
        done
        i=$((i + 1))
    done
    printf '%s\n' "${found[@]}"
}

# Whether a process still runs (a zombie has ended; its parent has yet to collect it).
Alive() {
    local stat rest state
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    rest=${stat##*) }
    read -r state _ <<<"$rest"
    [ "$state" != Z ]
}

# Waits up to $1 seconds for the processes that follow to end; those still running are left in `left`.
WaitGone() {
    local deadline=$((SECONDS + $1)) pid
    shift
    while :; do
        left=()
        for pid in "$@"; do Alive "$pid" && left+=("$pid"); done
        [ ${#left[@]} -eq 0 ] && return 0
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.05
    done
}

# Asks the processes to end and waits up to 10 s; kills those left and waits up to 5 s more.
Stop() {
    local pid
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null
    WaitGone 10 "$@" && return 0
    kill -KILL "${left[@]}" 2>/dev/null
    WaitGone 5 "${left[@]}" && return 0
    for pid in "${left[@]}"; do
        echo "services-down: process $pid did not end: $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" >&2
    done
    return 1
}

failed=0
xvfb=$(FromPidFile "$S/xvfb.pid" Xvfb)
avahi=$(FromPidFile "$S/avahi.pid" avahi-daemon)
dbus=$(FromPidFile "$S/dbus.pid" dbus-daemon)
mapfile -t first < <(WithDescendants $xvfb $avahi $(SambaProcesses) | grep .)
Stop "${first[@]}" || failed=1
# The system bus last: Avahi says goodbye on it.
if [ -n "$dbus" ]; then
    mapfile -t bus < <(WithDescendants $dbus)
    Stop "${bus[@]}" || failed=1
    rm -f /run/dbus/pid
fi
[ -n "$avahi" ] && rm -f /run/avahi-daemon/pid
rm -f "$S/xvfb.pid" "$S/avahi.pid" "$S/dbus.pid"
[ $failed -eq 0 ] || exit 1
echo "services down"
