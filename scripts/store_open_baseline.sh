#!/usr/bin/env bash
# The sqlite3 shell reading the eight tables of a store, for comparison with bench_store_open.
# usage: scripts/store_open_baseline.sh [store file] [runs]
set -euo pipefail
store="${1:-${DESKSUNDUK_BENCH_DIR:-/tmp/desksunduk-bench}/store-open-32767.mdb}"
runs="${2:-5}"
sql="select * from ZN_Products; select * from ZN_Categories; select * from ZN_Currencies;
select * from ZN_StoresState; select * from ZN_StoresList; select * from ZN_ReqPos;
select * from ZN_Requests; select * from ZN_Customers;"
times=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s.%N)
  sqlite3 "$store" "$sql" >/dev/null
  end=$(date +%s.%N)
  times+=("$(echo "$end - $start" | bc -l)")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "sqlite3 shell select * of 8 tables: median %.1f ms over %d runs\n", a[int((NR+1)/2)]*1000, NR}'
