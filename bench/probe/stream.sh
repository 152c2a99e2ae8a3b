#!/usr/bin/env bash
# The test driver answering a stream: every golden request, repeated, piped
# through engine_probe, whose answers go into a pipe; the whole process timed
# by hyperfine (installed by `scripts/install-deps --bench`). With a second
# probe (an older build) the two run in turn and the ratio is printed.
#   stream.sh <engine_probe> [<engine_probe to compare>] [repeats]
set -euo pipefail
probe=$1
other=${2:-}
repeats=${3:-20}
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../../electrical-engineering/tests/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in $(seq 1 "$repeats"); do
    sed -e 's/^{"request":\(.*\),"response":.*}$/\1/' "$data"/*.jsonl
done > "$work/requests"
echo "$(wc -l < "$work/requests") requests per run"
commands=(--command-name probe "exec $probe < $work/requests")
if [ -n "$other" ]; then
    commands+=(--command-name other "exec $other < $work/requests")
fi
hyperfine --runs 9 --warmup 1 --output=pipe "${commands[@]}"
