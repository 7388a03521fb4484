"""An exact Python model of devuziz~ objects, for predicting what the real
object prints and records sample by sample.

It mirrors the arithmetic of the external: fields rounded to 32-bit floats
where they are stored, intermediate values in double precision, every
random value from the C library's own rand() (through ctypes) after the
seed that the pinned clock gives. The renderer is modelled block by block:
read positions in double precision within a block, rounded to 32 bits at
its end, every outlet sample rounded after each grain's contribution,
grains added in slot order, both tables read by the object's read rule
(truncated, linear or cubic) exactly as the reference renderer states it.
The scan head follows the logical time of each message, which a scenario
sets in whole samples (`Model.now`).

Two ways to drive it against Pd: `Scenario` (one patch, objects sharing
the tables "waveform" and "window" and one generator, messages keyed by
block) and `ObjectScenario` / `run_scenarios` (many objects in one patch,
each with arrays of its own).
"""

import ctypes
import math

from pdharness import FAKE_EPOCH, Patch, c_rand_sequence

POOL = POOL_SIZE = 512
SCALE_CAPACITY = 8192
PAN_ANGLE = 1.5707963268
INT32_MAX = 2**31 - 1
INT32_MIN = -2**31
READ_TRUNCATED, READ_LINEAR, READ_CUBIC = 0, 1, 2
# Band-limited reads are modelled as cubic ones: what they are until the
# object's levels are ready (they are made from a clock, a piece a block),
# and at speeds up to 1 for good. The levels themselves are not modelled:
# the reference renderer of test_renderer_paths states the rule and
# test_bandlimit measures it in Pd.
READ_BANDLIMITED = 3
# The live buffer's margins: samples a read reaches ahead of its position
# and behind it (beyond the block the write has replaced).
LIVE_AHEAD = LIVE_BEHIND = 2.0
# Waveforms longer than this carry every read position in double: a grain
# reads at start + elapsed * increment (elapsed: the samples it sounded).
PRECISE_LENGTH = 32768
FLT_MAX = 3.4028234663852886e38


def f32(x):
    """Rounds to the nearest 32-bit float; too large a value gives an
    infinity, as the C conversion does."""
    return ctypes.c_float(x).value


FREE = FREE_MARKER = f32(1e10)


def next_f32(x, toward):
    """The 32-bit float next to the 32-bit float x, toward `toward`."""
    if x == toward:
        return x
    bits = ctypes.c_int32.from_buffer(ctypes.c_float(x)).value
    if x == 0:
        tiny = ctypes.c_float.from_buffer(ctypes.c_int32(1)).value
        return tiny if toward > 0 else -tiny
    bits += 1 if (toward > x) == (x > 0) else -1
    return ctypes.c_float.from_buffer(ctypes.c_int32(bits)).value


def fake_seed():
    """time() inside Pd under faketime (the harness runs pd in UTC)."""
    return FAKE_EPOCH


def f32_at_or_above(v):
    """The smallest 32-bit float at or above v."""
    f = f32(v)
    return f if f >= v else next_f32(f, math.inf)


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


def c_float_text(v):
    """A number as C's "%f" prints it."""
    if v != v:
        return "-nan" if math.copysign(1, v) < 0 else "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return "%f" % v


def horizon_for(samples, rate=44100.0):
    """A 32-bit horizon (in ms) that "grist" converts to exactly `samples`
    whole samples at `rate` (truncated toward zero)."""
    k = 0.001 * f32(rate)
    h = f32(samples / k)
    away = math.copysign(math.inf, samples)
    while math.trunc(h * k) != samples:
        short = abs(math.trunc(h * k)) < abs(samples)
        h = next_f32(h, away if short else -away)
    return h


def grist_horizon_ms(samples, rate=44100.0):
    """A horizon in ms that "grist" turns into exactly `samples` samples."""
    k = 0.001 * f32(rate)
    ms = f32((samples + 0.5) / k)
    assert sat32(ms * k) == samples, samples
    return repr(ms)


def pan_gains(pan):
    pan = f32(pan)
    return f32(math.cos(pan * PAN_ANGLE)), f32(math.sin(pan * PAN_ANGLE))


def speaker_pair(pan, channels, ring=False):
    """The two outlet channels a grain of this pan position sounds in and
    their gains: (first, second, first gain, second gain). A line of
    channels: x = pan * (channels - 1), channels floor(x) and floor(x) + 1
    (the end pair beyond 0..1); a ring: x = pan * channels, pan wrapped
    into [0, 1), the last channel's neighbour the first; mono: channel 0 at
    gain 1, the second the spare (channel 1, never heard)."""
    if channels == 1:
        return 0, 1, 1.0, 0.0
    if ring:
        turn = pan - math.floor(pan)
        if not 0 <= turn < 1:
            turn = 0.0
        x = turn * channels
        k = int(x) if x < channels - 1 else channels - 1
    else:
        x = pan * (channels - 1)
        k = channels - 2 if x >= channels - 2 else int(x) if x > 0 else 0
    f = x - k
    return (k, (k + 1) % channels, f32(math.cos(f * PAN_ANGLE)),
            f32(math.sin(f * PAN_ANGLE)))


def wrap_position(p, length):
    """Brings a waveform position back into [0, length) where one
    subtraction or addition of the length does not."""
    if not math.isfinite(p):
        return 0.0
    p = math.fmod(p, length)
    if p < 0:
        p += length
    return p if p < length else 0.0


def wrap_fraction(fraction):
    """A position fraction wrapped into [0, 1), never -0."""
    if not math.isfinite(fraction):
        return 0.0
    u = fraction - math.floor(fraction)
    return u + 0.0 if u < 1 else 0.0


def wrap_samples(v, length):
    """A distance or position wrapped into [0, length), never -0."""
    v = math.fmod(v, length)
    if v < 0:
        v += length
    return v + 0.0 if v < length else 0.0


def phase_of(p, length):
    """A position as the float phase holds it (at the length: 0)."""
    f = f32(p)
    return f if f < length else 0.0


def precise_in_table(p, length):
    """A precise position into [0, length), never -0."""
    return p if 0 < p < length else wrap_position(p, length) + 0.0


def on_grid(p, length):
    """p rounded to the nearest multiple of 2^(e - 51), e = floor(log2
    length), ties to even; the length itself is 0."""
    q = math.ldexp(1.0, ilogb(float(length)) - 51)
    r = round(p / q) * q
    return r if r < length else 0.0


def ilogb(v):
    return math.frexp(v)[1] - 1


def window_run(span, step, window_length, block):
    """Samples a grain sounds at most while it reads `span` window
    positions with window step `step`."""
    if not step > 0:
        return math.inf
    W = float(window_length)
    reads = float(math.ceil(span / step)) + 1 if step != math.inf else 1.0
    ulp = math.ldexp(1.0, ilogb(W) - 23)
    return reads + (math.floor(reads / block) + 2) * (0.5 * ulp / step) + 1


