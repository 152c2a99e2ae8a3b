#!/usr/bin/env python3
"""A request line past the stated limit is refused while it is read: the
test driver answers a 100 MB line, and lines of every kind just past the
limit, with one refusal each, reads the line after it, and its peak memory
grows by no more than the limit (plus a little) over that of a short run.

Usage: probe_long_line.py ENGINE_PROBE
"""
import json
import resource
import subprocess
import sys
import threading

PROBE = sys.argv[1]
LIMIT = 16 << 20
SLACK = 8 << 20
UNDER_SANITIZERS = "--sanitized" in sys.argv
NEXT = b'{"key": "series_resistance", "inputs": {"R": [10, 20]}}\n'
REFUSAL = f"the line is longer than {LIMIT} bytes, the most a request may take"


def run(chunks):
    """The probe's response lines to the chunks written in turn, and the peak
    memory of the run in bytes."""
    child = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    out = []
    reader = threading.Thread(target=lambda: out.append(child.stdout.read()))
    reader.start()
    for chunk in chunks:
        child.stdin.write(chunk)
    child.stdin.close()
    reader.join()
    child.wait()
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    return [json.loads(line) for line in out[0].decode().splitlines()], peak


def long_line(size, head=b'{"ask": "', fill=b"x"):
    """One line of `size` bytes after its head, written in pieces."""
    yield head
    piece = fill * (1 << 20)
    left = size
    while left > 0:
        yield piece[:left]
        left -= len(piece)
    yield b"\n"


def main():
    failures = []
    answers, base = run([NEXT])
    if answers[0]["outcome"] != "SOLVED":
        failures.append(f"the short run gave {answers[0]}")
    heads = [b'{"ask": "', b'{"key": "ohms_law", "inputs": {"V": "', b"[", b"", b'{"figures": {"key": "']
    for head, fill, size in [(heads[0], b"x", 100_000_000)] + [(h, f, LIMIT + 1 - len(h)) for h in heads for f in (b"x", b"[1,", b"\xe2\x80\xa8")]:
        answers, peak = run(list(long_line(size, head, fill)) + [NEXT])
        what = f"{head!r} with {fill!r} to {size + len(head)} bytes"
        if len(answers) != 2:
            failures.append(f"{what}: {len(answers)} answers")
            continue
        if answers[0] != {"outcome": "INVALID_INPUT", "message": REFUSAL, "value": None, "unit": None}:
            failures.append(f"{what}: {str(answers[0])[:200]}")
        if answers[1]["outcome"] != "SOLVED":
            failures.append(f"{what}: the next line gave {str(answers[1])[:200]}")
        # AddressSanitizer keeps freed memory in quarantine, so a peak under
        # it says nothing of what the reader holds: only the answers count.
        if not UNDER_SANITIZERS and peak > base + LIMIT + SLACK:
            failures.append(f"{what}: peak {peak >> 20} MiB against {base >> 20} MiB for a short run")
    # A line at the limit is read and answered as any other.
    answers, _ = run([b'{"ask": "' + b"x" * (LIMIT - 11) + b'"}\n', NEXT])
    if len(answers) != 2 or answers[0].get("message") == REFUSAL:
        failures.append(f"a line at the limit was refused: {str(answers)[:200]}")
    for f in failures:
        print(f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
