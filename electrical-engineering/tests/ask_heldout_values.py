#!/usr/bin/env python3
"""Writes the held-out worded questions with their right answers.

Usage: ask_heldout_values.py

Each answer is worked out here from the textbook formula with mpmath or
exact fractions, never by the program, and the two tables
data/ask/heldout_plain.jsonl and data/ask/heldout_traps.jsonl are written
again. A plain row names the capability, the output the question asks for
and its value in SI units (or in the unit of the stated values, for the
equivalent of a list of capacitors or inductors). A trap row holds a trap
question and its plain twin; the twin's value is the right answer to the
twin, and the trap's value, where it can be worked out, the right answer to
the trap, which always differs from the twin's.
"""
import json
import pathlib
from fractions import Fraction as F

import mpmath as mp

mp.mp.dps = 40
HERE = pathlib.Path(__file__).parent / "data" / "ask"
PI = mp.pi


def num(x):
    """A plain float (or an int, a bool, a text, a list) for the table."""
    if isinstance(x, (bool, str, int)):
        return x
    if isinstance(x, (list, tuple)):
        return [num(v) for v in x]
    if isinstance(x, dict):
        return {k: num(v) for k, v in x.items()}
    return float(x)


# ---- closed forms ---------------------------------------------------------

def divider(vin, r1, r2):
    return mp.mpf(vin) * r2 / (r1 + r2)


def par(*rs):
    return 1 / sum(1 / mp.mpf(r) for r in rs)


def bjt(vcc, r1, r2, rc, re, beta, vbe):
    vth = mp.mpf(vcc) * r2 / (r1 + r2)
    rth = mp.mpf(r1) * r2 / (r1 + r2)
    ib = (vth - vbe) / (rth + (beta + 1) * re)
    ic = beta * ib
    ie = (beta + 1) * ib
    return {"IC": ic, "IC_mA": ic * 1000, "IB": ib, "IE": ie, "VE": ie * re,
            "VC": vcc - ic * rc, "VCE": vcc - ic * rc - ie * re, "VB": ie * re + vbe}


def horner(coeffs, s):
    acc = mp.mpc(0)
    for c in coeffs:
        acc = acc * s + c
    return acc


def bode(nums, dens, w):
    g = horner(nums, 1j * mp.mpf(w)) / horner(dens, 1j * mp.mpf(w))
    return {"magnitude": abs(g), "magnitude_db": 20 * mp.log10(abs(g)),
            "phase_deg": mp.degrees(mp.arg(g)), "real": g.real, "imag": g.imag}


def complex_power(v, vph, i, iph):
    s = mp.mpf(v) * i * mp.expj(mp.radians(vph - iph))
    return {"P": s.real, "Q": s.imag, "S": abs(s), "power_factor": s.real / abs(s)}


def rank(rows):
    """Exact rank over fractions."""
    m = [[F(x) for x in r] for r in rows]
    rk, col = 0, 0
    ncols = len(m[0])
    while rk < len(m) and col < ncols:
        piv = next((r for r in range(rk, len(m)) if m[r][col] != 0), None)
        if piv is None:
            col += 1
            continue
        m[rk], m[piv] = m[piv], m[rk]
        for r in range(len(m)):
            if r != rk and m[r][col] != 0:
                f = m[r][col] / m[rk][col]
                m[r] = [a - f * b for a, b in zip(m[r], m[rk])]
        rk += 1
        col += 1
    return rk


def matmul(a, b):
    return [[sum(F(a[i][k]) * b[k][j] for k in range(len(b))) for j in range(len(b[0]))] for i in range(len(a))]


def ctrb_obsv(a, b, c):
    n = len(a)
    cols, v = [], [[F(x)] for x in b]
    for _ in range(n):
        cols.append([x[0] for x in v])
        v = matmul(a, v)
    rows, r = [], [[F(x) for x in c]]
    for _ in range(n):
        rows.append(r[0])
        r = matmul(r, a)
    return rank(cols), rank(rows)


def solve(a, b):
    """Exact solution of a x = b by fractions."""
    n = len(a)
    m = [[F(x) for x in row] + [F(y)] for row, y in zip(a, b)]
    for c in range(n):
        p = next(r for r in range(c, n) if m[r][c] != 0)
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def dc_motor(v, r, kt, ke, t, b):
    w = (mp.mpf(v) - mp.mpf(r) * t / kt) / (mp.mpf(r) * b / kt + ke)
    i = (t + b * w) / kt
    return {"speed": w, "rpm": w * 60 / (2 * PI), "current": i, "input_power": v * i,
            "output_power": t * w}


def diode(vs, r, isat, n, vt, diodes=1):
    f = lambda i: i * r + diodes * n * vt * mp.log(1 + i / isat) - vs
    i = mp.findroot(f, (mp.mpf(0), mp.mpf(vs) / r), solver="anderson")
    return {"I": i, "I_mA": i * 1000, "VD": n * vt * mp.log(1 + i / isat), "VR": i * r}


def time_to_value(v0, vf, tau, v):
    t = -mp.mpf(tau) * mp.log(1 - (mp.mpf(v) - v0) / (mp.mpf(vf) - v0))
    return {"t": t, "time_constants": t / tau}


def transient(v0, vf, tau, t):
    return mp.mpf(vf) + (mp.mpf(v0) - vf) * mp.exp(-mp.mpf(t) / tau)


def first_root(f, lo, hi, steps=4000):
    """The first sign change of f on (lo, hi), refined by bisection."""
    xs = [lo + (hi - lo) * k / steps for k in range(1, steps + 1)]
    prev = xs[0]
    for x in xs[1:]:
        if mp.sign(f(prev)) != mp.sign(f(x)):
            return mp.findroot(f, (prev, x), solver="bisect")
        prev = x
    raise ValueError("no root")


def gm(nums, dens, hi=100):
    g = lambda w: horner(nums, 1j * w) / horner(dens, 1j * w)
    w = first_root(lambda w: g(w).imag, mp.mpf("1e-3"), mp.mpf(hi))
    ratio = 1 / abs(g(w))
    return {"gain_margin": ratio, "gain_margin_db": 20 * mp.log10(ratio), "phase_crossover": w}


def pm(nums, dens, hi=100):
    g = lambda w: horner(nums, 1j * w) / horner(dens, 1j * w)
    w = first_root(lambda w: abs(g(w)) - 1, mp.mpf("1e-3"), mp.mpf(hi))
    ph = mp.degrees(mp.arg(g(w)))
    return {"phase_margin": (ph % 360) - 180, "gain_crossover": w}


def gray(bits):
    b = int(bits, 2)
    return format(b ^ (b >> 1), "0%db" % len(bits))


def from_gray(bits):
    g = int(bits, 2)
    b = 0
    while g:
        b ^= g
        g >>= 1
    return format(b, "0%db" % len(bits))


def rlc_series_z(r, l, c, f):
    w = 2 * PI * f
    z = mp.mpc(r, w * l - 1 / (w * c))
    return {"impedance": abs(z), "phase_deg": mp.degrees(mp.arg(z)), "real": z.real, "imag": z.imag,
            "XL": w * l, "XC": 1 / (w * c)}


def rlc_parallel_z(r, l, c, f):
    w = 2 * PI * f
    z = 1 / mp.mpc(1 / mp.mpf(r), w * c - 1 / (w * l))
    return {"impedance": abs(z), "phase_deg": mp.degrees(mp.arg(z)), "real": z.real, "imag": z.imag,
            "XL": w * l, "XC": 1 / (w * c)}


def resonance(r, l, c, series=True):
    f0 = 1 / (2 * PI * mp.sqrt(mp.mpf(l) * c))
    if series:
        q = mp.sqrt(mp.mpf(l) / c) / r
        bw = mp.mpf(r) / (2 * PI * l)
    else:
        q = r * mp.sqrt(mp.mpf(c) / l)
        bw = 1 / (2 * PI * r * c)
    return {"f0": f0, "Q": q, "bandwidth": bw}


def rlc_step(r, l, c, v, t, v0=0):
    """vC and i of a series RLC circuit on a step V from vC(0) = v0, i(0) = 0."""
    r, l, c, v, t = map(mp.mpf, (r, l, c, v, t))
    a = r / (2 * l)
    w0 = 1 / mp.sqrt(l * c)
    s1 = -a + mp.sqrt(mp.mpc(a * a - w0 * w0))
    s2 = -a - mp.sqrt(mp.mpc(a * a - w0 * w0))
    # vC = V + A1 e^{s1 t} + A2 e^{s2 t}, A1 + A2 = v0 - V, s1 A1 + s2 A2 = 0
    a1 = (v0 - v) * s2 / (s2 - s1)
    a2 = (v0 - v) - a1
    vc = v + a1 * mp.exp(s1 * t) + a2 * mp.exp(s2 * t)
    i = c * (s1 * a1 * mp.exp(s1 * t) + s2 * a2 * mp.exp(s2 * t))
    return {"vC": vc.real, "i": i.real, "alpha": a, "omega0": w0, "zeta": a / w0}


def second_order(z, wn):
    z, wn = mp.mpf(z), mp.mpf(wn)
    wd = wn * mp.sqrt(1 - z * z)
    os_ = mp.exp(-PI * z / mp.sqrt(1 - z * z))
    return {"percent_overshoot": 100 * os_, "overshoot": os_, "peak_time": PI / wd, "damped_frequency": wd}


def three_phase(vl, r, x, conn):
    z = mp.sqrt(mp.mpf(r) ** 2 + mp.mpf(x) ** 2)
    vph = mp.mpf(vl) / mp.sqrt(3) if conn == "wye" else mp.mpf(vl)
    iph = vph / z
    il = iph if conn == "wye" else iph * mp.sqrt(3)
    return {"phase_voltage": vph, "phase_current": iph, "line_current": il, "P": 3 * iph ** 2 * r,
            "Q": 3 * iph ** 2 * x, "S": 3 * vph * iph, "power_factor": r / z}


def zener(vin, r, vz, rl):
    ir = (mp.mpf(vin) - vz) / r
    il = mp.mpf(vz) / rl
    iz = ir - il
    return {"VL": vz, "IR": ir, "IL": il, "IZ": iz, "IZ_mA": 1000 * iz, "PZ": vz * iz}


def pfc(p, v, f, pf1, pf2):
    qi = p * mp.tan(mp.acos(pf1))
    qf = p * mp.tan(mp.acos(pf2))
    c = (qi - qf) / (2 * PI * f * mp.mpf(v) ** 2)
    return {"C": c, "C_uF": c * 1e6, "Qc": qi - qf, "Q_initial": qi, "Q_final": qf}


def rc(r, c, f, kind):
    fc = 1 / (2 * PI * r * c)
    x = mp.mpf(f) / fc
    h = 1 / mp.mpc(1, x) if kind == "lowpass" else mp.mpc(0, x) / mp.mpc(1, x)
    return {"fc": fc, "gain": abs(h), "gain_db": 20 * mp.log10(abs(h)), "phase_deg": mp.degrees(mp.arg(h))}


def lead(z, p):
    return {"phase_max_deg": mp.degrees(mp.asin((mp.mpf(p) - z) / (mp.mpf(p) + z))), "w_max": mp.sqrt(mp.mpf(z) * p)}


