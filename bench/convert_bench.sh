#!/usr/bin/env bash
# Times desksunduk-convert against two anchors over the same rows, for both store kinds (--store:
# DeskSundukKD, --data-dir: DeskSunduk), with the keyed tables' records in ID order and shuffled,
# at each given number of records per file:
#   the floor (bench/floor.c: the same import or export in C over SQLite alone)     aim <= 1.15
#   the sqlite3 shell: import beside its .import of the same rows as CSV (one transaction),
#   export beside it writing the eight tables as CSV, dump of each table (one process a table)
#   beside `sqlite3 -csv` of it                           aim: import <= 0.75, export <= 0.50, dump <= 1.00
# Ours, the floor and the shell run interleaved, so all see the same machine; medians are shown.
# Also prints the shuffled import beside the one in ID order (aim <= 1.1), the DeskSunduk import
# and export beside the DeskSundukKD ones (aim <= 1.1 and <= 1.0), `load --replace` of a table
# beside the shell's .import of the same CSV (aim <= 1.2), how the import time grows from one size
# to the next (aim <= 2.2 for double the records) and the peak resident memory beside the size of
# the handheld files (aim: below it), also less what the bare program holds. Every store an import
# made is checked: the rows equal the shell's, the whole store (sqlite3 .dump) equals the floor's
# and the one from the files in ID order, and PRAGMA integrity_check passes.
#
#   bench/convert_bench.sh [--short] [BUILD_DIR] [RUNS] [RECORDS...]
#
# BUILD_DIR defaults to build/ beside this folder, with desksunduk-convert, make_fixture and floor
# built (cmake --build build --target desksunduk-convert make_fixture floor); measure a Release
# build. RUNS defaults to 5, RECORDS to "32767 65535"; --short means 3 runs of 32767 records.
# Every run starts from a copy of the same store.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
short=0
if [ "${1:-}" = --short ]; then short=1; shift; fi
build=${1:-$here/../build}
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(32767 65535)
if [ $short = 1 ]; then runs=3 sizes=(32767); fi
convert=$build/cli/desksunduk-convert
fixture=$build/bench/make_fixture
floor=$build/bench/floor

for exe in "$convert" "$fixture" "$floor"; do
    [ -x "$exe" ] || { echo "missing $exe: build desksunduk-convert, make_fixture and floor first" >&2; exit 2; }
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

# trio LABEL PREP_A CMD_A PREP_F CMD_F PREP_B CMD_B: RUNS interleaved runs of A (ours), F (the
# floor) and B (the shell, or what $b_name names). Sets $med_a, $med_f, $med_b, $rss_a. Without a
# floor, CMD_F is empty.
trio() {
    local label=$1 i ta=() tf=() tb=() pa=0 pf=0 pb=0
    for ((i = 0; i < runs; i++)); do
        times_out=() peak_out=$pa
        timed "$2" "$3"
        ta+=("${times_out[0]}") pa=$peak_out
        if [ -n "$5" ]; then
            times_out=() peak_out=$pf
            timed "$4" "$5"
            tf+=("${times_out[0]}") pf=$peak_out
        fi
        times_out=() peak_out=$pb
        timed "$6" "$7"
        tb+=("${times_out[0]}") pb=$peak_out
    done
    med_a=$(printf '%s\n' "${ta[@]}" | median)
    med_b=$(printf '%s\n' "${tb[@]}" | median)
    med_f=
    rss_a=$pa
    if [ -n "$5" ]; then
        med_f=$(printf '%s\n' "${tf[@]}" | median)
        printf '  %-28s %7.3f s  floor %7.3f s  ratio %5s  %6s %7.3f s  ratio %5s  peak RSS %6d KB\n' "$label" \
            "$med_a" "$med_f" "$(ratio "$med_a" "$med_f")" "${b_name:-shell}" "$med_b" "$(ratio "$med_a" "$med_b")" "$rss_a"
    else
        printf '  %-28s %7.3f s  %28s  %6s %7.3f s  ratio %5s  peak RSS %6d KB\n' "$label" "$med_a" "" \
            "${b_name:-shell}" "$med_b" "$(ratio "$med_a" "$med_b")" "$rss_a"
    fi
}

same_rows() {  # same_rows STORE_OPTION_A PATH_A STORE_OPTION_B PATH_B
    local t
    for t in $tables; do
        cmp -s <("$convert" dump "$1" "$2" "$t" 2>/dev/null) <("$convert" dump "$3" "$4" "$t" 2>/dev/null) ||
            { echo "the stores $2 and $4 differ in $t" >&2; exit 1; }
    done
}

store_files() {  # store_files KIND STORE: the SQLite files of a store, the data folder's in table order
    if [ "$1" = KD ]; then echo "$2"; else for t in $tables; do ls "$2"/$t.* ; done; fi
}

