#!/bin/bash
# Installs the packages that building and running the program need (scripts/packages-program.txt), builds the
# program alone and starts it. It starts no service of its own. Arguments go to the program (a unit to
# preselect).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" program
bash "$top/scripts/build.sh" nadrixremote
exec "${NADRIX_BUILD_DIR:-$top/build}/bin/nadrixremote" "$@"