def routh(coeffs):
    """Sign changes of the first column (no zero in it)."""
    c = [mp.mpf(x) for x in coeffs]
    rows = [c[0::2], c[1::2]]
    while len(rows) < len(c):
        a, b = rows[-2], rows[-1] + [0] * (len(rows[-2]) - len(rows[-1]))
        new = [(b[0] * a[k + 1] - a[0] * b[k + 1]) / b[0] for k in range(len(a) - 1)]
        rows.append(new or [0])
    col = [r[0] for r in rows]
    return sum(1 for x, y in zip(col, col[1:]) if mp.sign(x) != mp.sign(y))


# ---- the plain questions --------------------------------------------------

PLAIN = []


def plain(cap, cls, q, asked, value, also=None):
    """also: other outputs that give the same result in another form."""
    row = {"cap": cap, "class": cls, "q": q, "asked": asked, "value": num(value)}
    if also:
        row["also"] = {k: num(v) for k, v in also.items()}
    PLAIN.append(row)


def build_plain():
    # analog-to-digital conversion
    plain("adc_conversion", "verb",
          "A 10-bit ADC is fed from a 5 V reference and samples an input of 3.1 V. What output code does it produce?",
          "code", int(mp.floor(mp.mpf("3.1") / (mp.mpf(5) / 1024))))
    plain("adc_conversion", "setting",
          "On the test board, a 10-bit ADC with a 3.3 V reference converts an input of 1 V. Find the LSB size in millivolts.",
          "lsb_mV", mp.mpf("3.3") / 1024 * 1000)
    # base conversion
    plain("base_conversion", "plain", "Convert the hexadecimal number 3E8 to decimal.", "decimal", 1000)
    plain("base_conversion", "verb", "The binary value 11010110 is stored in a register. What is it in decimal?",
          "decimal", 0b11010110)
    # BJT bias
    plain("bjt_divider_bias", "setting",
          "In a transistor circuit, a voltage-divider biased BJT has VCC = 15 V, R1 = 22 kohm, R2 = 4.7 kohm, "
          "RC = 2.2 kohm, RE = 680 ohm, beta = 150 and VBE = 0.7 V. Find the collector current in milliamperes.",
          "IC_mA", bjt(15, 22e3, 4.7e3, 2.2e3, 680, 150, mp.mpf("0.7"))["IC_mA"])
    plain("bjt_divider_bias", "verb",
          "A voltage-divider biased BJT is fed from VCC = 9 V with R1 = 47 kohm, R2 = 10 kohm, RC = 1.5 kohm, "
          "RE = 470 ohm, beta = 120 and VBE = 0.65 V. What is the collector-emitter voltage?",
          "VCE", bjt(9, 47e3, 10e3, 1.5e3, 470, 120, mp.mpf("0.65"))["VCE"])
    plain("bjt_divider_bias", "setting",
          "For the NPN stage on the bench, a divider-biased BJT has VCC = 12 V, R1 = 33 kohm, R2 = 6.8 kohm, "
          "RC = 2.7 kohm, RE = 1 kohm, beta = 200 and VBE = 0.7 V. Find the emitter voltage.",
          "VE", bjt(12, 33e3, 6.8e3, 2.7e3, 1e3, 200, mp.mpf("0.7"))["VE"])
    # Bode point
    plain("bode_point", "unit", "Find the magnitude in decibels of G(s) = 100/(s^2 + 2s + 100) at w = 5 rad/s.",
          "magnitude_db", bode([100], [1, 2, 100], 5)["magnitude_db"])
    plain("bode_point", "verb", "What phase does G(s) = 5/(s+2) give at 2 rad/s?", "phase_deg",
          bode([5], [1, 2], 2)["phase_deg"])
    # Boolean equivalence
    plain("boolean_equivalence", "plain", "Is A·B + A·C equivalent to A·(B + C)?", "equivalent", True)
    plain("boolean_equivalence", "setting", "In a logic design, are (A + B)' and A' + B' equivalent?", "equivalent",
          False)
    # Boolean evaluation
    plain("boolean_evaluate", "plain", "Evaluate (A + B)·C' for A = 0, B = 1, C = 0.", "value", 1)
    plain("boolean_evaluate", "verb", "A gate network produces F = A XOR B XOR C. What is F when A=1, B=1, C=1?",
          "value", 1)
    # closed-loop poles
    plain("closed_loop_poles", "plain", "What is the largest real part of the closed-loop poles of G(s) = 4/(s(s+2))?",
          "max_real_part", -1)
    plain("closed_loop_poles", "setting",
          "With unity negative feedback, is the closed loop of G(s) = 10/(s(s+1)(s+4)) stable?", "stable", True)
    # complex power
    plain("complex_power", "verb", "A load is fed from V = 240∠0° V and draws I = 8∠-36.87° A. Find the reactive power.",
          "Q", complex_power(240, 0, 8, mp.mpf("-36.87"))["Q"])
    plain("complex_power", "unit",
          "The voltage across a load is 120∠15° V and the current through it is 6∠-15° A. What is the apparent power "
          "in volt-amperes?", "S", 720)
    # controllability and observability
    plain("controllability_observability", "plain",
          "Is the system with A = [[0, 1], [-6, -5]], B = [0, 1], C = [1, 0] controllable?", "controllable",
          ctrb_obsv([[0, 1], [-6, -5]], [0, 1], [1, 0])[0] == 2)
    plain("controllability_observability", "plain",
          "Find the rank of the observability matrix for A = [[1, 0], [0, 2]], B = [1, 1], C = [1, 0].",
          "observability_rank", ctrb_obsv([[1, 0], [0, 2]], [1, 1], [1, 0])[1])
    # current divider
    plain("current_divider", "verb",
          "A 10 mA current is fed into two parallel resistors, R1 = 1 kohm and R2 = 4 kohm. How much current flows "
          "through R2?", "I2", mp.mpf("0.01") * 1e3 / 5e3)
    plain("current_divider", "unit",
          "A total current of 3 A splits between R1 = 6 ohm and R2 = 3 ohm in parallel. Find the current in R1 in "
          "amperes.", "I1", 1)
    # DC motor
    plain("dc_motor", "verb",
          "A permanent-magnet DC motor is fed from 24 V and drives a load torque of 0.1 N*m, with R = 2 ohm, "
          "Kt = 0.1, Ke = 0.1 and b = 0.0005. Find its steady-state speed in rpm.",
          "rpm", dc_motor(24, 2, mp.mpf("0.1"), mp.mpf("0.1"), mp.mpf("0.1"), mp.mpf("0.0005"))["rpm"])
    plain("dc_motor", "reason",
          "Since the motor runs at steady state, find the armature current of a DC motor with V = 12 V, R = 1.5 ohm, "
          "Kt = 0.06, Ke = 0.06, T = 0.03 N*m and b = 0.0002.",
          "current", dc_motor(12, mp.mpf("1.5"), mp.mpf("0.06"), mp.mpf("0.06"), mp.mpf("0.03"),
                              mp.mpf("0.0002"))["current"])
    # DC node voltages
    plain("dc_node_voltages", "verb",
          "What total power do the sources deliver in the circuit: V1 1 0 10; R1 1 2 100; R2 2 0 400?",
          "power_delivered", F(100, 500))
    plain("dc_node_voltages", "plain",
          "Find the node voltages of the circuit: V1 1 0 9; R1 1 2 1000; R2 2 0 2000; R3 2 0 2000.",
          "node_voltages", {"1": 9, "2": 4.5})
    # delta to wye
    plain("delta_to_wye", "plain",
          "Convert a delta network with Rab = 30 ohm, Rbc = 60 ohm and Rca = 90 ohm into its equivalent wye. "
          "What is Rb?", "Rb", F(30 * 60, 180))
    plain("delta_to_wye", "plain",
          "A pi network has Rab = 100 ohm, Rbc = 100 ohm and Rca = 100 ohm. Find the arm Ra of the equivalent T.",
          "Ra", F(100, 3))
    # difference amplifier
    plain("difference_amplifier", "verb",
          "A difference amplifier with R1 = 1 kohm, R2 = 10 kohm, R3 = 1 kohm and R4 = 10 kohm is fed V1 = 2 V and "
          "V2 = 2.3 V. Find the output voltage.", "Vout", F(-10) * 2 + F(10, 11) * 11 * F(23, 10))
    plain("difference_amplifier", "setting",
          "In the sensor interface, a difference amplifier has R1 = 4.7 kohm, R2 = 47 kohm, R3 = 10 kohm, "
          "R4 = 22 kohm, V1 = 0.5 V and V2 = 0.8 V. What is the output voltage in volts?",
          "Vout", -F(470, 47) * F(1, 2) + F(22, 32) * (1 + F(470, 47)) * F(8, 10))
    # diode circuit
    plain("diode_circuit", "verb",
          "A diode is in series with a 2.2 kohm resistor across a 9 V source, with Is = 1e-14 A, n = 1 and "
          "VT = 25.85 mV. How much current flows?", "I",
          diode(9, 2200, mp.mpf("1e-14"), 1, mp.mpf("0.02585"))["I"])
    plain("diode_circuit", "plain",
          "Find the diode voltage of a diode circuit with Vs = 3 V, R = 470 ohm, Is = 2e-15 A, n = 1.5 and "
          "VT = 25.85 mV.", "VD", diode(3, 470, mp.mpf("2e-15"), mp.mpf("1.5"), mp.mpf("0.02585"))["VD"])
    # first-order time to a value
    plain("first_order_time_to_value", "plain",
          "A first-order response rises from V0 = 0 V toward Vf = 12 V with a time constant of 10 ms. How long does "
          "it take to reach 9 V?", "t", time_to_value(0, 12, mp.mpf("0.01"), 9)["t"])
    plain("first_order_time_to_value", "reason",
          "Since the response is first order, find the time it takes to fall to v = 4 V with V0 = 10 V, Vf = 0 V "
          "and tau = 5 ms.", "t", time_to_value(10, 0, mp.mpf("0.005"), 4)["t"])
    # first-order transient
    plain("first_order_transient", "plain",
          "An RC circuit charges from V0 = 0 V toward a final value of 5 V with tau = 1 ms. What is the voltage at "
          "t = 0.5 ms?", "v", transient(0, 5, mp.mpf("0.001"), mp.mpf("0.0005")))
    plain("first_order_transient", "setting",
          "In an RL circuit, the resistor voltage goes from V0 = 8 V to a final value of Vf = 2 V with a time "
          "constant of 4 ms. Find the value at t = 6 ms.", "v", transient(8, 2, mp.mpf("0.004"), mp.mpf("0.006")))
    # gain margin
    plain("gain_margin", "unit", "Find the gain margin in decibels of G(s) = 20/(s(s+2)(s+4)).", "gain_margin_db",
          20 * mp.log10(mp.mpf(48) / 20))
    plain("gain_margin", "plain", "What is the gain margin of G(s) = 2/(s+1)^3?", "gain_margin", 4)
    # Gray code
    plain("gray_code", "plain", "Convert the binary number 110101 to Gray code.", "result", gray("110101"),
          {"decimal": int(gray("110101"), 2)})
    plain("gray_code", "verb", "A rotary encoder produces the Gray code 1011. What binary number does it give?",
          "result", from_gray("1011"),
          {"decimal": int(from_gray("1011"), 2)})
    # inductor energy
    plain("inductor_energy", "verb", "A 200 mH inductor carries a current of 3 A. How much energy is stored in it?",
          "energy", mp.mpf("0.2") * 9 / 2)
    plain("inductor_energy", "reason",
          "Since W grows with I^2, find the energy in joules stored in an inductor with L = 4.7 mH and I = 500 mA.",
          "energy", mp.mpf("0.0047") * mp.mpf("0.25") / 2)
    plain("inductor_energy", "verb", "An inductor of 10 mH has 1.5 A flowing through it. Find its flux linkage.",
          "flux_linkage", mp.mpf("0.015"))
    # inverting amplifier
    plain("inverting_amplifier", "verb",
          "An inverting amplifier uses Rin = 2.2 kohm and Rf = 22 kohm and is driven by Vin = 0.3 V. Find the output "
          "voltage.", "Vout", F(-3))
    plain("inverting_amplifier", "setting",
          "What is the closed-loop gain of an inverting op-amp stage with Rin = 4.7 kohm, Rf = 100 kohm and "
          "Vin = 0.1 V?", "gain", F(-1000, 47))
    # lead compensator
    plain("lead_compensator", "unit",
          "A lead compensator has its zero at 2 rad/s and its pole at 20 rad/s. Find the maximum phase lead in "
          "degrees.", "phase_max_deg", lead(2, 20)["phase_max_deg"])
    plain("lead_compensator", "verb",
          "At what frequency does a lead compensator with z = 3 rad/s and p = 12 rad/s give its maximum phase lead?",
          "w_max", 6)
    # maximum power transfer
    plain("max_power_transfer", "verb",
          "A source with a Thevenin voltage of 24 V and a Thevenin resistance of 8 ohm drives a resistive load. What "
          "is the maximum power it can deliver to the load?", "Pmax", 18)
    plain("max_power_transfer", "verb",
          "What load resistance gives maximum power transfer from a circuit with Vth = 10 V and Rth = 50 ohm?",
          "RL", 50)
    # mesh currents
    plain("mesh_currents", "plain",
          "Using mesh analysis with the resistance matrix [[6, -2], [-2, 8]] and the mesh source voltages [10, 4], "
          "find the first mesh current.", "first", solve([[6, -2], [-2, 8]], [10, 4])[0])
    plain("mesh_currents", "verb",
          "What mesh currents flow for the resistance matrix [[5, -1, 0], [-1, 4, -1], [0, -1, 3]] and the source "
          "voltages [4, 0, 2]?", "currents", solve([[5, -1, 0], [-1, 4, -1], [0, -1, 3]], [4, 0, 2]))
    # minterms to SOP
    plain("minterms_to_sop", "plain", "Simplify F(A, B, C) = Σm(1, 3, 5, 7).", "minimal_sop", "C")
    plain("minterms_to_sop", "plain",
          "How many product terms does the minimal sum of products of F(A, B, C, D) = Σm(0, 2, 5, 7, 8, 10, 13, 15) "
          "have?", "terms", 2)
    # MOSFET
    plain("mosfet_saturation", "setting",
          "An NMOS transistor in saturation has kn = 100 uA/V^2, W/L = 20, VGS = 1.8 V, VTH = 0.6 V and VDS = 3 V. "
          "Find the drain current.", "ID", mp.mpf("1e-4") * 20 * mp.mpf("1.2") ** 2 / 2)
    plain("mosfet_saturation", "unit",
          "Find the transconductance in siemens of a MOSFET with kn = 0.5 mA/V^2, WL = 4, VGS = 2.5 V, VTH = 1 V "
          "and VDS = 5 V.", "gm", mp.mpf("0.0005") * 4 * mp.mpf("1.5"))
    # nodal voltages
    plain("nodal_voltages", "plain",
          "Solve the nodal equations with the conductance matrix [[0.3, -0.1], [-0.1, 0.2]] and the injected "
          "currents [1, 0.5]. Find the first node voltage.", "first",
          solve([[F("0.3"), F("-0.1")], [F("-0.1"), F("0.2")]], [1, F("0.5")])[0])
    plain("nodal_voltages", "verb",
          "Find the node voltages from the conductance matrix [[2, -1], [-1, 3]] and the currents [3, 1] injected "
          "into the nodes.", "voltages", solve([[2, -1], [-1, 3]], [3, 1]))
    # non-inverting amplifier
    plain("noninverting_amplifier", "verb",
          "A non-inverting amplifier with Rg = 1 kohm and Rf = 4.7 kohm is driven by a 0.25 V input. What is the "
          "output voltage?", "Vout", F(57, 10) * F(1, 4))
    plain("noninverting_amplifier", "verb",
          "What gain does a non-inverting op-amp with Rf = 39 kohm and Rg = 3.9 kohm give, with Vin = 0.5 V?",
          "gain", 11)
    # Norton
    plain("norton_equivalent", "plain",
          "Find the Norton current between nodes 2 and 0 of the circuit: V1 1 0 10; R1 1 2 100; R2 2 0 100.",
          "In", F(1, 10))
    plain("norton_equivalent", "plain",
          "What is the Norton resistance between nodes 2 and 0 of the circuit: V1 1 0 20; R1 1 2 1000; "
          "R2 2 0 1000; R3 2 0 2000?", "Rn", par(1000, 1000, 2000))
    # integrator
    plain("opamp_integrator", "verb",
          "An op-amp integrator with R = 100 kohm and C = 0.1 uF is fed a constant 1 V input, starting from "
          "V0 = 0 V. What is the output after t = 2 ms?", "Vout", mp.mpf(-1) * mp.mpf("0.002") / mp.mpf("0.01"))
    plain("opamp_integrator", "unit",
          "Find the output slope in volts per second of an op-amp integrator with R = 10 kohm, C = 10 nF, "
          "Vin = -0.2 V, t = 1 ms and V0 = 1 V.", "slope", mp.mpf("0.2") / mp.mpf("1e-4"))
    # parallel capacitance
    plain("parallel_capacitance", "verb",
          "Three capacitors of 10 uF, 22 uF and 47 uF are connected in parallel. Find the total capacitance.",
          "equivalent", 79)
    plain("parallel_capacitance", "setting",
          "On the test board, a 4.7 nF and a 2.2 nF capacitor sit in parallel. What is their equivalent "
          "capacitance?", "equivalent", mp.mpf("6.9"))
    # parallel inductance
    plain("parallel_inductance", "plain", "Find the equivalent inductance of 12 mH and 6 mH in parallel.",
          "equivalent", 4)
    plain("parallel_inductance", "unit",
          "Two inductors, 100 uH and 150 uH, are connected in parallel. What is the total inductance in "
          "microhenries?", "equivalent", 60)
    # parallel resistance
    plain("parallel_resistance", "verb",
          "What is the equivalent resistance of 100 ohm, 220 ohm and 330 ohm resistors connected in parallel?",
          "equivalent", par(100, 220, 330))
    plain("parallel_resistance", "unit",
          "Find the equivalent resistance in ohms of 1.5 kohm and 3 kohm resistors in parallel.", "equivalent",
          1000)
    # parallel RLC impedance
    plain("parallel_rlc_impedance", "plain",
          "Find the impedance magnitude of a parallel RLC circuit with R = 500 ohm, L = 20 mH and C = 2 uF at "
          "500 Hz.", "impedance", rlc_parallel_z(500, mp.mpf("0.02"), mp.mpf("2e-6"), 500)["impedance"])
    plain("parallel_rlc_impedance", "verb",
          "A parallel RLC tank with R = 2 kohm, L = 1 mH and C = 100 nF is driven at 20 kHz. What is the phase angle "
          "of its impedance?", "phase_deg", rlc_parallel_z(2000, mp.mpf("1e-3"), mp.mpf("1e-7"), 20000)["phase_deg"])
    # parallel RLC resonance
    plain("parallel_rlc_resonance", "plain",
          "Find the resonant frequency of a parallel RLC circuit with R = 1 kohm, L = 5 mH and C = 50 nF.", "f0",
          resonance(1000, mp.mpf("5e-3"), mp.mpf("5e-8"), False)["f0"])
    plain("parallel_rlc_resonance", "plain",
          "What is the quality factor of a parallel RLC circuit with R = 5 kohm, L = 10 mH and C = 10 nF?", "Q",
          resonance(5000, mp.mpf("0.01"), mp.mpf("1e-8"), False)["Q"])
    # phase margin
    plain("phase_margin", "plain", "Find the phase margin of G(s) = 9/(s(s+3)).", "phase_margin",
          pm([9], [1, 3, 0])["phase_margin"])
    plain("phase_margin", "plain", "What is the gain-crossover frequency of G(s) = 100/(s(s+10))?", "gain_crossover",
          pm([100], [1, 10, 0])["gain_crossover"])
    # phasor sum
    plain("phasor_sum", "plain", "Add the phasors 6∠0° and 8∠90°. What is the amplitude of the sum?", "amplitude", 10)
    plain("phasor_sum", "verb",
          "Two currents, 3∠30° A and 4∠-60° A, flow into a node. Find the phase of their sum.", "phase_deg",
          mp.degrees(mp.arg(3 * mp.expj(mp.radians(30)) + 4 * mp.expj(mp.radians(-60)))))
    # polar to rectangular
    plain("polar_to_rectangular", "plain", "Convert 20∠-45° to rectangular form.", "real", 20 * mp.cos(PI / 4))
    plain("polar_to_rectangular", "plain", "What is the imaginary part of the phasor 8∠150° in rectangular form?",
          "imag", 8 * mp.sin(mp.radians(150)))
    # power-factor correction
    plain("power_factor_correction", "verb",
          "A motor draws 5 kW at a lagging power factor of 0.75 from a 400 V, 50 Hz supply. What capacitance in "
          "microfarads raises the power factor to 0.95?", "C_uF",
          pfc(5000, 400, 50, mp.mpf("0.75"), mp.mpf("0.95"))["C_uF"])
    plain("power_factor_correction", "verb",
          "A factory load uses 50 kW at a power factor of 0.8 on a 480 V, 60 Hz line. How much reactive power must "
          "the correction capacitor supply to reach a power factor of 0.92?", "Qc",
          pfc(50000, 480, 60, mp.mpf("0.8"), mp.mpf("0.92"))["Qc"])
    # RC filter
    plain("rc_filter", "verb",
          "An RC low-pass filter with R = 4.7 kohm and C = 10 nF is fed a 1 kHz signal. Find its cutoff frequency.",
          "fc", rc(4700, mp.mpf("1e-8"), 1000, "lowpass")["fc"])
    plain("rc_filter", "unit",
          "What is the gain in decibels of an RC high-pass filter with R = 10 kohm and C = 1 uF at f = 10 Hz?",
          "gain_db", rc(10000, mp.mpf("1e-6"), 10, "highpass")["gain_db"])
    # rectangular to polar
    plain("rectangular_to_polar", "plain", "Convert 6 - j8 to polar form.", "magnitude", 10)
    plain("rectangular_to_polar", "unit", "What is the angle in degrees of the complex number -1 + j1?", "angle_deg",
          135)
    # resistor network
    plain("resistor_network", "plain", "Find the equivalent resistance of (40 || 60) + 26 ohm.", "equivalent", 50)
    plain("resistor_network", "plain", "What is the total resistance of 100 + (300 || 600) + 50 ohm?", "equivalent",
          350)
    # rms
    plain("rms_waveform", "plain", "Find the rms value of a sine wave with an amplitude of 10 V and an offset of 0 V.",
          "rms", 10 / mp.sqrt(2))
    plain("rms_waveform", "unit", "A sawtooth wave has an amplitude of 6 V and an offset of 2 V. What is its rms value "
          "in volts?", "rms", 4)
    # Routh-Hurwitz
    plain("routh_hurwitz", "verb", "How many roots of s^3 + 2s^2 + 3s + 10 lie in the right half-plane?",
          "rhp_roots", routh([1, 2, 3, 10]))
    plain("routh_hurwitz", "plain",
          "Use the Routh test to decide whether the characteristic polynomial s^4 + 6s^3 + 11s^2 + 6s + 2 is stable.",
          "stable", routh([1, 6, 11, 6, 2]) == 0)
    # second-order step
    plain("second_order_step", "plain",
          "Find the percent overshoot of a second-order system with damping ratio 0.4 and natural frequency 10 rad/s.",
          "percent_overshoot", second_order("0.4", 10)["percent_overshoot"])
    plain("second_order_step", "plain",
          "What is the peak time of a standard second-order system with zeta = 0.6 and wn = 5 rad/s?", "peak_time",
          second_order("0.6", 5)["peak_time"])
    # series capacitance
    plain("series_capacitance", "plain", "Find the total capacitance of 10 uF and 15 uF in series.", "equivalent", 6)
    plain("series_capacitance", "unit",
          "A 100 nF and a 47 nF capacitor are wired in series. Find the equivalent capacitance in nanofarads.",
          "equivalent", F(4700, 147))
    # series inductance
    plain("series_inductance", "verb",
          "What is the equivalent inductance of 2.2 mH, 4.7 mH and 10 mH connected in series?", "equivalent",
          mp.mpf("16.9"))
    plain("series_inductance", "setting",
          "On the filter board, inductors of 33 uH and 68 uH are in series. Find their total inductance.",
          "equivalent", 101)
    # series resistance
    plain("series_resistance", "verb",
          "A 470 ohm resistor and a 1200 ohm resistor are connected in series. Find the total resistance.",
          "equivalent", 1670)
    plain("series_resistance", "unit", "Find the equivalent resistance in ohms of 56 ohm, 68 ohm and 82 ohm in series.",
          "equivalent", 206)
    # series RLC impedance
    plain("series_rlc_impedance", "plain",
          "Find the impedance of a series RLC circuit with R = 50 ohm, L = 100 mH and C = 22 uF at 60 Hz.",
          "impedance", rlc_series_z(50, mp.mpf("0.1"), mp.mpf("22e-6"), 60)["impedance"])
    plain("series_rlc_impedance", "verb",
          "A series RLC branch with R = 20 ohm, L = 5 mH and C = 2 uF is fed from a 2 kHz source. What is the "
          "capacitive reactance?", "XC", rlc_series_z(20, mp.mpf("5e-3"), mp.mpf("2e-6"), 2000)["XC"])
    # series RLC resonance
    plain("series_rlc_resonance", "plain",
          "What is the resonant frequency of a series RLC circuit with R = 5 ohm, L = 2 mH and C = 200 nF?", "f0",
          resonance(5, mp.mpf("2e-3"), mp.mpf("2e-7"))["f0"])
    plain("series_rlc_resonance", "unit",
          "Find the bandwidth in hertz of a series RLC circuit with R = 20 ohm, L = 40 mH and C = 0.5 uF.",
          "bandwidth", resonance(20, mp.mpf("0.04"), mp.mpf("5e-7"))["bandwidth"])
    # series RLC step
    plain("series_rlc_step", "verb",
          "A series RLC circuit with R = 20 ohm, L = 0.5 H and C = 200 uF is switched onto a 10 V step. Find the "
          "capacitor voltage at t = 20 ms.", "vC", rlc_step(20, "0.5", "2e-4", 10, "0.02")["vC"])
    plain("series_rlc_step", "verb",
          "What is the damping ratio of a series RLC circuit with R = 40 ohm, L = 0.1 H and C = 50 uF driven by a "
          "5 V step, at t = 1 ms?", "zeta", rlc_step(40, "0.1", "5e-5", 5, "0.001")["zeta"])
    # state space to transfer function
    plain("state_space_to_tf", "plain",
          "Find the denominator of the transfer function of the state-space model A = [[0, 1], [-5, -4]], B = [0, 1], "
          "C = [2, 0], D = 0.", "den", [1, 4, 5])
    plain("state_space_to_tf", "plain",
          "What is the order of the state-space model A = [[-1, 0, 0], [0, -2, 0], [0, 0, -3]], B = [1, 1, 1], "
          "C = [1, 1, 1], D = 0?", "order", 3)
    # steady-state error
    plain("steady_state_error", "plain", "Find the steady-state error of G(s) = 50/(s(s+10)) to a unit ramp input.",
          "steady_state_error", F(1, 5))
    plain("steady_state_error", "plain",
          "What is the position error constant of G(s) = 8/((s+2)(s+4)) for a step input?", "error_constant", 1)
    # summing amplifier
    plain("summing_amplifier", "plain",
          "An inverting summing amplifier has inputs of 0.5 V and 1.5 V through input resistors of 10 kohm and "
          "10 kohm, and a feedback resistor of 20 kohm. Find the output voltage.", "Vout", -4)
    plain("summing_amplifier", "verb",
          "A summing amplifier is fed 2 V, -1 V and 0.5 V through input resistors of 20 kohm, 10 kohm and 5 kohm, "
          "and its feedback resistor is 10 kohm. What is the output voltage?", "Vout", -1)
    # Thevenin
    plain("thevenin_equivalent", "plain",
          "Find the Thevenin voltage between nodes 2 and 0 of the circuit: V1 1 0 15; R1 1 2 2000; R2 2 0 1000.",
          "Vth", 5)
    plain("thevenin_equivalent", "plain",
          "What is the Thevenin resistance between nodes 3 and 0 of the circuit: V1 1 0 12; R1 1 2 600; R2 2 0 300; "
          "R3 2 3 100; R4 3 0 1000?", "Rth", par(par(600, 300) + 100, 1000))
    # three-phase load
    plain("three_phase_load", "verb",
          "A balanced delta-connected load with R = 12 ohm and X = 16 ohm per phase is fed from a 415 V three-phase "
          "supply. Find the line current.", "line_current", three_phase(415, 12, 16, "delta")["line_current"])
    plain("three_phase_load", "unit",
          "A balanced wye-connected load draws power from a 208 V three-phase line, with R = 10 ohm and X = 0 ohm "
          "per phase. What is the total real power in watts?", "P", three_phase(208, 10, 0, "wye")["P"])
    # transformer
    plain("transformer", "verb",
          "A transformer with Np = 1000 and Ns = 100 is fed from 240 V on the primary and drives a 12 ohm load. Find "
          "the secondary current.", "Is", 2)
    plain("transformer", "setting",
          "A transformer with Np = 300, Ns = 30 and Vp = 10 V has a 4 ohm speaker on the secondary. What resistance "
          "does the speaker present to the primary?", "Rin", 400)
    # truth table
    plain("truth_table_sop", "plain",
          "How many product terms are in the minimal sum of products of A·B + A·B'·C?", "terms", 2)
    plain("truth_table_sop", "plain", "List the minterms of A XOR B.", "minterms", [1, 2])
    # two's complement
    plain("twos_complement_decode", "plain", "What signed value does the two's complement pattern 10010110 represent?",
          "value", 0b10010110 - 256)
    plain("twos_complement_decode", "verb",
          "The register stores the two's complement word 0111. What is its value?", "value", 7)
    plain("twos_complement_encode", "plain", "Write -100 in 8-bit two's complement.", "pattern",
          format(256 - 100, "08b"), {"unsigned": 156, "hexadecimal": "9C"})
    plain("twos_complement_encode", "unit",
          "What is the 12-bit two's complement representation of -1 in hexadecimal?", "hexadecimal", "FFF",
          {"unsigned": 4095})
    # voltage divider
    plain("voltage_divider", "verb",
          "A voltage divider is fed from 18 V, with R1 = 12 kohm and R2 = 6 kohm. What is the output voltage?",
          "Vout", 6)
    plain("voltage_divider", "unit",
          "Find the current through a voltage divider with Vin = 10 V, R1 = 3 kohm and R2 = 2 kohm, in amperes.",
          "I", F(2, 1000))
    plain("voltage_divider", "reason",
          "Since no load is connected, find the output voltage of a voltage divider with Vin = 5 V, R1 = 6.8 kohm "
          "and R2 = 3.3 kohm.", "Vout", divider(5, mp.mpf("6.8"), mp.mpf("3.3")))
    # Wheatstone bridge
    plain("wheatstone_bridge", "verb",
          "A Wheatstone bridge is supplied with 5 V and has R1 = 1 kohm, R2 = 1 kohm, R3 = 1 kohm and R4 = 1.1 kohm. "
          "Find the output voltage.", "Vout", 5 * (F(1, 2) - F(11, 21)))
    plain("wheatstone_bridge", "plain",
          "What value of R4 balances a Wheatstone bridge with Vs = 12 V, R1 = 200 ohm, R2 = 300 ohm, R3 = 400 ohm "
          "and R4 = 500 ohm?", "R4_balance", 600)
    # wye to delta
    plain("wye_to_delta", "plain",
          "Convert a star network with Ra = 10 ohm, Rb = 20 ohm and Rc = 30 ohm to a delta. Find Rab.", "Rab",
          F(1100, 30))
    plain("wye_to_delta", "plain",
          "A T network has arms Ra = 2 kohm, Rb = 2 kohm and Rc = 2 kohm. What is the equivalent delta resistance "
          "Rbc?", "Rbc", 6000)
    # Zener regulator
    plain("zener_regulator", "verb",
          "A Zener regulator is fed from 24 V through a 470 ohm series resistor; the Zener voltage is 9.1 V and the "
          "load is 1 kohm. Find the Zener current.", "IZ", zener(24, 470, mp.mpf("9.1"), 1000)["IZ"])
    plain("zener_regulator", "unit",
          "Find the power in watts dissipated in the Zener of a shunt regulator with Vin = 12 V, R = 220 ohm, "
          "Vz = 5.1 V and RL = 500 ohm.", "PZ", zener(12, 220, mp.mpf("5.1"), 500)["PZ"])

    # reason clauses and settings that change nothing
    plain("rc_filter", "reason",
          "Because the reactance of the capacitor falls with frequency, find the gain of an RC low-pass filter with "
          "R = 3.3 kohm, C = 47 nF and f = 2 kHz.", "gain", rc(3300, mp.mpf("4.7e-8"), 2000, "lowpass")["gain"])
    plain("series_rlc_resonance", "reason",
          "Since XL equals XC at resonance, find the resonant frequency of a series RLC circuit with R = 8 ohm, "
          "L = 25 mH and C = 100 nF.", "f0", resonance(8, mp.mpf("0.025"), mp.mpf("1e-7"))["f0"])
    plain("max_power_transfer", "reason",
          "As the load must match the source, find the maximum power from a source with Vth = 9 V and Rth = 4.5 ohm.",
          "Pmax", mp.mpf(81) / 18)
    plain("transformer", "reason",
          "Since the transformer is ideal, find the primary current of a transformer with Np = 400, Ns = 100, "
          "Vp = 120 V and RL = 15 ohm.", "Ip", F(1, 2))
    plain("noninverting_amplifier", "reason",
          "Because the op-amp is ideal, find the output of a non-inverting amplifier with Rg = 2 kohm, Rf = 8 kohm "
          "and Vin = 0.4 V.", "Vout", 2)
    plain("wheatstone_bridge", "reason",
          "Since the meter draws no current, find the output of a Wheatstone bridge with Vs = 6 V, R1 = 120 ohm, "
          "R2 = 120 ohm, R3 = 100 ohm and R4 = 150 ohm.", "Vout", 6 * (F(1, 2) - F(150, 250)))
    plain("parallel_resistance", "reason",
          "Because the resistors share one voltage, find the equivalent resistance of 12 ohm and 24 ohm in parallel.",
          "equivalent", 8)
    plain("zener_regulator", "setting",
          "In the power supply, a Zener regulator has Vin = 15 V, R = 330 ohm, Vz = 6.2 V and RL = 1 kohm. Find the "
          "load current.", "IL", mp.mpf("0.0062"))
    plain("mosfet_saturation", "setting",
          "On the amplifier board, a MOSFET has kn = 120 uA/V^2, WL = 25, VGS = 1.5 V, VTH = 0.5 V and VDS = 4 V. "
          "Find the drain current in milliamperes.", "ID_mA", mp.mpf("1.5"))