# The stock history (StockImports, StockMoves) holds the time and the folder of each import, so its
# rows are left out of the dumps; the moves of the last import are compared by themselves.
last_moves="SELECT STORE_ID, PRODUCT_ID, QTY_BEFORE, QTY_AFTER, SOLD FROM StockMoves
            WHERE IMPORT_ID = (SELECT max(ID) FROM StockImports) ORDER BY STORE_ID, PRODUCT_ID"
same_store() {  # same_store KIND STORE_A STORE_B: one dump, the same moves, both pass the integrity check
    local f a b
    a=$(for f in $(store_files "$1" "$2"); do sqlite3 "$f" .dump; done | grep -Ev '^INSERT INTO Stock(Imports|Moves) ' | md5sum)
    b=$(for f in $(store_files "$1" "$3"); do sqlite3 "$f" .dump; done | grep -Ev '^INSERT INTO Stock(Imports|Moves) ' | md5sum)
    [ "$a" = "$b" ] || { echo "the stores $2 and $3 differ (sqlite3 .dump)" >&2; exit 1; }
    a=$(sqlite3 "$(store_files "$1" "$2" | head -1)" "$last_moves" | md5sum)
    b=$(sqlite3 "$(store_files "$1" "$3" | head -1)" "$last_moves" | md5sum)
    [ "$a" = "$b" ] || { echo "the stores $2 and $3 differ in the stock moves of the import" >&2; exit 1; }
    for f in $(store_files "$1" "$2"); do
        [ "$(sqlite3 "$f" 'PRAGMA integrity_check')" = ok ] || { echo "$f fails the integrity check" >&2; exit 1; }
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

declare -A import_time export_time floor_import
summary=()
for records in "${sizes[@]}"; do
    for order in ordered shuffled; do
        fx=$work/fixture-$records-$order
        if [ "$order" = shuffled ]; then "$fixture" --shuffled "$fx" "$records"; else "$fixture" "$fx" "$records"; fi
    done
    for order in ordered shuffled; do
        fx=$work/fixture-$records-$order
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
                name=DeskSundukKD opt=--store store=$work/convert.mdb floor_store=$work/floor.mdb low=kd
                fresh="cp \"$work/empty.mdb\" \"$store\""
                fresh_floor="cp \"$work/empty.mdb\" \"$floor_store\""
            else
                name=DeskSunduk opt=--data-dir store=$work/data floor_store=$work/floor-data low=ds
                fresh="rm -rf \"$store\" && cp -r \"$work/empty-data\" \"$store\""
                fresh_floor="rm -rf \"$floor_store\" && cp -r \"$work/empty-data\" \"$floor_store\""
            fi
            echo " $name"
            trio "import" "$fresh" "\"$convert\" import $opt \"$store\" \"$fx/pdb\"" \
                "$fresh_floor" "\"$floor\" import $low \"$floor_store\" \"$fx/pdb\"" "$fresh_shell" "$shell_import"
            import_time[$kind-$order-$records]=$med_a
            floor_import[$kind]=$med_f
            summary+=("$(printf '%-12s %5d %-8s import  floor %5s  shell %5s  RSS %6d KB, %6d KB above the bare program, files %6d KB' \
                "$name" "$records" "$order" "$(ratio "$med_a" "$med_f")" "$(ratio "$med_a" "$med_b")" "$rss_a" \
                $((rss_a - bare_kb)) "$pdb_kb")")
            same_rows $opt "$store" --store "$work/shell.mdb"
            same_store $kind "$store" "$floor_store"
            if [ "$order" = ordered ]; then
                rm -rf "$work/ordered-$kind" && cp -r "$store" "$work/ordered-$kind"
            else
                same_store $kind "$store" "$work/ordered-$kind"
            fi
            rm -rf "$work/out-$kind" "$work/out-floor"
            mkdir -p "$work/out-$kind" "$work/out-floor"
            trio "export" ":" "\"$convert\" export $opt \"$store\" \"$work/out-$kind\"" \
                ":" "\"$floor\" export $low \"$floor_store\" \"$work/out-floor\"" ":" "$shell_export"
            export_time[$kind]=$med_a
            summary+=("$(printf '%-12s %5d %-8s export  floor %5s  shell %5s  RSS %6d KB, %6d KB above the bare program, files %6d KB' \
                "$name" "$records" "$order" "$(ratio "$med_a" "$med_f")" "$(ratio "$med_a" "$med_b")" "$rss_a" \
                $((rss_a - bare_kb)) "$pdb_kb")")
            same_files "$work/out-$kind" "$work/out-floor"
            trio "dump, one process a table" ":" "$(dump_loop $opt "$store")" ":" "" ":" "$shell_dump_loop"
            summary+=("$(printf '%-12s %5d %-8s dump                shell %5s' "$name" "$records" "$order" \
                "$(ratio "$med_a" "$med_b")")")
        done
        # Rows the same whatever the file order and the store kind, and so are the exported files.
        same_files "$work/out-KD" "$work/out-DS"
        if [ "$order" = ordered ]; then
            same_files "$work/out-KD" "$fx/pdb"
            rm -rf "$work/ordered-out" && cp -r "$work/out-KD" "$work/ordered-out"
        else
            same_files "$work/out-KD" "$work/ordered-out"
        fi
        echo "  stores equal the shell's rows, the floor's and the one from files in ID order (sqlite3 .dump),"
        echo "  pass the integrity check; exported files equal the floor's and the fixture's rows in ID order"
        summary+=("$(printf '%-12s %5d %-8s export DeskSunduk / DeskSundukKD %5s' "both" "$records" "$order" \
            "$(ratio "${export_time[DS]}" "${export_time[KD]}")")")
        # What eight files and their syncs cost by themselves: the floor's own import beside its own.
        summary+=("$(printf '%-12s %5d %-8s import DeskSunduk / DeskSundukKD %5s  (the floor\x27s, eight files beside one)' \
            "floor" "$records" "$order" "$(ratio "${floor_import[DS]}" "${floor_import[KD]}")")")
    done

    echo
    echo "== $records records per file, imports of ours side by side"
    for kind in KD DS; do
        if [ $kind = KD ]; then
            opt=--store store=$work/convert.mdb fresh="cp \"$work/empty.mdb\" \"$work/convert.mdb\""
        else
            opt=--data-dir store=$work/data fresh="rm -rf \"$work/data\" && cp -r \"$work/empty-data\" \"$work/data\""
        fi
        b_name=second trio "$kind shuffled, in ID order" "$fresh" "\"$convert\" import $opt \"$store\" \"$work/fixture-$records-shuffled/pdb\"" \
            ":" "" "$fresh" "\"$convert\" import $opt \"$store\" \"$work/fixture-$records-ordered/pdb\""
        summary+=("$(printf '%-12s %5d import shuffled / in ID order %5s' "$kind" "$records" "$(ratio "$med_a" "$med_b")")")
    done
    for order in ordered shuffled; do
        b_name=second trio "DS, KD ($order)" "rm -rf \"$work/data\" && cp -r \"$work/empty-data\" \"$work/data\"" \
            "\"$convert\" import --data-dir \"$work/data\" \"$work/fixture-$records-$order/pdb\"" ":" "" \
            "cp \"$work/empty.mdb\" \"$work/convert.mdb\"" \
            "\"$convert\" import --store \"$work/convert.mdb\" \"$work/fixture-$records-$order/pdb\""
        summary+=("$(printf '%-12s %5d %-8s import DeskSunduk / DeskSundukKD %5s' "both" "$records" "$order" \
            "$(ratio "$med_a" "$med_b")")")
    done

    # load --replace of the products beside the shell putting the same CSV in place of the table's rows.
    "$convert" import --store "$work/loaded.mdb" "$work/fixture-$records-ordered/pdb" 2>/dev/null
    "$convert" dump --store "$work/loaded.mdb" --output "$work/products.csv" Products 2>/dev/null
    printf 'BEGIN;\nDELETE FROM ZN_Products;\n.import --csv --skip 1 %s ZN_Products\nCOMMIT;\n' "$work/products.csv" \
        >"$work/load.sql"
    trio "load --replace Products" "cp \"$work/loaded.mdb\" \"$work/convert.mdb\"" \
        "\"$convert\" load --store \"$work/convert.mdb\" --replace Products \"$work/products.csv\"" ":" "" \
        "cp \"$work/loaded.mdb\" \"$work/shell.mdb\"" "sqlite3 -batch \"$work/shell.mdb\" \".read $work/load.sql\""
    same_rows --store "$work/convert.mdb" --store "$work/shell.mdb"
    summary+=("$(printf '%-12s %5d load --replace Products  shell %5s' "DeskSundukKD" "$records" "$(ratio "$med_a" "$med_b")")")
    rm -rf "$work/fixture-$records-ordered" "$work/fixture-$records-shuffled" "$work/loaded.mdb" "$work/Backups"
done

echo
echo "== ratios (to the floor <= 1.15; to the sqlite3 shell: import <= 0.75, export <= 0.50, dump <= 1.00,"
echo "   load --replace <= 1.2; shuffled / in ID order <= 1.1; DeskSunduk / DeskSundukKD: import <= 1.1, export <= 1.0)"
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
