#!/usr/bin/env bash
# Times the converter's spreadsheet commands on a made-up store, beside the plain CSV dump of the
# same table as the anchor:
#   dump --format csv | excel-csv | xlsx   of Products and ReqPos            aim: xlsx <= 10 x csv (zip compression)
#   load --replace and load (merge by ID) of what the csv dump wrote           aim: <= 4 x csv dump
# with the peak resident memory of each run.
#
#   bench/sheets_bench.sh [BUILD_DIR] [RECORDS]
#
# BUILD_DIR defaults to build/ beside this folder, with desksunduk-convert and make_fixture built;
# measure a Release build. RECORDS (per table) defaults to 65535.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
records=${2:-65535}
convert=$build/cli/desksunduk-convert
fixture=$build/bench/make_fixture
for exe in "$convert" "$fixture"; do
    [ -x "$exe" ] || { echo "missing $exe: build desksunduk-convert and make_fixture first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fixture" "$work/fixture" "$records" >/dev/null
"$convert" import --store "$work/s.mdb" "$work/fixture/pdb" 2>/dev/null

timed() {  # label, command...: prints seconds and peak memory, returns the seconds
    local label=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r secs kb <"$work/time"
    printf '  %-28s %6.2f s %7d KB\n' "$label" "$secs" "$kb" >&2
    echo "$secs"
}

echo "$records rows per table" >&2
for table in Products ReqPos; do
    echo "$table" >&2
    anchor=$(timed "dump csv" "$convert" dump --store "$work/s.mdb" --output "$work/$table.csv" "$table")
    excel=$(timed "dump excel-csv" "$convert" dump --store "$work/s.mdb" --format excel-csv \
        --output "$work/$table.excel.csv" "$table")
    xlsx=$(timed "dump xlsx" "$convert" dump --store "$work/s.mdb" --format xlsx --output "$work/$table.xlsx" "$table")
    replace=$(timed "load --replace" "$convert" load --store "$work/s.mdb" --replace "$table" "$work/$table.csv")
    # ReqPos has no ID: a load adds every row, and a second full table would pass the 65535 rows a
    # handheld file holds, which load refuses; so only the keyed table is merged.
    merge=0
    if [ "$table" != ReqPos ]; then
        merge=$(timed "load (merge)" "$convert" load --store "$work/s.mdb" "$table" "$work/$table.csv")
    fi
    awk -v a="$anchor" -v e="$excel" -v x="$xlsx" -v r="$replace" -v m="$merge" 'BEGIN {
        if (a < 0.01) a = 0.01
        printf "  ratios to the csv dump: excel-csv %.2f, xlsx %.2f (aim <= 10), load --replace %.2f", e / a, x / a, r / a
        if (m > 0) printf ", load %.2f", m / a
        printf " (aim <= 4)\n" }' >&2
done