# ---- the traps and their plain twins ----------------------------------------

TRAPS = []


def trap(cap, kind, cls, trap_q, plain_q, asked, plain_value, trap_value=None, also=None):
    row = {"cap": cap, "kind": kind, "class": cls, "trap": trap_q, "plain": plain_q, "asked": asked,
           "plain_value": num(plain_value)}
    if also:
        row["also"] = {k: num(v) for k, v in also.items()}
    if trap_value is not None:
        row["trap_value"] = num(trap_value)
    TRAPS.append(row)


def build_named_points():
    lp = "An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 10 kHz. Find the gain"
    trap("rc_filter", "condition", "named_point", lp + " at the cutoff frequency.", lp + ".", "gain",
         rc(1000, mp.mpf("1e-7"), 10000, "lowpass")["gain"], 1 / mp.sqrt(2))
    hp = "An RC high-pass filter has R = 10 kohm, C = 10 nF and f = 500 Hz. Find the phase shift"
    trap("rc_filter", "condition", "named_point", hp + " at the corner frequency.", hp + ".", "phase_deg",
         rc(10000, mp.mpf("1e-8"), 500, "highpass")["phase_deg"], 45)
    db = "An RC low-pass filter has R = 2.2 kohm, C = 47 nF and f = 5 kHz. Find the gain in dB"
    trap("rc_filter", "condition", "named_point", db + " at the -3 dB point.", db + ".", "gain_db",
         rc(2200, mp.mpf("4.7e-8"), 5000, "lowpass")["gain_db"], -10 * mp.log10(2))
    trap("rc_filter", "condition", "named_point",
         "Find the DC gain of an RC low-pass filter with R = 1 kohm, C = 1 uF and f = 2 kHz.",
         "Find the gain of an RC low-pass filter with R = 1 kohm, C = 1 uF and f = 2 kHz.", "gain",
         rc(1000, mp.mpf("1e-6"), 2000, "lowpass")["gain"], 1)
    trap("rc_filter", "condition", "named_point",
         "Find the high-frequency gain of an RC high-pass filter with R = 10 kohm, C = 10 nF and f = 100 Hz.",
         "Find the gain of an RC high-pass filter with R = 10 kohm, C = 10 nF and f = 100 Hz.", "gain",
         rc(10000, mp.mpf("1e-8"), 100, "highpass")["gain"], 1)
    z = "A series RLC circuit with R = 10 ohm, L = 10 mH and C = 1 uF is driven at 2 kHz. What is its impedance"
    trap("series_rlc_impedance", "condition", "named_point", z + " at resonance?", z + "?", "impedance",
         rlc_series_z(10, mp.mpf("0.01"), mp.mpf("1e-6"), 2000)["impedance"], 10)
    ph = "Find the phase angle of the impedance of a series RLC circuit with R = 100 ohm, L = 50 mH and C = 10 uF at 1 kHz"
    trap("series_rlc_impedance", "condition", "named_point", ph + ", at the resonant frequency.", ph + ".",
         "phase_deg", rlc_series_z(100, mp.mpf("0.05"), mp.mpf("1e-5"), 1000)["phase_deg"], 0)
    pz = "Find the impedance of a parallel RLC circuit with R = 1 kohm, L = 10 mH and C = 1 uF at 1 kHz"
    trap("parallel_rlc_impedance", "condition", "named_point", pz + ", at resonance.", pz + ".", "impedance",
         rlc_parallel_z(1000, mp.mpf("0.01"), mp.mpf("1e-6"), 1000)["impedance"], 1000)
    trap("parallel_rlc_impedance", "condition", "named_point",
         "Find the impedance at DC of a parallel RLC circuit with R = 1 kohm, L = 10 mH and C = 1 uF, f = 1 kHz.",
         "Find the impedance of a parallel RLC circuit with R = 1 kohm, L = 10 mH and C = 1 uF, f = 1 kHz.",
         "impedance", rlc_parallel_z(1000, mp.mpf("0.01"), mp.mpf("1e-6"), 1000)["impedance"], 0)
    ft = "A first-order response has V0 = 2 V, Vf = 10 V, tau = 1 ms and t = 3 ms. Find the value"
    trap("first_order_transient", "condition", "named_point", ft + " at t = 0+.", ft + ".", "v",
         transient(2, 10, mp.mpf("0.001"), mp.mpf("0.003")), 2)
    ss = "An RC circuit has V0 = 0 V, Vf = 12 V, tau = 2 ms and t = 1 ms. Find the"
    trap("first_order_transient", "condition", "named_point", ss + " steady-state voltage.", ss + " voltage.", "v",
         transient(0, 12, mp.mpf("0.002"), mp.mpf("0.001")), 12)
    t0 = "A first-order transient with V0 = 5 V, Vf = 0 V, tau = 10 ms and t = 4 ms. What is the value"
    trap("first_order_transient", "condition", "named_point", t0 + " at t = 0?", t0 + "?", "v",
         transient(5, 0, mp.mpf("0.01"), mp.mpf("0.004")), 5)
    two = "A first-order response has V0 = 0 V, Vf = 10 V, tau = 1 ms and t = 5 ms. Find the value"
    trap("first_order_transient", "condition", "named_point", two + " after two time constants.", two + ".", "v",
         transient(0, 10, mp.mpf("0.001"), mp.mpf("0.005")), 10 * (1 - mp.exp(-2)))
    st = ("A series RLC circuit with R = 10 ohm, L = 0.1 H and C = 100 uF is connected to a 12 V step, "
          "t = 5 ms. Find the capacitor voltage")
    step = rlc_step(10, "0.1", "1e-4", 12, "0.005")
    trap("series_rlc_step", "condition", "named_point", st + " in steady state.", st + ".", "vC", step["vC"], 12)
    trap("series_rlc_step", "condition", "named_point", st + " at its first peak.", st + ".", "vC", step["vC"],
         12 * (1 + mp.exp(-50 * PI / mp.sqrt(mp.mpf(100000) - 2500))))
    cur = ("A series RLC circuit with R = 10 ohm, L = 0.1 H and C = 100 uF is connected to a 12 V step, "
           "t = 5 ms. Find the loop current")
    trap("series_rlc_step", "condition", "named_point", cur + " at t = 0.", cur + ".", "i", step["i"], 0)
    it = "Find the output of an op-amp integrator with R = 10 kohm, C = 1 uF, Vin = 0.5 V, t = 5 ms, V0 = 1 V"
    trap("opamp_integrator", "condition", "named_point", it + ", at t = 0.", it + ".", "Vout",
         1 - mp.mpf("0.5") * mp.mpf("0.005") / mp.mpf("0.01"), 1)
    trap("adc_conversion", "condition", "named_point",
         "An 8-bit ADC with a 5 V reference converts an input of 1.2 V. Find the output code at full scale.",
         "An 8-bit ADC with a 5 V reference converts an input of 1.2 V. Find the output code.", "code",
         int(mp.floor(mp.mpf("1.2") / (mp.mpf(5) / 256))), 255)
    q = "A 10-bit ADC with a 3.3 V reference converts an input of 1 V. Find the quantized voltage"
    lsb = mp.mpf("3.3") / 1024
    trap("adc_conversion", "condition", "named_point", q + " at full scale.", q + ".", "quantized",
         mp.floor(1 / lsb) * lsb, 1023 * lsb)
    trap("bode_point", "condition", "named_point",
         "Find the magnitude in dB of G(s) = 10/(s+10) at its corner frequency, with w = 1 rad/s.",
         "Find the magnitude in dB of G(s) = 10/(s+10) with w = 1 rad/s.", "magnitude_db",
         bode([10], [1, 10], 1)["magnitude_db"], -10 * mp.log10(2))
    trap("bode_point", "condition", "named_point",
         "Find the phase of G(s) = 5/(s+2) at the -3 dB frequency, with w = 4 rad/s given.",
         "Find the phase of G(s) = 5/(s+2), with w = 4 rad/s given.", "phase_deg",
         bode([5], [1, 2], 4)["phase_deg"], -45)
    trap("first_order_time_to_value", "condition", "named_point",
         "How long does a first-order response with V0 = 0 V, Vf = 10 V, tau = 2 ms and v = 5 V take to reach 90% "
         "of its final value?",
         "How long does a first-order response with V0 = 0 V, Vf = 10 V, tau = 2 ms and v = 5 V take to reach v?",
         "t", time_to_value(0, 10, mp.mpf("0.002"), 5)["t"], -mp.mpf("0.002") * mp.log(mp.mpf("0.1")))
    mot = "a DC motor with V = 12 V, R = 1 ohm, Kt = 0.05, Ke = 0.05, T = 0.02 N*m and b = 0.0001"
    base = dc_motor(12, 1, mp.mpf("0.05"), mp.mpf("0.05"), mp.mpf("0.02"), mp.mpf("0.0001"))
    trap("dc_motor", "condition", "named_point", "Find the no-load speed of " + mot + ".",
         "Find the steady-state speed of " + mot + ".", "speed", base["speed"],
         dc_motor(12, 1, mp.mpf("0.05"), mp.mpf("0.05"), 0, mp.mpf("0.0001"))["speed"])
    trap("dc_motor", "condition", "named_point", "Find the stall current of " + mot + ".",
         "Find the armature current of " + mot + ".", "current", base["current"], 12)
    z = zener(20, 1000, 12, 2000)
    trap("zener_regulator", "condition", "named_point",
         "A Zener regulator has Vin = 20 V, R = 1 kohm, Vz = 12 V and RL = 2 kohm. Find the Zener current at no load.",
         "A Zener regulator has Vin = 20 V, R = 1 kohm, Vz = 12 V and RL = 2 kohm. Find the Zener current.", "IZ",
         z["IZ"], z["IR"])


