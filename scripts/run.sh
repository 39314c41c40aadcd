#!/bin/bash
# Installs what the program needs, builds it and starts it. Arguments go to the program (a unit to preselect).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh"
exec "${NADRIX_BUILD_DIR:-$top/build}/bin/nadrixremote" "$@"
