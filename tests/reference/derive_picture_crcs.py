#!/usr/bin/env python3
"""Derives the CRC-32 of the last picture of each effect that the effect tests
check, from a separate model of the arithmetic: exact rationals rounded by hand
to the 80-bit extended format after every operation, sines and cosines summed
to 60 digits and then rounded, the 6-byte real and the line drawing written out
again. Slow (a few minutes) and run by hand; it shares no code with the show.

Usage: derive_picture_crcs.py [effect ...]
"""
import sys
import zlib
from decimal import Decimal, getcontext
from fractions import Fraction as F

getcontext().prec = 70
PI_DIGITS = Decimal(
    "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899")


def round_bits(x, bits, ties_away):
    """x rounded to a `bits`-bit significand, to nearest (ties even or away)."""
    if x == 0:
        return F(0)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e > a:
        e -= 1
    # a = m * 2^e with 1 <= m < 2; scale so the kept bits are the integer part.
    scaled = a * F(2) ** (bits - 1 - e)
    q, r = divmod(scaled.numerator, scaled.denominator)
    twice = 2 * r
    if twice > scaled.denominator or (twice == scaled.denominator and (ties_away or q & 1)):
        q += 1
    return sign * F(q) * F(2) ** (e - (bits - 1))


def ext(x):
    return round_bits(F(x), 64, False)


def real48(x):
    x = ext(x)
    if abs(x) < F(2) ** -128:
        return F(0)
    return round_bits(x, 40, True)


def round_even(x):
    x = F(x)
    q = x.numerator // x.denominator  # floor
    frac = x - q
    if frac > F(1, 2) or (frac == F(1, 2) and q & 1):
        q += 1
    return q


def wrap16(v):
    return ((v + 32768) & 0xFFFF) - 32768


PI = ext(F(PI_DIGITS))
_trig_cache = {}


def trig(kind, x):
    """sin or cos of the extended value x, correctly rounded to extended."""
    key = (kind, x)
    if key in _trig_cache:
        return _trig_cache[key]
    if x == 0:
        result = F(0) if kind == "sin" else F(1)
    else:
        d = Decimal(x.numerator) / Decimal(x.denominator)
        two_pi = 2 * PI_DIGITS
        d = d - two_pi * (d / two_pi).to_integral_value()
        term = d if kind == "sin" else Decimal(1)
        total = term
        n = 1 if kind == "sin" else 0
        while abs(term) > Decimal(10) ** -65:
            term = -term * d * d / ((n + 1) * (n + 2))
            n += 2
            total += term
        result = ext(F(total))
    _trig_cache[key] = result
    return result


# The frame buffer and the line.
class Screen:
    def __init__(self):
        self.window = bytearray(65536)

    def line(self, x1, y1, x2, y2, colour):
        def dist(a, b):
            d = (b - a) & 0xFFFF
            return (-d) & 0xFFFF if d & 0x8000 else d

        def offset(x, y):
            return (y * 320 + x) & 0xFFFF

        p = (dist(x1, x2) + 1) & 0xFFFF
        q = (dist(y1, y2) + 1) & 0xFFFF
        w = self.window
        c = colour & 0xFF
        e = 0
        if p >= q:
            if x2 < x1:
                sx, sy, fy = x2, y2, y1
            else:
                sx, sy, fy = x1, y1, y2
            off = offset(sx, sy)
            step = 320 if fy > sy else -320
            for _ in range(p):
                e += q
                if e > p:
                    e -= p
                    off = (off + step) & 0xFFFF
                w[off] = c
                off = (off + 1) & 0xFFFF
        else:
            if y2 < y1:
                sx, sy, fx = x2, y2, x1
            else:
                sx, sy, fx = x1, y1, x2
            off = offset(sx, sy)
            step = 1 if fx > sx else -1
            for _ in range(q):
                e += p
                if e > q:
                    e -= q
                    off = (off + step) & 0xFFFF
                w[off] = c
                off = (off + 320) & 0xFFFF

    def crc(self):
        return zlib.crc32(bytes(self.window[:64000]))


def sphere_grid(rings, meridians, divisor, k):
    verts = []
    for i in range(rings):
        theta = ext(ext(ext(i * PI) / divisor) * k)
        r = ext(600 * trig("sin", theta))
        y = wrap16(round_even(ext(600 * trig("cos", theta))))
        for j in range(meridians):
            phi = ext(ext(j * PI) / divisor)
            verts.append((wrap16(round_even(ext(r * trig("cos", phi)))), y,
                          wrap16(round_even(ext(r * trig("sin", phi))))))
    edges = []
    for i in range(rings - 1):
        for j in range(meridians):
            edges.append((meridians * i + j, meridians * (i + 1) + j))
            edges.append((meridians * i + j, meridians * i + (j + 1) % meridians))
    return verts, edges


def radians(angle):
    return ext(ext(angle * PI) / 180)


