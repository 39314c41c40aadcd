#!/bin/bash
# Installs the missing Debian packages of the lists named as arguments (as root, or through sudo):
#   program   packages-program.txt   building and running the program
#   services  packages-services.txt  the loopback services that the tests and try.sh start
#   tests     packages.txt           the tests, benchmarks, fuzzing and formatting
# usage: bash scripts/deps.sh LIST...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || { echo "usage: $0 program|services|tests..." >&2; exit 2; }
packages=()
for list in "$@"; do
    case "$list" in
    program) file=$here/packages-program.txt ;;
    services) file=$here/packages-services.txt ;;
    tests) file=$here/packages.txt ;;
    *) echo "$0: no package list '$list' (program, services, tests)" >&2; exit 2 ;;
    esac
    mapfile -t -O "${#packages[@]}" packages < <(grep -v -e '^#' -e '^$' "$file")
done
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
