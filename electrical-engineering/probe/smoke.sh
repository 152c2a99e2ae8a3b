#!/bin/sh
# Pipes smoke.in through the engine probe and compares with smoke.expected.
# The JSON reader's own wording after "at byte N" is not part of the check.
# Then feeds it lines no request should be (nesting 100,000 deep, NUL bytes,
# a byte-order mark, a last line without its newline) and checks that every
# line still gets exactly one answer and the probe ends normally.
set -e
probe="$1"
here=$(dirname "$0")
"$probe" < "$here/smoke.in" > smoke.out
sed -E 's/(at byte [0-9]+):.*","value":/\1","value":/' smoke.out | diff -u "$here/smoke.expected" -

deep() { head -c 100000 /dev/zero | tr '\0' "$1"; }
{
  deep '['; echo                                   # truncated, 100,000 deep
  deep '['; deep ']'; echo                         # complete, 100,000 deep
  printf '{"key":"inverting_amplifier","inputs":{"Rin":'; deep '['; deep ']'; printf '}}\n'
  printf '\0\0\n'
  printf '\357\273\277{"key":"x"}\n'
  printf '{"key":"inverting_amplifier","inputs":{"Rin":"1\0 kohm"}}\n'
  printf '{"key":"inverting_amplifier","inputs":{"Rin":"\\ud800 ohm"}}\n'
  printf '{"key":"inverting_amplifier","inputs":{"Rin":"1e999999 ohm","Rf":1e400,"Vin":"nan V"}}\r\n'
  printf '{"key":"inverting_amplifier","inputs":{"Rin":"1 m^9223372036854775807*m^9223372036854775807"}}\n'
  printf 'null\n12\n"text"\n'
  python3 -c 'print("{\"key\":\"summing_amplifier\",\"inputs\":{\"V\":[" + ",".join(["1"] * 200000) + "]}}")'
  printf '{"key":"inverting_amplifier","inputs":{"Rin":"%s ohm"}}\n' "$(head -c 1000000 /dev/zero | tr '\0' x)"
  printf '{"key":"inverting_amplifier"}'             # no final newline
} > hostile.in
lines=15
status=0
"$probe" < hostile.in > hostile.out || status=$?
[ "$status" -eq 0 ] || { echo "probe ended with status $status"; exit 1; }
[ "$(wc -l < hostile.out)" -eq "$lines" ] || { echo "expected $lines answers, got $(wc -l < hostile.out)"; exit 1; }
if grep -v '^{"outcome":"\(INVALID_INPUT\|NEEDS_INPUT\)","message":"[^"]' hostile.out | cut -c1-200 | grep .; then
  echo "an answer above is not a refusal with a message"; exit 1
fi
# A refusal quotes a short prefix of a huge text, never all of it.
if awk 'length($0) > 2000' hostile.out | cut -c1-200 | grep .; then
  echo "an answer above quotes a huge text whole"; exit 1
fi

# Figure lines: the worked example gives figure records, one line each
# whatever the line holds; what is not a figure request gives [].
{
  printf '{"figures":{"key":"inverting_amplifier","inputs":{"Rin":"10 kohm","Rf":"47 kohm","Vin":"0.5 V"}}}\n'
  printf '{"figures":{"key":"no_such_capability"}}\n'
  printf '{"figures":5}\n'
  printf '{"figures":{"key":"inverting_amplifier","inputs":{"Rin":"\\u0001\\uffff"}}}'
} > figures.in
"$probe" < figures.in > figures.out
[ "$(wc -l < figures.out)" -eq 4 ] || { echo "expected 4 figure answers, got $(wc -l < figures.out)"; exit 1; }
head -n 1 figures.out | grep -q '^\[{"slug":"[^"]*","title":"[^"]*","svg":"<svg ' || { echo "no figure records"; exit 1; }
[ "$(sed -n 2,4p figures.out | tr '\n' ' ')" = "[] [] [] " ] || { echo "figure answers 2 to 4 are not []"; exit 1; }

# An interactive caller gets each answer while it still holds the input open.
rm -f ask.fifo answer.fifo
mkfifo ask.fifo answer.fifo
"$probe" < ask.fifo > answer.fifo &
pid=$!
exec 3> ask.fifo 4< answer.fifo
printf '{"key":"inverting_amplifier"}\n' >&3
reply=$(timeout 20 head -n 1 <&4) || true
exec 3>&- 4<&-
wait "$pid"
rm -f ask.fifo answer.fifo
case "$reply" in
  '{"outcome":'*) ;;
  *) echo "no answer to a request while the input stayed open"; exit 1 ;;
esac

# The reader's lines: a megabyte of question, a megabyte of query, control
# characters; one answer each.
mega() { head -c 1000000 /dev/zero | tr '\0' "$1"; }
{
  printf '{"ask":"'; mega a; printf '\\u0001\\t"}\n'
  printf '{"search":"'; mega b; printf '","limit":3}\n'
  printf '{"ask":"\\u0000\\u001f What is\\u0007 the gain?"}\n'
} > reader.in
"$probe" < reader.in > reader.out
[ "$(wc -l < reader.out)" -eq 3 ] || { echo "expected 3 reader answers, got $(wc -l < reader.out)"; exit 1; }
sed -n 1p reader.out | grep -q '"message":"The question is longer than 2000 characters."' || { echo "long question not refused"; exit 1; }
sed -n 2p reader.out | grep -q '^\[' || { echo "search did not answer hits"; exit 1; }
sed -n 3p reader.out | grep -q '"outcome":' || { echo "control characters not answered"; exit 1; }
