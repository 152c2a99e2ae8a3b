#!/usr/bin/env python3
"""Prints the advance widths of the printable ASCII characters of DejaVu Sans
Bold, in thousandths of an em, as the C++ table that the figures use to lay
out their bold text. Reads the face from fonts-dejavu-core."""
import struct
import sys

PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def advances(path):
    data = open(path, "rb").read()
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag.decode()] = offset
    units = struct.unpack(">H", data[tables["head"] + 18:tables["head"] + 20])[0]
    metrics = struct.unpack(">H", data[tables["hhea"] + 34:tables["hhea"] + 36])[0]
    hmtx = tables["hmtx"]
    widths = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0] for i in range(metrics)]
    cmap = tables["cmap"]
    glyph = {}
    for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
        platform, encoding, offset = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        sub = cmap + offset
        if platform != 3 or encoding != 1 or struct.unpack(">H", data[sub:sub + 2])[0] != 4:
            continue
        seg2 = struct.unpack(">H", data[sub + 6:sub + 8])[0]
        segs = seg2 // 2
        ends = struct.unpack(">%dH" % segs, data[sub + 14:sub + 14 + seg2])
        starts = struct.unpack(">%dH" % segs, data[sub + 16 + seg2:sub + 16 + 2 * seg2])
        deltas = struct.unpack(">%dh" % segs, data[sub + 16 + 2 * seg2:sub + 16 + 3 * seg2])
        ranges_at = sub + 16 + 3 * seg2
        ranges = struct.unpack(">%dH" % segs, data[ranges_at:ranges_at + seg2])
        for k in range(segs):
            for c in range(max(starts[k], 32), min(ends[k], 126) + 1):
                if ranges[k] == 0:
                    g = (c + deltas[k]) & 0xFFFF
                else:
                    at = ranges_at + 2 * k + ranges[k] + 2 * (c - starts[k])
                    g = struct.unpack(">H", data[at:at + 2])[0]
                    g = (g + deltas[k]) & 0xFFFF if g else 0
                glyph[c] = g
    # Rounded up, so that a text never measures narrower than it is drawn.
    return [-(-widths[min(glyph[c], metrics - 1)] * 1000 // units) for c in range(32, 127)]


def main():
    values = advances(sys.argv[1] if len(sys.argv) > 1 else PATH)
    print("// Advance widths of DejaVu Sans Bold for the characters ' ' to '~', in")
    print("// thousandths of an em, rounded up (scripts/figure-font-widths.py).")
    print("constexpr std::uint16_t kBoldAdvance[95] = {")
    for i in range(0, 95, 16):
        print("    " + ", ".join(str(v) for v in values[i:i + 16]) + ",")
    print("};")


main()
