"""Live granulation: "record" writes the main inlet into the waveform and
"lag" places cloud grains behind the head. The inlet carries a sample
counter (input sample k is k + 1, exact in float), so every output sample
of a grain with a window of ones, amplitude 1 and pan 0 names the input
sample it was read from: lags, freezes and wrap-arounds show sample for
sample, against the exact model, and the rule that keeps grains clear of
the write head is checked as a property of the output."""

import math
import unittest

from devuziz_model import (LIVE_AHEAD, LIVE_BEHIND, ObjectScenario,
                           grist_horizon_ms, run_scenarios)
from pdharness import Patch, PdTestCase, f32, ones

RATE = 44100
BLOCK = 64
COUNTER = ["sig~ 1", "rpole~ 1"]  # sample k of the run is k + 1


def counter(k):
    return k + 1.0


def cloud(events, spacing, ms, freq, pan=0):
    """A steady cloud of `events` grains of `ms` ms, `spacing` samples apart,
    at one frequency, amplitude 1."""
    return ("grist %d %s %r %r %r %r 1 1 %r %r"
            % (events, grist_horizon_ms(events * spacing), freq, freq, pan,
               pan, ms, ms))


def live(name, length, messages, blocks, signal=counter, inlet=COUNTER):
    return ObjectScenario(name, dict(waveform=[0.0] * length,
                                     window=ones(64)),
                          messages, blocks, inlet=inlet, signal=signal)


def speed_hz(speed, length):
    """The frequency that reads `length` samples at `speed` per sample."""
    return speed * RATE / length


