# CPython side of bench_runtime_arith: the same million Float a * b + c,
# at module level (as `python3 -c` runs it) and inside a function (locals).
import time

N = 1_000_000


def best_of(run, repeat=7):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - t)
    return best * 1e3


def in_function():
    a = 1.25; b = 0.5; c = 1.0
    for _ in range(N):
        r = a * b + c
    return r


src = "a = 1.25; b = 0.5; c = 1.0\nfor _ in range(N):\n    r = a * b + c\n"
code = compile(src, "<module>", "exec")
print(f"python module level  {best_of(lambda: exec(code, {'N': N})):8.2f} ms")
print(f"python in function   {best_of(in_function):8.2f} ms")
