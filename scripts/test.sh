#!/bin/bash
# Installs what is missing of the program's, the services' and the tests' packages (Debian 12, apt-get), builds
# everything, starts the real peers (D-Bus, Avahi, Samba, Xvfb), runs every test inside a private session bus
# (GVfs mounts need one) and stops the peers again. Extra arguments go to ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NADRIX_BUILD_DIR:-$top/build}
export NADRIX_STATE=${NADRIX_STATE:-/tmp/nadrix-services}
bash "$top/scripts/deps.sh" program services tests
bash "$top/scripts/build.sh"
# The services stop however the run ends, also when one of them fails to start; one that does not stop fails
# the run.
runtime=""
StopServices() {
    local status=$?
    # The session's runtime folder goes too (the session has unmounted GVfs's folder in it by then).
    [ -z "$runtime" ] || rm -rf --one-file-system "$runtime" || true
    if ! bash "$top/scripts/services-down.sh" >/dev/null; then
        echo "test.sh: the test services did not all stop" >&2
        [ $status -ne 0 ] || status=1
    fi
    exit $status
}
trap StopServices EXIT
bash "$top/scripts/services-up.sh"
export DISPLAY=$(cat "$NADRIX_STATE/DISPLAY")
runtime=$(mktemp -d /tmp/nadrix-runtime.XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
export GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1
export NO_AT_BRIDGE=1
cd "$build"
# A test that fails counts at once: it is never run a second time to pass.
bash "$top/scripts/session.sh" ctest --output-on-failure -j "$(nproc)" "$@"
# A whole run (no ctest arguments, as CI runs it) also fuzzes the network XML readers for a while.
if [ $# -eq 0 ]; then
    bash "$top/scripts/fuzz.sh"
fi
