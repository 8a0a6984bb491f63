#!/usr/bin/env bash
# Saves a picture of each of the nine tabs of DeskSundukKD, run under Xvfb on a small made-up
# store, into the folder given: scripts/screenshots.sh <folder>. For looking at the layout.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:?usage: $0 <folder for the pictures>}")"
build="$(realpath -m "${BUILD_DIR:-$here/build}")"  # the program runs from another folder

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target DeskSundukKD make_fixture_store >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/ui/form/make_fixture_store" KD "$work/Sundukon14.mdb" 6
printf 'C:\\Palm\\desktop\\User\\Backup\r\nC:\\Palm\\desktop\\User\\Install\r\n' >"$work/DeskSunduk.ini"
mkdir -p "$out"

export SHOTS_OUT="$out" SHOTS_WORK="$work" SHOTS_PROGRAM="$build/ui/DeskSundukKD"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  set -euo pipefail
  cd "$SHOTS_WORK"
  export XDG_RUNTIME_DIR="$SHOTS_WORK/runtime"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  "$SHOTS_PROGRAM" & program=$!
  window="$(xdotool search --sync --onlyvisible --pid "$program" 2>/dev/null | head -n 1)"
  sleep 1
  xdotool windowfocus --sync "$window" || true
  names=(1-products 2-categories 3-currencies 4-stock 5-stores 6-revenue 7-requests 8-customers 9-export-import)
  for name in "${names[@]}"; do
    sleep 0.5
    import -window "$window" "$SHOTS_OUT/tab$name.png"
    xdotool key --clearmodifiers ctrl+Tab
  done
  kill "$program"; wait "$program" 2>/dev/null || true
'
ls "$out"
