#!/usr/bin/env bash
# Times desksunduk-convert against the sqlite3 shell over the same rows: import of the eight
# handheld files beside the shell's .import of the same rows as CSV (one transaction), and export
# of the eight files beside the shell writing the eight tables as CSV. Prints the median wall time
# of RUNS runs of each, the ratios (converter / shell; aim <= 1.0, above 1.5 is a defect) and the
# peak resident memory.
#
#   bench/convert_bench.sh [BUILD_DIR] [RUNS] [RECORDS]
#
# BUILD_DIR defaults to build/ beside this folder, with desksunduk-convert and make_fixture built
# (cmake --build build --target desksunduk-convert make_fixture). RUNS defaults to 7, RECORDS
# (records per file) to 32767. Every run starts from a copy of the same store, so they are alike.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-7}
records=${3:-32767}
convert=$build/convert/desksunduk-convert
fixture=$build/bench/make_fixture

for exe in "$convert" "$fixture"; do
    [ -x "$exe" ] || { echo "missing $exe: build desksunduk-convert and make_fixture first" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is needed (package sqlite3)" >&2; exit 2; }
if [ ! -x /usr/bin/time ]; then
    echo "installing the package 'time' for /usr/bin/time" >&2
    apt-get install -y time >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tables="Products Categories Currencies StoresState StoresList ReqPos Requests Customers"

echo "fixture: 8 files of $records records in $work"
"$fixture" "$work/fixture" "$records"
echo "handheld files: $(du -cb "$work"/fixture/pdb/*.pdb | tail -1 | cut -f1) bytes," \
     "CSV: $(du -cb "$work"/fixture/csv/*.csv | tail -1 | cut -f1) bytes"

# An empty store with the schema, the starting point of every import of either tool.
"$convert" clear --store "$work/empty.mdb" 2>/dev/null

{
    echo "BEGIN;"
    for t in $tables; do echo ".import --csv --skip 1 $work/fixture/csv/ZN_$t.csv ZN_$t"; done
    echo "COMMIT;"
} >"$work/import.sql"
{
    echo ".headers on"
    echo ".mode csv"
    for t in $tables; do
        echo ".once $work/shell-out/ZN_$t.csv"
        echo "SELECT * FROM ZN_$t;"
    done
} >"$work/export.sql"
mkdir -p "$work/shell-out" "$work/convert-out"

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# measure LABEL PREPARE COMMAND...: PREPARE runs before every run, outside the timing.
# Sets $med (seconds) and $rss (largest peak resident set, KB).
measure() {
    local label=$1 prepare=$2
    shift 2
    local times=() peak=0 i t0 t1 r
    for ((i = 0; i < runs; i++)); do
        $prepare
        t0=$(date +%s.%N)
        if ! /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/stderr"; then
            echo "$label failed:" >&2
            cat "$work/stderr" >&2
            exit 1
        fi
        t1=$(date +%s.%N)
        times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')")
        r=$(tail -1 "$work/rss")
        [ "$r" -gt "$peak" ] && peak=$r
    done
    med=$(printf '%s\n' "${times[@]}" | median)
    rss=$peak
    printf '%-46s median %7.3f s   peak RSS %7d KB   (runs: %s)\n' "$label" "$med" "$rss" "${times[*]}"
}

fresh_convert() { cp "$work/empty.mdb" "$work/convert.mdb"; }
fresh_shell() { cp "$work/empty.mdb" "$work/shell.mdb"; }
full_convert() { cp "$work/convert-full.mdb" "$work/convert.mdb"; }
fresh_folder() { rm -rf "$work/sunduk-data"; }
nothing() { :; }

echo
measure "desksunduk-convert import (empty store)" fresh_convert \
    "$convert" import --store "$work/convert.mdb" "$work/fixture/pdb"
import_convert=$med
cp "$work/convert.mdb" "$work/convert-full.mdb"
measure "sqlite3 .import of the CSV, one transaction" fresh_shell \
    sqlite3 -batch "$work/shell.mdb" ".read $work/import.sql"
import_shell=$med
measure "desksunduk-convert import (over a full store)" full_convert \
    "$convert" import --store "$work/convert.mdb" "$work/fixture/pdb"
measure "desksunduk-convert import --data-dir" fresh_folder \
    "$convert" import --data-dir "$work/sunduk-data" "$work/fixture/pdb"

# Both tools must have stored the same rows, or the comparison means nothing.
for t in $tables; do
    if ! cmp -s <("$convert" dump --store "$work/convert-full.mdb" "$t" 2>/dev/null) \
                <("$convert" dump --store "$work/shell.mdb" "$t" 2>/dev/null); then
        echo "the two stores differ in $t" >&2
        exit 1
    fi
done
echo "both stores hold the same rows"

cp "$work/convert-full.mdb" "$work/convert.mdb"
measure "desksunduk-convert export" nothing \
    "$convert" export --store "$work/convert.mdb" "$work/convert-out"
export_convert=$med
measure "sqlite3 writing the eight tables as CSV" nothing \
    sqlite3 -batch "$work/shell.mdb" ".read $work/export.sql"
export_shell=$med
for t in $tables; do
    cmp -s <(tail -c +79 "$work/convert-out/ZN_$t.pdb") <(tail -c +79 "$work/fixture/pdb/ZN_$t.pdb") ||
        { echo "exported ZN_$t.pdb differs from the fixture beyond its header" >&2; exit 1; }
done
echo "exported files equal the fixture beyond their headers"

echo
awk -v a="$import_convert" -v b="$import_shell" 'BEGIN { printf "import ratio (converter / shell): %.2f\n", a / b }'
awk -v a="$export_convert" -v b="$export_shell" 'BEGIN { printf "export ratio (converter / shell): %.2f\n", a / b }'
