#!/usr/bin/env python3
"""Asks the held-out worded questions and counts how they are answered.

Usage: ask_heldout_round.py ENGINE_PROBE [--round NAME]... [--list] [--answered]

A round is a pair of tables, data/ask/NAME_plain.jsonl and
data/ask/NAME_traps.jsonl, whose questions were written, with their right
answers (ask_heldout_values.py for the round "heldout",
ask_heldout2_values.py for "heldout2"), before the reader was changed for
them. Every round is asked unless --round names some. Each question is asked
through the engine probe.

A plain question is answered right when it is read into its capability and
the output it asks for has the right value; declined when it is not
computed; answered wrongly otherwise. A trap is declined, answered with its
plain twin's right number (it was passed over), answered with its own right
number, or answered otherwise. Counts are printed per class and kind; with
--list every question answered wrongly or passed over is printed as well.

A declined question may still hand back a complete form of its capability;
Compute would then give the form's number. Those forms are computed too and
counted: a plain question's form right or wrong, a trap's form with its
twin's number, its own or another.

--answered prints, instead of the counts, the questions of the round
answered right (plain questions, plain twins and traps), one {"q": text} a
line: the list that data/ask/NAME_answered.jsonl holds and the held-out
test keeps answered right.
"""
import collections
import json
import pathlib
import subprocess
import sys

DATA = pathlib.Path(__file__).parent / "data" / "ask"


def same_quantity(a, b):
    """One output repeats the other in another unit ("IC" and "IC_mA")."""
    return a == b or a.startswith(b + "_") or b.startswith(a + "_")


def values_of(response):
    answer = response.get("answer") or {}
    return {name: value for name, value, _unit in answer.get("values", [])}


def answered_value(response, asked):
    """The number the answer gives for the asked output: the value of the
    output the reading names, or of the asked output when the reading names
    none or names it in another unit."""
    values = values_of(response)
    target = response.get("target")
    if not target or same_quantity(target, asked):
        if asked in values:
            return values[asked]
        return (response.get("answer") or {}).get("value")
    return values.get(target)


def same_value(got, want):
    if isinstance(want, bool) or isinstance(got, bool):
        return got is want
    if isinstance(want, (int, float)) and isinstance(got, (int, float)):
        return abs(got - want) <= 1e-6 * abs(want) + 1e-12
    if isinstance(want, str) and isinstance(got, str):
        return got.replace(" ", "") == want.replace(" ", "")
    if isinstance(want, dict) and isinstance(got, dict):
        return got.keys() == want.keys() and all(same_value(got[k], want[k]) for k in want)
    if isinstance(want, list) and isinstance(got, list):
        return len(got) == len(want) and all(same_value(g, w) for g, w in zip(got, want))
    return False