def grain_life(step, window_length, block, late=None):
    """Samples a grain with window step `step` (and `late` from the
    window's middle on, if it differs) sounds at most."""
    if late is None or late == step:
        return window_run(float(window_length), step, window_length, block)
    half = 0.5 * window_length
    first = 0.0 if step > half else window_run(half, step, window_length,
                                               block)
    return first + window_run(half, late, window_length, block)


def window_end(window_length):
    """The smallest 32-bit float at or above the window length."""
    end = f32(window_length)
    return end if end >= window_length else next_f32(end, math.inf)


def window_step(window_length, duration):
    return math.inf if duration == 0 else f32(window_length / duration)


def window_steps(window_length, duration, skew):
    """A new grain's window steps before and from its window's middle: the
    first half read over skew * duration samples, the rest over the
    others; a part of no length has an infinite step."""
    half = 0.5 * window_length
    early, late = skew * duration, (1 - skew) * duration
    return (f32(half / early) if early > 0 else math.inf,
            f32(half / late) if late > 0 else math.inf)


def sample_at(table, k, periodic):
    """Sample k of a table: the waveform is periodic, the window holds its
    first sample before its start and its last one past its end."""
    n = len(table)
    if periodic:
        k %= n
    else:
        k = 0 if k < 0 else n - 1 if k >= n else k
    return table[k]


def read_table(table, pos, periodic, mode):
    """The read rules of the reference renderer, operation for operation
    (Python floats are doubles)."""
    i = int(pos)
    if mode == READ_TRUNCATED:
        return table[i]
    f = pos - i
    if mode == READ_LINEAR:
        a, b = sample_at(table, i, periodic), sample_at(table, i + 1, periodic)
        return a + f * (b - a)
    a, b, c, d = (sample_at(table, k, periodic) for k in range(i - 1, i + 3))
    cb = c - b
    return b + f * (cb - (1.0 / 6.0) * (1.0 - f) *
                    ((d - a - 3.0 * cb) * f + (d + 2.0 * a - 3.0 * b)))


NEPERS_PER_DB = 0.11512925464970229  # ln(10) / 20, rounded to double


def squared(x):
    return x * x  # not x ** 2, which is pow()


# "window": each shape as (read from, formula of t and the parameter, what
# the parameter is or None, its default, the test of a given one). Point i
# of n lies at t = k / (n - 1): k = i read from the start, n - 1 - i from
# the end, min(i, n - 1 - i) from the nearer end; t = 0.5 for one point.
WINDOW_SHAPES = {
    "hann": ("nearer", lambda t, _: squared(math.sin(math.pi * t)),
             None, 0.0, None),
    "tukey": ("nearer", lambda t, r: (squared(math.sin(math.pi * t / r))
                                      if t < 0.5 * r else 1.0),
              "a ratio from 0 to 1", 0.5, lambda p: 0 <= p <= 1),
    "gauss": ("nearer", lambda t, s: math.exp(-0.5 * ((0.5 - t) / s)
                                              * ((0.5 - t) / s)),
              "a width (the standard deviation) above 0, up to 1", 0.125,
              lambda p: 0 < p <= 1),
    "trapezoid": ("nearer", lambda t, f: t / f if t < f else 1.0,
                  "a ramp fraction from 0 to 0.5", 0.25,
                  lambda p: 0 <= p <= 0.5),
    "triangle": ("nearer", lambda t, f: t / f if t < f else 1.0, None, 0.5,
                 None),
    "expodec": ("start", lambda t, d: math.exp(-(d * t) * NEPERS_PER_DB),
                "a decay in dB above 0", 60.0,
                lambda p: 0 < p < math.inf),
    "rexpodec": ("end", lambda t, d: math.exp(-(d * t) * NEPERS_PER_DB),
                 "a decay in dB above 0", 60.0,
                 lambda p: 0 < p < math.inf),
}
WINDOW_SHAPE_NAMES = ("hann, tukey, gauss, trapezoid, triangle, expodec or "
                      "rexpodec")


def window_shape(name, n, parameter=None):
    """The n values "window name [parameter]" writes (the parameter a
    32-bit float, or None for the default)."""
    side, formula, _, fallback, _ = WINDOW_SHAPES[name]
    p = fallback if parameter is None else f32(parameter)
    values = []
    for i in range(n):
        k = {"start": i, "end": n - 1 - i,
             "nearer": min(i, n - 1 - i)}[side]
        t = k / (n - 1) if n > 1 else 0.5
        values.append(f32(formula(t, p)))
    return values


GRIST_NAMES = ("events", "horizon", "minfreq", "maxfreq", "minpan", "maxpan",
               "minamp", "maxamp", "mindur", "maxdur")


class Generator:
    """The process's one rand() sequence, shared by every modelled object;
    its values are drawn from the C library as they are needed."""

    def __init__(self, seed=None, size=4096):
        self.seed = fake_seed() if seed is None else seed
        self.values = c_rand_sequence(self.seed, size)
        self.used = 0

    def reseed(self):
        self.used = 0

    def rand(self):
        if self.used >= len(self.values):
            self.values = c_rand_sequence(self.seed, 2 * len(self.values))
        r = self.values[self.used]
        self.used += 1
        return r

    def boundrand(self, lower, upper):
        return bounded_draw(self.rand(), lower, upper)


def bounded_draw(r, lower, upper):
    """The object's uniform draw from a raw value r of 0 to 2^31 - 1."""
    m = r % 32767
    f = m / 32767.0
    span = f32(upper - lower)
    if math.isinf(span):
        span = upper - lower
    return lower + f * span


MASK64 = 2**64 - 1
CLOUD_STREAM, TRIGGER_STREAM = 0, 1


class Pcg32:
    """PCG32 (pcg32_random_r, XSH RR) as the object's own generator: its
    draws are the top 31 bits of each output."""

    def __init__(self, seed, stream):
        self.state = 0
        self.increment = ((stream << 1) | 1) & MASK64
        self.next32()
        self.state = (self.state + seed) & MASK64
        self.next32()

    def next32(self):
        old = self.state
        self.state = (old * 6364136223846793005 + self.increment) & MASK64
        xorshifted = (((old >> 18) ^ old) >> 27) & 0xFFFFFFFF
        rotation = old >> 59
        return ((xorshifted >> rotation)
                | (xorshifted << ((32 - rotation) & 31))) & 0xFFFFFFFF

    def rand(self):
        return self.next32() >> 1

    def boundrand(self, lower, upper):
        return bounded_draw(self.rand(), lower, upper)


class Grain:
    __slots__ = ("amplitude", "left_gain", "right_gain", "width",
                 "first_outlet", "second_outlet", "delay", "duration",
                 "phase", "env_phase", "increment", "env_increment",
                 "from_head", "record", "slot", "late_increment")

    def __init__(self, slot):
        self.slot = slot
        self.amplitude = self.left_gain = self.right_gain = 0.0
        self.width = 1.0
        self.first_outlet, self.second_outlet = 0, 1
        self.delay = self.duration = 0
        self.phase = 0.0
        self.env_phase = FREE
        self.increment = self.env_increment = self.late_increment = 0.0
        self.from_head = False  # phase holds the offset to the head signal
        # (position, start, elapsed) in double, for a waveform longer than
        # PRECISE_LENGTH; stands while phase is position as a float
        self.record = (0.0, 0.0, 0.0)


