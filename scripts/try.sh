#!/bin/bash
# Tries the program on this one machine, without a Nadrix unit (Debian 12, as root, on the display in $DISPLAY):
# installs the packages of the program and of the loopback services (packages-program.txt,
# packages-services.txt), builds the program and the pretend unit, then in a private network and private /run
# folders (so that nothing of this machine's own D-Bus, Avahi or Samba is touched, nothing is announced on the
# real network, and no account is added to this machine) starts the system D-Bus, Avahi on the private
# loopback, Samba on 127.0.0.1 with the share "Studio A HD", a pretend unit "Studio A" of version 1.8 answering
# on 127.0.0.1 and announced on Avahi, and the program. When the program ends, everything this script started
# stops. Arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NADRIX_BUILD_DIR:-$top/build}

case "${NADRIX_TRY_STAGE:-}" in
"")
    if [ -z "${DISPLAY:-}" ]; then
        echo "try.sh: no display (\$DISPLAY is empty); the program opens a window" >&2
        exit 1
    fi
    # The tests run this script inside a test run that has built everything already (NADRIX_TRY_BUILT set): a
    # build there would copy the pages afresh while other tests read them.
    if [ -z "${NADRIX_TRY_BUILT:-}" ]; then
        bash "$top/scripts/deps.sh" program services
        bash "$top/scripts/build.sh" nadrixremote nadrixweb nadrix_data fake_unit
    fi
    # The X display is reached through its socket file, which the private network keeps.
    exec env NADRIX_TRY_STAGE=private unshare --net --mount --fork --propagation private bash "$0" "$@"
    ;;
private)
    ip link set lo up
    for folder in /run/dbus /run/avahi-daemon /run/samba /var/run/samba; do
        mkdir -p "$folder"
        mount -t tmpfs tmpfs "$folder"
    done
    NADRIX_STATE=$(mktemp -d /tmp/nadrix-try.XXXXXX)
    export NADRIX_STATE NADRIX_KEEP_DISPLAY=1
    # A trap runs under set -e too: a step that fails must not skip the next one. Services that do not stop
    # (services-down.sh names them) fail the run, unless the program failed first.
    StopServices() {
        local status=$?
        if ! bash "$top/scripts/services-down.sh" >/dev/null; then
            echo "try.sh: the services did not all stop" >&2
            [ $status -ne 0 ] || status=1
        fi
        rm -rf "$NADRIX_STATE" || { [ $status -ne 0 ] || status=1; }
        exit $status
    }
    trap StopServices EXIT
    bash "$top/scripts/services-up.sh"
    NADRIX_TRY_STAGE=session bash "$top/scripts/session.sh" bash "$0" "$@"
    ;;
session)
    pids=()
    # Each process started here is ended and waited for; one that has ended already (kill fails) must not stop
    # the clean-up of the others, nor make the program's own exit status.
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait' EXIT
    # The pretend unit answers the unit's commands; its drive is the local Samba's "Studio A HD".
    coproc unit { exec "$build/bin/fake_unit" --address 127.0.0.1 --version 1.8.20090101 --model Nadrix; }
    pids+=("$unit_PID")
    read -r ready <&"${unit[0]}"
    [ "$ready" = ready ] || { echo "try.sh: the pretend unit did not start: $ready" >&2; exit 1; }
    avahi-publish -a -R nadrix-studio-a.local 127.0.0.1 >/dev/null 2>&1 &
    pids+=("$!")
    avahi-publish -s -H nadrix-studio-a.local "Studio A" _quillnet._tcp 52000 >/dev/null 2>&1 &
    pids+=("$!")
    echo "Studio A is announced; starting the program (close its window to stop everything)."
    "$build/bin/nadrixremote" "$@"
    ;;
esac
