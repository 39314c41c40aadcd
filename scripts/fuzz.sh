#!/bin/bash
# Builds the fuzz targets of the network XML readers with clang's libFuzzer and sanitizers into ./build-fuzz
# (or $NADRIX_FUZZ_BUILD_DIR) and runs all of them at once for $NADRIX_FUZZ_SECONDS seconds each (25 by
# default) over their corpus in tests/fuzz/corpus. New inputs go to a scratch folder in the build directory,
# never into the repository (copy interesting ones into the corpus by hand). A crash, a sanitizer report, a
# broken invariant or an input that takes longer than 10 s fails the run; the input is left in
# build-fuzz/crashes/TARGET/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${NADRIX_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${NADRIX_FUZZ_SECONDS:-25}
cmake -S "$top" -B "$build" -DNADRIX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
targets=(unit_reply action_document install_data xml_reader)
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$build/work/$t" "$build/crashes/$t"
    "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
        -print_final_stats=1 -dict="$top/tests/fuzz/xml.dict" -artifact_prefix="$build/crashes/$t/" \
        "$build/work/$t" "$top/tests/fuzz/corpus/$t" \
        >"$build/fuzz_$t.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz_$t: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$build/fuzz_$t.log" || echo done)"
    else
        echo "fuzz_$t FAILED (log: $build/fuzz_$t.log, input in $build/crashes/$t/):"
        grep -v '^"' "$build/fuzz_$t.log" | tail -40
        failed=1
    fi
done
exit $failed
