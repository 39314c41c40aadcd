#!/bin/bash
# Builds the benchmarks and runs each against the real peers (the test services), printing the figures that
# the README's measurements come from. Leaves the services running (scripts/services-down.sh stops them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NADRIX_BUILD_DIR:-$top/build}
export NADRIX_STATE=${NADRIX_STATE:-/tmp/nadrix-services}
bash "$top/scripts/build.sh"
bash "$top/scripts/services-up.sh"
export DISPLAY=$(cat "$NADRIX_STATE/DISPLAY") NO_AT_BRIDGE=1
HOME=$(mktemp -d)
export HOME
cd "$build/bin"
echo "== one unit command beside a bare TCP exchange, both against a fast peer in another process"
./bench_unit_command 21
echo "== start-up to the main window shown"
./bench_startup ./nadrixremote "Belvan Remote Control" ./bench_minimal_frame "Minimal Frame" 15
echo "== Avahi announcement to the chooser: 1, 50 and 200 units, alone and after 64 silent ones"
./bench_discovery 5 2>/dev/null | grep -v -e '^Established' -e 'SIGTERM'
echo "== help windows opened and closed"
./bench_help_windows 20 2>/dev/null
echo "== 50 MB download beside the curl program and libcurl"
./bench_http_fetch 9
echo "== the network XML reader on hostile documents"
./bench_xml_reader 7
echo "== copying to the unit's share through GVfs beside gio copy, smbclient and cp"
runtime=$(mktemp -d)
chmod 700 "$runtime"
CopyBenchmark() {
    XDG_RUNTIME_DIR=$runtime GVFS_REMOTE_VOLUME_MONITOR_IGNORE=1 bash "$top/scripts/session.sh" ./bench_nice_copy "$@" 2>&1 |
        grep -v -e '^dbus-daemon' -e 'Kerberos auth' -e 'keyring/control' -e '^discover_other_daemon'
}
CopyBenchmark 11 file
CopyBenchmark 3 folder
echo "== click to page loaded: Plantory beside Help"
./bench_plantory_open 15
