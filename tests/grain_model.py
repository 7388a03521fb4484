"""An exact model of one devuziz~ object's grains, for predicting what the
real object records sample by sample.

It takes the same message strings a test sends to Pd ("grain 1 440 1 0",
"mute 1", "setbuf a b", "info", and clouds whose bounds all have zero
span), keeps the 32-bit fields of every slot, and renders blocks the way
the renderer does: read positions in double precision within a block,
rounded to 32 bits at its end, every outlet sample rounded after each
grain's contribution, grains added in slot order.
"""

import math
import struct

POOL_SIZE = 512
PAN_ANGLE = 1.5707963268


def f32(x):
    """Rounds a Python float to the nearest 32-bit float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


FREE_MARKER = f32(1e10)


def next_f32(x, toward):
    """The 32-bit float next to the 32-bit float x, toward `toward`."""
    if x == toward:
        return x
    bits = struct.unpack("<i", struct.pack("<f", x))[0]
    if x == 0:
        tiny = struct.unpack("<f", struct.pack("<i", 1))[0]
        return tiny if toward > 0 else -tiny
    bits += 1 if (toward > x) == (x > 0) else -1
    return struct.unpack("<f", struct.pack("<i", bits))[0]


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


def pan_gains(pan):
    pan = f32(pan)
    return f32(math.cos(pan * PAN_ANGLE)), f32(math.sin(pan * PAN_ANGLE))


def wrap_position(p, length):
    """Brings a waveform position back into [0, length) where one
    subtraction or addition of the length does not."""
    if not math.isfinite(p):
        return 0.0
    p = math.fmod(p, length)
    if p < 0:
        p += length
    return p if p < length else 0.0


def window_end(window_length):
    """The smallest 32-bit float at or above the window length."""
    end = f32(window_length)
    return end if end >= window_length else next_f32(end, math.inf)


class GrainModel:
    """One object's pool, tables and outlets, rendered block by block.

    `arrays` maps array names to their contents; "setbuf" and the initial
    binding look names up there, as the object looks up Pd's arrays."""

    def __init__(self, arrays, wavename="waveform", windowname="window",
                 rate=44100.0, block=64):
        self.arrays = arrays
        self.wavename, self.windowname = wavename, windowname
        self.rate = f32(rate)
        self.block = block
        self.mute = 0
        self.steady = 0
        self.events = 10
        self.pool = [dict(env_phase=FREE_MARKER) for _ in range(POOL_SIZE)]
        self.left, self.right = [], []
        self.console = []
        self.setbuf(wavename, windowname)

    # ---- binding
    def setbuf(self, wavename="", windowname=""):
        def table(name):
            values = self.arrays.get(name)
            if values is None and name:
                self.console.append("error: devuziz~: %s: no such array"
                                    % name)
            return [f32(v) for v in values] if values is not None else []
        self.wave = table(wavename)
        self.window = table(windowname)

    def bound(self):
        return bool(self.wave) and bool(self.window)

    # ---- slots
    def findslot(self):
        for i, g in enumerate(self.pool):
            if g["env_phase"] >= len(self.window):
                return i
        self.console.append("error: could not insert grain")
        return None

    def write(self, slot=None, **fields):
        """Writes a grain with the given fields (32-bit rounded) into the
        lowest free slot; returns the slot or None when the pool is full."""
        if slot is None:
            slot = self.findslot()
        if slot is None:
            return None
        g = dict(delay=0, duration=0, phase=0.0, env_phase=0.0,
                 amplitude=1.0, left_gain=1.0, right_gain=0.0,
                 increment=1.0, env_increment=1.0)
        g.update(fields)
        for k in g:
            g[k] = int(g[k]) if k in ("delay", "duration") else f32(g[k])
        self.pool[slot] = g
        return slot

    def env_step(self, duration):
        return math.inf if duration == 0 else len(self.window) / duration

    def grain(self, ms, frequency, amplitude, pan):
        """What an accepted "grain" message writes, at the object's rate."""
        ms = math.trunc(f32(ms))
        if not (ms > 0 and f32(frequency) > 0 and 0 <= f32(pan) <= 1):
            raise ValueError("the object refuses this grain")
        duration = int((0.001 * self.rate) * ms)
        left, right = pan_gains(pan)
        return self.write(
            duration=duration, amplitude=amplitude, left_gain=left,
            right_gain=right, env_increment=self.env_step(duration),
            increment=(len(self.wave) * f32(frequency)) / self.rate)

    def grist(self, *bounds):
        """Zero-span clouds only: every lower bound equals its upper."""
        (self.events, self.horizon, freq, freq2, pan, pan2, amp, amp2,
         dur, dur2) = bounds
        assert (freq, pan, amp, dur) == (freq2, pan2, amp2, dur2)
        self.events = int(self.events)
        k = 0.001 * self.rate
        self.cloud = dict(freq=f32(freq), pan=f32(pan), amp=f32(amp),
                          dur=f32(f32(dur) * k))
        self.horizon_samples = math.trunc(f32(self.horizon) * k)

    def spray(self):
        """A steady cloud of zero-span bounds: no random draw matters."""
        self._steady_cloud(self.cloud["freq"])

    def pitchspray(self):
        """A steady cloud from a scale whose members are all equal, so the
        member drawn does not matter."""
        assert len(set(map(repr, self.scale))) == 1
        self.cloud = dict(self.cloud, freq=None)
        self._steady_cloud(self.scale[0])

    def _steady_cloud(self, frequency):
        assert self.steady
        c = self.cloud
        left, right = pan_gains(c["pan"])
        for k in range(self.events):
            slot = self.findslot()
            if slot is None:
                return
            duration = math.trunc(c["dur"])
            self.write(
                slot, delay=math.trunc(k * self.horizon_samples / self.events),
                duration=duration, amplitude=c["amp"], left_gain=left,
                right_gain=right, env_increment=self.env_step(duration),
                increment=len(self.wave) * float(frequency) / self.rate)

    def active(self):
        return sum(1 for g in self.pool if g["env_phase"] < len(self.window))

    def message(self, text):
        """Applies one message as the object handles it."""
        selector, *args = text.split()
        nums = [float(a) for a in args if selector != "setbuf"]
        if selector == "grain":
            self.grain(*nums[:4])
        elif selector == "mute":
            self.mute = math.trunc(nums[0])
        elif selector == "steady":
            self.steady = math.trunc(nums[0])
        elif selector == "grist":
            self.grist(*nums[:10])
        elif selector == "spray":
            self.spray()
        elif selector == "setscale":
            self.scale = [f32(v) for v in nums]
        elif selector == "pitchspray":
            self.pitchspray()
        elif selector == "setbuf":
            self.setbuf(*(args + ["", ""])[:2])
        elif selector == "info":
            self.console += ["%d active grains" % self.active(),
                             "wavename " + self.wavename,
                             "windowname " + self.windowname]
        else:
            raise ValueError("the model does not know " + text)

    # ---- rendering
    def run(self, blocks=1):
        for _ in range(blocks):
            self._block()
        return self

    def _block(self):
        n = self.block
        left, right = [0.0] * n, [0.0] * n
        self.left += left
        self.right += right
        if self.mute or not self.bound():
            return
        wave, window = self.wave, self.window
        L, W = float(len(wave)), float(len(window))
        end = window_end(len(window))
        for g in self.pool:
            if not g["env_phase"] < W:
                continue
            e, einc = g["env_phase"], g["env_increment"]
            if not (e >= 0 and einc >= 0):
                g["env_phase"] = end
                continue
            p, d = g["phase"], g["delay"]
            if not (0 <= p < L):
                p = wrap_position(p, L)
            inc = g["increment"]
            over = False
            for j in range(n):
                if d > 0:
                    d -= 1
                    if d > 0:
                        continue
                v = (g["amplitude"] * window[int(e)]) * wave[int(p)]
                left[j] = f32(left[j] + g["left_gain"] * v)
                right[j] = f32(right[j] + v * g["right_gain"])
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
                    g["env_phase"] = stored if stored >= W else end
                    over = True
                    break
            if not over:
                g["phase"], g["env_phase"], g["delay"] = f32(p), f32(e), d
        self.left[-n:] = left
        self.right[-n:] = right


