"""An exact Python model of one devuziz~ object for the cloud tests.

It mirrors the arithmetic of the external: fields rounded to 32-bit floats
where they are stored, intermediate values in double precision, every
random value from the C library's own rand() (through ctypes) after the
seed that the pinned clock gives. Tests drive the real object in Pd and the
model with the same messages and compare samples and console lines exactly.
"""

import ctypes
import math

from pdharness import FAKE_EPOCH, Patch, c_rand_sequence

POOL = 512
PAN_ANGLE = 1.5707963268
INT32_MAX = 2**31 - 1
INT32_MIN = -2**31


def f32(x):
    """Rounds to the nearest 32-bit float; too large a value gives an
    infinity, as the C conversion does."""
    return ctypes.c_float(x).value


FREE = f32(1e10)


def fake_seed():
    """time() inside Pd under faketime (the harness runs pd in UTC)."""
    return FAKE_EPOCH


def sat32(v):
    if v >= 2147483647.0:
        return INT32_MAX
    if v <= -2147483648.0:
        return INT32_MIN
    if v != v:
        return 0
    return math.trunc(v)


def sat16(v):
    if v >= 32767.0:
        return 32767
    if v <= -32768.0:
        return -32768
    if v != v:
        return 0
    return math.trunc(v)


GRIST_NAMES = ("events", "horizon", "minfreq", "maxfreq", "minpan", "maxpan",
               "minamp", "maxamp", "mindur", "maxdur")


class Generator:
    """The process's one rand() sequence, shared by every modelled object."""

    def __init__(self, seed=None, size=200000):
        self.seed = fake_seed() if seed is None else seed
        self.values = c_rand_sequence(self.seed, size)
        self.used = 0

    def reseed(self):
        self.used = 0

    def rand(self):
        r = self.values[self.used]
        self.used += 1
        return r

    def boundrand(self, lower, upper):
        m = self.rand() % 32767
        f = m / 32767.0
        span = f32(upper - lower)
        return lower + f * span


class Grain:
    __slots__ = ("amplitude", "left_gain", "right_gain", "delay", "duration",
                 "phase", "env_phase", "increment", "env_increment", "slot")

    def __init__(self, slot):
        self.slot = slot
        self.amplitude = self.left_gain = self.right_gain = 0.0
        self.delay = self.duration = 0
        self.phase = 0.0
        self.env_phase = FREE
        self.increment = self.env_increment = 0.0


