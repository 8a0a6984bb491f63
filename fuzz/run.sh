#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them for a given time from a fresh seed
# corpus.
#
#   fuzz/run.sh [target] [seconds] [jobs]
#     target   a target of fuzz/CMakeLists.txt (default pdb_reader_fuzz)
#     seconds  how long to fuzz (default 600)
#     jobs     parallel fuzzing processes (default 1; more uses libFuzzer's -fork mode)
#
# The build lives in build-fuzz/ (override with BUILD_DIR). The seeds, written anew each run by
# the target's <target>_seeds program, go to build-fuzz/seeds/<target>; what the fuzzer finds
# interesting accumulates in build-fuzz/corpus/<target> across runs; crashes and their inputs
# land in build-fuzz/crashes/<target>/. To replay one:
#     build-fuzz/fuzz/<target> build-fuzz/crashes/<target>/crash-<hash>
# Extra libFuzzer flags can be given in FUZZ_FLAGS, e.g. FUZZ_FLAGS="-max_len=65536".
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:-pdb_reader_fuzz}"
seconds="${2:-600}"
jobs="${3:-1}"
build="${BUILD_DIR:-$here/build-fuzz}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DDESKSUNDUK_FUZZ=ON -DDESKSUNDUK_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "$target"

seeds="$build/seeds/$target"
corpus="$build/corpus/$target"
crashes="$build/crashes/$target"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$crashes"
if cmake --build "$build" --target help | grep -q "^${target}_seeds:"; then
  cmake --build "$build" -j "$(nproc)" --target "${target}_seeds"
  "$build/fuzz/${target}_seeds" "$seeds"
fi

parallel=()
if ((jobs > 1)); then
  parallel=(-fork="$jobs")
fi
# New inputs go to the first folder; the seeds are only read.
# shellcheck disable=SC2086
exec "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$crashes/" "${parallel[@]}" ${FUZZ_FLAGS:-} "$corpus" "$seeds"
