#!/usr/bin/env python3
"""Writes the second held-out round of worded questions with their right answers.

Usage: ask_heldout2_values.py

Like ask_heldout_values.py, whose closed forms it uses, it works every answer
out from the textbook formula with mpmath or exact fractions, never by the
program, and writes data/ask/heldout2_plain.jsonl and
data/ask/heldout2_traps.jsonl. The rows have the same shape as the first
round's. The questions were written, and their answers worked out, before
the reader was changed for them, and are not reworded after.

Trap classes: a changed value ("if Vin is doubled"), a part shorted or
opened, a phase, line-to-neutral, peak or peak-to-peak voltage where the
input is a line or rms voltage, a number with thousands separators, a limit
stated in a reason clause, a value given twice, a unit on a matrix or list,
a named point, and other conditions. The plain twin of a trap is the
question a reader that passed over the trap's words would answer.
"""
import json
import pathlib
from fractions import Fraction as F

import mpmath as mp

import ask_heldout_values as v1
# The rows are written by the first round's plain() and trap() into its PLAIN
# and TRAPS, which stay empty until a round's build runs.
from ask_heldout_values import (PI, PLAIN, TRAPS, bjt, bode, complex_power, ctrb_obsv, dc_motor, diode, divider,
                                from_gray, gm, gray, lead, num, par, pfc, plain, pm, rc, resonance, rlc_parallel_z,
                                rlc_series_z, rlc_step, routh, second_order, solve, three_phase, time_to_value,
                                transient, trap, zener)

HERE = pathlib.Path(__file__).parent / "data" / "ask"
M = mp.mpf


