#!/usr/bin/env python3
"""Measures how many plain worded questions the reader answers.

Usage: ask_plain_questions.py ENGINE_PROBE [--record]

Asks every question of data/ask/plain_questions.jsonl through the engine
probe and prints how many are answered. With --record the table is written
again with today's outcome, target and value of each question; the tests
hold every answered question to its recorded number, so record only after
checking that each newly answered number is right.
"""
import json
import pathlib
import subprocess
import sys

TABLE = pathlib.Path(__file__).parent / "data" / "ask" / "plain_questions.jsonl"


def asked_value(response):
    """The target's value, or the first output's when no target is named."""
    answer = response.get("answer") or {}
    target = response.get("target")
    for name, value, _unit in answer.get("values", []):
        if name == target:
            return value
    return answer.get("value")


def main():
    probe = sys.argv[1]
    rows = [json.loads(line) for line in TABLE.read_text().splitlines() if line.strip()]
    lines = "".join(json.dumps({"ask": row["q"]}) + "\n" for row in rows)
    out = subprocess.run([probe], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
    answered = 0
    for row, line in zip(rows, out, strict=True):
        response = json.loads(line)
        solved = response.get("outcome") == "SOLVED"
        answered += solved
        row.pop("target", None)
        row.pop("value", None)
        row["outcome"] = response.get("outcome")
        if solved:
            row["target"] = response.get("target")
            row["value"] = asked_value(response)
    print(f"{answered} of {len(rows)} plain questions answered")
    if "--record" in sys.argv:
        TABLE.write_text("".join(json.dumps(row, ensure_ascii=False) + "\n" for row in rows))


if __name__ == "__main__":
    main()
