"""Band-limited reads, "interpolate 3", in the real Pd: one-second tables
holding one sine, read at speeds where the partial would fold back beyond
Nyquist (it must vanish) or lands below 0.4 of the sample rate (it must keep
its level and pitch, and nothing else may sound), a 2048-sample sawtooth
cycle at audio pitch (the power between its harmonics far below the power on
them), and how the levels are made: cubic reads until they are ready, kept
to the bound table, made anew on "prepare", refusals."""

import math
import re
import struct
import unittest

from pdharness import Patch, PdTestCase, ones

RATE = 44100
SECOND = RATE
# The waveform's partial in Hz (cycles per one-second table), the speed, and
# whether it lands beyond Nyquist there.
CASES = [
    (15000, 2, "stop"), (12000, 3, "stop"), (8000, 4.5, "stop"),
    (5000, 2, "pass"), (2000, 4, "pass"), (4000, 1.5, "pass"),
    (15000, 1.1, "pass"), (10000, 1, "pass"),
]
SAW = 2048
SAW_HZ = 1000
# Samples analysed, from well inside each grain: whole cycles of every
# partial here give a least-squares fit with no window.
ANALYSED = 4410
# Blocks before the grains start: the levels of a one-second table are made
# in about 24,000 ticks of their clock, one a block (docs/benchmarks.md),
# the 2048-sample ones in about 310.
READY = 26000
SAW_READY = 500
REFUSED = ("error: devuziz~: interpolate takes 0 (truncated), 1 (linear), "
           "2 (cubic) or 3 (band-limited)")
READY_LINE = re.compile(r"^band-limited levels ready: (\d+), [\d.]+ MB$")
# A stereo source of 2048 samples a side read at speed 2 (43.06640625 Hz
# is 2 * 44100 / 2048, exact): in each array a partial that lands below
# 0.42 of the sample rate and one that folds (cycles per table); the levels
# of both arrays take about twice the mono ones' 310 blocks.
STEREO = {"left": (100, 700), "right": (300, 600)}
STEREO_HZ = 2 * RATE / SAW
STEREO_READY = 1000
STEREO_READY_LINE = re.compile(
    r"^band-limited levels ready: (\d+) of each array, [\d.]+ MB$")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def sine(hz):
    return [math.sin(2 * math.pi * hz * n / SECOND) for n in range(SECOND)]


def fit(x, hz):
    """The least-squares sinusoid of frequency hz in x: its amplitude and
    the samples it gives."""
    w = 2 * math.pi * hz / RATE
    c = [math.cos(w * n) for n in range(len(x))]
    s = [math.sin(w * n) for n in range(len(x))]
    a = 2 * sum(v * k for v, k in zip(x, c)) / len(x)
    b = 2 * sum(v * k for v, k in zip(x, s)) / len(x)
    return math.hypot(a, b), [a * p + b * q for p, q in zip(c, s)]


def power(x):
    return sum(v * v for v in x) / len(x)


def db(ratio):
    return 10 * math.log10(ratio) if ratio > 0 else -math.inf


