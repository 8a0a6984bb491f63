#!/usr/bin/env bash
# Saves pictures of both window programs, each run under Xvfb on a small made-up store, into the
# folder given: scripts/screenshots.sh <folder>. For each program (prefix kd- or sunduk-): the nine
# tabs, an open lookup list (tab 1's "Валюта"), the navigator reached by the keyboard, a deletion's
# confirmation box, the folder chooser, the price change dialog, the find bar and its list of matches;
# then the reports (report-*) and page 1 of their PDFs. For looking at the layout.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:?usage: $0 <folder for the pictures>}")"
build="$(realpath -m "${BUILD_DIR:-$here/build}")"  # the programs run from another folder

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target DeskSundukKD DeskSunduk make_fixture_store >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/ui/form/make_fixture_store" KD "$work/Sundukon14.mdb" 6
"$build/ui/form/make_fixture_store" Sunduk "$work/Data" 6
printf 'C:\\Palm\\desktop\\User\\Backup\r\nC:\\Palm\\desktop\\User\\Install\r\n' >"$work/DeskSunduk.ini"
mkdir -p "$out"

export SHOTS_OUT="$out" SHOTS_WORK="$work" SHOTS_BUILD="$build"
# The window programs need the X server, not the platform the tests use.
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash -c '
  set -euo pipefail
  cd "$SHOTS_WORK"
  export XDG_RUNTIME_DIR="$SHOTS_WORK/runtime"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"

  # The window, or with a box or list open the part of the screen around it.
  shot() { import -window "$window" "$SHOTS_OUT/$prefix-$1.png"; }
  screen_shot() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    local left=$((X > 40 ? X - 40 : 0)) top=$((Y > 40 ? Y - 40 : 0))
    import -window root -crop "$((WIDTH + 80))x$((HEIGHT + 80))+$left+$top" +repage "$SHOTS_OUT/$prefix-$1.png"
  }
  click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.5; }
  key() { xdotool key --clearmodifiers "$@"; sleep 0.5; }

  pictures() {  # prefix, then the program and its arguments
    prefix="$1"; shift
    "$@" & program=$!
    window="$(xdotool search --sync --onlyvisible --pid "$program" 2>/dev/null | head -n 1)"
    sleep 2.5  # past the status bar'"'"'s first message
    xdotool windowfocus --sync "$window" || true
    local names=(1-products 2-categories 3-currencies 4-stock 5-stores 6-revenue 7-requests 8-customers
                 9-export-import)
    for name in "${names[@]}"; do
      sleep 0.5
      shot "tab$name"
      key ctrl+Next
    done
    # Back on tab 1: the currency of the first product, its list opened from the keyboard.
    click 565 104
    key alt+Down
    screen_shot lookup-currency
    key Escape
    key Escape
    # Tab 5, by its caption: Shift+Tab from the notes reaches the navigator, one stop, whose arrow
    # keys come to the delete button; it asks first, and the answer is No.
    click 70 13
    click 300 300
    key shift+Tab
    key Right Right Right Right Right
    shot navigator-on-delete
    key space
    screen_shot confirm-delete
    key Escape
    # Tab 9, by its caption: the import folder'"'"'s chooser.
    click 540 33
    click 392 97
    sleep 1
    screen_shot folder-chooser
    key Escape
    # Tab 1, by its caption: "Изменить цены…" from the grid'"'"'s context menu, 10 % typed in.
    click 50 13
    xdotool mousemove --window "$window" 300 104 click 3; sleep 0.5
    key Up Return
    sleep 1
    dialog="$(xdotool search --sync --onlyvisible --name "Изменить цены" | head -n 1)"
    xdotool type --delay 50 10; sleep 0.5
    import -window "$dialog" "$SHOTS_OUT/$prefix-prices-dialog.png"
    key Escape
    # The find bar on tab 4, by its caption: Ctrl+F, a text, F3 to its first match; then every
    # match of all tables in the list that Enter opens.
    click 515 13
    key ctrl+f
    xdotool type --delay 50 "склад"; sleep 0.3
    key F3
    shot find-bar
    click 210 338  # "во всех таблицах"
    click 100 338  # back into the text
    key End Return
    sleep 0.5
    screen_shot find-list
    key Escape
    key Escape
    kill "$program"; wait "$program" 2>/dev/null || true
  }

  pictures kd "$SHOTS_BUILD/ui/DeskSundukKD"
  pictures sunduk "$SHOTS_BUILD/ui/DeskSunduk" --data-dir "$SHOTS_WORK/Data"
'
# Reports: every report in the reports window (the status bar's "Отчёты…") on the small shop of
# the tests, and revenue by day; each saved as PDF by the window, whose first page is pictured.
cmake --build "$build" --target report_screenshots >/dev/null
env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  env XDG_RUNTIME_DIR="$work/runtime" "$build/ui/reports/report_screenshots" "$work/reports.mdb" "$out" 2>/dev/null
for pdf in "$out"/report-*.pdf; do
  pdftoppm -r 60 -png -f 1 -l 1 -singlefile "$pdf" "${pdf%.pdf}-pdf"
done

ls "$out"
