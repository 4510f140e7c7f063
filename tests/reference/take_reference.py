#!/usr/bin/env python3
"""Reference values for the generation and slice regeneration tests (tests/unit/).

A second, independent implementation of take generation written in plain Python from the
rules (single precision emulated by rounding every float operation through struct), used
only to produce the expected tables pasted into the test. Run: python3 take_reference.py
For the slice regeneration tables of tests/unit/SliceRegenerationTest.cpp run it with the
argument "regeneration".
"""
import math
import struct

# ---------------------------------------------------------------- numbers

def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]

def fadd(a, b): return f32(a + b)
def fsub(a, b): return f32(a - b)
def fmul(a, b): return f32(a * b)
def fdiv(a, b): return f32(a / b)

def llround(x):
    if x < 0:
        return -llround(-x)
    fl = math.floor(x)
    return int(fl) + (1 if x - fl >= 0.5 else 0)

def trunc(x):
    return int(x)

def clamp(v, lo, hi):
    return max(lo, min(hi, v))

# ---------------------------------------------------------------- MT19937

class MT:
    def __init__(self, seed):
        self.mt = [0] * 624
        self.mt[0] = seed & 0xFFFFFFFF
        for i in range(1, 624):
            self.mt[i] = (1812433253 * (self.mt[i - 1] ^ (self.mt[i - 1] >> 30)) + i) & 0xFFFFFFFF
        self.index = 624

    def next(self):
        if self.index >= 624:
            for i in range(624):
                y = (self.mt[i] & 0x80000000) | (self.mt[(i + 1) % 624] & 0x7FFFFFFF)
                v = self.mt[(i + 397) % 624] ^ (y >> 1)
                if y & 1:
                    v ^= 0x9908B0DF
                self.mt[i] = v
            self.index = 0
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF

def unit_draw(g):
    return f32((g.next() >> 8) * 2.0 ** -24)

def bounded_draw(g, lo, hi):
    r = (hi - lo + 1) & 0xFFFFFFFF
    if (hi - lo) & 0xFFFFFFFF == 0xFFFFFFFF:
        return lo + g.next()
    m = r * g.next()
    if (m & 0xFFFFFFFF) < r:
        t = (2 ** 32 - r) % r
        while (m & 0xFFFFFFFF) < t:
            m = r * g.next()
    return lo + (m >> 32)

def shuffle_draw(g, n):
    while True:
        x = g.next()
        if x // n < 0xFFFFFFFF // n or 0xFFFFFFFF % n == n - 1:
            return x % n

def spread_draw(g, spread):
    while True:
        u1 = fsub(fmul(2.0, unit_draw(g)), 1.0)
        u2 = fsub(fmul(2.0, unit_draw(g)), 1.0)
        s = fadd(fmul(u1, u1), fmul(u2, u2))
        if s < 1.0 and u1 != 0.0 and u2 != 0.0:
            break
    ln = f32(math.log(s))
    root = f32(math.sqrt(fdiv(fmul(-2.0, ln), s)))
    return trunc(fmul(fmul(root, u1), fdiv(f32(float(spread)), 3.0)))

def fine_unit_draw(g):
    a = g.next()
    b = g.next()
    return (b * 2 ** 21 + (a >> 11)) * 2.0 ** -53

def step_importance(k, roles):
    if k % 16 == 0:
        v = 1.0
    elif k % 4 == 0:
        v = f32(0.9)
    elif k % 4 == 2:
        v = f32(0.8)
    else:
        v = f32(0.6)
    if roles[k] in '12':
        v = fadd(v, f32(0.1))
    return clamp(v, f32(0.1), 1.0)

# ---------------------------------------------------------------- curves

def curve_value(points, x):
    x = clamp(x, 0.0, 1.0)
    for i in range(1, len(points)):
        if x <= points[i][0]:
            x0, y0 = points[i - 1]
            x1, y1 = points[i]
            t = (x - x0) / (x1 - x0)
            return y0 + (y1 - y0) * t
    return points[-1][1]