def atom(text):
    """A message argument as Pd reads it: a number, or else a symbol."""
    try:
        return float(text)
    except ValueError:
        return text


def num(a):
    """atom_getfloat: a symbol reads as 0."""
    return f32(a) if isinstance(a, float) else 0.0


class Model:
    """One object: its settings, pool, tables and outlets.

    `arrays` maps array names to their contents; the creation and "setbuf"
    look names up there, as the object looks up Pd's arrays. `generator` is
    the rand() sequence it draws from (one of its own if not given).
    `channels`, `ring` and `pool` are what -channels, -ring and -grains
    set; `outlets` holds each channel's samples (`left` and `right` the
    first two). `seed`, `trigger` and `head` are -seed, -trigger and
    -head; the trigger and head signals are `trigger_signal` and
    `head_signal`, lists of samples from sample 0 on (0 past their end)."""

    def __init__(self, arrays, wavename="waveform", windowname="window",
                 rate=44100.0, block=64, generator=None, channels=2,
                 ring=False, pool=POOL_SIZE, seed=None, trigger=False,
                 head=False):
        self.arrays = arrays
        self.gen = generator or Generator()
        self.own = None  # the seeded generator of clouds, else rand()
        self.wavename, self.windowname = wavename, windowname
        self.sr = self.rate = f32(rate)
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
        self.interpolation = READ_TRUNCATED
        self.minpos = self.maxpos = 0.0
        self.minspeed = self.maxspeed = 1.0
        self.speed_bounds = False
        self.now = 0  # logical time of the next message, in samples
        self.scan_rate = 0.0
        self.scan_length = 0
        self.scan_anchor = 0.0
        self.scan_time = 0
        self.minlag = self.maxlag = 0.0
        self.skew = 0.5
        # the live buffer: `inlet(k)` is the main inlet's sample k (counted
        # from the first block), or None for a silent inlet
        self.inlet = None
        self.samples_done = 0
        self.recording = self.recorded = self.live_take = 0
        self.write_index = self.live_filled = self.nonfinite_inputs = 0
        self.live_refused = 0
        self.live_table = None
        self.channels, self.ring = channels, ring
        self.pool = [Grain(i) for i in range(pool)]
        self.console = []
        # one list per channel, and the spare a mono object writes into
        self.outlets = [[] for _ in range(max(channels, 2))]
        self.written = []  # every cloud grain written, as copies, in order
        self.wave = self.window = []
        # a stereo source: the right array's name ("right", -right), its
        # contents as bound (empty: mono reads) and "width"
        self.right_name, self.right_table, self.width = None, [], 1.0
        self.gen.reseed()  # every new object seeds rand() again
        self.trigger, self.head = trigger, head
        self.trigger_signal, self.head_signal = [], []
        self.trigger_last = 0.0
        self.trigger_dropped = self.inlet_refused = 0
        self.next_report = int(self.sr)  # the drop report's clock, 1 s on
        self.trigger_gen = None
        if seed is not None:
            self.own = Pcg32(seed, CLOUD_STREAM)
            self.trigger_gen = Pcg32(seed, TRIGGER_STREAM)
        elif trigger:
            self.trigger_gen = Pcg32(self.gen.rand(), TRIGGER_STREAM)
        self.m_setbuf(wavename, windowname)

    @property
    def draws(self):
        """Where clouds draw: the own generator once seeded."""
        return self.own or self.gen

    @property
    def left(self):
        return self.outlets[0]

    @property
    def right(self):
        return self.outlets[1]

    def spread(self, g, pan):
        """Sets where a grain of this pan position sounds, and its width."""
        g.width = self.width
        (g.first_outlet, g.second_outlet, g.left_gain,
         g.right_gain) = speaker_pair(pan, self.channels, self.ring)

    @property
    def L(self):
        return len(self.wave)

    @property
    def W(self):
        return len(self.window)

    def bound(self):
        return bool(self.wave) and bool(self.window)

    # ---- messages
    def message(self, text):
        """Applies one message as the object handles it."""
        selector, *args = text.split()
        if selector == "setbuf":
            self.live_table = None  # asked for: a take in it ends
            self.m_setbuf(*args)
            return
        handler = getattr(self, "m_" + selector, None)
        if handler is None:
            raise ValueError("the model does not know " + text)
        handler(*[atom(a) for a in args])

    def m_setbuf(self, wavename="", windowname=""):
        def table(name):
            values = self.arrays.get(name)
            if values is None:
                if name:
                    self.console.append(
                        "error: devuziz~: %s: no such array" % name)
                return []
            return [f32(v) for v in values]
        self.wave = table(wavename)
        self.right_table = []
        if self.right_name and self.wave:
            # the shorter array sets the length
            self.right_table = table(self.right_name)
            if self.right_table:
                self.wave = self.wave[:len(self.right_table)]
        self.window = table(windowname)
        self.window_bound = windowname
        self.wave_bound = wavename
        if self.L > 0 and self.L != self.scan_length:
            self.scan_rebase()
        # another table (or length) than the take's starts a new take
        table_id = (wavename, self.L)
        if getattr(self, "live_table", None) != table_id:
            self.live_table = table_id
            self.live_filled = 0
            self.live_take = self.recording
            if self.L > 0:
                self.write_index %= self.L

    def m_grist(self, *a):
        if len(a) < 10:
            self.console += ["error: grist takes 10 arguments:",
                             "events horizon minfreq maxfreq minpan maxpan "
                             "minamp maxamp mindur maxdur"]
            return
        a = [num(v) for v in a[:10]]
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
        self.speed_bounds = False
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
        f = num(f)
        if not f > 0:
            self.console.append("events must be positive!")
            return
        self.events = sat32(f)

    def m_transpose(self, f):
        f = num(f)
        if not f > 0:
            self.console.append(
                "error: transpose factor must be greater than zero!")
            return
        self.transpose = f

    def m_mute(self, f):
        self.mute = sat16(num(f))

    def m_steady(self, f):
        self.steady = sat16(num(f))

    def m_constrain_scale(self, f):
        self.constrain_scale = sat16(num(f))

    def m_pitchdev(self, f):
        f = num(f)
        if not f >= 0:
            self.console.append("error: pitch deviation must be positive")
            return
        self.pitchdev = f

    def m_lowblock(self, f):
        if num(f) > 0:
            self.lowblock = num(f)

    def m_highblock(self, f):
        if num(f) > 0:
            self.highblock = num(f)

    def m_setscale(self, *a):
        if len(a) > SCALE_CAPACITY:
            self.console.append("error: 8192 is the maximum size scale")
        elif len(a) < 2:
            self.console.append(
                "error: there must be at least 2 members in scale")
        else:
            self.scale = [num(v) for v in a]

    def m_right(self, *a):
        if len(a) > 1 or (a and not isinstance(a[0], str)):
            self.console.append("error: devuziz~: right takes the name of an "
                                "array, or nothing")
            return
        self.right_name = a[0] if a else None
        self.m_setbuf(self.wave_bound, self.window_bound)

    def m_width(self, *a):
        w = f32(a[0]) if len(a) == 1 and isinstance(a[0], float) else -1.0
        if not 0 <= w <= 1:
            # atom_string's and printf's %g
            given = (", not %s" % ("%g" % a[0] if isinstance(a[0], float)
                                   else a[0]) if len(a) == 1 else "")
            self.console.append("error: devuziz~: width takes one number from "
                                "0 to 1%s; it stays %g" % (given, self.width))
            return
        self.width = w

    def m_interpolate(self, *a):
        mode = a[0] if a and isinstance(a[0], float) else -1
        if mode not in (READ_TRUNCATED, READ_LINEAR, READ_CUBIC,
                        READ_BANDLIMITED):
            self.console.append(
                "error: devuziz~: interpolate takes 0 (truncated), 1 "
                "(linear), 2 (cubic) or 3 (band-limited)")
            return
        self.interpolation = int(mode)

    def m_seed(self, *a):
        if not a:
            self.own = None
            return
        n = a[0]
        if (len(a) > 1 or not isinstance(n, float) or
                not (0 <= f32(n) < 2**32 and f32(n) == math.floor(f32(n)))):
            self.console.append(
                "error: devuziz~: seed takes a whole number from 0 to "
                "4294967295, or nothing for the shared generator")
            return
        self.own = Pcg32(int(f32(n)), CLOUD_STREAM)
        self.trigger_gen = Pcg32(int(f32(n)), TRIGGER_STREAM)

    def m_info(self):
        busy = sum(1 for g in self.pool if g.env_phase < self.W)
        self.console += ["%d active grains" % busy,
                         "wavename " + self.wavename,
                         "windowname " + self.windowname]
        if self.speed_bounds:
            self.console.append(
                "cloud speeds %g to %g, in place of minfreq and maxfreq"
                % (self.minspeed, self.maxspeed))
        if self.recorded:
            self.console.append(
                "record %d: write head at %d of %d, %d non-finite input "
                "samples written as 0" % (self.recording, self.write_index,
                                           self.L, self.nonfinite_inputs))
        if self.skew != 0.5:
            self.console.append("skew %g" % self.skew)

    # ---- single grains
    def findslot(self):
        for g in self.pool:
            if g.env_phase >= self.W:
                return g
        self.console.append("error: could not insert grain")
        return None

    def tables_bound(self, selector):
        if self.bound():
            return True
        self.console.append("error: devuziz~: %s: no grains while the tables "
                            "are not bound" % selector)
        return False

    def _grain_args(self, a):
        """The four checked values of "grain" and "grainpos", or None with
        the line of the first refused one."""
        ms = math.trunc(num(a[0])) + 0.0 if math.isfinite(num(a[0])) \
            else num(a[0])
        freq, amp, pan = num(a[1]), num(a[2]), num(a[3])
        samples = (0.001 * self.sr) * ms
        if not (ms > 0 and samples < 2147483648.0):
            self.console.append("error: illegal duration:%s"
                                % c_float_text(ms))
        elif not (freq > 0 and math.isfinite(freq)):
            self.console.append("error: illegal frequency:%s"
                                % c_float_text(freq))
        elif not (0 <= pan <= 1):
            self.console.append("error: illegal pan:%s" % c_float_text(pan))
        elif not math.isfinite(amp):
            self.console.append("error: illegal amplitude:%s"
                                % c_float_text(amp))
        else:
            return samples, freq, amp, pan
        return None

    def _write_grain(self, selector, values, position):
        if not self.tables_bound(selector):
            return
        g = self.findslot()
        if g is None:
            return
        samples, freq, amp, pan = values
        g.delay = 0
        g.from_head = False
        g.duration = int(samples)
        self.set_start(g, wrap_fraction(position) * self.L)
        g.env_phase = 0.0
        self.spread(g, pan)
        g.amplitude = f32(amp)
        g.env_increment, g.late_increment = window_steps(
            self.W, g.duration, self.skew)
        g.increment = f32((self.L * freq) / self.sr)
        if not self.live_take:
            return
        p = self.live_phase(g, wrap_fraction(position) * self.L, 0)
        if p is None:
            g.env_phase = window_end(self.W)
            self.live_refused = 1
            self.live_report(selector)
        else:
            self.set_start(g, p)

    def m_grain(self, *a):
        if len(a) < 4:
            self.console += ["error: grain takes 4 arguments, not %d" % len(a),
                             "duration frequency amplitude pan"]
            return
        values = self._grain_args(a)
        if values:
            self._write_grain("grain", values, 0.0)

    def m_grainpos(self, *a):
        if len(a) < 5:
            self.console += [
                "error: grainpos takes 5 arguments, not %d" % len(a),
                "duration frequency amplitude pan position"]
            return
        values = self._grain_args(a)
        if not values:
            return
        if not isinstance(a[4], float):
            self.console.append(
                "error: devuziz~: grainpos: position is not a number")
        elif not math.isfinite(f32(a[4])):
            self.console.append(
                "error: devuziz~: grainpos: position is not a finite number")
        else:
            self._write_grain("grainpos", values, f32(a[4]))

    def write(self, slot=None, **fields):
        """Writes a grain with the given fields (32-bit rounded) into the
        lowest free slot, or `slot`; returns the slot or None when the pool
        is full."""
        g = self.findslot() if slot is None else self.pool[slot]
        if g is None:
            return None
        values = dict(delay=0, duration=0, phase=0.0, env_phase=0.0,
                      amplitude=1.0, left_gain=1.0, right_gain=0.0,
                      increment=1.0, env_increment=1.0)
        values.update(fields)
        values.setdefault("late_increment", values["env_increment"])
        for k, v in values.items():
            whole = k in ("delay", "duration", "first_outlet", "second_outlet")
            setattr(g, k, int(v) if whole else f32(v))
        return g.slot

    # ---- positions
    def start_phase(self, fraction):
        """The waveform phase of a fraction of the table."""
        return phase_of(wrap_fraction(fraction) * self.L, self.L)

    def set_start(self, g, p, length=None):
        """Where a grain starts, p in [0, length] (a fraction of length 1
        while it waits for the head signal): phase and record."""
        g.phase = phase_of(p, self.L if length is None else length)
        g.record = (p, p, 0.0)

    def start_of(self, g, length):
        """Where a grain that has not sounded starts, as last written."""
        if self.L > PRECISE_LENGTH and phase_of(g.record[0], length) == g.phase:
            return g.record[0]
        return g.phase

    def scan_head(self, onset):
        if self.scan_rate == 0 or self.scan_length <= 0:
            return self.scan_anchor
        elapsed = float(self.now - self.scan_time + onset)
        return wrap_fraction(self.scan_anchor
                             + (self.scan_rate * elapsed) / self.scan_length)

    def scan_head_at(self, time):
        """The scan head at a time in samples (the per-block routine's)."""
        if self.scan_rate == 0 or self.scan_length <= 0:
            return self.scan_anchor
        return wrap_fraction(self.scan_anchor + (self.scan_rate * float(
            time - self.scan_time)) / self.scan_length)

    def head_at(self, time):
        """The head signal at a time in samples, as the head places it."""
        h = self.head_signal
        return wrap_fraction(f32(h[time]) if time < len(h) else 0.0)

    def scan_rebase(self):
        self.scan_anchor = self.scan_head(0)
        self.scan_time = self.now
        if self.L > 0:
            self.scan_length = self.L

    def _finite_args(self, selector, a, names):
        if len(a) < len(names) or not all(isinstance(v, float)
                                          for v in a[:len(names)]):
            self.console.append("error: devuziz~: %s takes %d number%s: %s"
                                % (selector, len(names),
                                   "" if len(names) == 1 else "s",
                                   " ".join(names)))
            return None
        values = [f32(v) for v in a[:len(names)]]
        for name, v in zip(names, values):
            if not math.isfinite(v):
                self.console.append("error: devuziz~: %s: %s is not a finite "
                                    "number" % (selector, name))
                return None
        return values

    def m_position(self, *a):
        values = self._finite_args("position", a, ("min", "max"))
        if values:
            self.minpos, self.maxpos = values

    def m_speed(self, *a):
        values = self._finite_args("speed", a, ("min", "max"))
        if values:
            self.minspeed, self.maxspeed = values
            self.speed_bounds = True

    def m_scan(self, *a):
        values = self._finite_args("scan", a, ("rate",))
        if values and not self.recording:
            self.scan_rebase()
            self.scan_rate = values[0]

    def m_seek(self, *a):
        names = ("position", "samples") if len(a) >= 2 and isinstance(
            a[1], float) else ("position",)
        values = self._finite_args("seek", a, names)
        if values and not self.recording:
            self.scan_rebase()
            fraction = values[0]
            samples = values[1] if len(values) > 1 else 0.0
            if samples != 0 and self.L > 0:
                fraction = (wrap_fraction(fraction) * self.L
                            + samples) / self.L
            self.scan_anchor = wrap_fraction(fraction)

    def position_offset(self, gen):
        return (self.minpos if self.minpos == self.maxpos
                else gen.boundrand(self.minpos, self.maxpos))

    def cloud_position(self, g):
        """The last draws of a cloud grain: its start position and lag.
        False when recording leaves it no safe start (its slot freed).
        With a head signal (not recording) the phase holds the position
        less the lag, a fraction wrapped into [0, 1), until it sounds."""
        offset = self.position_offset(self.draws)
        lag_samples = self.lag_samples(self.draws)
        onset = g.delay - 1 if g.delay > 1 else 0
        g.from_head = False
        if self.recording:
            p = self.live_start(g, offset, lag_samples, onset)
            if p is None:
                g.env_phase = window_end(self.W)
                return False
            self.set_start(g, p)
            return True
        if self.head:
            self.set_start(g, wrap_fraction(offset - lag_samples / self.L), 1)
            g.from_head = True
            return True
        p = self.place_behind(g, self.scan_head(onset) + offset,
                              lag_samples, onset)
        if p is None:
            g.env_phase = window_end(self.W)
            return False
        self.set_start(g, p)
        return True

    def place_behind(self, g, head, lag_samples, onset):
        """The position at a head lag_samples behind it, or after a freeze
        clear of where writing stopped (None: no start is)."""
        if self.live_take:
            return self.live_phase(g, wrap_fraction(head) * self.L
                                   - lag_samples, onset)
        return self.phase_behind(head, lag_samples)

    def lag_samples(self, gen):
        lag = (self.minlag if self.minlag == self.maxlag
               else gen.boundrand(self.minlag, self.maxlag))
        return (lag * self.sr) / 1000.0

    def live_start(self, g, offset, lag_samples, onset):
        start = (float(self.write_index) + onset) - lag_samples \
            + wrap_fraction(offset) * self.L
        return self.live_phase(g, start, onset)

    def phase_behind(self, head, lag_samples):
        """The position at a head (a fraction) lag_samples behind it."""
        if lag_samples == 0:
            return wrap_fraction(head) * self.L
        p = wrap_fraction(head) * self.L - lag_samples
        if not math.isfinite(p):
            p = 0.0
        p = math.fmod(p, self.L)
        if p < 0:
            p += self.L
        return p + 0.0

    # ---- the live buffer
    def m_record(self, *a):
        on = a[0] if a and isinstance(a[0], float) else -1
        if on not in (0, 1):
            self.console.append(
                "error: devuziz~: record takes 0 (freeze) or 1 (record)")
            return
        if on == 1:
            if self.recording:
                return
            w = 0
            if self.L > 0:
                w = math.trunc(self.scan_head(0) * self.L)
                if w >= self.L:
                    w = 0
            self.recording = self.recorded = self.live_take = 1
            self.write_index = w
            self.live_filled = 0
            return
        if not self.recording:
            return
        self.recording = 0
        self.scan_rebase()
        self.scan_rate = 0.0
        if self.L <= 0:
            return
        self.scan_anchor = float(self.write_index) / self.L
        # grains that have not sounded keep their distance behind the head
        # where writing stopped
        for g in self.pool:
            if not g.env_phase < self.W or not (g.delay > 0
                                                 or g.env_phase == 0):
                continue
            if g.from_head:  # placed when it sounds
                continue
            ahead = g.delay if g.delay > 1 else 1
            p = self.live_phase(g, self.start_of(g, self.L) - ahead, 0)
            if p is None:
                g.env_phase = window_end(self.W)
                self.live_refused += 1
            else:
                self.set_start(g, p)
        self.live_report("record")

    def m_window(self, *a):
        if not a or not isinstance(a[0], str) or a[0] not in WINDOW_SHAPES:
            self.console.append(
                "error: devuziz~: window: no shape %s (the shapes: %s)"
                % (a[0], WINDOW_SHAPE_NAMES) if a and isinstance(a[0], str)
                else "error: devuziz~: window takes a shape: "
                + WINDOW_SHAPE_NAMES)
            return
        name, rest = a[0], a[1:]
        _, _, what, fallback, accepts = WINDOW_SHAPES[name]
        if rest and what is None:
            self.console.append("error: devuziz~: window %s takes no "
                                "parameter" % name)
            return
        if rest and (len(rest) > 1 or not isinstance(rest[0], float)
                     or not accepts(f32(rest[0]))):
            self.console.append("error: devuziz~: window %s takes %s "
                                "(default %g)" % (name, what, fallback))
            return
        if not self.window_bound:
            self.console.append("error: devuziz~: window: no window array "
                                "bound")
            return
        if self.window_bound not in self.arrays:
            self.console.append("error: devuziz~: window: %s: no such array"
                                % self.window_bound)
            return
        values = window_shape(name, len(self.arrays[self.window_bound]),
                              rest[0] if rest else None)
        self.arrays[self.window_bound] = values
        self.window = list(values)

    def m_skew(self, *a):
        if not (a and isinstance(a[0], float) and 0 <= f32(a[0]) <= 1):
            self.console.append("error: devuziz~: skew takes a fraction from "
                                "0 to 1 (default 0.5)")
            return
        self.skew = f32(a[0])

    def m_lag(self, *a):
        values = self._finite_args("lag", a, ("min", "max"))
        if values:
            self.minlag, self.maxlag = values

    def live_margins(self, g, onset):
        """The lowest and highest safe distance behind the write head for
        a grain starting `onset` samples after the next block begins
        (lowest > highest: none); frozen, behind the take's newest sample,
        which stands still."""
        L, s, n = float(self.L), float(g.increment), float(self.block)
        life = grain_life(g.env_increment, self.W, n, g.late_increment)
        if not (math.isfinite(s) and math.isfinite(life)):
            return math.inf, -math.inf
        moving = self.recording
        filled = (float(self.live_filled) + onset if moving
                  else float(self.live_filled) - 1)
        ulp = math.ldexp(1.0, ilogb(L - 1 if L > 1 else 1.0) - 23)
        # precise positions stray by roundings of one block only
        drift = ((n + 8) * math.ldexp(1.0, ilogb(L) - 50)
                 if self.L > PRECISE_LENGTH
                 else (math.floor(life / n) + 2) * (0.5 * ulp))
        travel = ((1 if moving else 0) - s) * life
        lowest = LIVE_AHEAD + drift + (-travel if travel < 0 else 0)
        highest = (L - (n if moving else 0) - LIVE_BEHIND - drift
                   - (travel if travel > 0 else 0))
        if filled < L:
            highest = min(highest, filled - LIVE_BEHIND - drift
                          - (-s * life if s < 0 else 0))
        return lowest, highest

    def live_phase(self, g, start, onset):
        """The position of a grain meant to start at `start` while
        recording, moved to the nearest safe start; None when there is
        none."""
        if self.L <= 0 or not math.isfinite(start):
            return None
        L = float(self.L)
        lowest, highest = self.live_margins(g, onset)
        if not lowest <= highest:
            return None
        head = (float(self.write_index) + onset if self.recording
                else float(self.write_index) - 1)
        delta = wrap_samples(head - start, L)
        if delta < lowest or delta > highest:
            to_lowest = lowest - delta if delta < lowest else L - delta + lowest
            to_highest = (delta - highest if delta > highest
                          else delta + L - highest)
            delta = lowest if to_lowest <= to_highest else highest
        return wrap_samples(head - delta, L)

    def live_report(self, selector):
        if self.live_refused > 0:
            k = self.live_refused
            self.console.append(
                "error: devuziz~: %s: %d grain%s refused: no start keeps %s "
                "clear of the write head" % (selector, k, "" if k == 1 else "s",
                                             "it" if k == 1 else "them"))
        self.live_refused = 0

    def record_block(self):
        """The inlet's next block written into the waveform."""
        n, L = self.block, self.L
        if L <= 0:
            return
        w = self.write_index if 0 <= self.write_index < L else 0
        for j in range(n):
            v = f32(self.inlet(self.samples_done + j)) if self.inlet else 0.0
            if not abs(v) <= FLT_MAX:
                v = 0.0
                self.nonfinite_inputs += 1
            self.wave[w] = v
            if self.right_table:  # the main inlet into both arrays
                self.right_table[w] = v
            w = w + 1 if w + 1 < L else 0
        self.write_index = w
        self.live_filled = min(self.live_filled + n, L)

    # ---- clouds
    def cloud_grain(self, g, k):
        gen = self.draws
        if self.steady:
            g.delay = sat32((k * self.horizon_samples) / self.events)
        else:
            g.delay = sat32(gen.boundrand(0.0, f32(self.horizon_samples)))
        return self.grain_draws(g, gen)

    def grain_draws(self, g, gen):
        """A grain's draws after its onset: duration, pan, amplitude."""
        d = gen.boundrand(self.mindur_samples, self.maxdur_samples)
        fits = d < 2147483648.0  # False for not-a-number too
        g.duration = math.trunc(d) if d > 0 and fits else 0
        g.phase = 0.0
        g.env_phase = 0.0
        self.spread(g, gen.boundrand(self.minpan, self.maxpan))
        g.amplitude = f32(gen.boundrand(self.minamp, self.maxamp))
        g.env_increment, g.late_increment = window_steps(
            self.W, g.duration, self.skew)
        if not fits:  # skipped: the slot is free again at once
            g.env_phase = window_end(self.W)
        return fits

    def cloud_increment(self, gen):
        """The frequency draw of a spray grain, or its speed draw turned
        into the frequency that plays the table at that speed."""
        if self.speed_bounds:
            frequency = (gen.boundrand(self.minspeed, self.maxspeed)
                         * self.sr / self.L)
        else:
            frequency = gen.boundrand(self.minfreq, self.maxfreq)
        return f32(self.L * (frequency * self.transpose) / self.sr)

    def m_spray(self):
        if self.events <= 0 or not self.tables_bound("spray"):
            return
        dropped = 0
        for k in range(self.events):
            if self.gives_up("spray", dropped):
                break
            g = self.findslot()
            if g is None:
                break
            kept = self.cloud_grain(g, k)
            g.increment = self.cloud_increment(self.draws)
            if not self.cloud_position(g) and kept:
                kept = False
                self.live_refused += 1
            if not kept:
                dropped += 1
            self._keep(g)
        self.live_report("spray")

    def gives_up(self, selector, dropped):
        if dropped < 4096:
            return False
        self.console.append("error: %s: gave up after %d dropped grains"
                            % (selector, dropped))
        return True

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
        if self.events <= 0 or not self.tables_bound("pitchspray"):
            return
        dropped = 0
        for k in range(self.events):
            if self.gives_up("pitchspray", dropped):
                break
            g = self.findslot()
            if g is None:
                break
            kept = self.cloud_grain(g, k)
            lower, upper = 0, len(self.scale) - 1
            if self.constrain_scale:
                lower, upper = self.constrain(self.minfreq, self.maxfreq)
            member = math.trunc(self.draws.boundrand(float(lower), float(upper)))
            g.increment = f32(self.L * (self.transpose * self.scale[member])
                              / self.sr)
            if self.pitchdev != 0:
                g.increment = f32(g.increment * self.draws.boundrand(low, high))
            F = self.sr / float(f32(self.L)) * g.increment
            dropped_here = False
            if self.lowblock > 0 and F < self.lowblock:
                self.console.append(
                    "lowblock: aborted grain with %f frequency" % F)
                dropped_here = True
            if self.highblock > 0 and F > self.highblock:
                self.console.append(
                    "highblock: aborted grain with %f frequency, greater "
                    "than %f" % (F, self.highblock))
                dropped_here = True
            placed = self.cloud_position(g)
            if dropped_here:
                g.env_phase = window_end(self.W)
            if kept and not dropped_here and not placed:
                self.live_refused += 1
            if not kept or dropped_here or not placed:
                dropped += 1
            self._keep(g, member=member, F=F, dropped=dropped_here)
        self.live_report("pitchspray")

    def _keep(self, g, **extra):
        copy = {s: getattr(g, s) for s in Grain.__slots__}
        copy["now"] = self.now
        copy.update(extra)
        self.written.append(copy)

    def active(self):
        return sum(1 for g in self.pool if g.env_phase < self.W)

    # ---- the renderer, one block at a time
    def run(self, blocks=1):
        for _ in range(blocks):
            self._block()
        return self

    render = run

    def _block(self):
        n = self.block
        t0 = len(self.outlets[0])
        if self.trigger:
            self._report(t0)
        if self.head or self.trigger:
            self._inlets(t0)
        if self.recording:
            self.record_block()
        outlets = [[0.0] * n for _ in self.outlets]
        # muted grains go on moving while recording
        if (not self.mute or self.recording) and self.bound():
            for g in self.pool:
                if g.env_phase < self.W:
                    self._render_grain(g, outlets[g.first_outlet],
                                       outlets[g.second_outlet], n)
        if self.mute:
            outlets = [[0.0] * n for _ in self.outlets]
        self.samples_done += n
        for kept, block in zip(self.outlets, outlets):
            kept += block

    # ---- the trigger and head inlets, before the block renders
    def _report(self, t0):
        """The clock that reports the inlets' dropped and refused grains,
        once a second, fires before the block it falls in, after that
        block's messages."""
        if t0 <= self.next_report < t0 + self.block:
            k = self.trigger_dropped
            if k:
                self.console.append(
                    "error: devuziz~: trigger: %d grain%s dropped, the pool "
                    "was full" % (k, "" if k == 1 else "s"))
            k = self.inlet_refused
            if k:
                self.console.append(
                    "error: devuziz~: %d grain%s of the inlets refused: no "
                    "start kept %s clear of the write head"
                    % (k, "" if k == 1 else "s", "it" if k == 1 else "them"))
            self.trigger_dropped = self.inlet_refused = 0
            self.next_report += int(self.sr)

    def _inlets(self, t0):
        n, bound = self.block, self.bound()
        if self.head and bound and (not self.mute or self.recording):
            for g in self.pool:
                if g.env_phase < self.W and g.from_head and g.delay <= n:
                    self._place_waiting(g, t0)
        if not self.trigger:
            return
        sig = self.trigger_signal
        samples = [f32(sig[t]) if t < len(sig) else 0.0
                   for t in range(t0, t0 + n)]
        if not self.mute and bound:
            last, hint = self.trigger_last, 0
            for j, v in enumerate(samples):
                if v > 0 and not last > 0:
                    hint = self._trigger_grain(t0, j, hint)
                last = v
        self.trigger_last = samples[-1]

    def _place_waiting(self, g, t0):
        """A cloud grain waiting for the head signal, at its first sample."""
        j = g.delay - 1 if g.delay > 1 else 0
        position = self.start_of(g, 1)
        g.from_head = False
        if self.recording:
            p = self.live_phase(g, float(self.write_index) + j
                                + position * self.L, j)
        else:
            p = self.place_behind(g, self.head_at(t0 + j) + position, 0, j)
        if p is None:
            g.env_phase = window_end(self.W)
            self.inlet_refused += 1
        else:
            self.set_start(g, p)

    def _trigger_grain(self, t0, j, hint):
        """A spray grain less its onset, sounding from sample j."""
        free = [g for g in self.pool[hint:] if g.env_phase >= self.W]
        if not free:
            self.trigger_dropped += 1
            return len(self.pool)
        g, gen = free[0], self.trigger_gen
        kept = self.grain_draws(g, gen)
        g.increment = self.cloud_increment(gen)
        offset = self.position_offset(gen)
        lag = self.lag_samples(gen)
        g.from_head = False
        g.delay = j + 1
        if self.recording:
            phase = self.live_start(g, offset, lag, j)
        else:
            head = (self.head_at(t0 + j) if self.head
                    else self.scan_head_at(t0 + j))
            phase = self.place_behind(g, head + offset, lag, j)
        if phase is None:  # no start kept it clear of the write head
            g.env_phase = window_end(self.W)
            if kept:
                self.inlet_refused += 1
            kept = False
        else:
            self.set_start(g, phase)
        self._keep(g, trigger=True)
        return g.slot + 1 if kept else g.slot

    def _render_grain(self, g, left, right, n):
        """A grain's block. A skewed one (its two window steps differ)
        takes its late step at a block's start at or past the window's
        middle, or at the middle itself when its first step would jump past
        it; within a block its first sample at or past the middle ends the
        block for it, and the rest renders as a block from that sample."""
        if g.late_increment != g.env_increment:
            half = 0.5 * self.W
            if g.env_phase >= half:
                g.env_increment = g.late_increment
            elif g.env_phase >= 0 and g.env_increment > half:
                g.env_phase = f32_at_or_above(half)
                g.env_increment = g.late_increment
        stop = self._render_run(g, left, right, 0, n)
        if stop < n and g.env_phase < self.W:
            g.env_increment = g.late_increment
            self._render_run(g, left, right, stop, n)

    def _render_run(self, g, left, right, first, n):
        wave, window, mode = self.wave, self.window, self.interpolation
        mode = READ_CUBIC if mode == READ_BANDLIMITED else mode
        L, W = float(self.L), float(self.W)
        end = window_end(self.W)
        e, einc = g.env_phase, g.env_increment
        if not (e >= 0 and einc >= 0):
            g.env_phase = end
            return n
        skewed, half, stop = g.late_increment != einc, 0.5 * W, n
        p, d = g.phase, g.delay
        precise = self.L > PRECISE_LENGTH
        if precise:
            record = g.record
            if phase_of(record[0], L) != g.phase:
                q = precise_in_table(g.phase, L)
                record = (q, q, 0.0)
            p = on_grid(precise_in_table(record[0], L), L)
        if not (0 <= p < L):
            p = wrap_position(p, L)
        amp, lg, rg, inc = g.amplitude, g.left_gain, g.right_gain, g.increment
        right_wave = self.right_table
        own, cross = (1.0 + g.width) * 0.5, (1.0 - g.width) * 0.5
        sounded = 0
        for j in range(first, n):
            if d > 0:
                d -= 1
                if d > 0:
                    continue
            if skewed and e >= half:
                stop = j
                break
            sounded += 1
            aw = amp * read_table(window, e, False, mode)
            x = read_table(wave, p, True, mode)
            if right_wave:
                xr = read_table(right_wave, p, True, mode)
                vl, vr = aw * (own * x + cross * xr), aw * (cross * x + own * xr)
            else:
                vl = vr = aw * x
            left[j] = f32(left[j] + lg * vl)
            right[j] = f32(right[j] + vr * rg)
            p += inc
            if p >= L:
                p -= L
                if p >= L:
                    p = wrap_position(p, L)
            elif not p >= 0:
                q = p + L
                p = q if 0 <= q < L else wrap_position(p, L)
            e += einc
            if e >= W:
                stored = f32(e)
                g.env_phase = stored if stored >= W else end
                return n
        if not precise:
            g.phase = f32(p)
        elif sounded:
            _, start, elapsed = record
            elapsed += sounded
            position = precise_in_table(start + elapsed * inc, L)
            g.record = (position, start, elapsed)
            g.phase = phase_of(position, L)
        stored = f32(e)
        # a grain that moved keeps moving: a lost advance would never end it
        if stored <= g.env_phase and e > g.env_phase:
            stored = next_f32(g.env_phase, math.inf)
        g.env_phase = stored
        g.delay = d
        return stop