class Model:
    def __init__(self, generator, wave, window, rate=44100.0, block=64,
                 wavename="waveform", windowname="window"):
        self.gen = generator
        self.wavename, self.windowname = wavename, windowname
        self.wave = [f32(v) for v in wave]
        self.window = [f32(v) for v in window]
        self.L = len(self.wave)
        self.W = len(self.window)
        self.sr = f32(rate)
        self.block = block
        self.minfreq, self.maxfreq = 220.0, 880.0
        self.minpan, self.maxpan = f32(0.1), f32(0.9)
        self.minamp, self.maxamp = f32(0.1), 1.0
        self.transpose = 1.0
        self.scale = []
        self.mute = self.steady = self.constrain_scale = 0
        self.events = 10
        self.pitchdev = self.lowblock = self.highblock = 0.0
        self.horizon_samples = math.trunc((1000 * 0.001) * self.sr)
        self.mindur_samples = f32((150 * 0.001) * self.sr)
        self.maxdur_samples = f32((750 * 0.001) * self.sr)
        self.pool = [Grain(i) for i in range(POOL)]
        self.console = []
        self.left = []
        self.right = []
        self.written = []  # every grain written, as copies, in order
        generator.reseed()

    # ---- messages
    def message(self, text):
        parts = text.split()
        sel, args = parts[0], [float(a) for a in parts[1:]]
        getattr(self, "m_" + sel)(*args)

    def m_grist(self, *a):
        if len(a) < 10:
            self.console += ["error: grist takes 10 arguments:",
                             "events horizon minfreq maxfreq minpan maxpan "
                             "minamp maxamp mindur maxdur"]
            return
        a = [f32(v) for v in a[:10]]
        for name, v in zip(GRIST_NAMES, a):
            if not math.isfinite(v):
                self.console.append(
                    "error: grist: %s is not a finite number" % name)
                return
        self.events = sat32(a[0])
        horizon = a[1]
        (self.minfreq, self.maxfreq, self.minpan, self.maxpan, self.minamp,
         self.maxamp) = a[2:8]
        mindur, maxdur = a[8], a[9]
        k = 0.001 * self.sr
        self.maxdur_samples = f32(maxdur * k)
        self.mindur_samples = f32(mindur * k)
        self.horizon_samples = sat32(horizon * k)
        self.minfreq = abs(self.minfreq)
        self.maxfreq = abs(self.maxfreq)
        if self.minpan < 0:
            self.minpan = 0.0
        if self.maxpan > 1:
            self.maxpan = 1.0
        if self.events < 0:
            self.events = 0

    def m_events(self, f):
        if not f > 0:
            self.console.append("events must be positive!")
            return
        self.events = sat32(f32(f))

    def m_transpose(self, f):
        if not f > 0:
            self.console.append(
                "error: transpose factor must be greater than zero!")
            return
        self.transpose = f32(f)

    def m_mute(self, f):
        self.mute = sat16(f32(f))

    def m_grain(self, ms, freq, amp, pan):
        g = self.findslot()
        if g is None:
            return
        g.delay = 0
        g.duration = math.trunc((0.001 * self.sr) * math.trunc(ms))
        g.phase = g.env_phase = 0.0
        g.left_gain = f32(math.cos(f32(pan) * PAN_ANGLE))
        g.right_gain = f32(math.sin(f32(pan) * PAN_ANGLE))
        g.amplitude = f32(amp)
        g.env_increment = f32(self.W / g.duration)
        g.increment = f32(self.L * f32(freq) / self.sr)

    def m_steady(self, f):
        self.steady = sat16(f32(f))

    def m_constrain_scale(self, f):
        self.constrain_scale = sat16(f32(f))

    def m_pitchdev(self, f):
        if not f >= 0:
            self.console.append("error: pitch deviation must be positive")
            return
        self.pitchdev = f32(f)

    def m_lowblock(self, f):
        if f > 0:
            self.lowblock = f32(f)

    def m_highblock(self, f):
        if f > 0:
            self.highblock = f32(f)

    def m_setscale(self, *a):
        if len(a) > 8192:
            self.console.append("error: 8192 is the maximum size scale")
        elif len(a) < 2:
            self.console.append(
                "error: there must be at least 2 members in scale")
        else:
            self.scale = [f32(v) for v in a]

    def findslot(self):
        for g in self.pool:
            if g.env_phase >= self.W:
                return g
        self.console.append("error: could not insert grain")
        return None

    def cloud_grain(self, g, k):
        gen = self.gen
        if self.steady:
            g.delay = sat32((k * self.horizon_samples) / self.events)
        else:
            g.delay = sat32(gen.boundrand(0.0, f32(self.horizon_samples)))
        d = gen.boundrand(self.mindur_samples, self.maxdur_samples)
        fits = d < 2147483648.0  # False for not-a-number too
        g.duration = math.trunc(d) if d > 0 and fits else 0
        g.phase = 0.0
        g.env_phase = 0.0
        p = gen.boundrand(self.minpan, self.maxpan)
        g.left_gain = f32(math.cos(p * PAN_ANGLE))
        g.right_gain = f32(math.sin(p * PAN_ANGLE))
        g.amplitude = f32(gen.boundrand(self.minamp, self.maxamp))
        g.env_increment = (math.inf if g.duration == 0
                           else f32(self.W / g.duration))
        if not fits:  # skipped: the slot is free again at once
            g.env_phase = float(self.W)

    def m_spray(self):
        for k in range(self.events):
            g = self.findslot()
            if g is None:
                return
            self.cloud_grain(g, k)
            q = self.gen.boundrand(self.minfreq, self.maxfreq)
            g.increment = f32(self.L * (q * self.transpose) / self.sr)
            self._keep(g)

    def constrain(self, lo, hi):
        s, n = self.scale, len(self.scale) - 1
        i = 0
        while i < n and lo > s[i]:
            i += 1
        if i == n:
            return 0, n
        j = n
        while j > 0 and s[j] > hi:
            j -= 1
        return (i, j) if j > i else (0, n)

    def m_pitchspray(self):
        if len(self.scale) < 2:
            self.console.append("error: scale is undefined")
            return
        if self.pitchdev != 0:
            high = f32(1.0 + self.pitchdev)
            low = f32(1.0 / (1.0 + self.pitchdev))
        for k in range(self.events):
            g = self.findslot()
            if g is None:
                return
            self.cloud_grain(g, k)
            lower, upper = 0, len(self.scale) - 1
            if self.constrain_scale:
                lower, upper = self.constrain(self.minfreq, self.maxfreq)
            member = math.trunc(self.gen.boundrand(float(lower), float(upper)))
            g.increment = f32(self.L * (self.transpose * self.scale[member])
                              / self.sr)
            if self.pitchdev != 0:
                g.increment = f32(g.increment * self.gen.boundrand(low, high))
            F = self.sr / float(self.L) * g.increment
            dropped = False
            if self.lowblock > 0 and F < self.lowblock:
                self.console.append(
                    "lowblock: aborted grain with %f frequency" % F)
                dropped = True
            if self.highblock > 0 and F > self.highblock:
                self.console.append(
                    "highblock: aborted grain with %f frequency, greater "
                    "than %f" % (F, self.highblock))
                dropped = True
            if dropped:
                g.env_phase = float(self.W)
            self._keep(g, member=member, F=F, dropped=dropped)

    def _keep(self, g, **extra):
        copy = {s: getattr(g, s) for s in Grain.__slots__}
        copy.update(extra)
        self.written.append(copy)

    def m_info(self):
        busy = sum(1 for g in self.pool if g.env_phase < self.W)
        self.console += ["%d active grains" % busy,
                         "wavename " + self.wavename,
                         "windowname " + self.windowname]

    # ---- the renderer, one block at a time
    def render(self, blocks=1):
        for _ in range(blocks):
            n = self.block
            left, right = [0.0] * n, [0.0] * n
            if not self.mute:
                for g in self.pool:
                    if g.env_phase < self.W:
                        self._render_grain(g, left, right, n)
            self.left += left
            self.right += right

    def _render_grain(self, g, left, right, n):
        L, W = float(self.L), float(self.W)
        e, p, d = g.env_phase, g.phase, g.delay
        if not (0 <= p < L):
            p = math.fmod(p, L)
            p = p + L if p < 0 else p
            p = p if p < L else 0.0
        amp, lg, rg, inc, einc = (g.amplitude, g.left_gain, g.right_gain,
                                  g.increment, g.env_increment)
        for j in range(n):
            if d > 0:
                d -= 1
                if d > 0:
                    continue
            v = (amp * self.window[int(e)]) * self.wave[int(p)]
            left[j] = f32(left[j] + lg * v)
            right[j] = f32(right[j] + v * rg)
            p += inc
            if p >= L:
                p -= L
            elif p < 0:
                p += L
            e += einc
            if e >= W:
                g.env_phase = f32(e)
                return
        g.phase = f32(p)
        g.env_phase = f32(e)
        g.delay = d