def neutral(points, value):
    return all(p[1] == value for p in points)

# ---------------------------------------------------------------- fixture

RATE = 8000.0

def source_a(c, i):
    if 30000 <= i < 32000:
        return 0.0
    return (((i * 37 + c * 11) % 201) - 100) / 128.0

def source_b(c, i):
    return (((i * 53) % 151) - 75) / 128.0

SOURCES = [
    {'channels': 2, 'frames': 40000, 'fn': source_a},
    {'channels': 1, 'frames': 24000, 'fn': source_b},
]
SOURCE_DATA = [[[f32(s['fn'](c, i)) for i in range(s['frames'])] for c in range(s['channels'])] for s in SOURCES]

SLICE_STARTS = [
    [0, 2000, 4100, 6000, 9000, 12000, 15500, 20000, 24000, 30000, 33000, 36000],
    [0, 1500, 3000, 6000, 9000, 13000, 18000],
]

def slices_of(s):
    starts = SLICE_STARTS[s]
    n = SOURCES[s]['frames']
    out = []
    for i, st in enumerate(starts):
        end = starts[i + 1] if i + 1 < len(starts) else n
        out.append((st, end - st))
    return out

PROFILES = {
    70: dict(id='psy.goa.3', roles='1212122212121222', accents='9678954696789546',
             micro=f32(0.1), cycle=3, period=4, mask=0xA888),
    42: dict(id='techno.detroit.3', roles='1021102010221020', accents='9567906094679060',
             micro=f32(-0.4), cycle=3, period=2, mask=0xC888),
}
BUILTIN = {3: '1020001010200010', 22: '1212102112121021'}

# ---------------------------------------------------------------- generation

def candidates(s, sel):
    n = SOURCES[s]['frames']
    lst = slices_of(s)
    if sel['start'] == 0.0 and sel['end'] == 1.0:
        return list(lst)
    a = clamp(llround(n * sel['start']), 0, n - 1)
    e = llround(sel['end'] * n)
    b = a + 1
    if e >= a + 1:
        b = min(n, e)
    starts_at_a = any(st == a for st, _ in lst)
    res = []
    for st, ln in lst:
        if starts_at_a and st < a:
            continue
        if st < b and st + ln > a:
            ns = max(a, st)
            ne = min(st + ln, b)
            res.append((ns, ne - ns))
    if not res:
        res.append((a, b - a))
    return res