class Counter(PdTestCase):
    def test_lags_freeze_and_wrap_around(self):
        L = 4410  # a tenth of a second: the writes wrap around often
        one = speed_hz(1, L)
        cases = [
            # grains of 1 ms every 400 samples, 10, 40 and 90 ms behind
            live("lag10", L, [(0, "record 1"), (0, "steady 1"),
                              (0, cloud(40, 400, 1, one)),
                              (0, "lag 10 10"), (0, "spray")], 260),
            live("lag40", L, [(0, "record 1"), (0, "steady 1"),
                              (0, cloud(40, 400, 1, one)),
                              (0, "lag 40 40"), (0, "spray")], 260),
            live("lag90", L, [(0, "record 1"), (0, "steady 1"),
                              (0, cloud(40, 400, 1, one)),
                              (0, "lag 90 90"), (0, "spray")], 260),
            # drawn lags and positions, with interpolated reads
            live("drawn", L, [(0, "record 1"), (0, "interpolate 2"),
                              (0, cloud(20, 300, 2, one)),
                              (0, "lag 5 60"), (0, "position -0.1 0.1"),
                              (0, "spray"), (60, "spray")], 130),
            # a freeze: after block 40 the buffer holds still, and so does
            # the head until a scan moves it
            live("freeze", L, [(0, "record 1"), (0, "steady 1"),
                               (0, cloud(1, 64, 1, one)), (0, "lag 20 20"),
                               (40, "record 0"), (40, "info"),
                               (50, "spray"), (70, "spray"),
                               (80, "scan 1"), (90, "spray")], 100),
            # grains still waiting at a freeze keep their lag behind the
            # place where writing stopped (after block 32: sample 2048)
            live("waiting", L, [(0, "record 1"), (0, "steady 1"),
                                (0, "lag 20 20"), (0, "interpolate 1"),
                                (28, cloud(6, 200, 1, one)), (28, "spray"),
                                (32, "record 0")], 50),
            # frozen at 640, a grain at lag 0 is put clear of the seam;
            # once setbuf names the array again the take is over, and one
            # starts right at the head (in the part never written)
            live("forget", L, [(0, "record 1"), (0, "steady 1"),
                               (0, cloud(1, 64, 1, one)), (10, "record 0"),
                               (12, "spray"), (20, "setbuf waveform window"),
                               (20, "spray")], 24),
            # while recording, scan and seek change nothing
            live("scanning", L, [(0, "record 1"), (0, "steady 1"),
                                 (0, cloud(1, 64, 1, one)), (0, "lag 10 10"),
                                 (10, "scan -2"), (10, "seek 0.7"),
                                 (12, "spray"), (12, "info")], 20),
        ]
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s in cases:
            s.check(self, r)
        # Every grain plays the input exactly its lag behind, once the take
        # holds that much.
        for name, lag in (("lag10", 441), ("lag40", 1764), ("lag90", 3969)):
            left = r.rec[name + "-L"]
            sounding = [t for t, v in enumerate(left) if v and t > lag + 64]
            self.assertGreater(len(sounding), 30 * 40)
            self.assertEqual([t for t in sounding
                              if left[t] != counter(t - lag)], [], name)
            # late grains read the fourth lap of the writes
            self.assertGreater(max(sounding), 3 * L)
        # Frozen at sample 2560: each later grain starts 882 samples
        # behind it, and plays on from there, until the head moves on.
        left = r.rec["freeze-L"]
        for block, head in ((50, 2560), (70, 2560), (90, 2560 + 640)):
            t = block * BLOCK
            self.assertEqual(left[t:t + 3], [counter(head - 882 + i)
                                             for i in range(3)])
        self.assertIn("record 0: write head at 2560 of 4410, 0 non-finite "
                      "input samples written as 0", r.console)
        left = r.rec["waiting-L"]
        for t in (28 * BLOCK, 28 * BLOCK + 199):  # before the freeze
            self.assertEqual(left[t], counter(t - 882))
        for t in (28 * BLOCK + 399, 28 * BLOCK + 999):  # after it
            self.assertEqual(left[t], counter(2048 - 1 - 882))
        left = r.rec["forget-L"]
        # at least its 44 samples of travel and the margin behind 639
        self.assertTrue(500 < left[12 * BLOCK] <= counter(639 - 2 - 44))
        self.assertEqual(left[20 * BLOCK:20 * BLOCK + 44], [0.0] * 44)
        left = r.rec["scanning-L"]
        self.assertEqual(left[12 * BLOCK], counter(12 * BLOCK - 441))

    def test_speeds_and_read_modes_keep_clear_of_the_write_head(self):
        # The rule as a property of the output. For every speed (two
        # octaves down, the sound's own, one and two octaves up, backwards),
        # duration, lag and read mode, every sample a grain plays comes
        # from an input sample at least LIVE_AHEAD behind the current one,
        # and not so old that the block's writing has replaced it; within a
        # grain the read moves at the grain's speed, so no read crossed the
        # write head. Where no start is safe the grain is refused, with one
        # line per cloud. Frozen halfway (record 0, with grains waiting and
        # the head standing or scanning on), every grain that starts later
        # reads only the take, never across its seam: between the newest
        # sample and the oldest.
        L, frames, freeze = 22050, 80000, 700 * BLOCK
        limit = L - BLOCK - LIVE_BEHIND + 1
        cases, plans = [], {}
        for variant, modes in (("rec", (0, 1, 2)), ("frozen", (0, 2)),
                               ("scanned", (1,))):
            for mode in modes:
                for speed in (0.25, 1, 2, 4, -1):
                    for ms in (20, 150):
                        for lag in (0, 50, 480):
                            name = "%s_m%d_s%s_d%d_l%d" % (variant, mode,
                                                          speed, ms, lag)
                            name = name.replace(".", "_").replace("-", "n")
                            spacing = int(ms * 44.1) + 300
                            events = frames // spacing - 1
                            freq = speed_hz(abs(speed), L)
                            messages = [(0, m) for m in (
                                "record 1", "steady 1",
                                "interpolate %d" % mode,
                                "lag %d %d" % (lag, lag),
                                cloud(events, spacing, ms, freq))]
                            if speed < 0:  # a scale cloud reads backwards
                                messages += [
                                    (0, "setscale %r %r" % (-freq, -freq)),
                                    (0, "pitchspray")]
                            else:
                                messages.append((0, "spray"))
                            if variant != "rec":
                                messages.append((freeze // BLOCK, "record 0"))
                            if variant == "scanned":
                                messages.append((freeze // BLOCK, "scan 1"))
                            plans[name] = dict(speed=speed, ms=ms,
                                               spacing=spacing, events=events,
                                               frozen=variant != "rec")
                            cases.append((name, messages))
        patch = Patch()
        source = patch.chain(COUNTER)
        for name, messages in cases:
            patch.array(name + "-w", L)
            d = patch.devuziz("%s-w window" % name, "to-" + name)
            patch.connect(source, 0, d, 0)
            for block, m in messages:
                patch.send(block, m, receiver="to-" + name)
            patch.record(d, 0, name, frames)
        patch.array("window", ones(64))
        r = patch.run(rate=RATE)
        refused = [l for l in r.console if "refused" in l]
        checked, after = set(), set()
        bad = []
        for name, _ in cases:
            p = plans[name]
            left, speed = r.rec[name], p["speed"]
            D = int(p["ms"] * 0.001 * RATE)
            step_tol = 1.0 if "_m0_" in name else 0.02
            horizon = p["events"] * p["spacing"]
            for k in range(p["events"]):
                delay = k * horizon // p["events"]
                t0 = max(delay - 1, 0)
                grain = left[t0:t0 + D - 1]
                if not any(grain):
                    continue  # refused
                checked.add(name)
                if p["frozen"] and t0 < freeze <= t0 + D:
                    continue  # sounding at the freeze: it keeps its course
                frozen = p["frozen"] and t0 >= freeze
                if frozen:
                    after.add(name)
                previous = None
                for i, v in enumerate(grain):
                    if frozen:  # the take's newest sample is freeze - 1
                        ok = freeze - L + LIVE_BEHIND <= v <= freeze - LIVE_AHEAD
                    else:
                        ok = LIVE_AHEAD <= counter(t0 + i) - v <= limit
                    if not ok or (previous is not None
                                  and abs(v - previous - speed) >= step_tol):
                        bad.append((name, k, t0 + i, previous, v))
                    previous = v
        self.assertEqual(bad[:10], [])
        # Two octaves up for 150 ms travels 3 * 6615 samples towards the
        # head, nearly the buffer: only grains that start early enough
        # after the take began fit, and so on; the rest are refused. Frozen,
        # it travels 4 * 6615, more than the buffer: none can start.
        self.assertEqual({n for n, _ in cases} - checked, set())
        self.assertEqual({n for n, _ in cases if plans[n]["frozen"]} - after,
                         {n for n, _ in cases if plans[n]["frozen"]
                          and "_s4_d150_" in n})
        self.assertTrue(all(l.startswith("error: devuziz~: ") for l in
                            refused), refused)


NAN, INF = "sqrt(-1)", "pow(10, 39)"
# Every 100th input sample not a number, every 100th + 50 infinite, every
# 100th + 25 huge but finite (kept; tabwrite~ would zero 3e38 on x86).
WILD = COUNTER + ["expr~ if(fmod($v1, 100) == 0, sqrt(-1), "
                  "if(fmod($v1, 100) == 50, pow(10, 39), "
                  "if(fmod($v1, 100) == 25, 1e+18, $v1)))"
                  .replace(",", " \\,").replace("$", "\\$")]


def wild(k):
    c = counter(k)
    return (math.nan if c % 100 == 0 else math.inf if c % 100 == 50
            else 1e18 if c % 100 == 25 else c)


class Messages(PdTestCase):
    def test_refusals_single_grains_and_wild_input(self):
        L = 4410
        one = speed_hz(1, L)
        refused = ("error: devuziz~: %s: %s refused: no start keeps %s clear "
                   "of the write head")
        cases = [
            live("refusals", L, [
                (0, "record"), (0, "record 2"), (0, "record foo"),
                (0, "record 0.5"), (0, "record $1", NAN, math.nan),
                (0, "lag"), (0, "lag 1"), (0, "lag foo 1"),
                (0, "lag 1 $1", INF, math.inf),
                # before any record 1, info says nothing of the input
                (0, "info"), (0, "record 0"), (1, "record 1"),
                (1, "record 1"), (3, "info")], 4),
            # "grain" and "grainpos" obey the rule too: moved to the
            # nearest safe start, or refused with one line
            live("single", L, [
                (0, "record 1"), (5, "grain 2 %r 1 0" % one),
                (10, "grainpos 2 %r 1 0 0.9" % one),
                (15, "interpolate 1"),
                (15, "grainpos 2 %r 1 0 $1" % (2 * one), "0.1", 0.1),
                (40, "grain 150 %r 1 0" % (4 * one)),
                (40, "grainpos 150 %r 1 0 0.5" % (4 * one))], 60),
            # a cloud whose grains are all too long at their speed: one line
            live("cloud", L, [
                (0, "record 1"), (30, cloud(8, 10, 150, 4 * one)),
                (30, "spray"), (31, "setscale 1 2 3"), (31, "pitchspray")],
                40),
            # not-a-number and infinite input is written as 0, and counted
            live("wild", L, [
                (0, "record 1"), (0, "steady 1"), (0, "lag 20 20"),
                (0, cloud(20, 300, 5, one)), (0, "spray"), (99, "info")],
                100, signal=wild, inlet=WILD),
            # muted grains move on while recording: unmuted, they are where
            # they would have been
            live("muted", L, [
                (0, "record 1"), (20, "lag 10 10"),
                (20, cloud(1, 64, 60, one)), (20, "spray"), (25, "mute 1"),
                (40, "mute 0")], 70),
            # lag on a stored sound: grains start behind the scan head
            ObjectScenario("stored", dict(waveform=[i + 1.0 for i in range(L)],
                                          window=ones(64)), [
                (0, "lag 10 10"), (0, "steady 1"), (0, cloud(3, 500, 1, one)),
                (0, "spray"), (10, "scan 1"), (10, "lag 5 20"),
                (10, "spray")], 40),
        ]
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for c in cases:
            c.check(self, r)
        self.assertEqual(r.console[:9], [
            "error: devuziz~: record takes 0 (freeze) or 1 (record)"] * 5 + [
            "error: devuziz~: lag takes 2 numbers: min max"] * 3 + [
            "error: devuziz~: lag: max is not a finite number"])
        for line in [
                "record 1: write head at 128 of 4410, 0 non-finite input "
                "samples written as 0",
                refused % ("grain", "1 grain", "it"),
                refused % ("grainpos", "1 grain", "it"),
                refused % ("spray", "8 grains", "them"),
                refused % ("pitchspray", "8 grains", "them"),
                # 63 not-a-numbers and 63 infinities in 6336 samples
                "record 1: write head at 1926 of 4410, 126 non-finite input "
                "samples written as 0"]:
            self.assertEqual(r.console.count(line), 1, line)
        # the info before any record 1 has no line about the input
        self.assertEqual(r.console[9:12], ["0 active grains",
                                           "wavename refusals-waveform",
                                           "windowname refusals-window"])
        left = r.rec["single-L"]
        # position 0, 320 samples after the take began: moved to its start
        self.assertEqual(left[320:323], [3.0, 4.0, 5.0])
        # 0.9 of the buffer is ahead of the head at 640: moved back to the
        # take's start too; 0.1 (441), at twice the speed, is safe
        self.assertEqual(left[640], 3.0)
        self.assertEqual(left[960:962], [442.0, 444.0])
        wild_left = r.rec["wild-L"]
        self.assertTrue(all(math.isfinite(v) for v in wild_left))
        self.assertIn(f32(1e18), wild_left)

    def test_the_buffer_changing_under_a_take(self):
        # A resize or another array starts a new take: the head wraps into
        # the new length and grains read only what is written from then on.
        # A DSP restart, an upsampled block~ and a new sample rate keep the
        # take; lags count in the object's own samples.
        L = 4410
        p = Patch()
        p.array("window", ones(64))
        p.array("other", L)
        checks = {}

        def counted(name, target, messages, sub=None):
            where = sub or p
            where.array(name + "-w", L)
            source = where.chain(COUNTER)
            d = where.devuziz("%s-w window" % name, "to-" + name)
            where.connect(source, 0, d, 0)
            for block, m in messages:
                p.send(block, m, receiver="to-" + name)
            where.record(d, 0, name, 64 * 60)
            checks[name] = d

        one = speed_hz(1, L)
        grains = [(0, "record 1"), (0, "steady 1"), (0, "lag 10 10"),
                  (0, cloud(1, 64, 3, one))]
        counted("resize", None, grains + [
            (20, "spray"), (30, "spray"), (31, "info"),
            (31, cloud(1, 64, 3, speed_hz(1, 2 * L))), (33, "spray")])
        p.at(30, "resize-w resize 8820")
        counted("setbuf", None, grains + [(20, "spray"), (30, "setbuf other "
                                                         "window"),
                                          (31, "spray"), (31, "info"),
                                          (40, "spray")])
        counted("restart", None, grains + [(20, "spray"), (31, "info"),
                                           (40, "spray")])
        p.at(30, "pd dsp 0")
        p.at(30, "pd dsp 1")
        up = p.subpatch("up", "64 1 2")
        counted("upsampled", None, grains + [(20, "spray"), (40, "info")],
                sub=up)
        rate = p.subpatch("rate", "64 1 1")
        counted("newrate", None, grains + [(20, "spray"), (30, "spray"),
                                           (41, "info")], sub=rate)
        rate.set_block(29, "64 1 2")
        p.at(29, "pd dsp 0")
        p.at(29, "pd dsp 1")
        r = p.run(rate=RATE)
        info = [l for l in r.console if l.startswith("record")]
        self.assertEqual(info, [
            "record 1: write head at %d of %d, 0 non-finite input samples "
            "written as 0" % (w, length) for w, length in [
                # resized at 1920 into 8820: the head stays where it was
                (1984, 8820), (1984, 4410), (1984, 4410),
                # 40 blocks of 64 at twice the rate: 5120 samples
                (5120 % L, L),
                # 29 blocks at the rate, 12 at twice it
                (29 * 64 + 12 * 128, L)]])
        # 441 samples behind while the take holds them; a grain placed
        # before the take moved on keeps its course
        for name, t in (("resize", 1280), ("resize", 1920), ("setbuf", 1280),
                        ("setbuf", 2560), ("restart", 1280),
                        ("restart", 2560), ("newrate", 1280)):
            self.assertEqual(r.rec[name][t], counter(t - 441), (name, t))
        # just after a new take began at 1920, grains are moved to its start
        self.assertEqual(r.rec["resize"][33 * 64], counter(1922))
        self.assertEqual(r.rec["setbuf"][1984], counter(1922))
        # twice the rate: 10 ms is 882 of the subpatch's samples
        self.assertEqual(r.rec["upsampled"][2560], counter(2560 - 882))
        t = 29 * 64 + 128  # the rate changed after 29 blocks
        self.assertEqual(r.rec["newrate"][t], counter(t - 882))

if __name__ == "__main__":
    unittest.main()
