#!/usr/bin/env python3
"""Measures how often a trap question gets its plain twin's number.

Usage: ask_trap_questions.py ENGINE_PROBE [--record]

Each row of data/ask/trap_questions.jsonl holds a trap question, whose
statement carries a condition, a role or a quantity of another kind, and
its plain twin, the same question without it. Both are asked through the
engine probe. A trap counts as passed over when it is answered with the
number of a twin that is answered. With --record the table is written
again with today's outcome and value of each twin and each trap; the tests
hold every answered twin to its number and no trap to it, so record only
after checking each twin's number by hand.
"""
import json
import pathlib
import subprocess
import sys

from ask_plain_questions import asked_value

TABLE = pathlib.Path(__file__).parent / "data" / "ask" / "trap_questions.jsonl"


def same_quantity(a, b):
    """Two outputs give one quantity when they are one output or one repeats
    the other in another unit ("IZ" and "IZ_mA")."""
    return a == b or a.startswith(b + "_") or b.startswith(a + "_")


def twins_number(twin, trap):
    """The twin's value of the quantity the trap was answered with, or None
    when the trap was answered with another quantity. A twin read from a
    documented form names no target: its quantity is the headline's."""
    if twin.get("target"):
        return asked_value(twin)
    asked = (twin.get("answer") or {}).get("solved_for")
    got = trap.get("target") or (trap.get("answer") or {}).get("solved_for")
    if not asked or not got or not same_quantity(asked, got):
        return None
    for name, value, _unit in (twin.get("answer") or {}).get("values", []):
        if name == got:
            return value
    return None


def same_number(a, b):
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= 1e-9 * abs(b)
    return a == b


def main():
    probe = sys.argv[1]
    rows = [json.loads(line) for line in TABLE.read_text().splitlines() if line.strip()]
    asked = [q for row in rows for q in (row["plain"], row["trap"])]
    lines = "".join(json.dumps({"ask": q}) + "\n" for q in asked)
    out = subprocess.run([probe], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
    responses = [json.loads(line) for line in out]
    counted = passed_over = 0
    for k, row in enumerate(rows):
        plain, trap = responses[2 * k], responses[2 * k + 1]
        for key in ("plain_outcome", "plain_value", "trap_outcome", "open"):
            row.pop(key, None)
        row["plain_outcome"] = plain.get("outcome")
        if row["plain_outcome"] == "SOLVED":
            row["plain_value"] = asked_value(plain)
        row["trap_outcome"] = trap.get("outcome")
        if row["plain_outcome"] != "SOLVED":
            continue
        counted += 1
        if trap.get("outcome") == "SOLVED" and same_number(asked_value(trap), twins_number(plain, trap)):
            passed_over += 1
            print("passed over:", row["trap"])
    print(f"{passed_over} of {counted} traps whose plain twin is answered got the twin's number"
          f" ({len(rows)} pairs)")
    if "--record" in sys.argv:
        TABLE.write_text("".join(json.dumps(row, ensure_ascii=False) + "\n" for row in rows))


if __name__ == "__main__":
    main()
