#!/usr/bin/env python3
"""Prints the rows of LogicEvaluation.TruthColumns: each expression's names in
ascending order and its value on every row of the truth table, row 0 first,
the first name the most significant bit. The expressions are read here by a
reader of their own, so the table does not lean on the one under test."""
import re

EXPRESSIONS = [
    "A and B or not C",
    "a AND b OR NOT c xor d",
    "ANDY + ORB",
    "A && B || C",
    "~A + !B + \u00acC",
    "A \u2295 B\u2295C",
    "(A + B)'\u00b7C''",
    "NOT NOT A",
    "0 + A\u00b71",
    "A1 + B_2 \t+ _x",
    "A'\u00b7B'\u00b7C' + A'\u00b7B\u00b7D + A\u00b7B'\u00b7D' + A\u00b7B\u00b7C",
    "x XOR y XOR z XOR w",
]

TOKEN = re.compile(
    r"\s*(?:(AND|OR|NOT|XOR)(?![A-Za-z0-9_])|([A-Za-z_][A-Za-z0-9_]*)|([01])|"
    "(&&|\\|\\||[&|^~!\u00ac\u00b7*+()'\u2295]))",
    re.IGNORECASE,
)
SYMBOLS = {"&&": "and", "&": "and", "*": "and", "\u00b7": "and", "||": "or", "|": "or", "+": "or",
           "^": "xor", "\u2295": "xor", "~": "not", "!": "not", "\u00ac": "not"}


def tokens(text):
    out, at, text = [], 0, text.strip()
    while at < len(text):
        m = TOKEN.match(text, at)
        keyword, name, const, op = m.groups()
        if keyword:
            out.append(keyword.lower())
        elif name:
            out.append(("name", name))
        elif const:
            out.append(("const", int(const)))
        else:
            out.append(SYMBOLS.get(op, op))
        at = m.end()
    return out


def parse(toks):
    """A function from a dict of names to 0 or 1, by NOT over AND over XOR over OR."""
    pos = 0

    def peek():
        return toks[pos] if pos < len(toks) else None

    def take():
        nonlocal pos
        pos += 1
        return toks[pos - 1]

    def unary():
        if peek() == "not":
            take()
            f = unary()
            return lambda v: 1 - f(v)
        t = take()
        if t == "(":
            f = level(2)
            assert take() == ")"
        elif t[0] == "name":
            f = lambda v, n=t[1]: v[n]
        else:
            f = lambda v, c=t[1]: c
        while peek() == "'":
            take()
            f = (lambda g: lambda v: 1 - g(v))(f)
        return f

    def level(k):
        sub = unary if k == 0 else (lambda: level(k - 1))
        op = ("and", "xor", "or")[k]
        fs = [sub()]
        while peek() == op:
            take()
            fs.append(sub())
        if len(fs) == 1:
            return fs[0]
        if op == "and":
            return lambda v: int(all(f(v) for f in fs))
        if op == "or":
            return lambda v: int(any(f(v) for f in fs))
        return lambda v: sum(f(v) for f in fs) % 2

    f = level(2)
    assert pos == len(toks)
    return f


def cpp(text):
    """The text as a C++ string literal."""
    out = ""
    for c in text:
        if c == "\t":
            out += "\\t"
        elif ord(c) < 0x80:
            out += c
        else:
            out += f"\\u{ord(c):04x}"
    return f'"{out}"'


for text in EXPRESSIONS:
    toks = tokens(text)
    names = sorted({t[1] for t in toks if isinstance(t, tuple) and t[0] == "name"})
    f = parse(toks)
    n = len(names)
    column = "".join(str(f({name: (r >> (n - 1 - i)) & 1 for i, name in enumerate(names)})) for r in range(2 ** n))
    print(f'        {{{cpp(text)}, "{", ".join(names)}", "{column}"}},')