def generate(c):
    bpm = c['bpm']
    seed = c['seed']
    G = MT(seed)
    F = MT(seed ^ 0x43555256)
    R = RATE
    idx = c['pattern']
    bars = clamp(c['phraseBars'], 1, 4)
    bar = PROFILES[idx]['roles'] if idx in PROFILES else BUILTIN[idx]
    roles = bar * (bars if c['phraseBars'] > 1 else 1)
    N = len(roles)
    step_seconds = 60.0 / bpm * 0.25
    frames = trunc(N * step_seconds * R)
    cand = [candidates(s, c['sel'][s]) for s in range(2)]
    avail = [len(cand[0]) > 0, len(cand[1]) > 0]
    tmin = trunc(c['tmin'] / 1000.0 * R)
    tmax = trunc(c['tmax'] / 1000.0 * R)
    step_samples = trunc(step_seconds * R)
    min_len = trunc(R * 0.02)
    max_len = trunc(R * 0.2)
    spread_samples = trunc(c['spread'] / 1000.0 * R)
    groove = fdiv(c['shape'], 100.0)
    fps = frames // N
    steps = [dict(source=-1, start=0, length=0, gain=1.0) for _ in range(N)]
    use_fill = [False] * N
    keep = [True] * N
    variety = [c['varietyA'], c['varietyB']]

    def choose(k, src, g):
        lst = cand[src]
        count = len(lst)
        n = count if count < variety[src] else max(variety[src], 1)
        if count == 1 or n == 1:
            i = 0
        else:
            i = (count - 1) * bounded_draw(g, 0, n - 1) // (n - 1)
        st, ln = lst[i]
        steps[k]['start'] = st
        imp = step_importance(k, roles)
        L = trunc(fmul(fadd(fmul(fsub(imp, 0.5), groove), 1.0), f32(float(step_samples))))
        L = clamp(L, min_len, max_len)
        if spread_samples > 0:
            L += spread_draw(g, spread_samples)
            L = clamp(L, min_len, max_len)
        steps[k]['length'] = min(fps, ln, L)

    p = c['silence']
    for k in range(N):
        ch = roles[k]
        if ch == '1':
            src = 0 if avail[0] else (1 if avail[1] else -1)
        elif ch == '2':
            src = 1 if avail[1] else (0 if avail[0] else -1)
        else:
            src = -1
        if src < 0:
            continue
        if p > 0:
            pp = fmul(f32(1.2), p) if src == 1 else p
            imp = step_importance(k, roles)
            q = min(pp, max(0.0, fmul(fsub(f32(1.1), imp), pp)))
            u = unit_draw(G)
            if u < q:
                continue
        steps[k]['source'] = src
        choose(k, src, G)
        if src == 0:
            steps[k]['gain'] = fadd(fmul(unit_draw(G), 0.25), 0.75)
        else:
            steps[k]['gain'] = fadd(fmul(unit_draw(G), 0.25), f32(0.70))

    fills = c['fills']
    density = c['density']
    if fills > 0:
        lst = [k for k in range(N) if steps[k]['source'] == -1]
        count = len(lst)
        fill_count = trunc(fmul(f32(float(count)), fills))
        for i in range(1, count):
            j = shuffle_draw(G, i + 1)
            if j != i:
                lst[i], lst[j] = lst[j], lst[i]
        if neutral(density, 1.0):
            lst = lst[:fill_count]
        else:
            ratio = fill_count / max(count, 1)
            for i, s in enumerate(lst):
                if i >= fill_count:
                    use_fill[s] = True
                if roles[s] == '0':
                    x = (s % 16) / 16
                    v = curve_value(density, x)
                    t = clamp(fills * v, 0.0, 1.0)
                    if i < fill_count:
                        pr = t / max(ratio, 1e-9)
                    else:
                        pr = (t - ratio) / max(1 - ratio, 1e-9)
                    u = fine_unit_draw(F)
                    keep[s] = u < clamp(pr, 0.0, 1.0)
                else:
                    keep[s] = i < fill_count
        for s in lst:
            g = F if use_fill[s] else G
            u = unit_draw(g)
            if u < 0.5:
                src = 0 if avail[0] else 1
            else:
                src = 1 if avail[1] else 0
            steps[s]['source'] = src
            choose(s, src, g)
            steps[s]['gain'] = fadd(fmul(unit_draw(g), f32(0.20000002)), f32(0.4))

    prof = PROFILES.get(idx)
    if prof is not None:
        period = min(bars, prof['period'])
        for k in range(N):
            if steps[k]['source'] < 0:
                continue
            ch = roles[k]
            if ch != '0' or ((prof['mask'] >> (k % 16)) & 1 and (k // 16 + 1) % period == 0):
                if ch == '0':
                    steps[k]['gain'] = fmul(steps[k]['gain'], 0.5)
                else:
                    d = f32(float(int(prof['accents'][k % 16])))
                    factor = fadd(fmul(fdiv(d, 9.0), f32(0.52)), f32(0.48))
                    factor = fmul(factor, f32(0.88) if k % prof['cycle'] != 0 else 1.0)
                    steps[k]['gain'] = fmul(steps[k]['gain'], factor)
                steps[k]['gain'] = clamp(steps[k]['gain'], f32(0.12), 1.0)
            else:
                steps[k]['source'] = -1

    P = bars * 16
    modes, amounts = c['modes'], [f32(a) for a in c['amounts']]
    for k in range(N):
        pp = ((k % P) + P) % P
        t = fdiv(f32(float(pp)), f32(float(P - 1)))
        mode = modes[1]
        if mode == 1:
            a = 1.0 if pp % 3 == 0 else f32(0.55)
        elif mode == 2:
            a = fadd(f32(0.55), fmul(f32(0.45), f32(math.sin(math.pi * t))))
        elif mode == 3:
            a = fadd(0.5, fmul(0.5, t))
        else:
            a = 1.0
        steps[k]['gain'] = fmul(steps[k]['gain'], fsub(1.0, fmul(fsub(1.0, a), amounts[1])))
        if modes[2] != 0 and amounts[2] > 0 and roles[k] == '0':
            u = unit_draw(F if use_fill[k] else G)
            if modes[2] == 1:
                tp = t
            elif modes[2] == 2:
                tp = fsub(1.0, t)
            else:
                tp = 1.0 if pp >= P - 4 else 0.0
            if u > fsub(1.0, fmul(fsub(1.0, tp), amounts[2])):
                steps[k]['source'] = -1

    # ------------------------------------------------ placement and rendering
    accent, timing = c['accent'], c['timing']
    take = [[0.0] * frames for _ in range(2)]
    events = []
    swing = c['swing']
    for k in range(N):
        st = steps[k]
        if st['source'] == -1:
            continue
        j = bounded_draw(F if use_fill[k] else G, tmin, tmax)
        if not keep[k]:
            continue
        m = llround(prof['micro'] * 0.001 * R) if (prof is not None and k % 4 != 0) else 0
        w = llround(60 / bpm * R * clamp(swing, 0, 100) / 600) if k % 4 in (2, 3) else 0
        o = 0
        if modes[0] != 0 and k % 4 != 0:
            a = min(R * 0.015, fps * 0.15) * amounts[0]
            if modes[0] == 1:
                o = -llround(a)
            elif modes[0] == 2:
                o = llround(a)
            else:
                o = llround(a) if k % 4 >= 2 else 0
        t = k * fps + o + m + j + w
        base_start = clamp(t, 0, frames - 1)
        if not neutral(timing, 0.0):
            v = curve_value(timing, (k % 16) / 16)
            reach = abs(c['tmin']) if v < 0 else c['tmax']
            shift = llround(reach * v * 0.001 * R)
            cc = t + shift
            floor = events[-1]['start'] + 1 if events else 0
            limit = min((k + 1) * fps - 1, frames - 1)
            t = floor if cc < floor else min(max(floor, limit), cc)
        start = clamp(t, 0, frames - 1)
        src = st['source']
        n = SOURCES[src]['frames']
        if st['start'] < 0 or st['start'] >= n:
            continue
        length = min(st['length'], frames - start, n - st['start'])
        if length < 1:
            continue
        fade = min(max(length // 4, 1), trunc(R * 0.01))
        e_end = llround(n * c['sel'][src]['end'])
        inn = st['start']
        out = inn + 1
        if e_end >= inn + 1:
            out = min(n, e_end)
        gain = f32(c['sel'][src]['gain'])
        if not (gain > 0):
            gain = 1.0
        ev = dict(id=(((k + 1) * 0x9E3779B97F4A7C15) ^ (seed << 32)) & 0xFFFFFFFFFFFFFFFF,
                  start=start, length=length, source=src, inn=inn, out=out, fade=fade, gain=gain,
                  velocity=st['gain'], baseVelocity=st['gain'], gridStep=k, baseStart=base_start,
                  ghost=roles[k] == '0')
        if not neutral(accent, 1.0):
            ev['velocity'] = f32(clamp(st['gain'] * curve_value(accent, (k % 16) / 16), 0.0, 1.0))
        # event audio
        nn = min(out - inn, length)
        audio = [[0.0] * length for _ in range(2)]
        fmode, famount = modes[3], amounts[3]
        f = min(max(nn // 4, 1), fade)
        data = SOURCE_DATA[src]
        for ch in range(2):
            sch = data[min(ch, len(data) - 1)]
            for i in range(nn):
                if i < f:
                    e = fdiv(f32(float(i)), f32(float(f)))
                elif i < nn - f:
                    e = 1.0
                else:
                    e = fdiv(f32(float(nn - 1 - i)), f32(float(f)))
                if fmode != 0:
                    if fmode == 1:
                        shaped = f32(math.sin(e * math.pi / 2))
                    elif fmode == 2:
                        shaped = fmul(fmul(e, e), fsub(3.0, fmul(2.0, e)))
                    elif fmode == 3:
                        shaped = fmul(e, e)
                    else:
                        shaped = e
                    e = clamp(fadd(fmul(fsub(shaped, e), famount), e), 0.0, 1.0)
                x = fmul(fmul(fmul(gain, sch[inn + i]), ev['velocity']), e)
                audio[ch][i] = x
        if not neutral(accent, 1.0) or not neutral(timing, 0.0):
            s = 1.0
            for ch in range(2):
                for i in range(length):
                    a = audio[ch][i]
                    b = take[ch][start + i]
                    if a > 0:
                        s = min(s, fdiv(fsub(1.0, b), a))
                    elif a < 0:
                        s = min(s, fdiv(fsub(-1.0, b), a))
            s = clamp(s, 0.0, 1.0)
            ev['velocity'] = fmul(ev['velocity'], s)
            audio = [[fmul(x, s) for x in row] for row in audio]
        for ch in range(2):
            for i in range(length):
                take[ch][start + i] = fadd(take[ch][start + i], audio[ch][i])
        ev['audio'] = audio
        if ev['velocity'] != 0 and all(abs(x) <= f32(1e-9) for row in audio for x in row):
            continue
        events.append(ev)

    peak = max(abs(x) for row in take for x in row)
    scale = 1.0
    if peak > 1:
        scale = fdiv(f32(0.98), peak)
        take = [[fmul(x, scale) for x in row] for row in take]
        for ev in events:
            ev['gain'] = fmul(ev['gain'], scale)
            ev['audio'] = [[fmul(x, scale) for x in row] for row in ev['audio']]
    return dict(frames=frames, events=events, take=take, peak=peak, scale=scale)

# ---------------------------------------------------------------- the two fixture cases

NEUTRAL_ACCENT = [(0.0, 1.0), (1.0, 1.0)]
NEUTRAL_TIMING = [(0.0, 0.0), (1.0, 0.0)]
NEUTRAL_DENSITY = [(0.0, 1.0), (1.0, 1.0)]

CASES = {
    'BreakBeat': dict(pattern=3, bpm=120.0, seed=20240611, phraseBars=1,
                      silence=f32(0.3), shape=f32(45.0), spread=f32(18.0), swing=f32(30.0),
                      tmin=f32(-2.0), tmax=f32(3.0), fills=f32(0.5), varietyA=4, varietyB=10,
                      modes=[0, 0, 0, 0], amounts=[0.0, 0.0, 0.0, 0.0],
                      accent=NEUTRAL_ACCENT, timing=NEUTRAL_TIMING, density=NEUTRAL_DENSITY,
                      sel=[dict(start=0.0, end=1.0, gain=1.5), dict(start=0.1, end=0.8, gain=1.0)]),
    'Detroit': dict(pattern=42, bpm=133.0, seed=987654321, phraseBars=2,
                    silence=f32(0.2), shape=f32(24.0), spread=f32(6.0), swing=f32(20.0),
                    tmin=f32(-1.5), tmax=f32(2.5), fills=f32(0.6), varietyA=10, varietyB=3,
                    modes=[3, 2, 1, 1], amounts=[0.6, 0.5, 0.4, 0.7],
                    accent=[(0.0, 1.2), (1.0, 0.8)], timing=[(0.0, 0.0), (0.5, 0.6), (1.0, -0.4)],
                    density=[(0.0, 1.5), (0.5, 0.3), (1.0, 1.2)],
                    sel=[dict(start=0.0, end=1.0, gain=1.0), dict(start=0.1, end=0.8, gain=0.8)]),
}

# Compact cases for the other preset modes.
MODE_CASES = {
    'SambaModes': dict(pattern=22, bpm=100.0, seed=4242, phraseBars=4,
                       silence=f32(0.1), shape=f32(60.0), spread=f32(10.0), swing=f32(0.0),
                       tmin=f32(-4.0), tmax=f32(1.0), fills=f32(0.8), varietyA=5, varietyB=2,
                       modes=[1, 1, 3, 2], amounts=[0.8, 0.7, 0.9, 1.0],
                       accent=NEUTRAL_ACCENT, timing=NEUTRAL_TIMING, density=[(0.0, 0.2), (0.75, 1.8), (1.0, 1.0)],
                       sel=[dict(start=0.05, end=0.9, gain=0.9), dict(start=0.0, end=1.0, gain=1.1)]),
    'GoaModes': dict(pattern=70, bpm=145.0, seed=31337, phraseBars=1,
                     silence=f32(0.0), shape=f32(22.0), spread=f32(4.0), swing=f32(10.0),
                     tmin=f32(-3.0), tmax=f32(2.0), fills=f32(0.9), varietyA=7, varietyB=7,
                     modes=[2, 3, 2, 3], amounts=[1.0, 0.6, 0.5, 0.5],
                     accent=NEUTRAL_ACCENT, timing=[(0.0, -0.9), (0.4, 0.2), (1.0, -0.5)], density=NEUTRAL_DENSITY,
                     sel=[dict(start=0.0, end=1.0, gain=1.0), dict(start=0.3, end=0.6, gain=1.0)]),
}

# ---------------------------------------------------------------- slice regeneration

def regeneration_candidates(event_in, slices, n, sel_start, sel_end):
    """The [start, end) spans an event may take instead of its slice at event_in."""
    a = clamp(llround(n * sel_start), 0, n - 1)
    e = llround(n * sel_end)
    limit = a + 1 if e < a + 1 else min(n, e)
    out = []
    for st, end, length in slices:
        s2 = max(a, st)
        e2 = min(end if end > 0 else s2 + length, limit)
        if e2 > s2 and s2 != event_in:
            out.append((s2, e2))
    return out

def regeneration_order(cands, revision, event_id, seed):
    g = MT(((((revision + 1) * 0x9E3779B9) & 0xFFFFFFFF) ^ (event_id & 0xFFFFFFFF) ^ seed) & 0xFFFFFFFF)
    lst = list(cands)
    for i in range(1, len(lst)):
        j = shuffle_draw(g, i + 1)
        if j != i:
            lst[i], lst[j] = lst[j], lst[i]
    return lst

def density_draw(take_seed, event_id):
    return fine_unit_draw(MT((take_seed ^ (event_id & 0xFFFFFFFF) ^ 0x44454E53) & 0xFFFFFFFF))

ORDER_SLICES = [(i * 1000, (i + 1) * 1000, 1000) for i in range(16)]  # 16,000-frame source
ORDER_ID = 0x123456789ABCDEF0
ORDER_CASES = [(7, 0), (7, 1), (7, 5), (20240611, 0), (4294967295, 3)]
DENSITY_SEED = 777
DENSITY_IDS = [101, 202, 303, 404, 505, 606, 707, 808]

def regeneration_main():
    for seed, revision in ORDER_CASES:
        order = regeneration_order(regeneration_candidates(0, ORDER_SLICES, 16000, 0.0, 1.0), revision, ORDER_ID, seed)
        print('// seed %d, revision %d: order of in points %s' % (seed, revision, [c[0] for c in order]))
    # Two successive calls: revision 0 from in 0, then revision 1 from the first pick.
    first = regeneration_order(regeneration_candidates(0, ORDER_SLICES, 16000, 0.0, 1.0), 0, ORDER_ID, 99)[0]
    second = regeneration_order(regeneration_candidates(first[0], ORDER_SLICES, 16000, 0.0, 1.0), 1, ORDER_ID, 99)[0]
    print('// seed 99, two calls: %s then %s' % (first, second))
    # A selection of [0.2, 0.55) of the source: spans clipped to [3200, 8800).
    order = regeneration_order(regeneration_candidates(4000, ORDER_SLICES, 16000, 0.2, 0.55), 2, ORDER_ID, 7)
    print('// selection 0.2..0.55, in 4000, seed 7, revision 2: %s' % order)
    print('// density draws for take seed %d: %s' % (DENSITY_SEED, [(i, repr(density_draw(DENSITY_SEED, i))) for i in DENSITY_IDS]))

def fmt_float(x):
    return repr(f32(x)) + 'f'

if __name__ == '__main__':
    import sys
    if sys.argv[1:] == ['regeneration']:
        regeneration_main()
        sys.exit(0)
    g = MT(1)
    print('// mt19937(1):', [g.next() for _ in range(3)])
    g = MT(1); print('// unitDraw:', [fmt_float(unit_draw(g)) for _ in range(3)])
    g = MT(1); print('// boundedDraw(-16, 24):', [bounded_draw(g, -16, 24) for _ in range(4)])
    g = MT(5); print('// seed 5, boundedDraw(-2^31, 2^30 - 1):', [bounded_draw(g, -2 ** 31, 2 ** 30 - 1) for _ in range(8)])
    g = MT(1); print('// boundedDraw(-2^31, 2^31 - 1):', [bounded_draw(g, -2 ** 31, 2 ** 31 - 1) for _ in range(2)])
    g = MT(1); print('// shuffleDraw(7):', [shuffle_draw(g, 7) for _ in range(4)])
    g = MT(5); print('// seed 5, shuffleDraw(0xC0000000):', [shuffle_draw(g, 0xC0000000) for _ in range(8)])
    g = MT(1); print('// spreadDraw(144):', [spread_draw(g, 144) for _ in range(8)])
    g = MT(1); print('// fineUnitDraw:', [repr(fine_unit_draw(g)) for _ in range(3)])
    for name, case in CASES.items():
        r = generate(case)
        print('// %s: frames %d, raw peak %r, scale %r, %d events' % (name, r['frames'], r['peak'], r['scale'], len(r['events'])))
        for ev in r['events']:
            total = 0.0
            for row in ev['audio']:
                for x in row:
                    total += x
            signed_id = ev['id'] - (1 << 64) if ev['id'] >= (1 << 63) else ev['id']
            print('    { %d, %d, %d, %d, %d, %d, %d, %d, %s, %s, %s, %s, %sll, %r },' % (
                ev['gridStep'], ev['start'], ev['length'], ev['source'], ev['inn'], ev['out'], ev['fade'],
                ev['baseStart'], 'true' if ev['ghost'] else 'false', fmt_float(ev['velocity']),
                fmt_float(ev['baseVelocity']), fmt_float(ev['gain']), signed_id, total))
    for name, case in MODE_CASES.items():
        r = generate(case)
        print('// %s: frames %d, raw peak %r, %d events' % (name, r['frames'], r['peak'], len(r['events'])))
        for ev in r['events']:
            total = sum(x for row in ev['audio'] for x in row)
            print('    { %d, %d, %d, %d, %d, %s, %r },' % (ev['gridStep'], ev['start'], ev['length'], ev['source'],
                                                        ev['inn'], fmt_float(ev['velocity']), total))