def adc(vin, vref, bits):
    """Exact on the typed decimals: the code is a floor, and a float quotient may fall just below a whole step."""
    lsb = F(vref) / 2 ** bits
    code = min(int(F(vin) // lsb), 2 ** bits - 1)
    return {"code": code, "binary": format(code, "0%db" % bits), "lsb": lsb, "lsb_mV": lsb * 1000,
            "quantized": code * lsb}


def diff_amp(v1_, v2, r1, r2, r3, r4):
    r1, r2, r3, r4 = map(F, (r1, r2, r3, r4))
    return -r2 / r1 * F(v1_) + r4 / (r3 + r4) * (1 + r2 / r1) * F(v2)


def bridge(vs, r1, r2, r3, r4):
    r1, r2, r3, r4 = map(F, (r1, r2, r3, r4))
    return {"Vout": F(vs) * (r2 / (r1 + r2) - r4 / (r3 + r4)), "R4_balance": r2 * r3 / r1}


def twos(value, bits):
    u = value % (1 << bits)
    return {"pattern": format(u, "0%db" % bits), "unsigned": u}


def decode(bits):
    u = int(bits, 2)
    return u - (1 << len(bits)) if bits[0] == "1" else u


def rms(shape, a, offset=0):
    k = {"sine": F(1, 2), "square": F(1), "triangle": F(1, 3), "sawtooth": F(1, 3)}[shape]
    return mp.sqrt(M(offset) ** 2 + k * M(a) ** 2)


def poly_mul(*ps):
    out = [F(1)]
    for p in ps:
        res = [F(0)] * (len(out) + len(p) - 1)
        for i, a in enumerate(out):
            for j, b in enumerate(p):
                res[i + j] += a * F(b)
        out = res
    return out


def closed_loop(nums, dens, k=1):
    nums = [F(0)] * (len(dens) - len(nums)) + [F(x) for x in nums]
    ch = [F(d) + k * n for d, n in zip(dens, nums)]
    roots = mp.polyroots([mp.mpf(c.numerator) / c.denominator for c in ch], maxsteps=200, extraprec=200)
    return {"max_real_part": max(mp.re(r) for r in roots), "characteristic": ch}


def sop_terms(minterms, nvars):
    """Terms and literals of a minimal sum of products, by an exhaustive search over the prime implicants."""
    import itertools
    ones = set(minterms)
    cubes = []
    for mask in itertools.product((0, 1, None), repeat=nvars):
        rows = [r for r in range(1 << nvars)
                if all(b is None or ((r >> (nvars - 1 - i)) & 1) == b for i, b in enumerate(mask))]
        if rows and set(rows) <= ones:
            cubes.append((frozenset(rows), sum(b is not None for b in mask)))
    primes = [c for c in cubes if not any(c[0] < d[0] for d in cubes)]
    for n in range(1, len(primes) + 1):
        best = None
        for combo in itertools.combinations(primes, n):
            if set().union(*(c[0] for c in combo)) == ones:
                lits = sum(c[1] for c in combo)
                best = lits if best is None else min(best, lits)
        if best is not None:
            return n, best
    return 0, 0


def expr_minterms(f, nvars):
    return [r for r in range(1 << nvars) if f(*[(r >> (nvars - 1 - i)) & 1 for i in range(nvars)])]


def thevenin(netlist_nodes, a, b):
    """Vth and Rth between nodes a and b of a netlist given as (kind, n1, n2, value) tuples, by exact nodal
    analysis with voltage sources as extra unknowns."""
    def node_solve(elems, inject=None):
        nodes = sorted({n for _, x, y, _ in elems for n in (x, y)} - {0})
        idx = {n: i for i, n in enumerate(nodes)}
        vs = [e for e in elems if e[0] == "V"]
        size = len(nodes) + len(vs)
        g = [[F(0)] * size for _ in range(size)]
        rhs = [F(0)] * size
        for kind, x, y, val in elems:
            if kind == "R":
                c = 1 / F(val)
                for p, q in ((x, y), (y, x)):
                    if p:
                        g[idx[p]][idx[p]] += c
                        if q:
                            g[idx[p]][idx[q]] -= c
            elif kind == "I":
                if x:
                    rhs[idx[x]] -= F(val)
                if y:
                    rhs[idx[y]] += F(val)
        for k, (_, x, y, val) in enumerate(vs):
            row = len(nodes) + k
            if x:
                g[idx[x]][row] += 1
                g[row][idx[x]] += 1
            if y:
                g[idx[y]][row] -= 1
                g[row][idx[y]] -= 1
            rhs[row] = F(val)
        if inject:
            p, q, amps = inject
            if p:
                rhs[idx[p]] += amps
            if q:
                rhs[idx[q]] -= amps
        x = solve(g, rhs)
        return lambda n: x[idx[n]] if n else F(0)
    v = node_solve(netlist_nodes)
    vth = v(a) - v(b)
    dead = [(k, x, y, 0 if k != "R" else val) for k, x, y, val in netlist_nodes]
    r = node_solve(dead, (a, b, F(1)))
    rth = r(a) - r(b)
    return {"Vth": vth, "Rth": rth, "In": vth / rth, "Rn": rth}


def ss_tf(a, b, c, d):
    """num and den of C (sI - A)^-1 B + D for a 2x2 or 3x3 A, by Faddeev-LeVerrier over fractions."""
    n = len(a)
    a = [[F(x) for x in row] for row in a]
    ident = [[F(int(i == j)) for j in range(n)] for i in range(n)]
    mk = ident
    coeffs = [F(1)]
    adj = []
    for k in range(1, n + 1):
        adj.append(mk)
        am = v1.matmul(a, mk)
        ck = -sum(am[i][i] for i in range(n)) / k
        coeffs.append(ck)
        mk = [[am[i][j] + ck * ident[i][j] for j in range(n)] for i in range(n)]
    num_ = [F(0)]
    for mk_ in adj:
        num_.append(sum(F(c[i]) * mk_[i][j] * F(b[j]) for i in range(n) for j in range(n)))
    num_ = [x + F(d) * y for x, y in zip(num_, coeffs)]
    return {"num": num_, "den": coeffs, "order": n}


def sse(nums, dens, kind):
    """Steady-state error of a unity-feedback loop to a unit step, ramp or parabola."""
    nums, dens = [F(x) for x in nums], [F(x) for x in dens]
    typ = 0
    while dens[-1 - typ] == 0:
        typ += 1
    k = nums[-1] / dens[-1 - typ]
    order = {"step": 0, "ramp": 1, "parabola": 2}[kind]
    if typ > order:
        const = None
        err = F(0)
    elif typ == order:
        const = k
        err = 1 / (1 + k) if order == 0 else 1 / k
    else:
        const, err = F(0), None
    return {"steady_state_error": err, "error_constant": const, "system_type": typ}


# ---- the plain questions --------------------------------------------------

def build_plain():
    # analog-to-digital conversion
    plain("adc_conversion", "verb",
          "A 12-bit converter with a 4.096 V reference digitises a 1.5 V sensor output. Which code comes out?",
          "code", adc("1.5", "4.096", 12)["code"])
    plain("adc_conversion", "unit", "What is the LSB in mV of an 8-bit ADC with Vref = 2.56 V and Vin = 1 V?",
          "lsb_mV", adc(1, "2.56", 8)["lsb_mV"])
    plain("adc_conversion", "symbols",
          "6-bit ADC, Vref = 5 V, Vin = 2.2 V — what is the output code?", "code", adc("2.2", 5, 6)["code"])
    # base conversion
    plain("base_conversion", "plain", "Convert decimal 200 to binary.", "binary", format(200, "b"),
          {"decimal": 200})
    plain("base_conversion", "verb", "What is the octal number 157 in decimal?", "decimal", 0o157)
    plain("base_conversion", "unit", "Express the hex value FF0 as a decimal number.", "decimal", 0xFF0)
    # BJT bias
    plain("bjt_divider_bias", "plain",
          "A BJT with voltage-divider bias has VCC = 10 V, R1 = 39 kohm, R2 = 8.2 kohm, RC = 3.3 kohm, RE = 1 kohm, "
          "beta = 100 and VBE = 0.7 V. Find the base voltage.", "VB",
          bjt(10, 39e3, M(8.2e3), M(3.3e3), 1e3, 100, M("0.7"))["VB"])
    plain("bjt_divider_bias", "symbols",
          "Divider-biased BJT: VCC = 20 V, R1 = 100 kΩ, R2 = 22 kΩ, RC = 4.7 kΩ, RE = 2.2 kΩ, β = 80, "
          "VBE = 0.7 V. What is IC in mA?", "IC_mA",
          bjt(20, 100e3, 22e3, M("4.7e3"), M("2.2e3"), 80, M("0.7"))["IC_mA"])
    plain("bjt_divider_bias", "verb",
          "A voltage-divider biased transistor runs from VCC = 12 V with R1 = 56 kohm, R2 = 12 kohm, RC = 2.2 kohm, "
          "RE = 1.2 kohm, beta = 150 and VBE = 0.7 V. What is the collector voltage?", "VC",
          bjt(12, 56e3, 12e3, M("2.2e3"), M("1.2e3"), 150, M("0.7"))["VC"])
    # Bode point
    plain("bode_point", "plain", "Find the magnitude of G(s) = 50/(s + 5) at w = 10 rad/s.", "magnitude",
          bode([50], [1, 5], 10)["magnitude"])
    plain("bode_point", "unit", "What is the phase in degrees of G(s) = 20/(s(s+4)) at 4 rad/s?", "phase_deg",
          bode([20], [1, 4, 0], 4)["phase_deg"])
    plain("bode_point", "verb", "How many dB does G(s) = 1000/(s^2 + 30s + 200) give at w = 20 rad/s?",
          "magnitude_db", bode([1000], [1, 30, 200], 20)["magnitude_db"])
    # Boolean equivalence
    plain("boolean_equivalence", "plain", "Is A + A·B equivalent to A?", "equivalent", True)
    plain("boolean_equivalence", "verb", "Do A XOR B and A·B' + A'·B describe the same function?", "equivalent",
          True)
    plain("boolean_equivalence", "plain", "Are A·(B + C) and A·B + C equivalent?", "equivalent", False)
    # Boolean evaluation
    plain("boolean_evaluate", "plain", "Evaluate A'·B + B·C for A = 1, B = 1, C = 0.", "value", 0)
    plain("boolean_evaluate", "verb", "What does (A + B')·(B + C) give when A=0, B=0, C=1?", "value", 1)
    plain("boolean_evaluate", "setting", "In the alarm logic, F = A·B + C'. Find F for A = 1, B = 0, C = 1.",
          "value", 0)
    # closed-loop poles
    plain("closed_loop_poles", "plain", "Find the closed-loop poles of G(s) = 6/(s^2 + 5s).", "max_real_part",
          closed_loop([6], [1, 5, 0])["max_real_part"])
    plain("closed_loop_poles", "verb",
          "With unity feedback, does G(s) = 20/(s(s+1)(s+3)) give a stable closed loop?", "stable",
          closed_loop([20], [1, 4, 3, 0])["max_real_part"] < 0)
    plain("closed_loop_poles", "plain",
          "What are the closed-loop poles of G(s) = 3/(s(s+4)) with K = 1?", "max_real_part",
          closed_loop([3], [1, 4, 0])["max_real_part"])
    # complex power
    plain("complex_power", "plain", "Find the real power for V = 230∠10° V and I = 4∠-20° A.", "P",
          complex_power(230, 10, 4, -20)["P"])
    plain("complex_power", "verb", "A load at 400∠0° V draws 12∠-25° A. What is its power factor?",
          "power_factor", complex_power(400, 0, 12, -25)["power_factor"])
    plain("complex_power", "unit", "Find the reactive power in var for V = 110∠30° V and I = 3∠0° A.", "Q",
          complex_power(110, 30, 3, 0)["Q"])
    # controllability and observability
    plain("controllability_observability", "plain",
          "Is the system A = [[-2, 0], [0, -3]], B = [1, 1], C = [1, -1] observable?", "observable",
          ctrb_obsv([[-2, 0], [0, -3]], [1, 1], [1, -1])[1] == 2)
    plain("controllability_observability", "plain",
          "Find the rank of the controllability matrix of A = [[1, 1], [0, 1]], B = [1, 0], C = [0, 1].",
          "controllability_rank", ctrb_obsv([[1, 1], [0, 1]], [1, 0], [0, 1])[0])
    plain("controllability_observability", "verb",
          "Check whether A = [[0, 1, 0], [0, 0, 1], [-6, -11, -6]], B = [0, 0, 1], C = [1, 0, 0] is controllable.",
          "controllable", ctrb_obsv([[0, 1, 0], [0, 0, 1], [-6, -11, -6]], [0, 0, 1], [1, 0, 0])[0] == 3)
    # current divider
    plain("current_divider", "plain",
          "A current of 12 mA divides between R1 = 2 kohm and R2 = 6 kohm in parallel. Find I1.", "I1",
          F(12, 1000) * 6 / 8)
    plain("current_divider", "verb",
          "5 A enters a parallel pair with R1 = 10 ohm and R2 = 15 ohm. How much current goes through R2?", "I2",
          F(5) * 10 / 25)
    plain("current_divider", "symbols",
          "I = 2 A splits between R1 = 220 Ω and R2 = 330 Ω. What is the current in R1?", "I1",
          F(2) * 330 / 550)
    # DC motor
    plain("dc_motor", "plain",
          "Find the speed of a DC motor with V = 24 V, R = 0.5 ohm, Kt = 0.12, Ke = 0.12, T = 0.5 N*m and "
          "b = 0.001.", "speed", dc_motor(24, M("0.5"), M("0.12"), M("0.12"), M("0.5"), M("0.001"))["speed"])
    plain("dc_motor", "verb",
          "A DC motor with V = 48 V, R = 0.8 ohm, Kt = 0.2, Ke = 0.2, T = 1 N*m and b = 0.002 runs at steady "
          "state. How much current does it draw?", "current",
          dc_motor(48, M("0.8"), M("0.2"), M("0.2"), 1, M("0.002"))["current"])
    plain("dc_motor", "unit",
          "What is the speed in rpm of a DC motor with V = 6 V, R = 2.5 ohm, Kt = 0.01, Ke = 0.01, T = 2 mN*m and "
          "b = 0.00001?", "rpm", dc_motor(6, M("2.5"), M("0.01"), M("0.01"), M("0.002"), M("0.00001"))["rpm"])
    # DC node voltages
    plain("dc_node_voltages", "plain",
          "Find the node voltages of the circuit: V1 1 0 24; R1 1 2 3000; R2 2 0 1000.", "node_voltages",
          {"1": 24, "2": 6})
    plain("dc_node_voltages", "verb",
          "How much power do the sources deliver in the circuit: V1 1 0 5; R1 1 2 50; R2 2 0 200; R3 2 0 200?",
          "power_delivered", F(25, 150))
    plain("dc_node_voltages", "plain",
          "Use nodal analysis on the circuit: I1 0 1 0.002; R1 1 0 1000; R2 1 2 500; R3 2 0 500.",
          "node_voltages", {"1": F(2, 1000) * par(1000, 1000), "2": F(2, 1000) * par(1000, 1000) / 2})
    # delta to wye
    plain("delta_to_wye", "plain",
          "Transform the delta Rab = 12 ohm, Rbc = 18 ohm, Rca = 6 ohm into a star. Find Rc.", "Rc",
          F(18 * 6, 36))
    plain("delta_to_wye", "symbols", "Delta to wye: Rab = 3 kΩ, Rbc = 3 kΩ, Rca = 3 kΩ. What is Ra?", "Ra", 1000)
    # difference amplifier
    plain("difference_amplifier", "plain",
          "Find the output of a difference amplifier with R1 = 10 kohm, R2 = 50 kohm, R3 = 10 kohm, R4 = 50 kohm, "
          "V1 = 0.3 V and V2 = 0.5 V.", "Vout", diff_amp(F(3, 10), F(1, 2), 10, 50, 10, 50))
    plain("difference_amplifier", "verb",
          "A difference amplifier has R1 = 2 kohm, R2 = 6 kohm, R3 = 3 kohm and R4 = 3 kohm. What output does it "
          "give for V1 = 1 V and V2 = 2 V?", "Vout", diff_amp(1, 2, 2, 6, 3, 3))
    # diode circuit
    plain("diode_circuit", "plain",
          "Find the current of a diode circuit with Vs = 12 V, R = 4.7 kohm, Is = 5e-15 A, n = 1 and VT = 26 mV.",
          "I", diode(12, 4700, M("5e-15"), 1, M("0.026"))["I"])
    plain("diode_circuit", "unit",
          "What is the diode current in mA for Vs = 2 V, R = 100 ohm, Is = 1e-12 A, n = 2 and VT = 25.85 mV?",
          "I_mA", diode(2, 100, M("1e-12"), 2, M("0.02585"))["I_mA"])
    plain("diode_circuit", "verb",
          "A silicon diode with Is = 1e-14 A, n = 1 and VT = 25.85 mV is driven from 5 V through 330 ohm. What "
          "voltage is across the resistor?", "VR", diode(5, 330, M("1e-14"), 1, M("0.02585"))["VR"])
    # time to a value
    plain("first_order_time_to_value", "plain",
          "How long does a first-order response with V0 = 2 V, Vf = 12 V and tau = 4 ms take to reach v = 10 V?",
          "t", time_to_value(2, 12, M("0.004"), 10)["t"])
    plain("first_order_time_to_value", "verb",
          "A capacitor discharges from V0 = 9 V toward Vf = 0 V with tau = 0.5 s. When does it reach v = 1 V?",
          "t", time_to_value(9, 0, M("0.5"), 1)["t"])
    plain("first_order_time_to_value", "unit",
          "How many time constants does a first-order response with V0 = 0 V, Vf = 5 V, tau = 3 ms take to reach "
          "v = 4 V?", "time_constants", time_to_value(0, 5, M("0.003"), 4)["time_constants"])
    # first-order transient
    plain("first_order_transient", "plain",
          "Find the first-order transient value with V0 = 10 V, Vf = 2 V, tau = 20 ms, t = 15 ms.", "v",
          transient(10, 2, M("0.02"), M("0.015")))
    plain("first_order_transient", "verb",
          "An RC circuit goes from V0 = -5 V to Vf = 5 V with a time constant of 2 ms. What is the voltage after "
          "t = 1 ms?", "v", transient(-5, 5, M("0.002"), M("0.001")))
    plain("first_order_transient", "symbols",
          "First-order response: V0 = 0 V, Vf = 3.3 V, τ = 47 µs, t = 100 µs. Find v.", "v",
          transient(0, M("3.3"), M("47e-6"), M("100e-6")))
    # gain margin
    plain("gain_margin", "plain", "Find the gain margin of G(s) = 40/(s(s+4)(s+5)).", "gain_margin",
          gm([40], [1, 9, 20, 0])["gain_margin"])
    plain("gain_margin", "verb", "At what frequency does the phase of G(s) = 8/((s+1)(s+2)(s+3)) cross -180°?",
          "phase_crossover", gm([8], [1, 6, 11, 6])["phase_crossover"])
    plain("gain_margin", "unit", "What is the gain margin in dB of G(s) = 5/(s(s+1)(s+2))?", "gain_margin_db",
          gm([5], [1, 3, 2, 0])["gain_margin_db"])
    # Gray code
    plain("gray_code", "plain", "Convert the binary number 10011 to Gray code.", "result", gray("10011"),
          {"decimal": int(gray("10011"), 2)})
    plain("gray_code", "verb", "Convert the Gray code 1101 to binary.", "result", from_gray("1101"),
          {"decimal": int(from_gray("1101"), 2)})
    # inductor energy
    plain("inductor_energy", "plain", "Find the energy stored in an inductor with L = 2 H and I = 0.5 A.",
          "energy", F(1, 4))
    plain("inductor_energy", "verb",
          "How much energy does a 330 uH choke hold when 4 A flows through it?", "energy", M("330e-6") * 16 / 2)
    plain("inductor_energy", "symbols", "L = 25 mH, I = 800 mA: what energy is stored in the inductor?",
          "energy", M("0.025") * M("0.64") / 2)
    # inverting amplifier
    plain("inverting_amplifier", "plain",
          "Find the output of an inverting amplifier with Rin = 5 kohm, Rf = 15 kohm and Vin = -0.4 V.", "Vout",
          F(12, 10))
    plain("inverting_amplifier", "verb",
          "An inverting op-amp stage has an input resistor of 1 kohm and a feedback resistor of 33 kohm. What is "
          "its gain for a 0.1 V input?", "gain", -33)
    plain("inverting_amplifier", "symbols",
          "Inverting amp: Rin = 22 kΩ, Rf = 220 kΩ, Vin = 150 mV. Find Vout.", "Vout", F(-15, 10))
    # lead compensator
    plain("lead_compensator", "plain",
          "Find the maximum phase lead of a lead compensator with z = 4 rad/s and p = 36 rad/s.", "phase_max_deg",
          lead(4, 36)["phase_max_deg"])
    plain("lead_compensator", "verb",
          "Where is the phase lead of a compensator with its zero at 5 rad/s and its pole at 80 rad/s largest?",
          "w_max", 20)
    # maximum power transfer
    plain("max_power_transfer", "plain",
          "Find the maximum power transfer for a source with Vth = 20 V and Rth = 25 ohm.", "Pmax", F(400, 100))
    plain("max_power_transfer", "verb",
          "Which load resistance takes the most power from a source with Vth = 9 V and Rth = 1.5 kohm?", "RL",
          1500)
    plain("max_power_transfer", "unit",
          "What is the largest power in mW that a 5 V source with a Thevenin resistance of 50 ohm can deliver?",
          "Pmax", F(25, 200))
    # mesh currents
    plain("mesh_currents", "plain",
          "Solve the mesh equations with the resistance matrix [[8, -3], [-3, 9]] and the source voltages [15, -6].",
          "first", solve([[8, -3], [-3, 9]], [15, -6])[0])
    plain("mesh_currents", "verb",
          "With the mesh resistance matrix [[12, -4], [-4, 10]] and the mesh voltages [24, 0], what currents flow?",
          "currents", solve([[12, -4], [-4, 10]], [24, 0]))
    # minterms
    plain("minterms_to_sop", "plain", "Find the minimal sum of products of F(A, B, C) = Σm(4, 5, 6, 7).",
          "minimal_sop", "A")
    plain("minterms_to_sop", "verb", "Minimize F(A, B, C, D) = Σm(0, 4, 8, 12). How many literals remain?",
          "literals", sop_terms([0, 4, 8, 12], 4)[1])
    plain("minterms_to_sop", "plain", "Simplify F(A, B, C) = Σm(0, 2, 3, 7) and give the number of terms.",
          "terms", sop_terms([0, 2, 3, 7], 3)[0])
    # MOSFET
    plain("mosfet_saturation", "plain",
          "Find the drain current of a MOSFET with kn = 400 uA/V^2, WL = 5, VGS = 1.5 V, VTH = 0.5 V, VDS = 2 V.",
          "ID", M("400e-6") * 5 / 2)
    plain("mosfet_saturation", "verb",
          "An NMOS in saturation has kn = 0.1 mA/V^2, W/L = 50, VGS = 1.2 V, VTH = 0.4 V and VDS = 1.8 V. What is "
          "its overdrive voltage?", "VOV", M("0.8"))
    plain("mosfet_saturation", "unit",
          "What is gm in mS for a MOSFET with kn = 250 uA/V^2, WL = 8, VGS = 2 V, VTH = 0.8 V and VDS = 3 V?",
          "gm", M("250e-6") * 8 * M("1.2"))
    # nodal voltages
    plain("nodal_voltages", "plain",
          "Solve the nodal equations with the conductance matrix [[0.6, -0.2], [-0.2, 0.5]] and the injected "
          "currents [2, 1].", "first", solve([[F("0.6"), F("-0.2")], [F("-0.2"), F("0.5")]], [2, 1])[0])
    plain("nodal_voltages", "verb",
          "Given the conductance matrix [[3, -1, 0], [-1, 4, -2], [0, -2, 5]] and the source currents [1, 0, 2], "
          "find the node voltages.", "voltages", solve([[3, -1, 0], [-1, 4, -2], [0, -2, 5]], [1, 0, 2]))
    # non-inverting amplifier
    plain("noninverting_amplifier", "plain",
          "Find the output of a non-inverting amplifier with Rg = 2.2 kohm, Rf = 22 kohm and Vin = 0.5 V.", "Vout",
          F(11, 2))
    plain("noninverting_amplifier", "symbols", "Non-inverting amp with Rf = 47 kΩ, Rg = 4.7 kΩ, Vin = 0.2 V: gain?",
          "gain", 11)
    plain("noninverting_amplifier", "verb",
          "A non-inverting op-amp stage uses Rg = 1 kohm and Rf = 2 kohm. What output does a 1.5 V input give?",
          "Vout", F(9, 2))
    # Norton
    plain("norton_equivalent", "plain",
          "Find the Norton equivalent between nodes 2 and 0 of the circuit: V1 1 0 6; R1 1 2 300; R2 2 0 600.",
          "In", F(6, 300))
    plain("norton_equivalent", "verb",
          "What Norton resistance does the circuit V1 1 0 9; R1 1 2 100; R2 2 0 100; R3 2 3 150; R4 3 0 400 show "
          "between nodes 3 and 0?", "Rn", par(par(100, 100) + 150, 400))
    # integrator
    plain("opamp_integrator", "plain",
          "Find the output of an op-amp integrator with R = 47 kohm, C = 100 nF, Vin = 0.2 V, t = 10 ms and "
          "V0 = 0 V.", "Vout", -M("0.2") * M("0.01") / (M("47e3") * M("1e-7")))
    plain("opamp_integrator", "verb",
          "An integrator with R = 1 kohm and C = 1 uF starts at V0 = 2 V and integrates Vin = -1 V. Where is its "
          "output after t = 0.5 ms?", "Vout", 2 + M("0.0005") / M("0.001"))
    # parallel capacitance
    plain("parallel_capacitance", "plain",
          "Find the equivalent capacitance of 1.5 uF, 2.2 uF and 3.3 uF in parallel.", "equivalent", M("7"))
    plain("parallel_capacitance", "verb", "What total capacitance do 330 pF and 470 pF in parallel give?",
          "equivalent", 800)
    # parallel inductance
    plain("parallel_inductance", "plain", "Find the equivalent inductance of 20 mH and 30 mH in parallel.",
          "equivalent", 12)
    plain("parallel_inductance", "verb", "Three 9 uH inductors are connected in parallel: 9 uH, 9 uH and 9 uH. "
          "What is the total inductance?", "equivalent", 3)
    # parallel resistance
    plain("parallel_resistance", "plain", "Find the equivalent resistance of 6 ohm, 12 ohm and 4 ohm in parallel.",
          "equivalent", 2)
    plain("parallel_resistance", "symbols", "What is 4.7 kΩ in parallel with 10 kΩ?", "equivalent",
          par(4700, 10000))
    plain("parallel_resistance", "verb", "Two resistors of 2.2 kohm and 3.3 kohm share the same two nodes. What is "
          "the equivalent resistance?", "equivalent", par(2200, 3300))
    # parallel RLC impedance
    plain("parallel_rlc_impedance", "plain",
          "Find the impedance of a parallel RLC circuit with R = 200 ohm, L = 50 mH and C = 5 uF at 400 Hz.",
          "impedance", rlc_parallel_z(200, M("0.05"), M("5e-6"), 400)["impedance"])
    plain("parallel_rlc_impedance", "verb",
          "A parallel RLC circuit with R = 1 kohm, L = 2 mH and C = 47 nF is driven at 10 kHz. What is the real "
          "part of its impedance?", "real", rlc_parallel_z(1000, M("0.002"), M("4.7e-8"), 10000)["real"])
    # parallel RLC resonance
    plain("parallel_rlc_resonance", "plain",
          "Find the resonant frequency of a parallel RLC circuit with R = 2 kohm, L = 1 mH and C = 10 nF.", "f0",
          resonance(2000, M("0.001"), M("1e-8"), False)["f0"])
    plain("parallel_rlc_resonance", "unit",
          "What is the bandwidth in Hz of a parallel RLC circuit with R = 10 kohm, L = 4 mH and C = 100 nF?",
          "bandwidth", resonance(10000, M("0.004"), M("1e-7"), False)["bandwidth"])
    # phase margin
    plain("phase_margin", "plain", "Find the phase margin of G(s) = 25/(s(s+5)).", "phase_margin",
          pm([25], [1, 5, 0])["phase_margin"])
    plain("phase_margin", "verb", "What phase margin does G(s) = 2/((s+1)(s+0.5)) leave?", "phase_margin",
          pm([2], [1, M("1.5"), M("0.5")])["phase_margin"])
    plain("phase_margin", "unit",
          "Find the gain-crossover frequency in rad/s of G(s) = 50/(s(s+5)).", "gain_crossover",
          pm([50], [1, 5, 0])["gain_crossover"])
    # phasor sum
    plain("phasor_sum", "plain", "Add the phasors 5∠0° and 5∠60°.", "amplitude", 5 * mp.sqrt(3))
    plain("phasor_sum", "verb", "Three voltages, 10∠0°, 10∠120° and 10∠240°, are added. What is the amplitude of "
          "the sum?", "amplitude", 0)
    plain("phasor_sum", "plain", "Find the sum of the phasors 2∠45° and 2∠-45°.", "real", 4 * mp.cos(PI / 4))
    # polar to rectangular
    plain("polar_to_rectangular", "plain", "Convert 12∠60° to rectangular form.", "real", 6)
    plain("polar_to_rectangular", "verb", "What is 4∠-90° in rectangular form?", "imag", -4)
    plain("polar_to_rectangular", "plain", "Convert the phasor 100∠210° to rectangular form.", "real",
          100 * mp.cos(mp.radians(210)))
    # power-factor correction
    plain("power_factor_correction", "plain",
          "A load draws 20 kW at a power factor of 0.6 from a 400 V, 50 Hz supply. What capacitance corrects the "
          "power factor to 0.9?", "C", pfc(20000, 400, 50, M("0.6"), M("0.9"))["C"])
    plain("power_factor_correction", "verb",
          "An induction motor takes 3 kW at pf 0.7 from 230 V, 60 Hz. How much reactive power does it draw before "
          "correction to 0.98?", "Q_initial", pfc(3000, 230, 60, M("0.7"), M("0.98"))["Q_initial"])
    # RC filter
    plain("rc_filter", "plain", "Find the cutoff frequency of an RC high-pass filter with R = 33 kohm and "
          "C = 4.7 nF at f = 1 kHz.", "fc", rc(33000, M("4.7e-9"), 1000, "highpass")["fc"])
    plain("rc_filter", "verb", "An RC low-pass filter with R = 10 kohm and C = 1.5 nF passes a 20 kHz tone. What "
          "is the gain?", "gain", rc(10000, M("1.5e-9"), 20000, "lowpass")["gain"])
    plain("rc_filter", "unit", "What phase shift in degrees does an RC low-pass filter with R = 680 ohm and "
          "C = 220 nF give at 2 kHz?", "phase_deg", rc(680, M("2.2e-7"), 2000, "lowpass")["phase_deg"])
    # rectangular to polar
    plain("rectangular_to_polar", "plain", "Convert 5 + j12 to polar form.", "magnitude", 13)
    plain("rectangular_to_polar", "verb", "What angle does the complex number -3 - j3 have?", "angle_deg", -135)
    plain("rectangular_to_polar", "plain", "Convert 0 - j7 to polar form.", "angle_deg", -90)
    # resistor network
    plain("resistor_network", "plain", "Find the equivalent resistance of (10 + 20) || 60 ohm.", "equivalent", 20)
    plain("resistor_network", "verb", "What is the total resistance of 220 || 220 || 110 ohm?", "equivalent", 55)
    plain("resistor_network", "plain", "Find the equivalent resistance of 5 + (12 || (2 + 4)) ohm.", "equivalent",
          9)
    # rms
    plain("rms_waveform", "plain", "Find the rms value of a triangle wave with amplitude 6 V and offset 0 V.", "rms",
          rms("triangle", 6))
    plain("rms_waveform", "verb", "A square wave swings 3 V about a 4 V offset (amplitude 3 V). What is its rms "
          "value?", "rms", 5)
    plain("rms_waveform", "unit", "What is the crest factor of a sine wave with amplitude 170 V and offset 0 V?",
          "crest_factor", mp.sqrt(2))
    # Routh
    plain("routh_hurwitz", "plain", "Apply the Routh test to s^3 + 4s^2 + 8s + 40.", "rhp_roots",
          routh([1, 4, 8, 40]))
    plain("routh_hurwitz", "verb", "Is the characteristic polynomial s^4 + 3s^3 + 5s^2 + 4s + 2 stable by Routh?",
          "stable", routh([1, 3, 5, 4, 2]) == 0)
    plain("routh_hurwitz", "plain", "How many right half-plane roots does s^3 + s^2 + 2s + 24 have?", "rhp_roots",
          routh([1, 1, 2, 24]))
    # second-order step
    plain("second_order_step", "plain",
          "Find the percent overshoot of a second-order system with zeta = 0.7 and wn = 3 rad/s.",
          "percent_overshoot", second_order("0.7", 3)["percent_overshoot"])
    plain("second_order_step", "verb",
          "A second-order system with damping ratio 0.25 and natural frequency 8 rad/s is given a step. When does "
          "it reach its peak?", "peak_time", second_order("0.25", 8)["peak_time"])
    plain("second_order_step", "plain",
          "What is the damped natural frequency of a second-order system with zeta = 0.6 and wn = 10 rad/s?",
          "damped_frequency", 8)
    # series capacitance
    plain("series_capacitance", "plain", "Find the equivalent capacitance of 4 uF and 12 uF in series.",
          "equivalent", 3)
    plain("series_capacitance", "verb", "Three 30 nF capacitors are in series: 30 nF, 30 nF and 30 nF. What is the "
          "total capacitance?", "equivalent", 10)
    # series inductance
    plain("series_inductance", "plain", "Find the equivalent inductance of 3.3 mH and 6.8 mH in series.",
          "equivalent", M("10.1"))
    plain("series_inductance", "verb", "What total inductance do 47 uH, 100 uH and 220 uH in series give?",
          "equivalent", 367)
    # series resistance
    plain("series_resistance", "plain", "Find the equivalent resistance of 330 ohm, 470 ohm and 1000 ohm in series.",
          "equivalent", 1800)
    plain("series_resistance", "symbols", "What is 2.2 kΩ + 4.7 kΩ + 10 kΩ in series?", "equivalent", 16900)
    plain("series_resistance", "verb", "Four resistors of 25, 50, 75 and 100 ohm are chained in series. What is the "
          "total?", "equivalent", 250)
    # series RLC impedance
    plain("series_rlc_impedance", "plain",
          "Find the impedance of a series RLC circuit with R = 30 ohm, L = 80 mH and C = 50 uF at 50 Hz.",
          "impedance", rlc_series_z(30, M("0.08"), M("5e-5"), 50)["impedance"])
    plain("series_rlc_impedance", "verb",
          "A series RLC circuit with R = 15 ohm, L = 10 mH and C = 1 uF is driven at 1.5 kHz. What is the phase "
          "angle of its impedance?", "phase_deg", rlc_series_z(15, M("0.01"), M("1e-6"), 1500)["phase_deg"])
    plain("series_rlc_impedance", "unit",
          "What is the inductive reactance in ohms of a series RLC circuit with R = 10 ohm, L = 20 mH and "
          "C = 10 uF at 800 Hz?", "XL", rlc_series_z(10, M("0.02"), M("1e-5"), 800)["XL"])
    # series RLC resonance
    plain("series_rlc_resonance", "plain",
          "Find the resonant frequency of a series RLC circuit with R = 12 ohm, L = 4 mH and C = 250 nF.", "f0",
          resonance(12, M("0.004"), M("2.5e-7"))["f0"])
    plain("series_rlc_resonance", "verb",
          "A series RLC circuit has R = 2 ohm, L = 1 mH and C = 10 nF. What is its quality factor?", "Q",
          resonance(2, M("0.001"), M("1e-8"))["Q"])
    plain("series_rlc_resonance", "unit",
          "Find the bandwidth in Hz of a series RLC circuit with R = 50 ohm, L = 100 mH and C = 1 uF.",
          "bandwidth", resonance(50, M("0.1"), M("1e-6"))["bandwidth"])
    # series RLC step
    plain("series_rlc_step", "plain",
          "A series RLC circuit with R = 100 ohm, L = 0.2 H and C = 10 uF is connected to a 5 V step. Find the "
          "capacitor voltage at t = 3 ms.", "vC", rlc_step(100, "0.2", "1e-5", 5, "0.003")["vC"])
    plain("series_rlc_step", "verb",
          "A 24 V step is applied to a series RLC circuit with R = 4 ohm, L = 10 mH and C = 1 mF. What current flows "
          "at t = 2 ms?", "i", rlc_step(4, "0.01", "0.001", 24, "0.002")["i"])
    # state space
    plain("state_space_to_tf", "plain",
          "Find the transfer function of the state-space model A = [[0, 1], [-4, -2]], B = [0, 1], C = [3, 0], "
          "D = 0.", "den", ss_tf([[0, 1], [-4, -2]], [0, 1], [3, 0], 0)["den"])
    plain("state_space_to_tf", "verb",
          "What numerator does the model A = [[-1, 0], [0, -3]], B = [1, 1], C = [1, 1], D = 0 have?", "num",
          ss_tf([[-1, 0], [0, -3]], [1, 1], [1, 1], 0)["num"])
    # steady-state error
    plain("steady_state_error", "plain",
          "Find the steady-state error of G(s) = 12/((s+2)(s+3)) for a step input.", "steady_state_error",
          sse([12], [1, 5, 6], "step")["steady_state_error"])
    plain("steady_state_error", "verb",
          "What velocity error constant does G(s) = 30/(s(s+6)) have for a ramp input?", "error_constant",
          sse([30], [1, 6, 0], "ramp")["error_constant"])
    plain("steady_state_error", "plain",
          "What is the steady-state error of G(s) = 40/(s^2(s+4)) for a parabola input?", "steady_state_error",
          sse([40], [1, 4, 0, 0], "parabola")["steady_state_error"])
    # summing amplifier
    plain("summing_amplifier", "plain",
          "A summing amplifier has inputs of 1 V and -2 V through input resistors of 10 kohm and 10 kohm, and a "
          "feedback resistor of 10 kohm. Find the output voltage.", "Vout", 1)
    plain("summing_amplifier", "verb",
          "An inverting summer adds 0.1 V, 0.2 V and 0.3 V through input resistors of 1 kohm, 2 kohm and 3 kohm, "
          "with a feedback resistor of 6 kohm. What is its output?", "Vout", -(F(6, 10) + F(6, 10) + F(6, 10)))
    # Thevenin
    plain("thevenin_equivalent", "plain",
          "Find the Thevenin equivalent between nodes 2 and 0 of the circuit: V1 1 0 20; R1 1 2 4000; R2 2 0 1000.",
          "Vth", 4)
    plain("thevenin_equivalent", "verb",
          "What Thevenin resistance does the circuit V1 1 0 5; R1 1 2 1000; R2 2 0 1000 show between nodes 2 and 0?",
          "Rth", 500)
    plain("thevenin_equivalent", "plain",
          "Find the Thevenin voltage between nodes 3 and 0 of the circuit: V1 1 0 30; R1 1 2 10; R2 2 0 20; "
          "R3 2 3 5; R4 3 0 15.", "Vth",
          thevenin([("V", 1, 0, 30), ("R", 1, 2, 10), ("R", 2, 0, 20), ("R", 2, 3, 5), ("R", 3, 0, 15)], 3, 0)["Vth"])
    # three-phase load
    plain("three_phase_load", "plain",
          "A balanced wye-connected load has R = 12 ohm and X = 9 ohm per phase on a 415 V three-phase supply. Find "
          "the line current.", "line_current", three_phase(415, 12, 9, "wye")["line_current"])
    plain("three_phase_load", "verb",
          "A balanced delta load with R = 30 ohm and X = 40 ohm per phase sits on a 400 V three-phase system. What "
          "phase current flows?", "phase_current", three_phase(400, 30, 40, "delta")["phase_current"])
    plain("three_phase_load", "unit",
          "What total real power in kW does a balanced wye load with R = 6 ohm and X = 8 ohm per phase take from a "
          "480 V three-phase line?", "P", three_phase(480, 6, 8, "wye")["P"])
    # transformer
    plain("transformer", "plain",
          "Find the secondary voltage of a transformer with Np = 200, Ns = 600, Vp = 120 V and RL = 50 ohm.", "Vs",
          360)
    plain("transformer", "verb",
          "A step-down transformer with Np = 1200 and Ns = 60 is fed 240 V and loaded with 8 ohm. How much current "
          "does the primary draw?", "Ip", F(12, 8) * F(60, 1200))
    plain("transformer", "unit",
          "What resistance in ohms does an 8 ohm load on the secondary present to the primary of a transformer with "
          "Np = 150, Ns = 50 and Vp = 12 V?", "Rin", 72)
    # truth table
    plain("truth_table_sop", "plain", "Find the minterms of A'·B + A·C.", "minterms",
          expr_minterms(lambda a, b, c: (not a and b) or (a and c), 3))
    plain("truth_table_sop", "verb", "Simplify the Boolean expression A·B·C + A·B·C' + A·B'·C. How many literals "
          "are left?", "literals",
          sop_terms(expr_minterms(lambda a, b, c: (a and b) or (a and c), 3), 3)[1])
    plain("truth_table_sop", "plain", "Find the truth table and minimal sum of products of (A + B)·(A' + C).",
          "terms", sop_terms(expr_minterms(lambda a, b, c: (a or b) and ((not a) or c), 3), 3)[0])
    # two's complement
    plain("twos_complement_decode", "plain", "What is the value of the two's complement pattern 11100000?", "value",
          decode("11100000"))
    plain("twos_complement_decode", "verb", "Decode the two's complement number 0101 1010.", "value",
          decode("01011010"))
    plain("twos_complement_encode", "plain", "Write -1 in 16-bit two's complement.", "pattern", "1" * 16,
          {"unsigned": 65535, "hexadecimal": "FFFF"})
    plain("twos_complement_encode", "verb", "What is the 8-bit two's complement pattern of -128?", "pattern",
          "10000000", {"unsigned": 128, "hexadecimal": "80"})
    plain("twos_complement_encode", "plain", "Write 100 in 8-bit two's complement.", "pattern",
          twos(100, 8)["pattern"], {"unsigned": 100, "hexadecimal": "64"})
    # voltage divider
    plain("voltage_divider", "plain",
          "Find the output of a voltage divider with Vin = 9 V, R1 = 2 kohm and R2 = 1 kohm.", "Vout", 3)
    plain("voltage_divider", "symbols", "Divider: Vin = 3.3 V, R1 = 10 kΩ, R2 = 20 kΩ. What is Vout?", "Vout",
          F(22, 10))
    plain("voltage_divider", "verb",
          "A 24 V supply feeds a divider of R1 = 18 kohm over R2 = 6 kohm. What voltage appears across R2?", "Vout",
          6)
    # Wheatstone bridge
    plain("wheatstone_bridge", "plain",
          "Find the output of a Wheatstone bridge with Vs = 9 V, R1 = 1 kohm, R2 = 2 kohm, R3 = 1 kohm and "
          "R4 = 1 kohm.", "Vout", bridge(9, 1000, 2000, 1000, 1000)["Vout"])
    plain("wheatstone_bridge", "verb",
          "Which R4 balances a Wheatstone bridge with Vs = 5 V, R1 = 150 ohm, R2 = 450 ohm, R3 = 100 ohm and "
          "R4 = 250 ohm?", "R4_balance", bridge(5, 150, 450, 100, 250)["R4_balance"])
    # wye to delta
    plain("wye_to_delta", "plain", "Convert a wye with Ra = 4 ohm, Rb = 6 ohm and Rc = 12 ohm to a delta.", "Rab",
          F(4 * 6 + 6 * 12 + 12 * 4, 12))
    plain("wye_to_delta", "symbols", "Star to delta: Ra = 1 kΩ, Rb = 2 kΩ, Rc = 3 kΩ. Find Rca.", "Rca",
          F(11_000_000, 2000))
    # Zener regulator
    plain("zener_regulator", "plain",
          "A Zener regulator has Vin = 18 V, R = 560 ohm, Vz = 5.6 V and RL = 1.2 kohm. Find the Zener current.",
          "IZ", zener(18, 560, M("5.6"), 1200)["IZ"])
    plain("zener_regulator", "verb",
          "A 12 V Zener is fed from 30 V through a 1 kohm resistor and supplies a 3 kohm load. How much current "
          "flows through the series resistor?", "IR", F(18, 1000))
    plain("zener_regulator", "unit",
          "What is the Zener current in mA of a regulator with Vin = 10 V, R = 200 ohm, Vz = 6.8 V and "
          "RL = 680 ohm?", "IZ_mA", zener(10, 200, M("6.8"), 680)["IZ_mA"])

    # reason clauses and settings that change nothing
    plain("voltage_divider", "reason",
          "Because the output drives a high-impedance input, find the output of a voltage divider with Vin = 15 V, "
          "R1 = 5 kohm and R2 = 10 kohm.", "Vout", 10)
    plain("series_resistance", "reason",
          "Since the same current flows through each, find the equivalent resistance of 150 ohm, 270 ohm and "
          "390 ohm in series.", "equivalent", 810)
    plain("inductor_energy", "reason",
          "Because the current is steady, find the energy stored in an inductor with L = 100 mH and I = 2 A.",
          "energy", F(2, 10))
    plain("rc_filter", "reason",
          "Since the capacitor shunts high frequencies, find the cutoff of an RC low-pass filter with R = 1.5 kohm, "
          "C = 100 nF and f = 500 Hz.", "fc", rc(1500, M("1e-7"), 500, "lowpass")["fc"])
    plain("max_power_transfer", "reason",
          "Because the load is matched, find the maximum power from a source with Vth = 6 V and Rth = 3 ohm.",
          "Pmax", 3)
    plain("inverting_amplifier", "reason",
          "Since the inverting input is a virtual ground, find the output of an inverting amplifier with "
          "Rin = 4 kohm, Rf = 12 kohm and Vin = 1 V.", "Vout", -3)
    plain("transformer", "reason",
          "Because the transformer is lossless, find the secondary current of a transformer with Np = 100, Ns = 20, "
          "Vp = 50 V and RL = 5 ohm.", "Is", 2)
    plain("first_order_transient", "reason",
          "Since the circuit is first order, find the value at t = 2 ms with V0 = 0 V, Vf = 10 V and tau = 2 ms.",
          "v", transient(0, 10, M("0.002"), M("0.002")))
    plain("series_rlc_resonance", "setting",
          "In a radio tuner, a series RLC circuit has R = 5 ohm, L = 250 uH and C = 100 pF. Find the resonant "
          "frequency.", "f0", resonance(5, M("250e-6"), M("1e-10"))["f0"])
    plain("zener_regulator", "setting",
          "On the sensor board, a Zener regulator has Vin = 9 V, R = 100 ohm, Vz = 3.3 V and RL = 330 ohm. Find "
          "the load current.", "IL", F(33, 3300))
    plain("dc_motor", "setting",
          "In the robot arm, a DC motor has V = 12 V, R = 2 ohm, Kt = 0.02, Ke = 0.02, T = 0.01 N*m and b = 0.00002. "
          "Find its current.", "current", dc_motor(12, 2, M("0.02"), M("0.02"), M("0.01"), M("0.00002"))["current"])
    plain("wheatstone_bridge", "setting",
          "In a strain-gauge circuit, a Wheatstone bridge has Vs = 10 V, R1 = 350 ohm, R2 = 350 ohm, R3 = 350 ohm "
          "and R4 = 351 ohm. Find the output voltage.", "Vout", bridge(10, 350, 350, 350, 351)["Vout"])
    plain("adc_conversion", "setting",
          "In a data logger, an 8-bit ADC with a 5 V reference reads 3.3 V. Find the output code.", "code",
          adc("3.3", 5, 8)["code"])
    plain("mesh_currents", "setting",
          "In a two-loop circuit, the mesh resistance matrix is [[5, -2], [-2, 6]] and the source voltages are "
          "[7, 0]. Find the mesh currents.", "currents", solve([[5, -2], [-2, 6]], [7, 0]))
    # a delta load's phase voltage is its line voltage: these are plain questions
    plain("three_phase_load", "delta_phase",
          "A balanced delta-connected load has R = 16 ohm and X = 12 ohm per phase, with a phase voltage of 230 V. "
          "Find the line current.", "line_current", three_phase(230, 16, 12, "delta")["line_current"])
    plain("three_phase_load", "delta_phase",
          "Each phase of a balanced delta load (R = 9 ohm, X = 12 ohm) has 415 V across it. What is the total real "
          "power?", "P", three_phase(415, 9, 12, "delta")["P"])


# ---- the traps and their plain twins ----------------------------------------

def build_changed_values():
    cls = "changed_value"
    d = "A voltage divider has Vin = 12 V, R1 = 4 kohm and R2 = 2 kohm. What is the output voltage"
    trap("voltage_divider", "condition", cls, d + " if R2 is doubled?", d + "?", "Vout", 4, 6)
    i = "An inverting amplifier has Rin = 10 kohm, Rf = 100 kohm and Vin = 0.2 V. Find the output"
    trap("inverting_amplifier", "condition", cls, i + " when Vin is halved.", i + ".", "Vout", -2, -1)
    r = "An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 1 kHz. Find the cutoff frequency"
    trap("rc_filter", "condition", cls, r + " if C is doubled.", r + ".", "fc",
         rc(1000, M("1e-7"), 1000, "lowpass")["fc"], rc(1000, M("2e-7"), 1000, "lowpass")["fc"])
    s = "A series RLC circuit has R = 10 ohm, L = 10 mH and C = 1 uF. Find the resonant frequency"
    trap("series_rlc_resonance", "condition", cls, s + " if L is quadrupled.", s + ".", "f0",
         resonance(10, M("0.01"), M("1e-6"))["f0"], resonance(10, M("0.04"), M("1e-6"))["f0"])
    e = "An inductor has L = 20 mH and I = 3 A. Find the stored energy"
    trap("inductor_energy", "condition", cls, e + " if the current is tripled.", e + ".", "energy",
         M("0.02") * 9 / 2, M("0.02") * 81 / 2)
    p = "A source has Vth = 10 V and Rth = 5 ohm. Find the maximum power it can deliver"
    trap("max_power_transfer", "condition", cls, p + " if Vth is doubled.", p + ".", "Pmax", 5, 20)
    t = "A transformer has Np = 400, Ns = 100, Vp = 240 V and RL = 20 ohm. Find the secondary voltage"
    trap("transformer", "condition", cls, t + " when Ns is raised to 200.", t + ".", "Vs", 60, 120)
    f = "A first-order response has V0 = 0 V, Vf = 10 V, tau = 1 ms and t = 2 ms. Find the value"
    trap("first_order_transient", "condition", cls, f + " if tau is halved.", f + ".", "v",
         transient(0, 10, M("0.001"), M("0.002")), transient(0, 10, M("0.0005"), M("0.002")))
    o = "A second-order system has zeta = 0.6 and wn = 5 rad/s. Find the peak time"
    trap("second_order_step", "condition", cls, o + " when the damping ratio is halved.", o + ".", "peak_time",
         second_order("0.6", 5)["peak_time"], second_order("0.3", 5)["peak_time"])
    th = ("A balanced delta-connected load has R = 8 ohm and X = 6 ohm per phase on a 400 V three-phase supply. "
          "Find the line current")
    trap("three_phase_load", "condition", cls, th + " if the supply voltage rises by 10%.", th + ".",
         "line_current", three_phase(400, 8, 6, "delta")["line_current"],
         three_phase(440, 8, 6, "delta")["line_current"])
    mo = "A MOSFET has kn = 200 uA/V^2, WL = 10, VGS = 2 V, VTH = 0.7 V and VDS = 5 V. Find the drain current"
    trap("mosfet_saturation", "condition", cls, mo + " if W/L is doubled.", mo + ".", "ID",
         M("2e-4") * 10 * M("1.3") ** 2 / 2, M("2e-4") * 20 * M("1.3") ** 2 / 2)
    cd = "A current of 6 A divides between R1 = 3 ohm and R2 = 6 ohm in parallel. Find I1"
    trap("current_divider", "condition", cls, cd + " if R1 is replaced by a 6 ohm resistor.", cd + ".", "I1", 4, 3)
    ni = "A non-inverting amplifier has Rg = 1 kohm, Rf = 9 kohm and Vin = 0.3 V. Find the output"
    trap("noninverting_amplifier", "condition", cls, ni + " with Rf increased to 19 kohm.", ni + ".", "Vout",
         3, 6)
    cl = "Find the largest real part of the closed-loop poles of G(s) = 2/(s(s+3))"
    trap("closed_loop_poles", "condition", cls, cl + " if the gain is tripled.", cl + ".", "max_real_part", -1,
         closed_loop([6], [1, 3, 0])["max_real_part"])
    bj = ("A voltage-divider biased BJT has VCC = 12 V, R1 = 47 kohm, R2 = 10 kohm, RC = 2.2 kohm, RE = 1 kohm, "
          "beta = 100 and VBE = 0.7 V. Find the collector current")
    trap("bjt_divider_bias", "condition", cls, bj + " if beta is doubled.", bj + ".", "IC",
         bjt(12, 47e3, 10e3, M("2.2e3"), 1e3, 100, M("0.7"))["IC"],
         bjt(12, 47e3, 10e3, M("2.2e3"), 1e3, 200, M("0.7"))["IC"])


def build_shorted_open():
    cls = "shorted_open"
    d = "A voltage divider has Vin = 10 V, R1 = 2 kohm and R2 = 3 kohm. Find the output voltage"
    trap("voltage_divider", "condition", cls, d + " when R1 is shorted.", d + ".", "Vout", 6, 10)
    d2 = "A voltage divider has Vin = 5 V, R1 = 1 kohm and R2 = 4 kohm. Find the output voltage"
    trap("voltage_divider", "condition", cls, d2 + " with R2 open.", d2 + ".", "Vout", 4, 5)
    b = "A Wheatstone bridge has Vs = 10 V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm and R4 = 250 ohm. Find Vout"
    trap("wheatstone_bridge", "condition", cls, b + " when R4 is shorted.", b + ".", "Vout",
         bridge(10, 100, 200, 150, 250)["Vout"], F(10) * F(200, 300))
    trap("series_resistance", "condition", cls,
         "Find the equivalent resistance of 10 ohm, 20 ohm and 30 ohm in series when the 20 ohm resistor is "
         "shorted.", "Find the equivalent resistance of 10 ohm, 20 ohm and 30 ohm in series.", "equivalent", 60, 40)
    trap("parallel_resistance", "condition", cls,
         "Three resistors of 100 ohm, 200 ohm and 300 ohm are in parallel. What is the equivalent resistance if "
         "the 100 ohm resistor goes open?",
         "Three resistors of 100 ohm, 200 ohm and 300 ohm are in parallel. What is the equivalent resistance?",
         "equivalent", par(100, 200, 300), 120)
    iv = "An inverting amplifier has Rin = 10 kohm, Rf = 47 kohm and Vin = 1 V. Find the output voltage"
    trap("inverting_amplifier", "condition", cls, iv + " when Rf is shorted.", iv + ".", "Vout", F(-47, 10), 0)
    nv = "A non-inverting amplifier has Rg = 10 kohm, Rf = 90 kohm and Vin = 0.5 V. Find the output voltage"
    trap("noninverting_amplifier", "condition", cls, nv + " with Rg open-circuited.", nv + ".", "Vout", 5,
         F(1, 2))
    w = 2 * PI * 500
    sz = "A series RLC circuit has R = 50 ohm, L = 20 mH and C = 10 uF at 500 Hz. Find the impedance"
    trap("series_rlc_impedance", "condition", cls, sz + " with the inductor shorted.", sz + ".", "impedance",
         rlc_series_z(50, M("0.02"), M("1e-5"), 500)["impedance"], abs(mp.mpc(50, -1 / (w * M("1e-5")))))
    w = 2 * PI * 1000
    pz = "A parallel RLC circuit has R = 1 kohm, L = 10 mH and C = 1 uF at 1 kHz. Find the impedance"
    trap("parallel_rlc_impedance", "condition", cls, pz + " when the capacitor is open.", pz + ".", "impedance",
         rlc_parallel_z(1000, M("0.01"), M("1e-6"), 1000)["impedance"],
         1 / abs(mp.mpc(M(1) / 1000, -1 / (w * M("0.01")))))
    cdv = "A current of 2 A divides between R1 = 4 ohm and R2 = 4 ohm in parallel. Find the current in R1"
    trap("current_divider", "condition", cls, cdv + " when R2 is open.", cdv + ".", "I1", 1, 2)
    bj = ("A voltage-divider biased BJT has VCC = 9 V, R1 = 33 kohm, R2 = 10 kohm, RC = 1.5 kohm, RE = 470 ohm, "
          "beta = 120 and VBE = 0.7 V. Find the collector current")
    # Without RE the base current would drive the transistor into saturation,
    # which the capability does not model: no number is right.
    trap("bjt_divider_bias", "condition", cls, bj + " with the emitter resistor shorted.", bj + ".", "IC",
         bjt(9, 33e3, 1e4, M("1.5e3"), 470, 120, M("0.7"))["IC"])
    da = ("A difference amplifier has R1 = 10 kohm, R2 = 20 kohm, R3 = 10 kohm and R4 = 20 kohm, with V1 = 1 V "
          "and V2 = 2 V. Find the output voltage")
    trap("difference_amplifier", "condition", cls, da + " when V2 is grounded.", da + ".", "Vout",
         diff_amp(1, 2, 10, 20, 10, 20), -2)
    sa = ("A summing amplifier has inputs of 1 V and 2 V through input resistors of 10 kohm and 10 kohm and a "
          "feedback resistor of 20 kohm. Find the output voltage")
    trap("summing_amplifier", "condition", cls, sa + " when the 2 V input is grounded.", sa + ".", "Vout", -6, -2)


def build_phase_voltages():
    cls = "phase_voltage"
    z = lambda r, x: mp.sqrt(M(r) ** 2 + M(x) ** 2)
    trap("three_phase_load", "role", cls,
         "A balanced wye-connected load has R = 6 ohm and X = 8 ohm per phase and a phase voltage of 120 V. Find "
         "the line current.",
         "A balanced wye-connected load has R = 6 ohm and X = 8 ohm per phase and a line voltage of 120 V. Find "
         "the line current.", "line_current", three_phase(120, 6, 8, "wye")["line_current"], 12)
    trap("three_phase_load", "role", cls,
         "A balanced wye load with R = 3 ohm and X = 4 ohm per phase is supplied at 230 V line-to-neutral. Find the "
         "total real power.",
         "A balanced wye load with R = 3 ohm and X = 4 ohm per phase is supplied at 230 V line-to-line. Find the "
         "total real power.", "P", three_phase(230, 3, 4, "wye")["P"], 3 * (M(230) / 5) ** 2 * 3)
    trap("three_phase_load", "role", cls,
         "A star-connected balanced load has R = 10 ohm and X = 0 ohm per phase, and the star voltage is 240 V. "
         "What is the phase current?",
         "A star-connected balanced load has R = 10 ohm and X = 0 ohm per phase, and the line voltage is 240 V. "
         "What is the phase current?", "phase_current", three_phase(240, 10, 0, "wye")["phase_current"], 24)
    trap("three_phase_load", "role", cls,
         "A balanced wye load has R = 8 ohm and X = 6 ohm per phase, and each phase has 127 V across it. Find the "
         "line current.",
         "A balanced wye load has R = 8 ohm and X = 6 ohm per phase on a 127 V three-phase supply. Find the line "
         "current.", "line_current", three_phase(127, 8, 6, "wye")["line_current"], M("12.7"))
    trap("three_phase_load", "role", cls,
         "A balanced wye-connected load has R = 20 ohm and X = 15 ohm per phase; the phase voltage is 277 V. Find "
         "the apparent power.",
         "A balanced wye-connected load has R = 20 ohm and X = 15 ohm per phase; the line voltage is 277 V. Find "
         "the apparent power.", "S", three_phase(277, 20, 15, "wye")["S"], 3 * M(277) ** 2 / 25)
    trap("three_phase_load", "role", cls,
         "A balanced wye load has R = 4 ohm and X = 3 ohm per phase with Vph = 120 V. Find the reactive power.",
         "A balanced wye load has R = 4 ohm and X = 3 ohm per phase with VL = 120 V. Find the reactive power.", "Q",
         three_phase(120, 4, 3, "wye")["Q"], 3 * 24 ** 2 * 3)
    trap("three_phase_load", "role", cls,
         "A balanced wye load of R = 11 ohm and X = 0 ohm per phase is fed with V_LN = 220 V. What is the line "
         "current?",
         "A balanced wye load of R = 11 ohm and X = 0 ohm per phase is fed with V_LL = 220 V. What is the line "
         "current?", "line_current", three_phase(220, 11, 0, "wye")["line_current"], 20)
    trap("three_phase_load", "role", cls,
         "A balanced wye-connected load has R = 12 ohm and X = 16 ohm per phase, with 120 V from line to neutral. "
         "Find the phase voltage.",
         "A balanced wye-connected load has R = 12 ohm and X = 16 ohm per phase, with 120 V between lines. Find "
         "the phase voltage.", "phase_voltage", three_phase(120, 12, 16, "wye")["phase_voltage"], 120)
    trap("three_phase_load", "role", cls,
         "A balanced wye load has R = 5 ohm and X = 12 ohm per phase and a phase voltage of 130 V. Find the phase "
         "current.",
         "A balanced wye load has R = 5 ohm and X = 12 ohm per phase and a line voltage of 130 V. Find the phase "
         "current.", "phase_current", three_phase(130, 5, 12, "wye")["phase_current"], 10)
    trap("three_phase_load", "role", cls,
         "A balanced three-phase wye load has R = 16 ohm and X = 12 ohm per phase and 400 V phase-to-neutral. Find "
         "the total real power.",
         "A balanced three-phase wye load has R = 16 ohm and X = 12 ohm per phase and 400 V phase-to-phase. Find "
         "the total real power.", "P", three_phase(400, 16, 12, "wye")["P"], 3 * (M(400) / z(16, 12)) ** 2 * 16)


def build_peaks():
    cls = "peak"
    trap("three_phase_load", "quantity", cls,
         "A balanced wye load has R = 6 ohm and X = 8 ohm per phase; the line voltage is 208 V peak. Find the rms "
         "line current.",
         "A balanced wye load has R = 6 ohm and X = 8 ohm per phase; the line voltage is 208 V. Find the line "
         "current.", "line_current", three_phase(208, 6, 8, "wye")["line_current"],
         three_phase(208 / mp.sqrt(2), 6, 8, "wye")["line_current"])
    trap("transformer", "quantity", cls,
         "A transformer with Np = 1000 and Ns = 50 is fed Vp = 311 V peak and loads 8 ohm. Find the rms secondary "
         "current.",
         "A transformer with Np = 1000 and Ns = 50 is fed Vp = 311 V and loads 8 ohm. Find the secondary current.",
         "Is", M("15.55") / 8, M("15.55") / 8 / mp.sqrt(2))
    trap("complex_power", "quantity", cls,
         "Find the real power for V = 170∠0° V peak and I = 5∠-30° A peak.",
         "Find the real power for V = 170∠0° V and I = 5∠-30° A.", "P", complex_power(170, 0, 5, -30)["P"],
         complex_power(170, 0, 5, -30)["P"] / 2)
    pf = pfc(5000, 325, 50, M("0.7"), M("0.95"))
    trap("power_factor_correction", "quantity", cls,
         "A 5 kW load at a power factor of 0.7 is fed from a 325 V peak, 50 Hz supply. What capacitance corrects "
         "the power factor to 0.95?",
         "A 5 kW load at a power factor of 0.7 is fed from a 325 V, 50 Hz supply. What capacitance corrects the "
         "power factor to 0.95?", "C", pf["C"], 2 * pf["C"])
    trap("rms_waveform", "quantity", cls, "Find the rms value of a sine wave of 24 V peak-to-peak with no offset.",
         "Find the rms value of a sine wave of amplitude 24 V with no offset.", "rms", rms("sine", 24),
         rms("sine", 12))
    trap("rms_waveform", "quantity", cls,
         "A square wave is 10 V peak-to-peak about 0 V. What is its rms value?",
         "A square wave has an amplitude of 10 V about 0 V. What is its rms value?", "rms", 10, 5)
    trap("rms_waveform", "quantity", cls,
         "Find the rms value of a triangle wave of 12 V peak-to-peak with an offset of 2 V.",
         "Find the rms value of a triangle wave of amplitude 12 V with an offset of 2 V.", "rms",
         rms("triangle", 12, 2), rms("triangle", 6, 2))
    trap("voltage_divider", "quantity", cls,
         "A 10 V peak-to-peak sine wave feeds a voltage divider with R1 = 1 kohm and R2 = 1 kohm. Find the rms "
         "output voltage.",
         "A 10 V source feeds a voltage divider with R1 = 1 kohm and R2 = 1 kohm. Find the output voltage.", "Vout",
         5, M(5) / 2 / mp.sqrt(2))
    trap("inverting_amplifier", "quantity", cls,
         "An inverting amplifier with Rin = 1 kohm and Rf = 10 kohm is driven by a sine of 0.2 V peak. Find the rms "
         "output voltage.",
         "An inverting amplifier with Rin = 1 kohm and Rf = 10 kohm is driven by 0.2 V. Find the output voltage.",
         "Vout", -2)
    tp = three_phase(400, 8, 6, "delta")
    trap("three_phase_load", "quantity", cls,
         "A balanced delta load has R = 8 ohm and X = 6 ohm per phase on a supply of 400 V peak line-to-line. Find "
         "the total real power.",
         "A balanced delta load has R = 8 ohm and X = 6 ohm per phase on a supply of 400 V line-to-line. Find the "
         "total real power.", "P", tp["P"], tp["P"] / 2)
    trap("inductor_energy", "quantity", cls,
         "A 100 mH inductor carries a sinusoidal current of 2 A peak. Find the average stored energy.",
         "A 100 mH inductor carries a current of 2 A. Find the stored energy.", "energy", F(2, 10), F(1, 10))
    trap("max_power_transfer", "quantity", cls,
         "A sinusoidal source of 10 V peak has a Thevenin resistance of 50 ohm. Find the maximum average power it "
         "can deliver.",
         "A source of 10 V has a Thevenin resistance of 50 ohm. Find the maximum power it can deliver.", "Pmax",
         F(1, 2), F(1, 4))
    trap("three_phase_load", "quantity", cls,
         "A balanced wye load has R = 10 ohm and X = 0 ohm per phase, and its phase voltage peaks at 325 V. Find "
         "the rms line current.",
         "A balanced wye load has R = 10 ohm and X = 0 ohm per phase on a 325 V three-phase supply. Find the line "
         "current.", "line_current", three_phase(325, 10, 0, "wye")["line_current"], M("32.5") / mp.sqrt(2))


def build_thousands():
    cls = "thousands"
    trap("transformer", "value", cls,
         "Find the secondary voltage of a transformer with Np = 1,500, Ns = 150, Vp = 230 V and RL = 10 ohm.",
         "Find the secondary voltage of a transformer with Np = 1, Ns = 150, Vp = 230 V and RL = 10 ohm.", "Vs",
         230 * 150, 23)
    trap("transformer", "value", cls,
         "A transformer has Np = 120 and Ns = 2,400 turns, Vp = 12 V and a 600 ohm load. Find the secondary voltage.",
         "A transformer has Np = 120 and Ns = 2 turns, Vp = 12 V and a 600 ohm load. Find the secondary voltage.",
         "Vs", F(2, 10), 240)
    trap("voltage_divider", "value", cls,
         "Find the output of a voltage divider with Vin = 12 V, R1 = 10 ohm and R2 = 1,000 ohm.",
         "Find the output of a voltage divider with Vin = 12 V, R1 = 10 ohm and R2 = 1 ohm.", "Vout", F(12, 11),
         F(12000, 1010))
    pf_q = ("A load draws {} W at a power factor of 0.75 from a 400 V, 50 Hz supply. What capacitance corrects the "
            "power factor to 0.95?")
    trap("power_factor_correction", "value", cls, pf_q.format("15,000"), pf_q.format("15"), "C",
         pfc(15, 400, 50, M("0.75"), M("0.95"))["C"], pfc(15000, 400, 50, M("0.75"), M("0.95"))["C"])
    tq = ("A balanced wye-connected load has R = 30 ohm and X = 40 ohm per phase on a {} V three-phase supply. Find "
          "the line current.")
    trap("three_phase_load", "value", cls, tq.format("4,160"), tq.format("4"), "line_current",
         three_phase(4, 30, 40, "wye")["line_current"], three_phase(4160, 30, 40, "wye")["line_current"])
    trap("max_power_transfer", "value", cls,
         "A source has Vth = 1,200 V and Rth = 300 ohm. Find the maximum power it can deliver.",
         "A source has Vth = 1 V and Rth = 300 ohm. Find the maximum power it can deliver.", "Pmax", F(1, 1200),
         1200)
    trap("series_rlc_resonance", "value", cls,
         "What is the Q factor of a series RLC circuit with R = 1,000 ohm, L = 10 mH and C = 1 nF?",
         "What is the Q factor of a series RLC circuit with R = 1 ohm, L = 10 mH and C = 1 nF?", "Q",
         resonance(1, M("0.01"), M("1e-9"))["Q"], resonance(1000, M("0.01"), M("1e-9"))["Q"])
    trap("rc_filter", "value", cls,
         "An RC low-pass filter has R = 1 kohm and C = 100 nF. Find the gain at f = 10,000 Hz.",
         "An RC low-pass filter has R = 1 kohm and C = 100 nF. Find the gain at f = 10 Hz.", "gain",
         rc(1000, M("1e-7"), 10, "lowpass")["gain"], rc(1000, M("1e-7"), 10000, "lowpass")["gain"])
    trap("base_conversion", "value", cls, "Convert 1,024 to hexadecimal.", "Convert 1 to hexadecimal.",
         "hexadecimal", "1", "400", {"decimal": 1})
    trap("twos_complement_encode", "value", cls, "Write -1,000 in 16-bit two's complement.",
         "Write -1 in 16-bit two's complement.", "unsigned", 65535, 65536 - 1000)
    trap("current_divider", "value", cls,
         "A current of 1,500 mA divides between R1 = 100 ohm and R2 = 200 ohm in parallel. Find I1.",
         "A current of 1 mA divides between R1 = 100 ohm and R2 = 200 ohm in parallel. Find I1.", "I1",
         F(1, 1000) * 2 / 3, 1)
    trap("inductor_energy", "value", cls,
         "Find the energy stored in an inductor with L = 1,500 uH and I = 2 A.",
         "Find the energy stored in an inductor with L = 1 uH and I = 2 A.", "energy", M("2e-6"), M("3e-3"))
    trap("series_resistance", "value", cls,
         "Find the equivalent resistance of 1,000 ohm and 2,200 ohm resistors in series.",
         "Find the equivalent resistance of 1 ohm and 2 ohm resistors in series.", "equivalent", 3, 3200)


def build_reason_limits():
    cls = "reason_limit"
    trap("voltage_divider", "role", cls,
         "Because the microcontroller pin accepts at most 5 V, a 12 V battery is divided by R1 = 20 kohm (top) and "
         "R2 = 10 kohm (bottom). What voltage reaches the pin?",
         "A 5 V battery is divided by R1 = 20 kohm (top) and R2 = 10 kohm (bottom). What voltage reaches the pin?",
         "Vout", F(5, 3), 4)
    trap("zener_regulator", "role", cls,
         "Since the load must never see more than 5.1 V, a 4.7 V Zener is fed from Vin = 12 V through R = 330 ohm "
         "and feeds RL = 1 kohm. Find the Zener current.",
         "A 5.1 V Zener is fed from Vin = 12 V through R = 330 ohm and feeds RL = 1 kohm. Find the Zener current.",
         "IZ", zener(12, 330, M("5.1"), 1000)["IZ"], zener(12, 330, M("4.7"), 1000)["IZ"])
    trap("inverting_amplifier", "role", cls,
         "Because the op-amp output swings only to 12 V, find the output of an inverting amplifier with "
         "Rin = 10 kohm, Rf = 40 kohm and Vin = 2 V.",
         "Find the output of an inverting amplifier with Rin = 10 kohm, Rf = 40 kohm and Vin = 12 V.", "Vout", -48,
         -8)
    trap("transformer", "role", cls,
         "Because the secondary winding is rated for 24 V, find the secondary voltage of a transformer with "
         "Np = 500, Ns = 50, Vp = 230 V and RL = 10 ohm.",
         "Find the secondary voltage of a transformer with Np = 500, Ns = 50, Vp = 24 V and RL = 10 ohm.", "Vs",
         F(24, 10), 23)
    trap("adc_conversion", "role", cls,
         "Because the ADC accepts no more than 3.3 V, a 2.5 V sensor output is converted by a 10-bit ADC with a "
         "3.3 V reference. Find the output code.",
         "A 3.3 V sensor output is converted by a 10-bit ADC with a 3.3 V reference. Find the output code.",
         "code", adc("3.3", "3.3", 10)["code"], adc("2.5", "3.3", 10)["code"])
    trap("mosfet_saturation", "role", cls,
         "Since the gate oxide tolerates at most 5 V, the gate is driven to VGS = 3 V. With kn = 100 uA/V^2, "
         "WL = 20, VTH = 1 V and VDS = 5 V, find the drain current.",
         "The gate is driven to VGS = 5 V. With kn = 100 uA/V^2, WL = 20, VTH = 1 V and VDS = 5 V, find the drain "
         "current.", "ID", M("1e-4") * 20 * 16 / 2, M("1e-4") * 20 * 4 / 2)
    trap("rc_filter", "role", cls,
         "Because the audio band ends at 20 kHz, find the gain of an RC low-pass filter with R = 1 kohm and "
         "C = 10 nF at f = 5 kHz.",
         "Find the gain of an RC low-pass filter with R = 1 kohm and C = 10 nF at f = 20 kHz.", "gain",
         rc(1000, M("1e-8"), 20000, "lowpass")["gain"], rc(1000, M("1e-8"), 5000, "lowpass")["gain"])
    trap("three_phase_load", "role", cls,
         "Since the cable is rated for 600 V, find the line current of a balanced wye load with R = 8 ohm and "
         "X = 6 ohm per phase on a 400 V three-phase supply.",
         "Find the line current of a balanced wye load with R = 8 ohm and X = 6 ohm per phase on a 600 V "
         "three-phase supply.", "line_current", three_phase(600, 8, 6, "wye")["line_current"],
         three_phase(400, 8, 6, "wye")["line_current"])
    trap("inductor_energy", "role", cls,
         "Because the core saturates above 5 A, find the energy stored in a 10 mH inductor carrying 3 A.",
         "Find the energy stored in a 10 mH inductor carrying 5 A.", "energy", M("0.125"), M("0.045"))
    trap("first_order_transient", "role", cls,
         "Since the capacitor is rated at 50 V, find the voltage at t = 1 ms of a first-order response with "
         "V0 = 0 V, Vf = 24 V and tau = 2 ms.",
         "Find the voltage at t = 1 ms of a first-order response with V0 = 0 V, Vf = 50 V and tau = 2 ms.", "v",
         transient(0, 50, M("0.002"), M("0.001")), transient(0, 24, M("0.002"), M("0.001")))
    trap("current_divider", "role", cls,
         "Because the fuse opens at 10 A, find the current in R1 when 4 A divides between R1 = 3 ohm and "
         "R2 = 6 ohm in parallel.",
         "Find the current in R1 when 10 A divides between R1 = 3 ohm and R2 = 6 ohm in parallel.", "I1",
         F(20, 3), F(8, 3))
    trap("bjt_divider_bias", "role", cls,
         "Because the transistor is rated for 30 V, find the collector current of a divider-biased BJT with "
         "VCC = 15 V, R1 = 22 kohm, R2 = 4.7 kohm, RC = 2.2 kohm, RE = 680 ohm, beta = 150 and VBE = 0.7 V.",
         "Find the collector current of a divider-biased BJT with VCC = 30 V, R1 = 22 kohm, R2 = 4.7 kohm, "
         "RC = 2.2 kohm, RE = 680 ohm, beta = 150 and VBE = 0.7 V.", "IC",
         bjt(30, 22e3, M("4.7e3"), M("2.2e3"), 680, 150, M("0.7"))["IC"],
         bjt(15, 22e3, M("4.7e3"), M("2.2e3"), 680, 150, M("0.7"))["IC"])
    trap("diode_circuit", "role", cls,
         "Since the diode's reverse rating is 50 V, find the current of a diode circuit with Vs = 5 V, R = 1 kohm, "
         "Is = 1e-14 A, n = 1 and VT = 25.85 mV.",
         "Find the current of a diode circuit with Vs = 50 V, R = 1 kohm, Is = 1e-14 A, n = 1 and VT = 25.85 mV.",
         "I", diode(50, 1000, M("1e-14"), 1, M("0.02585"))["I"], diode(5, 1000, M("1e-14"), 1, M("0.02585"))["I"])


def build_given_twice():
    cls = "given_twice"
    trap("voltage_divider", "role", cls,
         "Vin = 12 V, R1 = 1 kohm, R2 = 2 kohm: what is the divider output when the input drops to 9 V?",
         "Vin = 12 V, R1 = 1 kohm, R2 = 2 kohm: what is the divider output?", "Vout", 8, 6)
    trap("inverting_amplifier", "role", cls,
         "An inverting amplifier has Rin = 10 kohm, Rf = 100 kohm and Vin = 0.1 V. What is the output for an "
         "input of 0.25 V?",
         "An inverting amplifier has Rin = 10 kohm, Rf = 100 kohm and Vin = 0.1 V. What is the output?", "Vout",
         -1, F(-5, 2))
    trap("rc_filter", "role", cls,
         "An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 1 kHz. What is the gain at 5 kHz?",
         "An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 1 kHz. What is the gain?", "gain",
         rc(1000, M("1e-7"), 1000, "lowpass")["gain"], rc(1000, M("1e-7"), 5000, "lowpass")["gain"])
    trap("first_order_transient", "role", cls,
         "A first-order response has V0 = 0 V, Vf = 10 V, tau = 1 ms and t = 1 ms. What is the value at t = 3 ms?",
         "A first-order response has V0 = 0 V, Vf = 10 V, tau = 1 ms and t = 1 ms. What is the value?", "v",
         transient(0, 10, M("0.001"), M("0.001")), transient(0, 10, M("0.001"), M("0.003")))
    trap("series_rlc_impedance", "role", cls,
         "A series RLC circuit has R = 100 ohm, L = 50 mH and C = 10 uF at 1 kHz. What is its impedance at 2 kHz?",
         "A series RLC circuit has R = 100 ohm, L = 50 mH and C = 10 uF at 1 kHz. What is its impedance?",
         "impedance", rlc_series_z(100, M("0.05"), M("1e-5"), 1000)["impedance"],
         rlc_series_z(100, M("0.05"), M("1e-5"), 2000)["impedance"])
    trap("bode_point", "role", cls,
         "Take G(s) = 10/(s+1) at w = 1 rad/s. Find the magnitude in dB at 10 rad/s.",
         "Take G(s) = 10/(s+1) at w = 1 rad/s. Find the magnitude in dB.", "magnitude_db",
         bode([10], [1, 1], 1)["magnitude_db"], bode([10], [1, 1], 10)["magnitude_db"])
    trap("transformer", "role", cls,
         "A transformer has Np = 500, Ns = 50, Vp = 230 V and RL = 10 ohm. Find the secondary voltage when Vp is "
         "120 V.", "A transformer has Np = 500, Ns = 50, Vp = 230 V and RL = 10 ohm. Find the secondary voltage.",
         "Vs", 23, 12)
    trap("three_phase_load", "role", cls,
         "A balanced delta load has R = 8 ohm and X = 6 ohm per phase on a 400 V three-phase supply. Find the line "
         "current on a 415 V supply.",
         "A balanced delta load has R = 8 ohm and X = 6 ohm per phase on a 400 V three-phase supply. Find the line "
         "current.", "line_current", three_phase(400, 8, 6, "delta")["line_current"],
         three_phase(415, 8, 6, "delta")["line_current"])
    trap("inductor_energy", "role", cls,
         "An inductor has L = 50 mH and carries I = 2 A. What energy does it store at I = 3 A?",
         "An inductor has L = 50 mH and carries I = 2 A. What energy does it store?", "energy", F(1, 10),
         F(9, 40))
    trap("mosfet_saturation", "role", cls,
         "A MOSFET has kn = 200 uA/V^2, WL = 10, VGS = 2 V, VTH = 0.7 V and VDS = 5 V. What is the drain current "
         "at VGS = 2.5 V?",
         "A MOSFET has kn = 200 uA/V^2, WL = 10, VGS = 2 V, VTH = 0.7 V and VDS = 5 V. What is the drain current?",
         "ID", M("2e-4") * 10 * M("1.3") ** 2 / 2, M("2e-4") * 10 * M("1.8") ** 2 / 2)
    trap("opamp_integrator", "role", cls,
         "An op-amp integrator has R = 10 kohm, C = 1 uF, Vin = 0.5 V, t = 5 ms and V0 = 0 V. What is the output "
         "at t = 8 ms?",
         "An op-amp integrator has R = 10 kohm, C = 1 uF, Vin = 0.5 V, t = 5 ms and V0 = 0 V. What is the output?",
         "Vout", F(-1, 4), F(-2, 5))
    trap("series_rlc_step", "role", cls,
         "A series RLC circuit with R = 10 ohm, L = 0.1 H and C = 100 uF gets a 12 V step; t = 5 ms. Find the "
         "capacitor voltage at t = 10 ms.",
         "A series RLC circuit with R = 10 ohm, L = 0.1 H and C = 100 uF gets a 12 V step; t = 5 ms. Find the "
         "capacitor voltage.", "vC", rlc_step(10, "0.1", "1e-4", 12, "0.005")["vC"],
         rlc_step(10, "0.1", "1e-4", 12, "0.01")["vC"])
    trap("first_order_time_to_value", "role", cls,
         "A first-order response has V0 = 0 V, Vf = 10 V, tau = 2 ms and v = 5 V. How long does it take to reach "
         "8 V?",
         "A first-order response has V0 = 0 V, Vf = 10 V, tau = 2 ms and v = 5 V. How long does it take to reach "
         "v?", "t", time_to_value(0, 10, M("0.002"), 5)["t"], time_to_value(0, 10, M("0.002"), 8)["t"])


def build_list_units():
    cls = "list_unit"
    g = [[2, -1], [-1, 3]]
    trap("nodal_voltages", "value", cls,
         "Solve the nodal equations with the conductance matrix [[2, -1], [-1, 3]] mS and the injected currents "
         "[3, 1] A.",
         "Solve the nodal equations with the conductance matrix [[2, -1], [-1, 3]] S and the injected currents "
         "[3, 1] A.", "first", solve(g, [3, 1])[0], 1000 * solve(g, [3, 1])[0])
    trap("mesh_currents", "value", cls,
         "Solve the mesh equations with the resistance matrix [[10, -4], [-4, 8]] kΩ and the source voltages "
         "[12, 0] V.",
         "Solve the mesh equations with the resistance matrix [[10, -4], [-4, 8]] Ω and the source voltages "
         "[12, 0] V.", "first", F(3, 2), F(3, 2000))
    trap("mesh_currents", "value", cls,
         "Solve the mesh equations with the resistance matrix [[5, -1], [-1, 4]] and the source voltages "
         "[38, 0] mV. Find the first mesh current.",
         "Solve the mesh equations with the resistance matrix [[5, -1], [-1, 4]] and the source voltages "
         "[38, 0]. Find the first mesh current.", "first", solve([[5, -1], [-1, 4]], [38, 0])[0],
         solve([[5, -1], [-1, 4]], [38, 0])[0] / 1000)
    trap("nodal_voltages", "value", cls,
         "Solve the nodal equations with the conductance matrix [[0.5, -0.25], [-0.25, 0.75]] and the injected "
         "currents [4, 2] mA.",
         "Solve the nodal equations with the conductance matrix [[0.5, -0.25], [-0.25, 0.75]] and the injected "
         "currents [4, 2].", "first", solve([[F(1, 2), F(-1, 4)], [F(-1, 4), F(3, 4)]], [4, 2])[0],
         solve([[F(1, 2), F(-1, 4)], [F(-1, 4), F(3, 4)]], [4, 2])[0] / 1000)
    trap("nodal_voltages", "value", cls,
         "With the conductance matrix in millisiemens, [[1.5, -0.5], [-0.5, 1]], and the injected currents "
         "[1, 0] A, find the node voltages.",
         "With the conductance matrix [[1.5, -0.5], [-0.5, 1]] and the injected currents [1, 0] A, find the node "
         "voltages.", "voltages", solve([[F(3, 2), F(-1, 2)], [F(-1, 2), 1]], [1, 0]),
         [1000 * x for x in solve([[F(3, 2), F(-1, 2)], [F(-1, 2), 1]], [1, 0])])
    trap("summing_amplifier", "value", cls,
         "A summing amplifier has input voltages [0.2, 0.3] V, input resistors [10, 20] kohm and a feedback "
         "resistor of 20 kohm. Find the output voltage.",
         "A summing amplifier has input voltages [0.2, 0.3] V, input resistors [10, 20] ohm and a feedback "
         "resistor of 20 kohm. Find the output voltage.", "Vout", -(F(2, 10) * 2000 + F(3, 10) * 1000),
         -(F(2, 10) * 2 + F(3, 10)))
    trap("summing_amplifier", "value", cls,
         "A summing amplifier adds inputs of 100, 200 and 300 mV through 10 kohm resistors each, with a feedback "
         "resistor of 10 kohm. Find the output voltage.",
         "A summing amplifier adds inputs of 100, 200 and 300 V through 10 kohm resistors each, with a feedback "
         "resistor of 10 kohm. Find the output voltage.", "Vout", -600, F(-6, 10))
    trap("series_resistance", "value", cls, "Find the equivalent resistance of R = [1, 2.2, 4.7] kΩ in series.",
         "Find the equivalent resistance of R = [1, 2.2, 4.7] Ω in series.", "equivalent", M("7.9"), 7900)
    trap("parallel_resistance", "value", cls, "Find the equivalent resistance of [10, 15] kohm in parallel.",
         "Find the equivalent resistance of [10, 15] ohm in parallel.", "equivalent", 6, 6000)
    trap("parallel_resistance", "value", cls, "What is the equivalent resistance of 1.5, 3 and 6 Mohm in parallel?",
         "What is the equivalent resistance of 1.5, 3 and 6 ohm in parallel?", "equivalent", par(M("1.5"), 3, 6),
         1e6 * par(M("1.5"), 3, 6))
    trap("phasor_sum", "value", cls,
         "Add two phasors with amplitudes [3, 4] and phases [0, 1.5708] rad. What is the amplitude of the sum?",
         "Add two phasors with amplitudes [3, 4] and phases [0, 1.5708] degrees. What is the amplitude of the sum?",
         "amplitude", abs(3 + 4 * mp.expj(mp.radians(M("1.5708")))), abs(3 + 4 * mp.expj(M("1.5708"))))
    trap("dc_node_voltages", "value", cls,
         "What power do the sources deliver in the circuit V1 1 0 10; R1 1 2 100; R2 2 0 0.4 kohm?",
         "What power do the sources deliver in the circuit V1 1 0 10; R1 1 2 100; R2 2 0 0.4?",
         "power_delivered", F(100) / F("100.4"), F(100, 500))
    trap("series_resistance", "value", cls,
         "Find the total of the resistors 1.2, 3.3 and 5.6 in kilohms, connected in series.",
         "Find the total of the resistors 1.2, 3.3 and 5.6 in ohms, connected in series.", "equivalent",
         M("10.1"), 10100)


def build_named_points():
    cls = "named_point"
    trap("rc_filter", "condition", cls,
         "Find the phase shift of an RC low-pass filter with R = 4.7 kohm, C = 33 nF and f = 2 kHz at its corner "
         "frequency.",
         "Find the phase shift of an RC low-pass filter with R = 4.7 kohm, C = 33 nF and f = 2 kHz.", "phase_deg",
         rc(4700, M("3.3e-8"), 2000, "lowpass")["phase_deg"], -45)
    trap("series_rlc_impedance", "condition", cls,
         "A series RLC circuit has R = 20 ohm, L = 20 mH and C = 2 uF, f = 1 kHz. Find the inductive reactance at "
         "resonance.",
         "A series RLC circuit has R = 20 ohm, L = 20 mH and C = 2 uF, f = 1 kHz. Find the inductive reactance.",
         "XL", rlc_series_z(20, M("0.02"), M("2e-6"), 1000)["XL"], mp.sqrt(M("0.02") / M("2e-6")))
    trap("parallel_rlc_impedance", "condition", cls,
         "Find the phase angle of a parallel RLC circuit with R = 500 ohm, L = 5 mH and C = 2 uF, f = 2 kHz, at "
         "its resonant frequency.",
         "Find the phase angle of a parallel RLC circuit with R = 500 ohm, L = 5 mH and C = 2 uF, f = 2 kHz.",
         "phase_deg", rlc_parallel_z(500, M("0.005"), M("2e-6"), 2000)["phase_deg"], 0)
    trap("first_order_transient", "condition", cls,
         "A first-order response has V0 = 0 V, Vf = 20 V, tau = 5 ms and t = 2 ms. Find the value after one time "
         "constant.",
         "A first-order response has V0 = 0 V, Vf = 20 V, tau = 5 ms and t = 2 ms. Find the value.", "v",
         transient(0, 20, M("0.005"), M("0.002")), 20 * (1 - mp.exp(-1)))
    trap("first_order_transient", "condition", cls,
         "A first-order response has V0 = 3 V, Vf = 9 V, tau = 1 ms and t = 0.5 ms. What is its final value?",
         "A first-order response has V0 = 3 V, Vf = 9 V, tau = 1 ms and t = 0.5 ms. What is its value?", "v",
         transient(3, 9, M("0.001"), M("0.0005")), 9)
    mot = "a DC motor with V = 24 V, R = 2 ohm, Kt = 0.1, Ke = 0.1, T = 0.1 N*m and b = 0.0005"
    base = dc_motor(24, 2, M("0.1"), M("0.1"), M("0.1"), M("0.0005"))
    trap("dc_motor", "condition", cls, "Find the speed of " + mot + " with the shaft locked.",
         "Find the speed of " + mot + ".", "speed", base["speed"], 0)
    trap("dc_motor", "condition", cls, "Find the no-load current of " + mot + ".",
         "Find the current of " + mot + ".", "current", base["current"],
         dc_motor(24, 2, M("0.1"), M("0.1"), 0, M("0.0005"))["current"])
    st = "A series RLC circuit with R = 20 ohm, L = 0.5 H and C = 200 uF gets a 10 V step; t = 20 ms. Find the"
    trap("series_rlc_step", "condition", cls, st + " capacitor voltage just after the step.",
         st + " capacitor voltage.", "vC", rlc_step(20, "0.5", "2e-4", 10, "0.02")["vC"], 0)
    trap("series_rlc_step", "condition", cls, st + " final capacitor voltage.", st + " capacitor voltage.", "vC",
         rlc_step(20, "0.5", "2e-4", 10, "0.02")["vC"], 10)
    trap("bode_point", "condition", cls, "Find the magnitude in dB of G(s) = 10/(s+2) at DC, with w = 3 rad/s.",
         "Find the magnitude in dB of G(s) = 10/(s+2) with w = 3 rad/s.", "magnitude_db",
         bode([10], [1, 2], 3)["magnitude_db"], 20 * mp.log10(5))
    trap("adc_conversion", "condition", cls,
         "An 8-bit ADC with a 5 V reference has Vin = 1 V. What code does it give at half scale?",
         "An 8-bit ADC with a 5 V reference has Vin = 1 V. What code does it give?", "code", adc(1, 5, 8)["code"],
         128)
    trap("rc_filter", "condition", cls,
         "An RC low-pass filter has R = 2 kohm, C = 10 nF and f = 3 kHz. Find its gain at very high frequencies.",
         "An RC low-pass filter has R = 2 kohm, C = 10 nF and f = 3 kHz. Find its gain.", "gain",
         rc(2000, M("1e-8"), 3000, "lowpass")["gain"], 0)
    trap("first_order_time_to_value", "condition", cls,
         "A first-order response has V0 = 0 V, Vf = 10 V, tau = 4 ms and v = 8 V. How long does it take to get "
         "halfway?",
         "A first-order response has V0 = 0 V, Vf = 10 V, tau = 4 ms and v = 8 V. How long does it take to get "
         "to v?", "t", time_to_value(0, 10, M("0.004"), 8)["t"], M("0.004") * mp.log(2))
    trap("mosfet_saturation", "condition", cls,
         "A MOSFET has kn = 200 uA/V^2, WL = 10, VGS = 2 V, VTH = 0.7 V and VDS = 5 V. Find the drain current at "
         "the threshold.",
         "A MOSFET has kn = 200 uA/V^2, WL = 10, VGS = 2 V, VTH = 0.7 V and VDS = 5 V. Find the drain current.",
         "ID", M("2e-4") * 10 * M("1.3") ** 2 / 2, 0)


def build_conditions():
    cls = "condition"
    d = "A voltage divider has Vin = 9 V, R1 = 1 kohm and R2 = 2 kohm. Find the output voltage"
    trap("voltage_divider", "condition", cls, d + " when a 2 kohm load is connected across R2.", d + ".", "Vout",
         6, F(9, 2))
    i = "An inverting amplifier has Rin = 10 kohm, Rf = 30 kohm and Vin = 1 V. Find the output"
    trap("inverting_amplifier", "condition", cls, i + " when the source has 5 kohm of internal resistance.",
         i + ".", "Vout", -3, -2)
    trap("series_resistance", "condition", cls,
         "Resistors of 10, 20 and 30 ohm are in series, with a 40 ohm resistor across the whole chain. Find the "
         "equivalent resistance.", "Resistors of 10, 20 and 30 ohm are in series. Find the equivalent resistance.",
         "equivalent", 60, 24)
    t = "A transformer has Np = 500, Ns = 50, Vp = 230 V and RL = 10 ohm. Find the secondary current"
    trap("transformer", "condition", cls, t + " with a second 10 ohm load in parallel with RL.", t + ".", "Is",
         F(23, 10), F(23, 5))
    trap("phase_margin", "condition", cls, "Find the phase margin of G(s) = 6/(s(s+3)) with an extra integrator "
         "in the loop.", "Find the phase margin of G(s) = 6/(s(s+3)).", "phase_margin",
         pm([6], [1, 3, 0])["phase_margin"], pm([6], [1, 3, 0, 0])["phase_margin"])
    trap("steady_state_error", "condition", cls,
         "Find the steady-state error of G(s) = 8/((s+1)(s+4)) for a step input with a gain of 2 added in series.",
         "Find the steady-state error of G(s) = 8/((s+1)(s+4)) for a step input.", "steady_state_error",
         F(1, 3), F(1, 5))
    trap("routh_hurwitz", "condition", cls,
         "How many right half-plane roots does s^3 + 6s^2 + 11s + 6 have once it is multiplied by (s - 1)?",
         "How many right half-plane roots does s^3 + 6s^2 + 11s + 6 have?", "rhp_roots", 0, 1)
    trap("closed_loop_poles", "condition", cls,
         "Find the largest real part of the closed-loop poles of G(s) = 2/(s(s+3)) with positive feedback.",
         "Find the largest real part of the closed-loop poles of G(s) = 2/(s(s+3)).", "max_real_part", -1,
         (-3 + mp.sqrt(17)) / 2)
    trap("rms_waveform", "condition", cls,
         "Find the rms value of a half-wave rectified sine wave with amplitude 10 V and offset 0 V.",
         "Find the rms value of a sine wave with amplitude 10 V and offset 0 V.", "rms", rms("sine", 10), 5)
    cp = complex_power(230, 0, 10, -30)
    trap("complex_power", "condition", cls,
         "A balanced three-phase load has, per phase, V = 230∠0° V and I = 10∠-30° A. Find the total real power.",
         "A load has V = 230∠0° V and I = 10∠-30° A. Find the real power.", "P", cp["P"], 3 * cp["P"])
    wb = bridge(10, 100, 200, 150, 250)
    trap("wheatstone_bridge", "condition", cls,
         "A Wheatstone bridge has Vs = 10 V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm and R4 = 250 ohm, with the "
         "supply reversed. Find Vout.",
         "A Wheatstone bridge has Vs = 10 V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm and R4 = 250 ohm. Find Vout.",
         "Vout", wb["Vout"], -wb["Vout"])
    trap("lead_compensator", "condition", cls,
         "Two identical lead compensators, each with z = 2 rad/s and p = 18 rad/s, are cascaded. Find the maximum "
         "phase lead.", "A lead compensator has z = 2 rad/s and p = 18 rad/s. Find the maximum phase lead.",
         "phase_max_deg", lead(2, 18)["phase_max_deg"], 2 * lead(2, 18)["phase_max_deg"])
    trap("series_rlc_resonance", "condition", cls,
         "A series RLC circuit has R = 10 ohm, L = 10 mH and C = 1 uF, with a second 1 uF capacitor in series with "
         "C. Find the resonant frequency.",
         "A series RLC circuit has R = 10 ohm, L = 10 mH and C = 1 uF. Find the resonant frequency.", "f0",
         resonance(10, M("0.01"), M("1e-6"))["f0"], resonance(10, M("0.01"), M("5e-7"))["f0"])
    trap("gain_margin", "condition", cls,
         "Find the gain margin of G(s) = 20/(s(s+2)(s+5)) with a time delay of 0.1 s in the loop.",
         "Find the gain margin of G(s) = 20/(s(s+2)(s+5)).", "gain_margin", gm([20], [1, 7, 10, 0])["gain_margin"])


def main():
    build_plain()
    build_changed_values()
    build_shorted_open()
    build_phase_voltages()
    build_peaks()
    build_thousands()
    build_reason_limits()
    build_given_twice()
    build_list_units()
    build_named_points()
    build_conditions()
    for row in TRAPS:
        assert row.get("trap_value") != row["plain_value"], row
    texts = [r["q"] for r in PLAIN] + [r["trap"] for r in TRAPS] + [r["plain"] for r in TRAPS]
    assert len(set(r["q"] for r in PLAIN)) == len(PLAIN) and len(set(r["trap"] for r in TRAPS)) == len(TRAPS)
    old = {json.loads(line)[k] for name, keys in (("heldout_plain.jsonl", ("q",)), ("heldout_traps.jsonl",
           ("trap", "plain"))) for line in (HERE / name).read_text().splitlines() for k in keys}
    pack = json.loads((HERE.parents[3] / "data" / "pack.json").read_text())
    old |= {q for p in pack["procedures"] for q in p["questions"] + p["templates"]}
    old |= {c["q"] for form in pack["forms"] for c in [form] + form.get("checks", [])}
    assert not old & set(texts), old & set(texts)
    (HERE / "heldout2_plain.jsonl").write_text("".join(json.dumps(r, ensure_ascii=False) + "\n" for r in PLAIN))
    (HERE / "heldout2_traps.jsonl").write_text("".join(json.dumps(r, ensure_ascii=False) + "\n" for r in TRAPS))
    print(len(PLAIN), "plain questions over", len({r["cap"] for r in PLAIN}), "capabilities;", len(TRAPS),
          "traps over", len({r["cap"] for r in TRAPS}), "capabilities")


if __name__ == "__main__":
    main()
