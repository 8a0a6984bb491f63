#!/usr/bin/env bash
# Times desksunduk-convert against the sqlite3 shell over the same rows, for both store kinds
# (--store: DeskSundukKD, --data-dir: DeskSunduk), with the keyed tables' records in ID order and
# shuffled, at each given number of records per file:
#   import  beside the shell's .import of the same rows as CSV (one transaction)   aim <= 0.75
#   export  beside the shell writing the eight tables as CSV                       aim <= 0.60
#   dump    of each table (one process a table) beside `sqlite3 -csv` of it        aim <= 1.00
# Each ratio is taken from runs interleaved with its anchor's, so both see the same machine.
# Also prints the DeskSunduk export beside the DeskSundukKD one (aim <= 1.0), how the import time
# grows from one size to the next (aim <= 2.2 for double the records) and the peak resident memory
# beside the size of the handheld files (aim: below it), also less what the bare program holds.
#
#   bench/convert_bench.sh [BUILD_DIR] [RUNS] [RECORDS...]
#
# BUILD_DIR defaults to build/ beside this folder, with desksunduk-convert and make_fixture built
# (cmake --build build --target desksunduk-convert make_fixture); measure a Release build. RUNS
# defaults to 5, RECORDS to "32767 65535". Every run starts from a copy of the same store.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(32767 65535)
convert=$build/cli/desksunduk-convert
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

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# timed PREPARE COMMAND: runs PREPARE, then COMMAND (a shell command line) under /usr/bin/time.
# Appends the wall time to $times_out and keeps the largest peak RSS (KB) in $peak_out.
timed() {
    eval "$1"
    local t0 t1 r
    t0=$(date +%s.%N)
    if ! /usr/bin/time -f %M -o "$work/rss" bash -c "$2" >/dev/null 2>"$work/stderr"; then
        echo "failed: $2" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    t1=$(date +%s.%N)
    times_out+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')")
    r=$(tail -1 "$work/rss")
    [ "$r" -gt "$peak_out" ] && peak_out=$r
    return 0
}

# pair LABEL PREP_A CMD_A PREP_B CMD_B: RUNS interleaved runs of A (ours) and B (its anchor).
# Sets $med_a, $med_b, $rss_a.
pair() {
    local label=$1 i ta=() tb=() pa=0 pb=0
    for ((i = 0; i < runs; i++)); do
        times_out=() peak_out=$pa
        timed "$2" "$3"
        ta+=("${times_out[0]}") pa=$peak_out
        times_out=() peak_out=$pb
        timed "$4" "$5"
        tb+=("${times_out[0]}") pb=$peak_out
    done
    med_a=$(printf '%s\n' "${ta[@]}" | median)
    med_b=$(printf '%s\n' "${tb[@]}" | median)
    rss_a=$pa
    printf '  %-34s %7.3f s  anchor %7.3f s  ratio %5s  peak RSS %6d KB\n' "$label" "$med_a" "$med_b" \
        "$(ratio "$med_a" "$med_b")" "$rss_a"
}

same_rows() {  # same_rows STORE_OPTION_A PATH_A STORE_OPTION_B PATH_B
    local t
    for t in $tables; do
        cmp -s <("$convert" dump "$1" "$2" "$t" 2>/dev/null) <("$convert" dump "$3" "$4" "$t" 2>/dev/null) ||
            { echo "the stores $2 and $4 differ in $t" >&2; exit 1; }
    done
}

same_files() {  # same_files FOLDER_A FOLDER_B: equal beyond their headers (which hold the time)
    local t
    for t in $tables; do
        cmp -s <(tail -c +79 "$1/ZN_$t.pdb") <(tail -c +79 "$2/ZN_$t.pdb") ||
            { echo "$1/ZN_$t.pdb differs from $2/ZN_$t.pdb beyond its header" >&2; exit 1; }
    done
}

# An empty store of each kind with the schema, the start of every import, as the shell's starts
# from an empty copy of the store: only an import creates a store, and making the eight table files
# of a data folder is no part of importing rows.
"$fixture" "$work/one" 1
"$convert" import --store "$work/empty.mdb" "$work/one/pdb" 2>/dev/null
"$convert" clear --store "$work/empty.mdb" 2>/dev/null
"$convert" import --data-dir "$work/empty-data" "$work/one/pdb" 2>/dev/null
"$convert" clear --data-dir "$work/empty-data" 2>/dev/null
dump_loop() {  # the command line dumping every table of a store, one process each
    echo "for t in $tables; do \"$convert\" dump $1 \"$2\" \$t || exit 1; done"
}
shell_dump_loop="for t in $tables; do sqlite3 -csv -header \"$work/shell.mdb\" \"SELECT * FROM ZN_\$t\" || exit 1; done"