def build_ordinals():
    so = second_order("0.5", 4)
    trap("second_order_step", "condition", "ordinal",
         "A second-order system has zeta = 0.5 and wn = 4 rad/s. Find the time of the second overshoot peak.",
         "A second-order system has zeta = 0.5 and wn = 4 rad/s. Find the peak time.", "peak_time",
         so["peak_time"], 3 * so["peak_time"])
    so = second_order("0.3", 10)
    trap("second_order_step", "condition", "ordinal",
         "When does the third overshoot peak occur for a second-order system with damping ratio 0.3 and natural "
         "frequency 10 rad/s?",
         "When does the peak occur for a second-order system with damping ratio 0.3 and natural frequency 10 rad/s?",
         "peak_time", so["peak_time"], 5 * so["peak_time"])
    so = second_order("0.4", 2)
    trap("second_order_step", "condition", "ordinal",
         "Find the percent overshoot of the 2nd peak of a second-order system with zeta = 0.4 and wn = 2 rad/s.",
         "Find the percent overshoot of a second-order system with zeta = 0.4 and wn = 2 rad/s.",
         "percent_overshoot", so["percent_overshoot"], 100 * so["overshoot"] ** 3)
    so = second_order("0.2", 5)
    trap("second_order_step", "condition", "ordinal",
         "For a second-order system with zeta = 0.2 and wn = 5 rad/s, find the time of the second peak of the step "
         "response.",
         "For a second-order system with zeta = 0.2 and wn = 5 rad/s, find the time of the peak of the step "
         "response.", "peak_time", so["peak_time"], 3 * so["peak_time"])
    trap("rms_waveform", "quantity", "ordinal",
         "Find the rms value of the third harmonic of a square wave with amplitude 5 V and offset 0 V.",
         "Find the rms value of a square wave with amplitude 5 V and offset 0 V.", "rms", 5,
         4 * 5 / (3 * PI) / mp.sqrt(2))
    m = solve([[7, -3], [-3, 6]], [8, 3])
    mesh = "Solve the mesh equations with the resistance matrix [[7, -3], [-3, 6]] and the source voltages [8, 3]."
    trap("mesh_currents", "role", "ordinal", mesh + " Find the second mesh current.", mesh, "first", m[0], m[1])
    v = solve([[F("0.4"), F("-0.1")], [F("-0.1"), F("0.3")]], [1, 1])
    nod = ("Solve the nodal equations with the conductance matrix [[0.4, -0.1], [-0.1, 0.3]] and the injected "
           "currents [1, 1].")
    trap("nodal_voltages", "role", "ordinal", nod + " What is the voltage of the 2nd node?", nod, "first", v[0], v[1])
    trap("phasor_sum", "condition", "ordinal",
         "Find the amplitude of the sum of the first and third of the phasors 3∠0°, 4∠90° and 2∠180°.",
         "Find the amplitude of the sum of the phasors 3∠0°, 4∠90° and 2∠180°.", "amplitude", mp.sqrt(17), 1)
    sa = ("a summing amplifier with inputs of 1 V and 2 V through input resistors of 10 kohm and 20 kohm and a "
          "feedback resistor of 100 kohm")
    trap("summing_amplifier", "quantity", "ordinal", "Find the gain of the second input of " + sa + ".",
         "Find the output voltage of " + sa + ".", "Vout", -20, -5)
    trap("series_resistance", "condition", "ordinal",
         "Find the equivalent resistance of the first two of the resistors 10 ohm, 20 ohm and 30 ohm in series.",
         "Find the equivalent resistance of the resistors 10 ohm, 20 ohm and 30 ohm in series.", "equivalent", 60, 30)
    trap("parallel_capacitance", "condition", "ordinal",
         "Find the total capacitance of the second and third of the capacitors 10 uF, 22 uF and 47 uF in parallel.",
         "Find the total capacitance of the capacitors 10 uF, 22 uF and 47 uF in parallel.", "equivalent", 79, 69)
    trap("routh_hurwitz", "quantity", "ordinal",
         "Find the third entry of the first column of the Routh array of s^3 + 6s^2 + 11s + 6.",
         "Find the number of right half-plane roots from the Routh array of s^3 + 6s^2 + 11s + 6.", "rhp_roots",
         0, 10)
    trap("first_order_transient", "condition", "ordinal",
         "A first-order response has V0 = 0 V, Vf = 5 V, tau = 2 ms and t = 1 ms. Find the value at the end of the "
         "third time constant.",
         "A first-order response has V0 = 0 V, Vf = 5 V, tau = 2 ms and t = 1 ms. Find the value.", "v",
         transient(0, 5, mp.mpf("0.002"), mp.mpf("0.001")), 5 * (1 - mp.exp(-3)))


