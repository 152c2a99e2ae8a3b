# CPython side of bench_engine_compute: the same request text to response
# text path with a trivial procedure and a three-entry unit table.
import json
import timeit

UNITS = {"V": 1.0, "kohm": 1e3, "ms": 1e-3}
REQ = '{"key":"rc","inputs":{"V":"5 V","R":"2 kohm","t":"3 ms"},"target":null}'


def proc(a):
    return {"Q": a["V"] * a["t"] / a["R"]}


def compute(text):
    req = json.loads(text)
    args = {}
    si = []
    for name, value in req["inputs"].items():
        num, unit = value.split(" ", 1)
        x = float(num) * UNITS[unit]
        args[name] = x
        si.append([name, x])
    out = proc(args)
    return json.dumps({"outcome": "SOLVED", "message": "", "value": out["Q"], "unit": "C",
                       "solved_for": "Q", "si": si, "values": [["Q", out["Q"], "C"]],
                       "target": "Q", "name": "RC", "equation": "Q = V t / R"},
                      separators=(",", ":"))


n = 200_000
best = min(timeit.repeat(lambda: compute(REQ), number=n, repeat=5)) / n
print(f"python request to response  {best * 1e6:6.2f} us")
