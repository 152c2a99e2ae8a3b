#!/bin/sh
# Runs the engine probe on a model pack read from a file: the same lines are
# answered from that pack (no native procedures). A file that cannot be read or
# is no valid pack, or whose procedures are native, is refused at start: one line
# on standard error, status 2.
set -e
probe="$1"
pack="$2"
here=$(dirname "$0")
"$probe" --pack "$pack" < "$here/pack.in" > pack.out
diff -u "$here/pack.expected" pack.out

printf '{"kinds": {}}\n' > not_a_pack.json
printf '{"kinds": ' > broken.json
mkdir -p a_folder.json
# The built-in model's own file holds native procedures, whose code no pack file brings.
for bad in no_such_file.json a_folder.json not_a_pack.json broken.json "$here/../../data/pack.json"; do
  status=0
  echo '{"key":"ohms_law"}' | "$probe" --pack "$bad" > refused.out 2> refused.err || status=$?
  [ "$status" -eq 2 ] || { echo "$bad: status $status, expected 2"; exit 1; }
  [ "$(wc -l < refused.err)" -eq 1 ] || { echo "$bad: expected one line on stderr:"; cat refused.err; exit 1; }
  [ ! -s refused.out ] || { echo "$bad: answered although refused"; exit 1; }
done
status=0
"$probe" --pack < /dev/null > /dev/null 2> refused.err || status=$?
[ "$status" -eq 2 ] || { echo "--pack without a file: status $status"; exit 1; }
