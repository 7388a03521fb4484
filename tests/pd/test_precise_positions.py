"""Read positions in long sounds: in a waveform longer than 32768 samples
every grain reads at its start + its step x the samples it has sounded, to
a thousandth of a sample, however long the table and the grain. A
sawtooth whose value names its own index (mod 4096) makes every output
sample say where the grain read: a ten-minute table and one of 2^27
samples, loaded by soundfiler, read by grainpos, speed clouds forwards and
backwards, the scan head, the head signal, a trigger and a recorded take,
in every read mode. Beside them the exact model, bit for bit, in a table
just long enough to carry positions precisely."""

import array
import collections
import math
import os
import shutil
import struct
import tempfile
import unittest

from devuziz_model import ObjectScenario, f32, run_scenarios, wrap_fraction
import pdharness
from pdharness import Patch, PdTestCase, ones, ramp

RATE = 44100.0
PERIOD = 4096  # the sawtooth's period: values below it are exact to 2^-12
TEN_MINUTES = 26460000
LONGEST = 2 ** 27
DURATION_MS = 600  # the grains' length: 26460 samples
GOAL = 1e-3  # samples

# How each read mode is checked: the samples it reaches behind and ahead
# of its position (a read that reaches across the sawtooth's drop says
# nothing; `scaled`: the reach grows with the speed above 1) and its
# tolerance in samples (for truncated reads, how near a whole sample a
# position may lie and not be judged). A new mode is one more entry.
Read = collections.namedtuple("Read", "behind ahead tolerance scaled")
MODES = {
    0: Read(0, 0, GOAL, False),
    1: Read(0, 1, GOAL, False),
    2: Read(1, 2, GOAL, False),
    # band-limited: no levels are made of tables as long as these (their
    # budget ends near 1.68M samples), so it reads as cubic, and keeps the
    # cubic grain's positions; levels beside precise positions are
    # compared bit for bit with the reference in test_renderer_paths
    3: Read(1, 2, GOAL, False),
}


