#!/usr/bin/env bash
# Installs what is missing, builds, and starts DeskSundukKD (or the program named) in the working folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${1:-DeskSundukKD}"
case "$program" in
  DeskSundukKD|DeskSunduk) ;;
  *) echo "usage: $0 [DeskSundukKD|DeskSunduk]" >&2; exit 2 ;;
esac
source "$here/scripts/deps.sh"
install_deps run
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j "$(nproc)" --target "$program"
# DeskSunduk's Data folder in the working folder, like DeskSundukKD's store, never inside build/.
if [[ "$program" == DeskSunduk ]]; then exec "$here/build/ui/$program" --data-dir "$PWD/Data"; fi
exec "$here/build/ui/$program"
