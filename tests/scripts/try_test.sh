#!/bin/bash
# scripts/try.sh as a user runs it, with the real program on a display of this test's own, once for each process
# that try.sh starts beside the program ended first (none, the pretend unit, the announcement of its address,
# that of its service), after which the program is quit with Ctrl+Q as a user does:
# - try.sh exits 0, leaves no process in its private network and removes its state folder;
# - this machine's /var/log/samba is left as it was, also once a share list has started Samba's RPC helpers.
# Run as root (ctest runs it, with NADRIX_BUILD_DIR that of the run, whose programs try.sh starts; it builds
# nothing beside the tests that run meanwhile).
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${NADRIX_TRY_TEST_INNER:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "FAILED: this test needs root (try.sh's private network, mounts)" >&2; exit 1; }
    exec env NADRIX_TRY_TEST_INNER=1 unshare --net --mount --fork --propagation private bash "$0"
fi
failures=0
Fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# This machine's Samba log folder as the services see it: in this mount namespace a folder of the test's own
# at the same place, holding one log already, so that only the writes of the Samba that try.sh starts count,
# not those of another Samba running beside the test.
[ -d /var/log/samba ] || { Fail "expected /var/log/samba (Debian's samba package makes it)"; exit 1; }
mount -t tmpfs tmpfs /var/log/samba
echo "a line of this machine's own Samba" >/var/log/samba/log.smbd
SambaLogs() { find /var/log/samba -printf '%P %s %T@\n' | sort; }
logsBefore=$(SambaLogs)

# X's socket folder of the test's own too: an Xvfb in another network namespace picks the same display number
# (each sees its own abstract socket only) and would take over, or remove, the socket file that the program,
# in try.sh's network, connects through.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
work=$(mktemp -d /tmp/nadrix-try-test.XXXXXX)
xvfb=""
net=""
Cleanup() {
    [ -z "$net" ] || exec {net}<&-
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb"
    fi
    rm -rf "$work"
}
trap Cleanup EXIT