def write_sawtooth(path, length):
    """A mono 32-bit float WAV file whose sample i is i mod PERIOD."""
    cycle = array.array("f", [float(i) for i in range(PERIOD)])
    whole, rest = divmod(length, PERIOD)
    fmt = struct.pack("<HHIIHH", 3, 1, int(RATE), int(RATE) * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + 4 * length) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", 4 * length))
        block = (cycle * 256).tobytes()
        for _ in range(whole // 256):
            f.write(block)
        f.write((cycle * (whole % 256)).tobytes())
        f.write(cycle[:rest].tobytes())


def load(patch, path, name, length):
    """Reads the sawtooth into array `name` before anything else."""
    patch.obj("array define %s 1" % name)
    r = patch.obj("r load-%s" % name)
    m = patch._add("#X msg 10 10 read -resize -maxsize %d %s %s;"
                   % (length, path, name))
    patch.connect(r, 0, m, 0)
    patch.connect(m, 0, patch.obj("soundfiler"), 0)
    patch.at(0, "load-%s bang" % name, first=True)


Case = collections.namedtuple("Case", "name speed start messages block")


def grain_cases(L):
    """The ways a grain starts, each with the speed it reads at and where
    it starts (None: wherever the take puts it, told by its first sample).
    Every cloud plays one grain of DURATION_MS at once, at full level into
    the left outlet. Numbers that a message carries are floats exactly (a
    Pd64 reads them in double)."""
    def step(speed):
        """The step a cloud's speed draw gives, as the object stores it."""
        return f32(L * ((f32(speed) * RATE / L) * 1.0) / RATE)

    cloud = ("grist 1 10 440 440 0 0 1 1 %d %d" % (DURATION_MS, DURATION_MS))
    at = wrap_fraction(0.875) * L
    frequency = f32(1.003 * RATE / L)
    seek = (wrap_fraction(0.875) * L + 17) / L
    scan_start = wrap_fraction(wrap_fraction(seek) + (f32(0.5) * 128) / L) * L
    return [
        Case("grainpos", f32(L * frequency / RATE), at,
             ["grainpos %d %r 1 0 0.875" % (DURATION_MS, frequency)], 2),
        Case("forwards", step(1.01), at,
             ["steady 1", cloud, "speed 1.01 1.01", "position 0.875 0.875",
              "spray"], 2),
        Case("backwards", step(-1.01), at,
             ["steady 1", cloud, "speed -1.01 -1.01", "position 0.875 0.875",
              "spray"], 2),
        # the head placed 17 samples on from 0.875, moving at half speed
        # for two blocks
        Case("scan", step(1.003), scan_start,
             ["steady 1", cloud, "speed 1.003 1.003", "seek 0.875 17",
              "scan 0.5"], 1),
        Case("head", step(0.997), at,
             ["steady 1", cloud, "speed 0.997 0.997", "spray"], 2),
        Case("trigger", step(1.02), at,
             ["steady 1", cloud, "speed 1.02 1.02",
              "position 0.875 0.875"], 2),
        # 100 ms behind the write head, which writes the sawtooth again
        Case("take", step(1.01), None,
             ["steady 1", cloud, "speed 1.01 1.01", "lag 100 100"], 100),
    ]


def position_errors(test, left, onset, start, speed, L, read):
    """The largest distance between where the grain read and start +
    speed x elapsed, over the samples whose read says it, and how many
    those are. With start None, the first sample gives the start (mod
    PERIOD, in a take whose values run on from it)."""
    if start is None:
        start = left[onset]
        test.assertEqual(start, math.floor(start), "a whole sample")
        L = None  # positions mod PERIOD only
    grow = max(1.0, abs(speed)) if read.scaled else 1.0
    behind = math.ceil(read.behind * grow)
    ahead = math.ceil(read.ahead * grow)
    samples = DURATION_MS * int(RATE) // 1000
    worst, judged = 0.0, 0
    for j in range(samples - 1):
        p = start + speed * j
        if L is not None:
            p = math.fmod(p, L)
            if p < 0:
                p += L
            i = math.floor(p)
            if i - behind < 0 or i + ahead >= L:
                continue
        i = math.floor(p)
        if (i - behind) // PERIOD != (i + ahead) // PERIOD:
            continue  # reaches across the drop
        want = math.fmod(p, PERIOD)
        if want < 0:
            want += PERIOD
        got = left[onset + j]
        if read is MODES[0]:
            fraction = want - math.floor(want)
            if fraction < read.tolerance or fraction > 1 - read.tolerance:
                continue
            if got == math.floor(want):
                got = want
        # a distance on the sawtooth's circle
        error = math.fmod(abs(got - want), PERIOD)
        error = min(error, PERIOD - error)
        worst = max(worst, error)
        judged += 1
    return worst, judged


class LongSounds(PdTestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="devuziz-long-")
        cls.sawtooth = os.path.join(cls.dir, "sawtooth.wav")
        write_sawtooth(cls.sawtooth, LONGEST)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def render(self, L, cases, modes):
        """Every case in every mode in one run, one object each, all on
        one sawtooth table of length L; returns the left outlets."""
        p = Patch()
        load(p, self.sawtooth, "saw", L)
        p.array("window", ones(64))
        frames = 64 * max(c.block for c in cases) + 26460 + 128
        for mode in modes:
            for c in cases:
                name = "%s%d" % (c.name, mode)
                to = "to-" + name
                flags = {"head": " -head", "trigger": " -trigger"}.get(
                    c.name, "")
                d = p.devuziz("saw window" + flags, receiver=to)
                if c.name == "head":
                    p.connect(p.obj("sig~ 0.875"), 0, d, 1)
                if c.name == "trigger":
                    r = p.obj("r %s-rise" % name)
                    s = p.obj("sig~")
                    p.connect(r, 0, s, 0)
                    p.connect(s, 0, d, 1)
                    p.at(c.block, "%s-rise 1" % name)
                if c.name == "take":
                    # (k + 1) mod PERIOD at sample k: the sawtooth again
                    chain = p.chain(["sig~ 1", "rpole~ 1",
                                     "/~ %d" % PERIOD, "wrap~",
                                     "*~ %d" % PERIOD])
                    p.connect(chain, 0, d, 0)
                    p.send(1, "seek 0.7", "record 1", receiver=to)
                p.send(1, "interpolate %d" % mode, receiver=to)
                messages = list(c.messages)
                if c.name == "scan":
                    p.send(1, *messages, receiver=to)
                    p.send(c.block + 2, "spray", receiver=to)
                elif c.name != "trigger":
                    p.send(c.block, *messages, receiver=to)
                else:
                    p.send(1, *messages, receiver=to)
                if c.name == "take":
                    p.send(c.block, "spray", receiver=to)
                p.record(d, 0, name, frames)
        # (Pd starts at 48000 Hz by itself from 0.56 on)
        r = p.run(rate=int(RATE))
        # (the ten-minute table reads the start of the longer file)
        cubic = "%d samples, too long for band-limited reads" % L
        self.assertEqual([l for l in r.console if "error" in l
                          and "truncated to %d elements" % L not in l
                          and cubic not in l], [])
        # every band-limited object says it reads as cubic, but the one
        # that records (a take has no levels while it is written)
        self.assertEqual(sum(cubic in l for l in r.console),
                         len([c for c in cases if c.name != "take"])
                         * (3 in modes))
        return r

    def check(self, r, L, cases, modes):
        for mode in modes:
            for c in cases:
                with self.subTest(L=L, case=c.name, mode=mode):
                    name = "%s%d" % (c.name, mode)
                    left = r.rec[name]
                    onset = 64 * (c.block + 2 if c.name == "scan"
                                  else c.block)
                    self.assertEqual(left[onset - 1], 0.0)
                    worst, judged = position_errors(
                        self, left, onset, c.start, c.speed, L, MODES[mode])
                    self.assertGreater(judged, 20000)
                    self.assertLessEqual(worst, MODES[mode].tolerance)

    def test_a_ten_minute_sound(self):
        cases = grain_cases(TEN_MINUTES)
        r = self.render(TEN_MINUTES, cases, sorted(MODES))
        self.check(r, TEN_MINUTES, cases, sorted(MODES))

    def test_a_sound_of_2_to_the_27_samples(self):
        cases = [c for c in grain_cases(LONGEST)
                 if c.name in ("grainpos", "backwards")]
        r = self.render(LONGEST, cases, sorted(MODES))
        self.check(r, LONGEST, cases, sorted(MODES))


class TheModel(PdTestCase):
    def test_agrees_bit_for_bit_beyond_the_length(self):
        # The sawtooth one sample longer than the length that keeps float
        # positions: clouds drawn at random speeds and places from a
        # moving head placed with a sample offset, grainpos, the head
        # signal and a take, as the model renders them, each in another
        # read mode (the read rules themselves are the reference's, in
        # test_renderer_paths).
        L = 32769
        arrays = dict(waveform=[float(i % PERIOD) for i in range(L)],
                      window=ramp(64))
        clouds = ["grist 6 30 440 440 0.2 0.8 0.5 1 40 90",
                  "speed 0.7 1.3", "position 0 0.95"]
        cases = [
            ObjectScenario("cloud", arrays, [
                (0, "interpolate 2"),
                (0, "grainpos 80 %r 0.5 0.25 0.875"
                 % f32(1.0007 * RATE / L)),
                (0, clouds[0]), (0, clouds[1]), (0, clouds[2]),
                (0, "seek 0.25 3"), (0, "scan 0.37"), (0, "spray"),
                (20, "speed -1.2 -0.8"), (20, "spray")], 100),
            ObjectScenario("head", arrays, [
                (0, "interpolate 1"), (0, clouds[0]), (0, clouds[1]),
                (0, "position 0 0.1"), (0, "lag 0 5"), (0, "spray")], 80,
                flags="-head",
                signals=dict(head=[0.61 + 1e-5 * k for k in range(64 * 80)])),
            ObjectScenario(
                "take", dict(arrays, waveform=[0.0] * L),
                [(0, "record 1"), (30, clouds[0]), (30, clouds[1]),
                 (30, "lag 10 20"), (30, "spray")], 110,
                inlet=["sig~ 1", "rpole~ 1"], signal=lambda k: k + 1.0),
        ]
        # a sanitized Pd takes its time over arrays this long in messages
        saved = pdharness.TIMEOUT
        pdharness.TIMEOUT = max(saved, 300)
        try:
            r, console = run_scenarios(cases)
        finally:
            pdharness.TIMEOUT = saved
        self.assertConsole(r, console)
        for s in cases:
            with self.subTest(s.name):
                self.assertTrue(any(s.model.left), "it sounds")
                left, right = s.recorded(r)
                self.assertEqual((left, right), (s.model.left, s.model.right))


if __name__ == "__main__":
    unittest.main()