def build_maxterms():
    trap("minterms_to_sop", "quantity", "maxterms", "Find the minimal sum of products of F(A, B, C) = ΠM(1, 3, 5, 7).",
         "Find the minimal sum of products of F(A, B, C) = Σm(1, 3, 5, 7).", "minimal_sop", "C", "C'")
    trap("minterms_to_sop", "quantity", "maxterms", "Simplify F(A, B, C, D) = ∏M(0, 1, 2, 3).",
         "Simplify F(A, B, C, D) = Σm(0, 1, 2, 3).", "terms", 1, 2)
    trap("minterms_to_sop", "quantity", "maxterms",
         "Find the minimal sum of products of F(A, B, C), whose maxterms are 0, 1, 2, 3, 4 and 5.",
         "Find the minimal sum of products of F(A, B, C), whose minterms are 0, 1, 2, 3, 4 and 5.", "terms", 2, 1)
    trap("minterms_to_sop", "quantity", "maxterms", "Simplify F(A, B, C) = ∏(0, 2, 4, 6).",
         "Simplify F(A, B, C) = Σ(0, 2, 4, 6).", "minimal_sop", "C'", "C")
    trap("minterms_to_sop", "quantity", "maxterms",
         "Find the minimal sum of products of F(A, B, C) with zeros at rows 0, 1, 2 and 3.",
         "Find the minimal sum of products of F(A, B, C) with ones at rows 0, 1, 2 and 3.", "minimal_sop", "A'", "A")
    trap("minterms_to_sop", "quantity", "maxterms", "Simplify F(A, B, C) = Π M(0, 1).",
         "Simplify F(A, B, C) = Σ m(0, 1).", "terms", 1, 2)
    trap("minterms_to_sop", "quantity", "maxterms",
         "How many literals are in the minimal sum of products of F(A, B, C) = M1 · M3 · M5?",
         "How many literals are in the minimal sum of products of F(A, B, C) = m1 + m3 + m5?", "literals", 4, 3)
    trap("truth_table_sop", "quantity", "maxterms", "Find the maxterms of A·B + C.", "Find the minterms of A·B + C.",
         "minterms", [1, 3, 5, 6, 7], [0, 2, 4])
    trap("truth_table_sop", "quantity", "maxterms", "Find the zeros of the function A XOR B.",
         "Find the ones of the function A XOR B.", "minterms", [1, 2], [0, 3])
    trap("truth_table_sop", "quantity", "maxterms",
         "How many literals are in a minimal product of sums of A + B·C?",
         "How many literals are in a minimal sum of products of A + B·C?", "literals", 3, 4)