def fft(x):
    """The discrete Fourier transform of a power-of-two count of values."""
    n = len(x)
    if n == 1:
        return [complex(x[0])]
    even, odd = fft(x[0::2]), fft(x[1::2])
    turn = [complex(math.cos(2 * math.pi * k / n), -math.sin(2 * math.pi * k
                                                             / n))
            for k in range(n // 2)]
    return ([e + t * o for e, t, o in zip(even, turn, odd)] +
            [e - t * o for e, t, o in zip(even, turn, odd)])


def spectrum(x):
    """Power per bin of the first 4096 samples under a 4-term
    Blackman-Harris window (side lobes 92 dB down, 4 bins wide)."""
    n = 4096
    a = (0.35875, 0.48829, 0.14128, 0.01168)
    w = [a[0] - a[1] * math.cos(2 * math.pi * k / n) +
         a[2] * math.cos(4 * math.pi * k / n) -
         a[3] * math.cos(6 * math.pi * k / n) for k in range(n)]
    return [abs(c) ** 2 for c in fft([v * k for v, k in zip(x, w)])[:n // 2]]


def partial(x, hz):
    """(level in dB, the power on bins away from the partial in dB below
    the power near it): any folded or imaged partial shows in the second."""
    amplitude, _ = fit(x, hz)
    bins = spectrum(x)
    at = hz * 4096 / RATE
    near = sum(p for k, p in enumerate(bins) if abs(k - at) <= 16)
    away = sum(p for k, p in enumerate(bins) if abs(k - at) > 16)
    return 20 * math.log10(amplitude), db(near / away)


def harmonics(x, f0):
    """(fundamental's level in dB, the power on the harmonics of f0 in dB
    above the power between them), every harmonic below Nyquist fitted at
    its exact frequency."""
    rest, on, first = list(x), 0.0, None
    k = 1
    while k * f0 < RATE / 2:
        amplitude, y = fit(rest, k * f0)
        rest = [v - u for v, u in zip(rest, y)]
        on += amplitude ** 2 / 2
        first = first if first is not None else amplitude
        k += 1
    mean = sum(rest) / len(rest)
    return 20 * math.log10(first), db(on / power([v - mean for v in rest]))


def read_hz(hz, speed):
    """Where a partial at `speed` lands: the grain's float increment."""
    return hz * f32(speed)


def folded(hz):
    return hz if hz < RATE / 2 else RATE - hz


class BandLimited(PdTestCase):
    @classmethod
    def setUpClass(cls):
        # one run per table, so that an emulated Pd finishes each within
        # the harness's time
        cls.rec, cls.console = {}, []
        frames = ANALYSED + 4410
        for hz in sorted({hz for hz, _, _ in CASES}):
            p = Patch()
            p.array("sine", sine(hz))
            p.array("window", ones(1024))
            for mode in (2, 3):
                for speed in [s for h, s, _ in CASES if h == hz]:
                    name = "m%d_%d_%r" % (mode, hz, speed)
                    d = p.devuziz("sine window", receiver=name)
                    p.send(0, "interpolate %d" % mode, receiver=name)
                    if mode == 3:
                        p.send(READY - 10, "info", receiver=name)
                    p.send(READY, "grain 1000 %r 1 0" % speed, receiver=name)
                    p.record(d, 0, name, frames, start_block=READY + 20)
            cls.take_run(p)
        p = Patch()
        p.array("saw", [2.0 * n / SAW - 1 for n in range(SAW)])
        p.array("window", ones(1024))
        for mode in (2, 3):
            name = "saw%d" % mode
            d = p.devuziz("saw window", receiver=name)
            p.send(0, "interpolate %d" % mode, receiver=name)
            p.send(SAW_READY, "grain 1000 %r 1 0" % SAW_HZ, receiver=name)
            p.record(d, 0, name, frames, start_block=SAW_READY + 20)
            # at once: cubic reads until the levels are ready
            name = "early%d" % mode
            d = p.devuziz("saw window", receiver=name)
            p.send(0, "interpolate %d" % mode, "grain 9000 1000 1 0",
                   receiver=name)
            p.record(d, 0, name, 64 * 400)
        cls.take_run(p)
        p = Patch()
        for side, (passes, folds) in STEREO.items():
            p.array(side, [math.sin(2 * math.pi * passes * n / SAW) +
                           math.sin(2 * math.pi * folds * n / SAW)
                           for n in range(SAW)])
        p.array("window", ones(1024))
        for mode in (2, 3):
            name = "stereo%d" % mode
            d = p.devuziz("left window -right right", receiver=name)
            p.send(0, "interpolate %d" % mode, receiver=name)
            if mode == 3:
                p.send(STEREO_READY - 10, "info", receiver=name)
            p.send(STEREO_READY, "grain 1000 %r 1 0.5" % STEREO_HZ,
                   receiver=name)
            for outlet in (0, 1):
                p.record(d, outlet, "%s-%d" % (name, outlet), frames,
                         start_block=STEREO_READY + 20)
            # at once: cubic reads until both arrays' levels are ready
            name = "early-stereo%d" % mode
            d = p.devuziz("left window -right right", receiver=name)
            p.send(0, "interpolate %d" % mode,
                   "grain 9000 %r 1 0.5" % STEREO_HZ, receiver=name)
            p.record(d, 1, name, 64 * 800)
        result = p.run(10, rate=RATE)
        cls.rec.update(result.rec)
        cls.stereo_console = result.console
        cls.skip = 4410  # the first 100 ms of each recording

    @classmethod
    def take_run(cls, patch):
        result = patch.run(10, rate=RATE)
        cls.rec.update(result.rec)
        cls.console += result.console

    def take(self, name):
        return self.rec[name][self.skip:self.skip + ANALYSED]

    def test_levels_were_ready(self):
        ready = [READY_LINE.match(l) for l in self.console
                 if l.startswith("band-limited")]
        self.assertEqual(len(ready), len(CASES), self.console)
        self.assertTrue(all(ready), self.console)

    def test_pass_and_stop_bands(self):
        figures = {}
        for hz, speed, band in CASES:
            for mode in (2, 3):
                x = self.take("m%d_%d_%r" % (mode, hz, speed))
                lands = read_hz(hz, speed)
                if band == "stop":
                    figures[mode, hz, speed] = (
                        partial(x, folded(lands))[0], db(power(x) / 0.5))
                else:
                    figures[mode, hz, speed] = partial(x, lands)
        for hz, speed, band in CASES:
            with self.subTest(hz=hz, speed=speed, band=band):
                level, other = figures[3, hz, speed]
                if band == "stop":
                    # the folded partial, and everything the output holds
                    self.assertLess(level, -90)
                    self.assertLess(other, -90)
                    # cubic reads fold it back at nearly full level
                    self.assertGreater(figures[2, hz, speed][0], -3)
                else:
                    self.assertLess(abs(level), 0.5)
                    # in pitch, and nothing beside it at -70 dB or above
                    # (at 1.1 the per-block rounding of the stored float
                    # phase alone makes sidebands at -73 dB; the other
                    # speeds, whose positions stay exact, reach -100 dB)
                    self.assertGreater(other, 70)
        # at 1.1 the cubic read loses 2 dB at 16.5 kHz; this one does not
        self.assertLess(figures[2, 15000, 1.1][0], -1.5)

    def test_a_sawtooth_cycle_at_audio_pitch(self):
        f0 = f32(SAW * SAW_HZ / RATE) * RATE / SAW
        level, cubic = harmonics(self.take("saw2"), f0)
        level3, bandlimited = harmonics(self.take("saw3"), f0)
        # the ramp from -1 to 1: a fundamental of 2 / pi
        saw = 20 * math.log10(2 / math.pi)
        self.assertLess(abs(level3 - saw), 0.5)
        self.assertGreater(bandlimited, 100)
        self.assertLess(cubic, 20)  # 15.6 dB
        self.assertLess(abs(level - saw), 0.5)

    def test_cubic_reads_until_the_levels_are_ready(self):
        # the 2048-sample cycle's levels take about 310 blocks; each block
        # takes them up for the grains that sound in it
        early3, early2 = self.rec["early3"], self.rec["early2"]
        self.assertEqual(early3[:64 * 16], early2[:64 * 16])
        self.assertTrue(any(early3[:64 * 16]))
        self.assertNotEqual(early3[-64:], early2[-64:])

    def test_a_stereo_source(self):
        # each side its own array's passing partial at the centre's gain,
        # and nothing else: neither array's folded partial, nor the other
        # array (width 1); cubic reads fold both back
        lines = [l for l in self.stereo_console if l.startswith("band")]
        self.assertEqual(len(lines), 1, self.stereo_console)
        self.assertTrue(STEREO_READY_LINE.match(lines[0]), lines)
        centre = 20 * math.log10(math.cos(math.pi / 4))
        for outlet, side in enumerate(STEREO):
            passes, folds = STEREO[side]
            with self.subTest(side=side):
                # 4096 samples: whole cycles of every partial
                x = self.rec["stereo3-%d" % outlet][self.skip:][:4096]
                cubic = self.rec["stereo2-%d" % outlet][self.skip:][:4096]
                level, other = partial(x, passes * STEREO_HZ)
                self.assertLess(abs(level - centre), 0.5)
                self.assertGreater(other, 70)
                fold = folded(folds * STEREO_HZ)
                self.assertLess(partial(x, fold)[0], -90)
                self.assertGreater(partial(cubic, fold)[0], centre - 6)
        early3, early2 = self.rec["early-stereo3"], self.rec["early-stereo2"]
        self.assertEqual(early3[:64 * 16], early2[:64 * 16])
        self.assertTrue(any(early3[:64 * 16]))
        self.assertNotEqual(early3[-64:], early2[-64:])

    def test_speeds_up_to_one_read_as_cubic(self):
        self.assertEqual(self.take("m3_10000_1"), self.take("m2_10000_1"))


class Levels(PdTestCase):
    def test_refusals(self):
        p = Patch()
        p.array("waveform", ones(8))
        p.array("window", ones(8))
        p.devuziz()
        p.devuziz("nosuch window", receiver="unbound")
        p.send(0, "interpolate 4", "interpolate 2.5", "interpolate -3",
               "interpolate 3 1", "info")
        p.send(1, "prepare", receiver="unbound")
        r = p.run()
        self.assertConsole(r, [
            "error: devuziz~: nosuch: no such array",
            "You need some valid buffers",
            REFUSED, REFUSED, REFUSED,
            "0 active grains", "wavename waveform", "windowname window",
            "band-limited levels being prepared: 0%",
            "error: devuziz~: prepare: no waveform is bound"])

    def test_kept_to_the_table(self):
        """A new table, a resize, a rewrite followed by "prepare", and a
        take recorded into the table: the levels follow each, and until
        they are made anew the grains read as cubic."""
        p = Patch()
        p.array("a", sine(441)[:2048])
        p.array("b", [2.0 * n / SAW - 1 for n in range(SAW)])
        p.array("window", ones(64))
        d = p.devuziz("a window")
        p.send(0, "interpolate 3")
        # (the levels of 2048 samples take about 310 blocks)
        p.send(1000, "info", "setbuf b window", "info")
        p.send(2000, "info")
        # a resize rebuilds the chain, which binds the creation's tables
        p.at(2001, "a resize 1000")
        p.send(2002, "info")
        p.send(3000, "info", "prepare", "info")
        p.send(4000, "info", "record 1", "info", "prepare", "info")
        p.send(4001, "record 0", "info")
        p.send(5000, "info")
        r = p.run()
        lines = [l for l in r.console if l.startswith("band")]
        preparing = re.compile(r"^band-limited levels being prepared: \d+%$")
        want = ["ready", "preparing", "ready", "preparing", "ready",
                "preparing", "ready", "none", "none", "preparing", "ready"]
        got = ["ready" if READY_LINE.match(l) else
               "preparing" if preparing.match(l) else
               "none" if l.endswith("reads as cubic") else l for l in lines]
        self.assertEqual(got, want, r.console)

    def test_a_table_too_short(self):
        p = Patch()
        p.array("waveform", [0, 1, 0])
        p.array("window", ones(8))
        p.devuziz()
        p.send(0, "interpolate 3", "info")
        r = p.run()
        self.assertConsole(r, [
            "error: devuziz~: waveform: 3 samples, too short for "
            "band-limited reads, which read it as cubic",
            "0 active grains", "wavename waveform", "windowname window",
            "band-limited levels: none, the waveform reads as cubic"])

    def test_a_stereo_source_too_short(self):
        p = Patch()
        p.array("waveform", [0, 1, 0])
        p.array("r", [0, 1, 0, 1])
        p.array("window", ones(8))
        p.devuziz("waveform window -right r")
        p.send(0, "interpolate 3", "info")
        r = p.run()
        self.assertEqual(r.console[0],
            "error: devuziz~: waveform and r: 3 samples, too short for "
            "band-limited reads of a stereo source, which read them as cubic")
        self.assertEqual(r.console[-1],
            "band-limited levels: none, the waveform reads as cubic")


if __name__ == "__main__":
    unittest.main()