# What the program holds before it does anything (its libraries), for the memory beside the files.
/usr/bin/time -f %M -o "$work/rss" "$convert" --help >/dev/null
bare_kb=$(tail -1 "$work/rss")
echo "the converter alone (--help): peak RSS $bare_kb KB"

declare -A import_time export_time
summary=()
for records in "${sizes[@]}"; do
    for order in ordered shuffled; do
        fx=$work/fixture-$records-$order
        if [ "$order" = shuffled ]; then "$fixture" --shuffled "$fx" "$records"; else "$fixture" "$fx" "$records"; fi
        pdb_kb=$(($(du -cb "$fx"/pdb/*.pdb | tail -1 | cut -f1) / 1024))
        echo
        echo "== $records records per file, keyed tables $order; handheld files $pdb_kb KB"
        {
            echo "BEGIN;"
            for t in $tables; do echo ".import --csv --skip 1 $fx/csv/ZN_$t.csv ZN_$t"; done
            echo "COMMIT;"
        } >"$work/import.sql"
        {
            echo ".headers on"
            echo ".mode csv"
            for t in $tables; do echo ".once $work/shell-out/ZN_$t.csv" && echo "SELECT * FROM ZN_$t;"; done
        } >"$work/export.sql"
        mkdir -p "$work/shell-out"
        shell_import="sqlite3 -batch \"$work/shell.mdb\" \".read $work/import.sql\""
        shell_export="sqlite3 -batch \"$work/shell.mdb\" \".read $work/export.sql\""
        fresh_shell="cp \"$work/empty.mdb\" \"$work/shell.mdb\""

        for kind in KD DS; do
            if [ $kind = KD ]; then
                name=DeskSundukKD opt=--store store=$work/convert.mdb
                fresh="cp \"$work/empty.mdb\" \"$store\""
            else
                name=DeskSunduk opt=--data-dir store=$work/data
                fresh="rm -rf \"$store\" && cp -r \"$work/empty-data\" \"$store\""
            fi
            echo " $name"
            pair "import" "$fresh" "\"$convert\" import $opt \"$store\" \"$fx/pdb\"" \
                "$fresh_shell" "$shell_import"
            import_time[$kind-$order-$records]=$med_a
            summary+=("$(printf '%-12s %5d %-8s import  %5s  RSS %6d KB, %6d KB above the bare program, files %6d KB' \
                "$name" "$records" "$order" "$(ratio "$med_a" "$med_b")" "$rss_a" $((rss_a - bare_kb)) "$pdb_kb")")
            same_rows $opt "$store" --store "$work/shell.mdb"
            rm -rf "$work/out-$kind"
            mkdir -p "$work/out-$kind"
            pair "export" ":" "\"$convert\" export $opt \"$store\" \"$work/out-$kind\"" \
                ":" "$shell_export"
            export_time[$kind]=$med_a
            summary+=("$(printf '%-12s %5d %-8s export  %5s  RSS %6d KB, %6d KB above the bare program, files %6d KB' \
                "$name" "$records" "$order" "$(ratio "$med_a" "$med_b")" "$rss_a" $((rss_a - bare_kb)) "$pdb_kb")")
            pair "dump, one process a table" ":" "$(dump_loop $opt "$store")" ":" "$shell_dump_loop"
            summary+=("$(printf '%-12s %5d %-8s dump    %5s' "$name" "$records" "$order" "$(ratio "$med_a" "$med_b")")")
        done
        # Rows the same whatever the file order and the store kind, and so are the exported files.
        same_files "$work/out-KD" "$work/out-DS"
        if [ "$order" = ordered ]; then
            same_files "$work/out-KD" "$fx/pdb"
            rm -rf "$work/ordered-out" && cp -r "$work/out-KD" "$work/ordered-out"
        else
            same_files "$work/out-KD" "$work/ordered-out"
        fi
        echo "  stores equal the shell's; exported files equal the fixture's rows in ID order"
        summary+=("$(printf '%-12s %5d %-8s export DeskSunduk / DeskSundukKD %5s' "both" "$records" "$order" \
            "$(ratio "${export_time[DS]}" "${export_time[KD]}")")")
        rm -rf "$fx"
    done
done

echo
echo "== ratios (import <= 0.75, export <= 0.60, dump <= 1.00 of the sqlite3 shell)"
printf '%s\n' "${summary[@]}"
if [ ${#sizes[@]} -gt 1 ]; then
    echo "== growth of the import time from ${sizes[0]} to ${sizes[1]} records (aim <= 2.2 for double)"
    for kind in KD DS; do
        for order in ordered shuffled; do
            printf '%-12s %-8s %5s\n' "$kind" "$order" \
                "$(ratio "${import_time[$kind-$order-${sizes[1]}]}" "${import_time[$kind-$order-${sizes[0]}]}")"
        done
    done
fi