class Scenario:
    """One patch with devuziz~ objects (one per receiver name) and their
    models sharing one generator. Messages go to both; run() renders the
    model for as many blocks as Pd ran and returns the Pd result, whose
    recordings "<receiver>L" and "<receiver>R" hold each object's outlets
    from block 0 on, beside the model's in `expected`."""

    def __init__(self, wave, window, receivers=("d",), block=64, seed=None):
        self.patch = Patch(block)
        self.patch.array("waveform", wave)
        self.patch.array("window", window)
        self.gen = Generator(seed)
        self.models = {}
        self.objects = {}
        for r in receivers:
            self.objects[r] = self.patch.devuziz(receiver=r)
            self.models[r] = Model(self.gen, wave, window, block=block)
        self.lines = []  # the one console of all objects
        for model in self.models.values():
            model.console = self.lines
        self.steps = {}  # block -> list of (receiver or None, message)

    def send(self, block, *messages, receiver="d"):
        for m in messages:
            self.patch.send(block, m, receiver=receiver)
            self.steps.setdefault(block, []).append((receiver, m))

    def create_object(self, block):
        """A new devuziz~ made in the running patch: it reseeds rand()."""
        self.patch.at(block, "pd-test.pd obj 10 300 devuziz~")
        self.steps.setdefault(block, []).append((None, None))

    def raw(self, block, message, *lines):
        """A message that only Pd gets (for an object without a model),
        and the console lines it is expected to print at this point."""
        if message:
            self.patch.at(block, message)
        self.steps.setdefault(block, []).append((None, lines))

    def run(self, frames):
        for r, obj in self.objects.items():
            self.patch.record(obj, 0, r + "L", frames)
            self.patch.record(obj, 1, r + "R", frames)
        blocks = (frames + self.patch.block - 1) // self.patch.block
        for b in range(blocks):
            for r, m in self.steps.get(b, []):
                if r is None and m is None:
                    self.gen.reseed()
                elif r is None:
                    self.lines.extend(m)
                else:
                    self.models[r].message(m)
            for model in self.models.values():
                model.render()
        result = self.patch.run()
        self.expected = {}
        for r, model in self.models.items():
            self.expected[r + "L"] = model.left[:frames]
            self.expected[r + "R"] = model.right[:frames]
        return result

    def check(self, test, result):
        """Every recording and the console as the model has them."""
        for name, want in self.expected.items():
            with test.subTest(recording=name):
                diff = first_difference(result.rec[name], want)
                test.assertIsNone(diff, "%s: first differing sample "
                                  "(index, pd, model): %r" % (name, diff))
        test.assertEqual(result.console, self.lines)


def first_difference(got, want):
    """Index and both values of the first sample that differs, or None."""
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            return i, a, b
    if len(got) != len(want):
        return min(len(got), len(want)), len(got), len(want)
    return None


def grist_horizon_ms(samples, rate=44100.0):
    """A horizon in ms that "grist" turns into exactly `samples` samples."""
    k = 0.001 * f32(rate)
    ms = f32((samples + 0.5) / k)
    assert sat32(ms * k) == samples, samples
    return repr(ms)


def nonzero(samples):
    """The nonzero samples of a recording, index -> value."""
    return {i: v for i, v in enumerate(samples) if v != 0}
