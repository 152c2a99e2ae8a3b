#!/usr/bin/env bash
# Runs every fuzz target of a build for the given seconds, over a scratch copy
# of its seed corpus (fuzz/corpus/<reader>/ itself is only read). A crash, a
# leak, undefined behaviour, one input taking over a second or an allocation
# over 1 GiB fails the run; the input that did it is kept in
# <build>/fuzz-findings/ and the target's log in <build>/fuzz-work/.
#   fuzz/run.sh BUILD SECONDS [PARALLEL]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds="$2"
parallel="${3:-1}"
here=$(cd "$(dirname "$0")" && pwd)
readers="request units numbers netlist network boolean polynomial math question"

symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
export UBSAN_OPTIONS=print_stacktrace=1

mkdir -p "$build/fuzz-work" "$build/fuzz-findings"
run_one() {
    local reader="$1" work="$build/fuzz-work/$1" log="$build/fuzz-work/$1.log"
    mkdir -p "$work"
    if "$build/fuzz/fuzz_$reader" -max_total_time="$seconds" -timeout=1 -malloc_limit_mb=1024 -rss_limit_mb=2048 \
        -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$reader-" \
        "$work" "$here/corpus/$reader" > "$log" 2>&1; then
        echo "fuzz_$reader: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") executions, nothing found"
    else
        echo "fuzz_$reader: FAILED, see $log"
        grep -m 20 -E 'ERROR|SUMMARY|Test unit written' "$log" || tail -n 20 "$log"
        return 1
    fi
}
export -f run_one
export build seconds here
# xargs exits non-zero when any run failed.
printf '%s\n' $readers | xargs -P "$parallel" -I{} bash -c 'run_one {}'