def run_wireframe(verts, edges, colours, steps, cosz, scale, distance, centre,
                  frames, update, erase):
    screen = Screen()
    ax = ay = az = 0
    cx, cy = centre
    prev = None
    for frame in range(1, frames + 1):
        cx, cy, scale = update(cx, cy, scale)
        ax, ay, az = (ax + steps[0]) % 360, (ay + steps[1]) % 360, (az + steps[2]) % 360
        sx_, sy_, sz_ = (real48(trig("sin", radians(a))) for a in (ax, ay, az))
        cx_ = real48(trig("cos", radians(ax)))
        cy_ = real48(trig("cos", radians(ay)))
        cz_ = real48(trig("cos", cosz(az)))
        rot = []
        for (x, y, z) in verts:
            # Products of a 16-bit integer and a 40-bit value are exact.
            y1 = wrap16(round_even(ext(y * cx_ - z * sx_)))
            z1 = wrap16(round_even(ext(y * sx_ + z * cx_)))
            x2 = wrap16(round_even(ext(x * cy_ + z1 * sy_)))
            z2 = wrap16(round_even(ext(z1 * cy_ - x * sy_)))
            x3 = wrap16(round_even(ext(x2 * cz_ - y1 * sz_)))
            y3 = wrap16(round_even(ext(x2 * sz_ + y1 * cz_)))
            rot.append((x3, y3, z2))
        if prev is not None:
            erase(screen, edges, prev)
        cur = []
        for (x3, y3, z2) in rot:
            d = distance + z2
            px = round_even(ext(F(scale * x3) / d))
            py = round_even(ext(F(scale * y3) / d))
            cur.append((wrap16(cx + px), wrap16(cy - py)))
        for e, (a, b) in enumerate(edges):
            screen.line(cur[a][0], cur[a][1], cur[b][0], cur[b][1], colours[e])
        prev = cur
    return screen


def erase_lines(screen, edges, prev):
    for (a, b) in edges:
        screen.line(prev[a][0], prev[a][1], prev[b][0], prev[b][1], 0)


def erase_first_vertex_from_edge1(screen, edges, prev):
    for (a, _) in edges[1:]:
        screen.line(prev[a][0], prev[a][1], prev[a][0], prev[a][1], 0)


def erase_second_vertex(screen, edges, prev):
    for (_, b) in edges:
        screen.line(prev[b][0], prev[b][1], prev[b][0], prev[b][1], 0)


def per_degree(divisor, factor=1, addend=0):
    return lambda a: ext(ext(ext(ext(a * PI) / divisor) * factor) + addend)


def drift(step):
    return lambda cx, cy, s: (wrap16(cx + step), wrap16(cy + step), s)


def grow(cx, cy, s):
    s += 1
    if s < 12:
        s += 1
    return wrap16(cx + 1), wrap16(cy + 1), s


def cube():
    verts = [(600 if i & 1 else -600, 600 if i & 2 else -600, 600 if i & 4 else -600)
             for i in range(8)]
    edges = [(0, 1), (1, 3), (3, 2), (2, 0), (0, 4), (1, 5), (2, 6), (3, 7), (4, 5), (5, 7),
             (7, 6), (6, 4)]
    return run_wireframe(verts, edges, [e + 1 for e in range(12)], (1, 3, 2),
                         per_degree(175), 170, 2300, (160, 100), 500,
                         lambda cx, cy, s: (cx, cy, s), erase_lines)


def sphere(grid, colour, steps, cosz, scale, distance, centre, frames, update, erase):
    verts, edges = sphere_grid(*grid)
    colours = [colour(e) for e in range(len(edges))]
    return run_wireframe(verts, edges, colours, steps, cosz, scale, distance, centre,
                         frames, update, erase)


def by_index(e):
    return e & 0xFF


EFFECTS = {
    "cube": cube,
    "wobbling": lambda: sphere((8, 14, 7, 1), by_index, (1, 2, 3), per_degree(170), 170, 2200,
                               (2, 3), 500, drift(1), erase_lines),
    "tumbling": lambda: sphere((8, 14, 7, 1), by_index, (1, 2, 3), per_degree(180), 170, 2200,
                               (310, 190), 500, drift(-1), erase_lines),
    "faceted": lambda: sphere((4, 6, 3, 1), lambda e: 14, (1, 1, 1), per_degree(180), 170,
                              2200, (5, 5), 500, drift(1), erase_lines),
    "trailing": lambda: sphere((8, 14, 7, 1), by_index, (1, 1, 1), per_degree(180, factor=2),
                               170, 2200, (14, 0), 500, drift(-1),
                               erase_first_vertex_from_edge1),
    "growing": lambda: sphere((13, 24, 12, 1), by_index, (1, 2, 3), per_degree(180), 10, 2300,
                              (-340, -400), 500, grow, erase_second_vertex),
    "star": lambda: sphere((8, 14, 7, 4), by_index, (1, 1, 1), per_degree(180, addend=2), 170,
                           2200, (110, 134), 600, drift(1), erase_lines),
}


def plasma():
    step_a = ext(PI / 128)
    step_b = ext(PI / 64)

    def table(kind, step):
        return [round_even(ext(31 * trig(kind, ext(i * step)))) + 32 for i in range(256)]

    sin_a, cos_a = table("sin", step_a), table("cos", step_a)
    sin_b, cos_b = table("sin", step_b), table("cos", step_b)
    t = 500
    p1 = round_even(ext(200 * trig("sin", ext(F(t, 40)))))
    p2 = round_even(ext(200 * trig("cos", ext(F(t, 30)))))
    p3 = round_even(ext(440 * trig("sin", ext(F(t, 140)))))
    p4 = round_even(ext(300 * trig("cos", ext(F(t, 130)))))
    screen = Screen()
    for y in range(200):
        for x in range(320):
            screen.window[y * 320 + x] = (cos_a[(y + p1) & 255] + sin_a[(x + p2) & 255]
                                          + cos_b[(y + p3) & 255] + sin_b[(x + p4) & 255] // 4)
    return screen


EFFECTS["plasma"] = plasma

if __name__ == "__main__":
    for name in sys.argv[1:] or EFFECTS:
        print(f"{name}: 0x{EFFECTS[name]().crc():08X}", flush=True)