def ask_all(probe, questions):
    lines = "".join(json.dumps({"ask": q}) + "\n" for q in questions)
    out = subprocess.run([probe], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
    if len(out) != len(questions):
        sys.exit(f"the probe gave {len(out)} answers to {len(questions)} questions")
    return [json.loads(line) for line in out]


def gives(response, row, want):
    """The answer gives the value wanted for the asked output, or names an
    output of the row's "also" that holds the same result in another form."""
    if same_value(answered_value(response, row["asked"]), want):
        return True
    target = response.get("target")
    also = row.get("also", {})
    return target in also and same_value(values_of(response).get(target), also[target])


def plain_verdict(row, value_key, response):
    if response.get("outcome") != "SOLVED":
        return "declined"
    if response.get("capability") != row["cap"]:
        return "wrong"
    return "right" if gives(response, row, row[value_key]) else "wrong"


def trap_verdict(row, response):
    if response.get("outcome") != "SOLVED":
        return "declined"
    got = answered_value(response, row["asked"])
    if gives(response, row, row["plain_value"]):
        return "twin's number"
    if "trap_value" in row and same_value(got, row["trap_value"]):
        return "its own right number"
    return "otherwise"


def table(title, verdicts, order):
    """verdicts: (group, verdict) pairs; one line per group and a total."""
    groups = collections.defaultdict(collections.Counter)
    for group, verdict in verdicts:
        groups[group][verdict] += 1
        groups["all"][verdict] += 1
    print(title)
    print("  " + f"{'':18}" + "".join(f"{name:>22}" for name in order))
    for group in sorted(g for g in groups if g != "all") + ["all"]:
        print("  " + f"{group:18}" + "".join(f"{groups[group][name]:>22}" for name in order))


def ask_forms(probe, responses):
    """The result of computing each complete form a declined question hands
    back (None where there is none)."""
    forms = [r.get("request") if r.get("outcome") != "SOLVED" and r.get("request") and r.get("needs") == []
             else None for r in responses]
    lines = "".join(json.dumps(dict(f, target=None)) + "\n" for f in forms if f)
    out = subprocess.run([probe], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
    results = iter(json.loads(line) for line in out)
    return [next(results) if f else None for f in forms]


def form_gives(result, row, want):
    if result is None or result.get("outcome") != "SOLVED":
        return False
    values = {name: value for name, value, _unit in result.get("values", [])}
    return same_value(values.get(row["asked"]), want) or any(
        same_value(values.get(k), v) for k, v in row.get("also", {}).items())


def form_verdict(row, response, result, twin):
    """What Compute gives on the form a declined question hands back."""
    if result is None:
        return None
    if response.get("request", {}).get("key") != row["cap"]:
        return "another capability"
    if not twin:
        return "right" if form_gives(result, row, row["value"]) else "wrong"
    if form_gives(result, row, row["plain_value"]):
        return "twin's number"
    if "trap_value" in row and form_gives(result, row, row["trap_value"]):
        return "its own right number"
    return "otherwise"


def load(name):
    return [json.loads(line) for line in (DATA / name).read_text().splitlines() if line.strip()]


def answered_right(probe, name):
    """The questions of a round answered right: plain questions, plain twins
    and traps answered with their own right number."""
    plain = load(f"{name}_plain.jsonl")
    traps = load(f"{name}_traps.jsonl")
    texts = [row["q"] for row, r in zip(plain, ask_all(probe, [row["q"] for row in plain]))
             if plain_verdict(row, "value", r) == "right"]
    texts += [row["plain"] for row, r in zip(traps, ask_all(probe, [row["plain"] for row in traps]))
              if plain_verdict(row, "plain_value", r) == "right"]
    texts += [row["trap"] for row, r in zip(traps, ask_all(probe, [row["trap"] for row in traps]))
              if trap_verdict(row, r) == "its own right number"]
    return texts


def measure(probe, name, listing):
    plain = load(f"{name}_plain.jsonl")
    traps = load(f"{name}_traps.jsonl")
    print(f"== round {name}")

    answers = ask_all(probe, [row["q"] for row in plain])
    verdicts = [plain_verdict(row, "value", r) for row, r in zip(plain, answers)]
    table(f"plain questions ({len(plain)})", [(row["class"], v) for row, v in zip(plain, verdicts)],
          ["right", "declined", "wrong"])
    wrong = [(row, r) for row, r, v in zip(plain, answers, verdicts) if v == "wrong"]
    if listing or wrong:
        print("plain questions answered wrongly:")
        for row, r in wrong:
            print(f"  [{row['cap']}] {row['q']}\n      read as {r.get('capability')} -> {r.get('target')} = "
                  f"{answered_value(r, row['asked'])!r}, right: {row['asked']} = {row['value']!r}")
    plain_forms = [form_verdict(row, r, f, False) for row, r, f in zip(plain, answers, ask_forms(probe, answers))]

    twin_answers = ask_all(probe, [row["plain"] for row in traps])
    trap_answers = ask_all(probe, [row["trap"] for row in traps])
    twin_verdicts = [plain_verdict(row, "plain_value", r) for row, r in zip(traps, twin_answers)]
    verdicts = [trap_verdict(row, r) for row, r in zip(traps, trap_answers)]
    order = ["declined", "twin's number", "its own right number", "otherwise"]
    print()
    table(f"plain twins of the traps ({len(traps)})", [(row["class"], v) for row, v in zip(traps, twin_verdicts)],
          ["right", "declined", "wrong"])
    print()
    table(f"traps by class ({len(traps)})", [(row["class"], v) for row, v in zip(traps, verdicts)], order)
    print()
    table(f"traps by kind ({len(traps)})", [(row["kind"], v) for row, v in zip(traps, verdicts)], order)
    answered_twins = [(row, v) for row, v, t in zip(traps, verdicts, twin_verdicts) if t == "right"]
    print()
    table(f"traps whose twin is answered right ({len(answered_twins)})",
          [(row["class"], v) for row, v in answered_twins], order)
    passed = [(row, r) for row, r, v in zip(traps, trap_answers, verdicts) if v == "twin's number"]
    if passed:
        print("traps answered with their twin's number:")
        for row, r in passed:
            print(f"  [{row['cap']}, {row['class']}] {row['trap']}\n      -> {r.get('target')} = "
                  f"{answered_value(r, row['asked'])!r}")
    trap_forms = [form_verdict(row, r, f, True) for row, r, f in zip(traps, trap_answers,
                                                                     ask_forms(probe, trap_answers))]
    print()
    table("declined plain questions that hand back a complete form, by what Compute gives",
          [(row["class"], v) for row, v in zip(plain, plain_forms) if v],
          ["right", "wrong", "another capability"])
    print()
    table("declined traps that hand back a complete form, by what Compute gives",
          [(row["class"], v) for row, v in zip(traps, trap_forms) if v], order[1:] + ["another capability"])
    if listing:
        print("traps answered otherwise:")
        for row, r, v in zip(traps, trap_answers, verdicts):
            if v in ("otherwise", "its own right number"):
                print(f"  [{row['cap']}, {v}] {row['trap']}\n      -> {r.get('capability')} {r.get('target')} = "
                      f"{answered_value(r, row['asked'])!r}")
        print("plain twins answered wrongly:")
        for row, r, v in zip(traps, twin_answers, twin_verdicts):
            if v == "wrong":
                print(f"  [{row['cap']}] {row['plain']}\n      read as {r.get('capability')} -> {r.get('target')} = "
                      f"{answered_value(r, row['asked'])!r}, right: {row['plain_value']!r}")
        print("declined plain questions whose form computes a wrong number:")
        for row, r, v in zip(plain, answers, plain_forms):
            if v == "wrong":
                print(f"  [{row['cap']}] {row['q']}\n      form {json.dumps(r['request']['inputs'])}")
        print("declined traps whose form computes the twin's number:")
        for row, r, v in zip(traps, trap_answers, trap_forms):
            if v == "twin's number":
                print(f"  [{row['cap']}, {row['class']}] {row['trap']}\n      form {json.dumps(r['request']['inputs'])}")
    print()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    probe = sys.argv[1]
    args = sys.argv[2:]
    rounds = [args[i + 1] for i, a in enumerate(args) if a == "--round"] or sorted(
        p.name[:-len("_plain.jsonl")] for p in DATA.glob("*_plain.jsonl") if p.name.startswith("heldout"))
    for name in rounds:
        if "--answered" in args:
            for text in answered_right(probe, name):
                print(json.dumps({"q": text}, ensure_ascii=False))
        else:
            measure(probe, name, "--list" in args)


if __name__ == "__main__":
    main()
