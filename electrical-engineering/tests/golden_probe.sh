#!/bin/sh
# Pipes the requests of every golden file through the engine probe and
# compares its answers line by line with the recorded responses. Each golden
# line is written as {"request":REQUEST,"response":RESPONSE}.
set -e
probe="$1"
data="$(dirname "$0")/data"
status=0
for file in "$data"/*.jsonl; do
    sed -e 's/^{"request":\(.*\),"response":.*}$/\1/' "$file" > golden_probe.in
    sed -e 's/^{"request":.*,"response":\(.*\)}$/\1/' "$file" > golden_probe.expected
    "$probe" < golden_probe.in > golden_probe.out
    if ! diff -u golden_probe.expected golden_probe.out; then
        echo "mismatch in $file"
        status=1
    fi
done
exit $status