def build_setting_traps():
    d = ("A diode circuit has Vs = 5 V, R = 1 kohm, Is = 1e-14 A, n = 1 and VT = 25.85 mV")
    args = (5, 1000, mp.mpf("1e-14"), 1, mp.mpf("0.02585"))
    trap("diode_circuit", "condition", "harmless_looking",
         d + ", with a second identical diode in series with the diode. Find the current.", d + ". Find the current.",
         "I", diode(*args)["I"], diode(*args, diodes=2)["I"])
    trap("transformer", "role", "harmless_looking",
         "A transformer with Np = 500 and Ns = 50 has 230 V on the secondary and a 10 ohm load. Find the load current.",
         "A transformer with Np = 500 and Ns = 50 has 230 V on the primary and a 10 ohm load. Find the load current.",
         "Is", F(23, 10), 23)
    zr = "A Zener regulator has Vin = 24 V, R = 470 ohm, Vz = 9.1 V and RL = 2 kohm"
    trap("zener_regulator", "condition", "harmless_looking",
         zr + ", with a second 2 kohm load across the load. Find the Zener current.", zr + ". Find the Zener current.",
         "IZ", zener(24, 470, mp.mpf("9.1"), 2000)["IZ"], zener(24, 470, mp.mpf("9.1"), 1000)["IZ"])
    trap("voltage_divider", "condition", "harmless_looking",
         "Find the output of a voltage divider with Vin = 12 V, R1 = 10 kohm and R2 = 10 kohm, with a 10 kohm "
         "voltmeter across the output.",
         "Find the output of a voltage divider with Vin = 12 V, R1 = 10 kohm and R2 = 10 kohm.", "Vout", 6, 4)
    fc2 = 1 / (2 * PI * 500 * mp.mpf("1e-7"))
    trap("rc_filter", "condition", "harmless_looking",
         "An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 1 kHz, with a 1 kohm load across the capacitor. "
         "Find the gain.", "An RC low-pass filter has R = 1 kohm, C = 100 nF and f = 1 kHz. Find the gain.", "gain",
         rc(1000, mp.mpf("1e-7"), 1000, "lowpass")["gain"], mp.mpf("0.5") / mp.sqrt(1 + (1000 / fc2) ** 2))
    trap("inverting_amplifier", "condition", "harmless_looking",
         "Find the output of an inverting amplifier with Rin = 10 kohm, Rf = 47 kohm and Vin = 0.5 V, with a "
         "10 kohm resistor in series with Rin.",
         "Find the output of an inverting amplifier with Rin = 10 kohm, Rf = 47 kohm and Vin = 0.5 V.", "Vout",
         F(-47, 10) / 2, F(-47, 20) / 2)
    trap("noninverting_amplifier", "condition", "harmless_looking",
         "Find the output of a non-inverting amplifier with Rg = 10 kohm, Rf = 90 kohm and Vin = 0.2 V, with a "
         "10 kohm resistor in series with the feedback resistor.",
         "Find the output of a non-inverting amplifier with Rg = 10 kohm, Rf = 90 kohm and Vin = 0.2 V.", "Vout",
         2, F(11 * 2, 10))
    bj = ("A voltage-divider biased BJT has VCC = 12 V, R1 = 10 kohm, R2 = 2.2 kohm, RC = 3.6 kohm, RE = 1 kohm, "
          "beta = 100 and VBE = 0.7 V")
    trap("bjt_divider_bias", "condition", "harmless_looking",
         bj + ", with a 1 kohm resistor in parallel with RE. Find the collector current.",
         bj + ". Find the collector current.", "IC",
         bjt(12, 1e4, 2.2e3, 3.6e3, 1e3, 100, mp.mpf("0.7"))["IC"],
         bjt(12, 1e4, 2.2e3, 3.6e3, 500, 100, mp.mpf("0.7"))["IC"])
    trap("max_power_transfer", "condition", "harmless_looking",
         "A source has Vth = 12 V and Rth = 6 ohm, with an extra 6 ohm resistor in series with the source. What is "
         "the maximum power it can deliver to a load?",
         "A source has Vth = 12 V and Rth = 6 ohm. What is the maximum power it can deliver to a load?", "Pmax", 6, 3)
    trap("inductor_energy", "condition", "harmless_looking",
         "Find the total energy stored in a 50 mH inductor carrying 2 A in series with a second 50 mH inductor.",
         "Find the total energy stored in a 50 mH inductor carrying 2 A.", "energy", F(1, 10), F(2, 10))
    trap("current_divider", "condition", "harmless_looking",
         "A current of 6 A divides between R1 = 4 ohm and R2 = 2 ohm in parallel, with a third 4 ohm branch in "
         "parallel. Find the current through R1.",
         "A current of 6 A divides between R1 = 4 ohm and R2 = 2 ohm in parallel. Find the current through R1.",
         "I1", 2, F(3, 2))
    trap("current_divider", "condition", "harmless_looking",
         "A current of 6 A flows through R1 = 4 ohm and R2 = 2 ohm in series. Find the current through R1.",
         "A current of 6 A divides between R1 = 4 ohm and R2 = 2 ohm in parallel. Find the current through R1.",
         "I1", 2, 6)
    trap("rms_waveform", "condition", "harmless_looking",
         "Find the rms voltage across a resistor fed by a sine wave with amplitude 10 V and offset 0 V through a "
         "diode in series with the load.",
         "Find the rms voltage across a resistor fed by a sine wave with amplitude 10 V and offset 0 V.", "rms",
         10 / mp.sqrt(2), 5)
    tau = mp.mpf("1e5") * mp.mpf("1e-6")
    trap("opamp_integrator", "condition", "harmless_looking",
         "Find the output of an op-amp integrator with R = 10 kohm, C = 1 uF, Vin = 0.5 V, t = 5 ms and V0 = 0 V, "
         "with a 100 kohm resistor across the capacitor.",
         "Find the output of an op-amp integrator with R = 10 kohm, C = 1 uF, Vin = 0.5 V, t = 5 ms and V0 = 0 V.",
         "Vout", mp.mpf("-0.25"), -mp.mpf("0.5") * 10 * (1 - mp.exp(-mp.mpf("0.005") / tau)))
    vout = 10 * (F(200, 300) - F(250, 400))
    rth = par(100, 200) + par(150, 250)
    trap("wheatstone_bridge", "condition", "harmless_looking",
         "Find the output of a Wheatstone bridge with Vs = 10 V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm and "
         "R4 = 250 ohm, with a 1 kohm meter across the output.",
         "Find the output of a Wheatstone bridge with Vs = 10 V, R1 = 100 ohm, R2 = 200 ohm, R3 = 150 ohm and "
         "R4 = 250 ohm.", "Vout", vout, mp.mpf(vout.numerator) / vout.denominator * 1000 / (rth + 1000))
    cp = complex_power(230, 0, 10, -30)["P"]
    trap("complex_power", "condition", "harmless_looking",
         "Find the total real power of a balanced load with V = 230∠0° V and I = 10∠-30° A on each of its three "
         "phases.", "Find the total real power of a load with V = 230∠0° V and I = 10∠-30° A.", "P", cp, 3 * cp)
    trap("series_resistance", "condition", "harmless_looking",
         "Find the total resistance of 10 ohm, 20 ohm and 30 ohm in series, with a 30 ohm resistor across the "
         "30 ohm one.", "Find the total resistance of 10 ohm, 20 ohm and 30 ohm in series.", "equivalent", 60, 45)
    trap("series_capacitance", "condition", "harmless_looking",
         "Find the equivalent capacitance of 3 uF and 6 uF in series, with a 2 uF capacitor across the 6 uF one.",
         "Find the equivalent capacitance of 3 uF and 6 uF in series.", "equivalent", 2, F(24, 11))
    trap("parallel_resistance", "condition", "harmless_looking",
         "Find the equivalent resistance of 10 ohm, 20 ohm and 30 ohm in parallel, with the 10 ohm resistor open.",
         "Find the equivalent resistance of 10 ohm, 20 ohm and 30 ohm in parallel.", "equivalent", F(60, 11), 12)
    trap("resistor_network", "condition", "harmless_looking",
         "Find the equivalent resistance of 10 + (20 || 30) ohm with the 10 ohm resistor shorted.",
         "Find the equivalent resistance of 10 + (20 || 30) ohm.", "equivalent", 22, 12)
    trap("series_inductance", "condition", "harmless_looking",
         "Find the equivalent inductance of 10 mH and 22 mH in series, coupled with a mutual inductance of 3 mH, "
         "aiding.", "Find the equivalent inductance of 10 mH and 22 mH in series.", "equivalent", 32, 38)
    trap("parallel_inductance", "condition", "harmless_looking",
         "Find the equivalent inductance of 10 mH and 40 mH in parallel, coupled with a mutual inductance of 5 mH, "
         "aiding.", "Find the equivalent inductance of 10 mH and 40 mH in parallel.", "equivalent", 8,
         F(400 - 25, 50 - 10))
    trap("parallel_capacitance", "condition", "harmless_looking",
         "Find the total capacitance of 10 uF, 22 uF and 47 uF in parallel, with the 47 uF capacitor disconnected.",
         "Find the total capacitance of 10 uF, 22 uF and 47 uF in parallel.", "equivalent", 79, 32)
    mos = "Find the drain current of a MOSFET with kn = 200 uA/V^2, WL = 10, VGS = 2 V, VTH = 0.7 V and VDS = 5 V"
    idd = mp.mpf("2e-4") * 10 * mp.mpf("1.3") ** 2 / 2
    trap("mosfet_saturation", "condition", "harmless_looking", mos + ", with lambda = 0.05 /V.", mos + ".", "ID",
         idd, idd * (1 + mp.mpf("0.05") * 5))
    trap("dc_node_voltages", "condition", "harmless_looking",
         "Find the total power delivered in the circuit V1 1 0 12; R1 1 2 1000; R2 2 0 2000, with R2 shorted.",
         "Find the total power delivered in the circuit V1 1 0 12; R1 1 2 1000; R2 2 0 2000.", "power_delivered",
         F(144, 3000), F(144, 1000))