class Scenario:
    """One object of a shared test patch with its own arrays, receiver,
    timeline and recordings of both outlets, and the model of it.

    Array names given in `arrays` are prefixed with the scenario's name in
    the patch (so many scenarios share one Pd run); the object is created
    with the prefixed "waveform" and "window" and "setbuf" messages name
    arrays by their unprefixed names."""

    def __init__(self, name, arrays, messages, blocks, rate=44100.0,
                 inlet=None):
        """`messages` holds (block, text) pairs, or (block, text, expr,
        value) for a text whose $1 is the value of [expr expr], a number no
        message box can hold (the model reads `value` in its place)."""
        self.name, self.arrays, self.messages = name, arrays, messages
        self.blocks, self.rate, self.inlet = blocks, rate, inlet

    def _pd_name(self, array):
        return "%s-%s" % (self.name, array) if array in self.arrays else array

    def _pd_message(self, text):
        selector, *args = text.split()
        if selector == "setbuf":
            args = [self._pd_name(a) for a in args]
        return " ".join([selector] + args)

    def add_to(self, patch):
        for array, values in self.arrays.items():
            patch.array(self._pd_name(array), values)
        d = patch.devuziz("%s %s" % (self._pd_name("waveform"),
                                      self._pd_name("window")), self.name)
        if self.inlet:
            patch.connect(patch.obj(self.inlet), 0, d, 0)
        for block, text, *computed in self.messages:
            if computed:
                patch.send_computed(block, text, computed[0], self.name)
            else:
                patch.send(block, self._pd_message(text), receiver=self.name)
        frames = self.blocks * patch.block
        patch.record(d, 0, self.name + "-L", frames)
        patch.record(d, 1, self.name + "-R", frames)
        self.model = GrainModel(
            {self._pd_name(a): v for a, v in self.arrays.items()},
            self._pd_name("waveform"), self._pd_name("window"), self.rate,
            patch.block)
        self.model.message = self._wrap(self.model.message)

    def _wrap(self, handler):
        return lambda text: handler(self._pd_message(text))

    def messages_at(self, block):
        return [t.replace("$1", repr(c[1])) if c else t
                for b, t, *c in self.messages if b == block]

    def recorded(self, result):
        return result.rec[self.name + "-L"], result.rec[self.name + "-R"]


def run_scenarios(scenarios, rate=44100, block=64):
    """Runs every scenario in one Pd patch; returns the result and the
    console lines the models expect, in the order Pd prints them."""
    from pdharness import Patch
    patch = Patch(block)
    for s in scenarios:
        s.add_to(patch)
    result = patch.run(rate=rate)
    expected = []
    for b in range(max(s.blocks for s in scenarios)):
        for s in scenarios:
            if b < s.blocks:
                for text in s.messages_at(b):
                    s.model.message(text)
                    expected += s.model.console
                    s.model.console = []
        for s in scenarios:
            if b < s.blocks:
                s.model.run(1)
    return result, expected
