#!/usr/bin/env python3
"""Every control request ends, each in its own test-driver child under a
time limit of its own, with an answer or a refusal in words.

1. The Kalman rank tests with an entry from 1e307 to the largest double, of
   either sign, in every place of A, B and C, and systems whose Krylov
   products pass the largest double: the ranks are those of the decimals as
   typed (exact fractions here). Once entries of 9e307 and more spun for
   ever in the balancing of A, whose doubling loop met inf >= inf.
2. A fixed random sweep of extreme coefficients through the margins, the
   Bode point, the closed-loop poles and the state-space capabilities: no
   hang, no internal error and no "math domain error".

Usage: control_no_hang.py ENGINE_PROBE [SECONDS]; the time limit of each
request is 60 s unless given.
"""
import concurrent.futures
import json
import random
import subprocess
import sys
from fractions import Fraction

PROBE = sys.argv[1]
LIMIT = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0

HUGE = ["1e307", "9e307", "1e308", "1.7976931348623157e308",
        "-1e307", "-9e307", "-1e308", "-1.7976931348623157e308"]


def ask(request):
    """The response to one request, or None where the child did not end."""
    line = json.dumps(request) + "\n"
    try:
        done = subprocess.run([PROBE], input=line, capture_output=True, text=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        return None
    return json.loads(done.stdout) if done.stdout.strip() else {"outcome": "NO ANSWER", "message": done.stderr}


def rank(rows):
    """The rank of a matrix of Fractions, by exact elimination."""
    rows = [list(r) for r in rows]
    r = 0
    for c in range(len(rows[0]) if rows else 0):
        p = next((i for i in range(r, len(rows)) if rows[i][c] != 0), None)
        if p is None:
            continue
        rows[r], rows[p] = rows[p], rows[r]
        for i in range(r + 1, len(rows)):
            f = rows[i][c] / rows[r][c]
            rows[i] = [x - f * y for x, y in zip(rows[i], rows[r])]
        r += 1
    return r


def kalman_ranks(A, B, C):
    """The controllability and observability ranks of the decimals typed."""
    a = [[Fraction(x) for x in row] for row in A]
    n = len(a)
    v = [Fraction(x) for x in B]
    w = [Fraction(x) for x in C]
    columns, observe = [], []
    for _ in range(n):
        columns.append(v)
        observe.append(w)
        v = [sum(a[i][j] * v[j] for j in range(n)) for i in range(n)]
        w = [sum(w[i] * a[i][j] for i in range(n)) for j in range(n)]
    return rank(columns), rank(observe)


def matrix_text(A):
    return "[" + ", ".join("[" + ", ".join(row) + "]" for row in A) + "]"


def vector_text(v):
    return "[" + ", ".join(v) + "]"


def kalman_systems():
    """(A, B, C) with a huge entry in each place, and some whose products
    pass the largest double inside."""
    base = ([["0", "1"], ["1", "0"]], ["1", "0"], ["1", "0"])
    for value in HUGE:
        for place in range(8):
            A = [row[:] for row in base[0]]
            B = base[1][:]
            C = base[2][:]
            if place < 4:
                A[place // 2][place % 2] = value
            elif place < 6:
                B[place - 4] = value
            else:
                C[place - 6] = value
            yield A, B, C
    top = "1.7976931348623157e308"
    yield [["1e308", "1e308"], ["1e308", "1e308"]], ["1", "1"], ["1", "1"]
    yield [[top, top], ["-" + top, "1"]], ["1e308", "1e308"], ["1e308", "-1e308"]
    yield [["0", "1e300", "0"], ["0", "0", "1e300"], ["1e300", "0", "0"]], ["0", "0", "1e10"], ["1e10", "0", "0"]
    yield [["9e307"] * 3, ["9e307"] * 3, ["9e307"] * 3], ["1", "2", "3"], ["3", "2", "1"]
    yield [["-9e307", "1"], ["1", "9e307"]], ["1e300", "-1e300"], ["1e-300", "1"]
    yield [["2", "1e308"], ["1", "-3"]], ["1e-300", "1"], ["1e-307", "1e-154"]


def sweep_requests(count, seed):
    rng = random.Random(seed)
    values = ["0", "1", "-1", "2", "-3", "5", "0.5", "7", "1e307", "-1e307", "9e307", "-9e307", "1e308",
              "-1e308", "1.7976931348623157e308", "-1.7976931348623157e308", "1e-307", "2.3e-308",
              "-2.3e-308", "1e-300", "1e300", "-1e300", "1e154", "1e-154", "1e200", "1e-200"]

    def poly(n):
        c = [rng.choice(values) for _ in range(n)]
        if c[0] == "0":
            c[0] = "1"
        return ", ".join(c)

    for _ in range(count):
        key = rng.choice(["gain_margin", "phase_margin", "bode_point", "closed_loop_poles",
                          "controllability_observability", "state_space_to_tf"])
        if key in ("controllability_observability", "state_space_to_tf"):
            n = rng.randint(1, 3)
            inputs = {"A": matrix_text([[rng.choice(values) for _ in range(n)] for _ in range(n)]),
                      "B": vector_text([rng.choice(values) for _ in range(n)]),
                      "C": vector_text([rng.choice(values) for _ in range(n)])}
            if key == "state_space_to_tf":
                inputs["D"] = rng.choice(values)
        else:
            d = rng.randint(1, 5)
            inputs = {"num": poly(rng.randint(1, d)), "den": poly(d)}
            if key == "bode_point":
                inputs["w"] = rng.choice(values[1:]).lstrip("-") + " rad/s"
            if key == "closed_loop_poles" and rng.random() < 0.5:
                inputs["K"] = rng.choice(values)
        yield {"key": key, "inputs": inputs}


def fault(response):
    """What is wrong with a response whatever its request, or ""."""
    if response is None:
        return "no answer within %g s" % LIMIT
    outcome = response.get("outcome")
    message = response.get("message", "")
    if outcome not in ("SOLVED", "INVALID_INPUT", "OUT_OF_SCOPE"):
        return "%s %s" % (outcome, message)
    if "math domain error" in message:
        return message
    if outcome != "SOLVED" and not message:
        return "a refusal without words"
    return ""


def kalman_fault(system, response):
    wrong = fault(response)
    if wrong:
        return wrong
    want = kalman_ranks(*system)
    if response["outcome"] != "SOLVED":
        return "ranks %s lie in the doubles, yet %s" % (want, response["message"])
    got = dict((name, value) for name, value, _ in response["values"])
    if (got["controllability_rank"], got["observability_rank"]) != tuple(float(x) for x in want):
        return "ranks %s, %s for %s" % (got["controllability_rank"], got["observability_rank"], want)
    return ""


def main():
    checks = []
    for A, B, C in kalman_systems():
        inputs = {"A": matrix_text(A), "B": vector_text(B), "C": vector_text(C)}
        checks.append(({"key": "controllability_observability", "inputs": inputs},
                       lambda r, s=(A, B, C): kalman_fault(s, r)))
        checks.append(({"key": "state_space_to_tf", "inputs": dict(inputs, D="0")}, fault))
    for request in sweep_requests(160, 8011):
        checks.append((request, fault))
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        answers = pool.map(lambda check: ask(check[0]), checks)
        for (request, judge), response in zip(checks, answers):
            wrong = judge(response)
            if wrong:
                failed += 1
                if failed <= 20:
                    print("FAIL %s: %s" % (json.dumps(request), wrong[:300]))
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