# A display of the test's own: the keys typed for the program go to no other test's window.
exec 9>"$work/display"
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 9>&-
for _ in $(seq 1 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { Fail "expected Xvfb to start; it said: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$work/display")
export NO_AT_BRIDGE=1 GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1

# Polls a condition every 0.1 s for up to $1 seconds.
WaitFor() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# The processes of try.sh's private network (the namespace held open by fd $net), in `inNetwork` as
# "PID COMMAND LINE". Builtins only, so the scan itself starts no process.
ScanNetwork() {
    local dir stat rest state args
    inNetwork=()
    for dir in /proc/[0-9]*; do
        [ "$dir/ns/net" -ef "/proc/$$/fd/$net" ] 2>/dev/null || continue
        { read -r stat <"$dir/stat"; } 2>/dev/null || continue
        rest=${stat##*) }
        read -r state _ <<<"$rest"
        [ "$state" = Z ] && continue
        { mapfile -d '' -t args <"$dir/cmdline"; } 2>/dev/null || continue
        inNetwork+=("${dir#/proc/} ${args[*]}")
    done
}

# The pid of the process in try.sh's network whose command line matches the pattern $1, in `found`.
Find() {
    local line
    found=""
    ScanNetwork
    for line in "${inNetwork[@]}"; do
        [[ "${line#* }" == $1 ]] && { found=${line%% *}; return 0; }
    done
    return 1
}

# Whether a process has ended (gone, or a zombie that its parent has yet to collect).
Ended() {
    local stat rest state
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
    rest=${stat##*) }
    read -r state _ <<<"$rest"
    [ "$state" = Z ]
}
Gone() { ! [ -e "/proc/$1" ]; }
InNetworkOrEnded() { Ended "$try" || ! [ "/proc/$try/ns/net" -ef /proc/$$/ns/net ]; }
ProgramOrTryEnded() { Find "*/bin/nadrixremote" || Ended "$try"; }
WindowOrProgramEnded() {
    window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -n 1)
    [ -n "$window" ] || Ended "$program"
}

# The processes that try.sh starts beside the program, by their command lines; each row is ended first in one
# run ("none": the program is closed with all of them running).
cases=(
    "none|"
    "the pretend unit|*/bin/fake_unit --address 127.0.0.1 *"
    "the announcement of the unit's address|avahi-publish -a -R nadrix-studio-a.local 127.0.0.1"
    "the announcement of the unit's service|avahi-publish -s -H nadrix-studio-a.local Studio A _quillnet._tcp 52000"
)
for row in "${cases[@]}"; do
    name=${row%%|*}
    first=${row#*|}
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -m 700 "$home/runtime"
    log="$home/try.log"
    # A home of its own: the program's settings and its one-instance lock are not those of this machine's user.
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
        XDG_RUNTIME_DIR=$home/runtime NADRIX_TRY_BUILT=1 bash "$top/scripts/try.sh" </dev/null >"$log" 2>&1 &
    try=$!

    # try.sh installs nothing and builds nothing here (the run has), then enters a network of its own.
    if ! WaitFor 300 InNetworkOrEnded || Ended "$try" || ! exec {net}<"/proc/$try/ns/net"; then
        Fail "$name: expected try.sh to enter a private network; it said: $(cat "$log")"
        kill "$try" 2>/dev/null
        wait "$try"
        continue
    fi
    program=""
    window=""
    stateFolder=""
    if WaitFor 60 ProgramOrTryEnded && [ -n "$found" ]; then
        program=$found
        stateFolder=$(tr '\0' '\n' <"/proc/$program/environ" | sed -n 's/^NADRIX_STATE=//p')
        WaitFor 30 WindowOrProgramEnded && [ -n "$window" ] ||
            Fail "$name: expected the program's window on $DISPLAY within 30 s; try.sh said: $(cat "$log")"
    else
        Fail "$name: expected the program to start within 60 s; try.sh said: $(cat "$log")"
    fi
    for pattern in "${cases[@]:1}"; do
        Find "${pattern#*|}" || Fail "$name: expected running beside the program: ${pattern#*|}"
    done

    # A share list, as the Plantory window asks for, starts Samba's RPC helpers.
    output=$(nsenter --net="/proc/$$/fd/$net" smbclient -L 127.0.0.1 -N 2>&1) ||
        Fail "$name: expected the share list; smbclient said: $output"
    Find "*samba-dcerpcd *" || Fail "$name: expected samba-dcerpcd running after a share list"
    [ -s "$stateFolder/smb/log/log.samba-dcerpcd" ] ||
        Fail "$name: expected samba-dcerpcd's log in $stateFolder/smb/log; came: $(ls "$stateFolder/smb/log" 2>&1)"

    # Ended before the program is closed, and collected by try.sh (gone, not a zombie), so that try.sh's own
    # attempt to end it finds no such process.
    if [ -n "$first" ]; then
        if Find "$first"; then
            kill -TERM "$found"
            WaitFor 10 Gone "$found" || Fail "$name: expected $found ($first) gone within 10 s of SIGTERM"
        fi
    fi

    # The user quits the program with Ctrl+Q in its window (the display has no window manager that would pass on
    # a click on the window's close box).
    if [ -n "$window" ]; then
        timeout 10 xdotool windowfocus --sync "$window" || Fail "$name: expected to focus the program's window"
        xdotool key ctrl+q
        WaitFor 30 Ended "$program" || Fail "$name: expected the program to end within 30 s of Ctrl+Q"
    fi
    if WaitFor 60 Ended "$try"; then
        wait "$try"
        status=$?
        [ $status -eq 0 ] || Fail "$name: expected try.sh to exit 0; came $status; it said: $(cat "$log")"
    else
        Fail "$name: expected try.sh to end within 60 s of the program"
    fi

    ScanNetwork
    if [ ${#inNetwork[@]} -ne 0 ]; then
        Fail "$name: expected no process left in try.sh's network; left: $(printf '\n  %s' "${inNetwork[@]}")"
        for line in "${inNetwork[@]}"; do kill -KILL "${line%% *}" 2>/dev/null; done
    fi
    wait "$try" 2>/dev/null
    if [ -z "$stateFolder" ]; then
        Fail "$name: expected NADRIX_STATE in the program's environment"
    elif [ -e "$stateFolder" ]; then
        Fail "$name: expected try.sh's state folder $stateFolder removed"
        rm -rf "$stateFolder"
    fi
    exec {net}<&-
    net=""
done

logsAfter=$(SambaLogs)
[ "$logsBefore" = "$logsAfter" ] || Fail "expected /var/log/samba unchanged (name, size, time); came:
$(diff <(echo "$logsBefore") <(echo "$logsAfter"))"
[ $failures -eq 0 ] &&
    echo "try.sh ends all it started and exits 0, whatever ended first, and writes no log of the machine"
exit $((failures > 0))