GrainModel = Model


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
        arrays = dict(waveform=wave, window=window)
        for r in receivers:
            self.objects[r] = self.patch.devuziz(receiver=r)
            self.models[r] = Model(arrays, block=block, generator=self.gen)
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
                    self.models[r].now = b * self.patch.block
                    self.models[r].message(m)
            for model in self.models.values():
                model.render()
        result = self.patch.run(rate=44100)  # the models' rate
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


class ObjectScenario:
    """One object of a shared test patch with its own arrays, receiver,
    timeline and recordings of both outlets, and the model of it.

    Array names given in `arrays` are prefixed with the scenario's name in
    the patch (so many scenarios share one Pd run); the object is created
    with the prefixed "waveform" and "window" and "setbuf" messages name
    arrays by their unprefixed names."""

    def __init__(self, name, arrays, messages, blocks, rate=44100.0,
                 inlet=None, signal=None, flags="", signals=None):
        """`messages` holds (block, text) pairs, or (block, text, expr,
        value) for a text whose $1 is the value of [expr expr], a number no
        message box can hold (the model reads `value` in its place).
        `inlet` is the text of an object feeding the main inlet, or a list
        of them in a chain; `signal(k)`, its sample k for the model.
        `flags` are creation flags after the table names; with -mc the one
        outlet is split by Pd's [snake~ out] for the recordings (Pd 0.54
        and later). `signals` maps "trigger" and "head" to the samples
        [tabplay~] plays into those inlets from sample 0 on."""
        self.name, self.arrays, self.messages = name, arrays, messages
        self.blocks, self.rate, self.inlet = blocks, rate, inlet
        self.signal = signal
        self.flags = flags
        words = flags.split()
        self.channels = (int(words[words.index("-channels") + 1])
                         if "-channels" in words else 2)
        self.ring = "-ring" in words
        self.multichannel = "-mc" in words
        self.pool = (int(words[words.index("-grains") + 1])
                     if "-grains" in words else POOL_SIZE)
        self.seed = (int(words[words.index("-seed") + 1])
                     if "-seed" in words else None)
        self.trigger, self.head = "-trigger" in words, "-head" in words
        self.signals = signals or {}

    def _pd_name(self, array):
        return "%s-%s" % (self.name, array) if array in self.arrays else array

    def _pd_message(self, text):
        selector, *args = text.split()
        if selector in ("setbuf", "right"):
            args = [self._pd_name(a) for a in args]
        return " ".join([selector] + args)

    def add_to(self, patch, generator):
        for array, values in self.arrays.items():
            patch.array(self._pd_name(array), values)
        d = patch.devuziz("%s %s %s" % (self._pd_name("waveform"),
                                         self._pd_name("window"), self.flags),
                          self.name)
        if self.inlet:
            chain = [self.inlet] if isinstance(self.inlet, str) else self.inlet
            patch.connect(patch.chain(chain), 0, d, 0)
        inlets = [k for k in ("trigger", "head") if getattr(self, k)]
        for kind, samples in self.signals.items():
            array = "%s-%s-signal" % (self.name, kind)
            patch.array(array, samples)
            r = patch.obj("r %s-play" % self.name)
            play = patch.obj("tabplay~ %s" % array)
            patch.connect(r, 0, play, 0)
            patch.connect(play, 0, d, 1 + inlets.index(kind))
        if self.signals:
            patch.at(0, "%s-play bang" % self.name)
        for block, text, *computed in self.messages:
            if computed:
                patch.send_computed(block, text, computed[0], self.name)
            else:
                patch.send(block, self._pd_message(text), receiver=self.name)
        frames = self.blocks * patch.block
        source = d
        if self.multichannel:
            source = patch.obj("snake~ out %d" % self.channels)
            patch.connect(d, 0, source, 0)
        if self.flags:
            for c in range(self.channels):
                patch.record(source, c, "%s-%d" % (self.name, c), frames)
        else:
            patch.record(d, 0, self.name + "-L", frames)
            patch.record(d, 1, self.name + "-R", frames)
        self.model = Model(
            {self._pd_name(a): v for a, v in self.arrays.items()},
            self._pd_name("waveform"), self._pd_name("window"), self.rate,
            patch.block, generator, self.channels, self.ring, self.pool,
            self.seed, self.trigger, self.head)
        self.model.trigger_signal = self.signals.get("trigger", [])
        self.model.head_signal = self.signals.get("head", [])
        self.model.inlet = self.signal
        self.model.message = self._wrap(self.model.message)

    def _wrap(self, handler):
        return lambda text: handler(self._pd_message(text))

    def messages_at(self, block):
        return [t.replace("$1", repr(c[1])) if c else t
                for b, t, *c in self.messages if b == block]

    def recorded(self, result):
        if self.flags:
            return [result.rec["%s-%d" % (self.name, c)]
                    for c in range(self.channels)]
        return result.rec[self.name + "-L"], result.rec[self.name + "-R"]

    def check(self, test, result):
        """Every outlet as the model has it."""
        with test.subTest(self.name):
            test.assertEqual(list(self.recorded(result)),
                             self.model.outlets[:self.channels])


def run_scenarios(scenarios, rate=44100, block=64):
    """Runs every scenario in one Pd patch; returns the result and the
    console lines the models expect, in the order Pd prints them."""
    patch = Patch(block)
    generator = Generator()  # every object seeds it again at its creation
    for s in scenarios:
        s.add_to(patch, generator)
    result = patch.run(rate=rate)
    expected = []
    for b in range(max(s.blocks for s in scenarios)):
        for s in scenarios:
            if b < s.blocks:
                s.model.now = b * block
                for text in s.messages_at(b):
                    s.model.message(text)
                    expected += s.model.console
                    s.model.console = []
        for s in scenarios:
            if b < s.blocks:
                s.model.run(1)
                expected += s.model.console  # a clock's lines
                s.model.console = []
    return result, expected


def first_difference(got, want):
    """Index and both values of the first sample that differs, or None."""
    for i, (a, b) in enumerate(zip(got, want)):
        if a != b:
            return i, a, b
    if len(got) != len(want):
        return min(len(got), len(want)), len(got), len(want)
    return None


def nonzero(samples):
    """The nonzero samples of a recording, index -> value."""
    return {i: v for i, v in enumerate(samples) if v != 0}