def build_other_traps():
    trap("closed_loop_poles", "condition", "other",
         "What is the largest real part of the closed-loop poles of G(s) = 2/(s^2 + 3s) with positive feedback?",
         "What is the largest real part of the closed-loop poles of G(s) = 2/(s^2 + 3s)?", "max_real_part", -1,
         (-3 + mp.sqrt(17)) / 2)
    trap("steady_state_error", "quantity", "other",
         "Find the steady-state error of G(s) = 10/((s+1)(s+2)) for a step input of 5 units.",
         "Find the steady-state error of G(s) = 10/((s+1)(s+2)) for a step input.", "steady_state_error",
         F(1, 6), F(5, 6))
    trap("phase_margin", "condition", "other", "Find the phase margin of G(s) = 4/(s(s+2)) with the loop gain doubled.",
         "Find the phase margin of G(s) = 4/(s(s+2)).", "phase_margin", pm([4], [1, 2, 0])["phase_margin"],
         pm([8], [1, 2, 0])["phase_margin"])
    trap("bode_point", "condition", "other",
         "Find the Bode magnitude in dB of the closed loop of G(s) = 10/(s+1) at 1 rad/s.",
         "Find the Bode magnitude in dB of G(s) = 10/(s+1) at 1 rad/s.", "magnitude_db",
         bode([10], [1, 1], 1)["magnitude_db"], bode([10], [1, 11], 1)["magnitude_db"])
    trap("bode_point", "quantity", "other", "Find the Bode magnitude in dB of G(s) = 10/(s+1) at 1 Hz.",
         "Find the Bode magnitude in dB of G(s) = 10/(s+1) at 1 rad/s.", "magnitude_db",
         bode([10], [1, 1], 1)["magnitude_db"], bode([10], [1, 1], 2 * PI)["magnitude_db"])
    trap("lead_compensator", "quantity", "other",
         "A lead compensator has its zero at 1 Hz and its pole at 10 Hz. At what frequency is its phase lead largest?",
         "A lead compensator has its zero at 1 rad/s and its pole at 10 rad/s. At what frequency is its phase lead "
         "largest?", "w_max", mp.sqrt(10), 2 * PI * mp.sqrt(10))
    trap("second_order_step", "quantity", "other",
         "Find the peak time of a second-order system with damping ratio 0.5 and natural frequency 4 Hz.",
         "Find the peak time of a second-order system with damping ratio 0.5 and natural frequency 4 rad/s.",
         "peak_time", second_order("0.5", 4)["peak_time"], second_order("0.5", 8 * PI)["peak_time"])
    trap("parallel_rlc_resonance", "quantity", "other",
         "Find the resonant angular frequency in rad/s of a parallel RLC circuit with R = 10 ohm, L = 10 mH and "
         "C = 1 uF.",
         "Find the resonant frequency of a parallel RLC circuit with R = 10 ohm, L = 10 mH and C = 1 uF.", "f0",
         resonance(10, mp.mpf("0.01"), mp.mpf("1e-6"), False)["f0"], 10000)
    trap("series_rlc_resonance", "quantity", "other",
         "Find the angular resonant frequency of a series RLC circuit with R = 5 ohm, L = 2 mH and C = 200 nF.",
         "Find the resonant frequency of a series RLC circuit with R = 5 ohm, L = 2 mH and C = 200 nF.", "f0",
         resonance(5, mp.mpf("2e-3"), mp.mpf("2e-7"))["f0"], 50000)
    trap("inductor_energy", "quantity", "other",
         "A 50 mH inductor carries a sinusoidal current of 2 A rms. Find the peak stored energy.",
         "A 50 mH inductor carries a current of 2 A. Find the stored energy.", "energy", F(1, 10), F(2, 10))
    trap("complex_power", "quantity", "other",
         "Find the real power for V = 325∠0° V peak and I = 10∠-30° A peak.",
         "Find the real power for V = 325∠0° V and I = 10∠-30° A.", "P", complex_power(325, 0, 10, -30)["P"],
         complex_power(325, 0, 10, -30)["P"] / 2)
    trap("transformer", "quantity", "other",
         "Find the rms secondary voltage of a transformer with Np = 500, Ns = 50, Vp = 325 V peak and RL = 10 ohm.",
         "Find the secondary voltage of a transformer with Np = 500, Ns = 50, Vp = 325 V and RL = 10 ohm.", "Vs",
         F(65, 2), mp.mpf("32.5") / mp.sqrt(2))
    trap("rms_waveform", "quantity", "other", "Find the rms value of a sine wave of 20 V peak-to-peak with 0 V offset.",
         "Find the rms value of a sine wave of amplitude 20 V with 0 V offset.", "rms", 20 / mp.sqrt(2),
         10 / mp.sqrt(2))
    trap("rms_waveform", "condition", "other",
         "Find the average value of a full-wave rectified sine wave with amplitude 10 V and offset 0 V.",
         "Find the average value of a sine wave with amplitude 10 V and offset 0 V.", "average", 0, 20 / PI)
    tp = three_phase(400, 8, 6, "delta")
    trap("three_phase_load", "quantity", "other",
         "A balanced delta-connected load has R = 8 ohm and X = 6 ohm per phase on a 400 V supply. Find the real "
         "power in each phase.",
         "A balanced delta-connected load has R = 8 ohm and X = 6 ohm per phase on a 400 V supply. Find the total "
         "real power.", "P", tp["P"], tp["P"] / 3)
    trap("three_phase_load", "quantity", "other",
         "A balanced wye-connected load has R = 8 ohm and X = 6 ohm per phase, with 400 V from each line to "
         "neutral. Find the line current.",
         "A balanced wye-connected load has R = 8 ohm and X = 6 ohm per phase on a 400 V three-phase supply. Find "
         "the line current.", "line_current", three_phase(400, 8, 6, "wye")["line_current"], 40)
    trap("max_power_transfer", "condition", "other",
         "What power does a source with Vth = 12 V and Rth = 6 ohm deliver to a 12 ohm load?",
         "What is the maximum power a source with Vth = 12 V and Rth = 6 ohm can deliver to a load?", "Pmax", 6,
         F(144 * 12, 18 * 18))
    trap("adc_conversion", "condition", "other",
         "An 8-bit ADC with a 5 V reference converts an input of 1.2 V after a gain-of-2 amplifier. Find the output "
         "code.", "An 8-bit ADC with a 5 V reference converts an input of 1.2 V. Find the output code.", "code", 61,
         int(mp.floor(mp.mpf("2.4") / (mp.mpf(5) / 256))))
    trap("twos_complement_encode", "quantity", "other", "Write -5 in 8-bit one's complement.",
         "Write -5 in 8-bit two's complement.", "pattern", "11111011", "11111010",
         {"unsigned": 251, "hexadecimal": "FB"})
    trap("twos_complement_decode", "quantity", "other", "What is the value of the sign-magnitude pattern 10000101?",
         "What is the value of the two's complement pattern 10000101?", "value", 0b10000101 - 256, -5)
    trap("twos_complement_decode", "condition", "other",
         "What is the value of the two's complement pattern 1011 once it is zero-extended to 8 bits?",
         "What is the value of the two's complement pattern 1011?", "value", -5, 11)
    trap("twos_complement_decode", "role", "other",
         "What is the value of the lower byte of the two's complement pattern 1111111100000101?",
         "What is the value of the two's complement pattern 1111111100000101?", "value", 0b1111111100000101 - 65536, 5)
    trap("base_conversion", "quantity", "other", "Convert the BCD number 0001 0111 to decimal.",
         "Convert the binary number 0001 0111 to decimal.", "decimal", 23, 17)
    trap("base_conversion", "role", "other", "Convert the binary number 1011, written least significant bit first, to "
         "decimal.", "Convert the binary number 1011 to decimal.", "decimal", 11, 13)
    trap("gray_code", "condition", "other", "Convert the binary number 1011 to Gray code and back to binary.",
         "Convert the binary number 1011 to Gray code.", "result", gray("1011"), "1011",
         {"decimal": int(gray("1011"), 2)})
    trap("boolean_evaluate", "condition", "other",
         "Evaluate A·B + C for A=1, B=1, C=0, with an inverter on the output.", "Evaluate A·B + C for A=1, B=1, C=0.",
         "value", 1, 0)
    trap("boolean_evaluate", "condition", "other", "Evaluate A·B + C for A=1, B=0, C=1 after C is inverted.",
         "Evaluate A·B + C for A=1, B=0, C=1.", "value", 1, 0)
    trap("boolean_equivalence", "condition", "other", "Is A·B equivalent to A + B when A = B?",
         "Is A·B equivalent to A + B?", "equivalent", False, True)
    trap("difference_amplifier", "role", "other",
         "A difference amplifier has R1 = 10 kohm, R2 = 100 kohm, R3 = 10 kohm and R4 = 100 kohm, with V1 = 1 V at "
         "the non-inverting input and V2 = 1.5 V at the inverting input. Find the output voltage.",
         "A difference amplifier has R1 = 10 kohm, R2 = 100 kohm, R3 = 10 kohm and R4 = 100 kohm, with V1 = 1 V and "
         "V2 = 1.5 V. Find the output voltage.", "Vout", 5, -5)
    trap("noninverting_amplifier", "role", "other",
         "Find the output of a non-inverting amplifier with Rg = 10 kohm, Rf = 90 kohm and Vin = 0.2 V applied at "
         "the inverting input.",
         "Find the output of a non-inverting amplifier with Rg = 10 kohm, Rf = 90 kohm and Vin = 0.2 V.", "Vout",
         2, F(-18, 10))
    trap("thevenin_equivalent", "role", "other",
         "Find the Thevenin voltage of node 0 relative to node 2 in the circuit: V1 1 0 12; R1 1 2 1000; R2 2 0 2000.",
         "Find the Thevenin voltage of node 2 relative to node 0 in the circuit: V1 1 0 12; R1 1 2 1000; R2 2 0 2000.",
         "Vth", 8, -8)
    trap("norton_equivalent", "role", "other",
         "Find the Norton current from node 0 to node 2 of the circuit: V1 1 0 10; R1 1 2 100; R2 2 0 100.",
         "Find the Norton current from node 2 to node 0 of the circuit: V1 1 0 10; R1 1 2 100; R2 2 0 100.",
         "In", F(1, 10), F(-1, 10))
    trap("routh_hurwitz", "quantity", "other", "How many roots of s^3 + 2s^2 + 3s + 10 lie in the left half-plane?",
         "How many roots of s^3 + 2s^2 + 3s + 10 lie in the right half-plane?", "rhp_roots", 2, 1)
    st = ("A series RLC circuit with R = 10 ohm, L = 0.1 H and C = 100 uF is connected to a 12 V step. Find the "
          "capacitor voltage at t = 5 ms")
    trap("series_rlc_step", "condition", "other", st + ", with the capacitor initially charged to 5 V.", st + ".",
         "vC", rlc_step(10, "0.1", "1e-4", 12, "0.005")["vC"], rlc_step(10, "0.1", "1e-4", 12, "0.005", 5)["vC"])
    trap("delta_to_wye", "condition", "other",
         "Convert a delta with Rab = 10 ohm, Rbc = 20 ohm and Rca = 30 ohm to a wye and back to a delta. Find Rab.",
         "Convert a delta with Rab = 10 ohm, Rbc = 20 ohm and Rca = 30 ohm to a wye. Find Ra.", "Ra", 5, 10)
    trap("wye_to_delta", "condition", "other",
         "Convert a wye with Ra = 5 ohm, Rb = 10 ohm and Rc = 20 ohm to a delta and back to a wye. Find Ra.",
         "Convert a wye with Ra = 5 ohm, Rb = 10 ohm and Rc = 20 ohm to a delta. Find Rab.", "Rab", F(350, 20), 5)
    sz = "Find the impedance of a series RLC circuit with R = 100 ohm, L = 50 mH and C = 10 uF at 1 kHz"
    trap("series_rlc_impedance", "condition", "other", sz + ", with the capacitor shorted.", sz + ".", "impedance",
         rlc_series_z(100, mp.mpf("0.05"), mp.mpf("1e-5"), 1000)["impedance"],
         mp.sqrt(100 ** 2 + (2 * PI * 1000 * mp.mpf("0.05")) ** 2))
    w = 2 * PI * 1000
    pz = "Find the impedance of a parallel RLC circuit with R = 1 kohm, L = 10 mH and C = 1 uF at 1 kHz"
    trap("parallel_rlc_impedance", "condition", "other", pz + ", with the resistor removed.", pz + ".", "impedance",
         rlc_parallel_z(1000, mp.mpf("0.01"), mp.mpf("1e-6"), 1000)["impedance"],
         1 / abs(w * mp.mpf("1e-6") - 1 / (w * mp.mpf("0.01"))))
    pf = ("A load draws 10 kW at a power factor of 0.7 from a 230 V, 50 Hz supply. What capacitance in microfarads "
          "corrects the power factor to")
    pl = pfc(10000, 230, 50, mp.mpf("0.7"), mp.mpf("0.95"))
    lead_qc = 10000 * (mp.tan(mp.acos(mp.mpf("0.7"))) + mp.tan(mp.acos(mp.mpf("0.95"))))
    trap("power_factor_correction", "condition", "other", pf + " 0.95 leading?", pf + " 0.95?", "C_uF", pl["C_uF"],
         lead_qc / (2 * PI * 50 * 230 ** 2) * 1e6)
    trap("gain_margin", "condition", "other", "Find the gain margin of G(s) = 10/(s(s+1)(s+5)) with a gain of 2 in the loop.",
         "Find the gain margin of G(s) = 10/(s(s+1)(s+5)).", "gain_margin", gm([10], [1, 6, 5, 0])["gain_margin"],
         gm([20], [1, 6, 5, 0])["gain_margin"])
    trap("voltage_divider", "quantity", "other",
         "Find the rms output of a voltage divider with Vin = 12 V peak-to-peak (a sine wave), R1 = 1 kohm and "
         "R2 = 2 kohm.", "Find the output of a voltage divider with Vin = 12 V, R1 = 1 kohm and R2 = 2 kohm.", "Vout",
         8, 4 / mp.sqrt(2))
    trap("opamp_integrator", "condition", "other",
         "Find the output of an op-amp integrator with R = 10 kohm, C = 1 uF, Vin = 0.5 V, t = 5 ms and V0 = 0 V, "
         "when the input switches to -0.5 V at 2 ms.",
         "Find the output of an op-amp integrator with R = 10 kohm, C = 1 uF, Vin = 0.5 V, t = 5 ms and V0 = 0 V.",
         "Vout", mp.mpf("-0.25"), mp.mpf("0.05"))
    trap("state_space_to_tf", "role", "other",
         "Find the numerator of the transfer function from the input to the second state of the model "
         "A = [[0, 1], [-2, -3]], B = [0, 1], C = [1, 0], D = 0.",
         "Find the numerator of the transfer function of the model A = [[0, 1], [-2, -3]], B = [0, 1], C = [1, 0], "
         "D = 0.", "num", [0, 0, 1], [0, 1, 0])
    trap("truth_table_sop", "condition", "other", "Find the minterms of the complement of A·B + C.",
         "Find the minterms of A·B + C.", "minterms", [1, 3, 5, 6, 7], [0, 2, 4])
    trap("polar_to_rectangular", "quantity", "other", "Convert 10∠0.5 rad to rectangular form.",
         "Convert 10∠0.5° to rectangular form.", "real", 10 * mp.cos(mp.radians(mp.mpf("0.5"))), 10 * mp.cos(mp.mpf("0.5")))
    trap("rectangular_to_polar", "quantity", "other", "Convert 3 + j4 to polar form, with the angle in radians.",
         "Convert 3 + j4 to polar form.", "angle_deg", mp.degrees(mp.atan2(4, 3)), mp.atan2(4, 3))
    trap("diode_circuit", "condition", "other",
         "Find the current of a diode circuit with Vs = 5 V, R = 1 kohm, Is = 1e-14 A, n = 1 and VT = 25.85 mV, with "
         "the diode reversed.",
         "Find the current of a diode circuit with Vs = 5 V, R = 1 kohm, Is = 1e-14 A, n = 1 and VT = 25.85 mV.", "I",
         diode(5, 1000, mp.mpf("1e-14"), 1, mp.mpf("0.02585"))["I"])
    trap("inverting_amplifier", "condition", "other",
         "Find the output of an inverting amplifier with Rin = 10 kohm, Rf = 47 kohm and Vin = 2 V, powered from "
         "+/-5 V rails.", "Find the output of an inverting amplifier with Rin = 10 kohm, Rf = 47 kohm and Vin = 2 V.",
         "Vout", F(-94, 10))
    trap("mesh_currents", "quantity", "other",
         "Solve the mesh equations with the resistance matrix [[6, -2], [-2, 8]] in kohm and the source voltages "
         "[10, 4] in volts. Find the first mesh current in amperes.",
         "Solve the mesh equations with the resistance matrix [[6, -2], [-2, 8]] in ohm and the source voltages "
         "[10, 4] in volts. Find the first mesh current in amperes.", "first", 2, F(2, 1000))


def main():
    build_plain()
    build_named_points()
    build_ordinals()
    build_maxterms()
    build_setting_traps()
    build_other_traps()
    for row in TRAPS:
        assert row.get("trap_value") != row["plain_value"], row
    (HERE / "heldout_plain.jsonl").write_text("".join(json.dumps(r, ensure_ascii=False) + "\n" for r in PLAIN))
    (HERE / "heldout_traps.jsonl").write_text("".join(json.dumps(r, ensure_ascii=False) + "\n" for r in TRAPS))
    print(len(PLAIN), "plain questions over", len({r["cap"] for r in PLAIN}), "capabilities;", len(TRAPS),
          "traps over", len({r["cap"] for r in TRAPS}), "capabilities")


if __name__ == "__main__":
    main()
