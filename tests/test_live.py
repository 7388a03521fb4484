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
from pdharness import Patch, PdTestCase, ones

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
            # while recording, scan and seek change nothing
            live("scanning", L, [(0, "record 1"), (0, "steady 1"),
                                 (0, cloud(1, 64, 1, one)), (0, "lag 10 10"),
                                 (10, "scan -2"), (10, "seek 0.7"),
                                 (12, "spray"), (12, "info")], 20),
        ]
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s in cases:
            with self.subTest(s.name):
                left, right = s.recorded(r)
                self.assertEqual(left, s.model.left)
                self.assertEqual(right, s.model.right)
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
        # line per cloud.
        L, frames = 22050, 80000
        limit = L - BLOCK - LIVE_BEHIND + 1
        cases, plans = [], {}
        speeds = (0.25, 1, 2, 4, -1)
        for mode in (0, 1, 2):
            for speed in speeds:
                for ms in (20, 150):
                    for lag in (0, 50, 480):
                        name = "m%d_s%s_d%d_l%d" % (mode, speed, ms, lag)
                        name = name.replace(".", "_").replace("-", "n")
                        spacing = int(ms * 44.1) + 300
                        events = frames // spacing - 1
                        freq = speed_hz(abs(speed), L)
                        messages = ["record 1", "steady 1",
                                    "interpolate %d" % mode,
                                    "lag %d %d" % (lag, lag),
                                    cloud(events, spacing, ms, freq)]
                        if speed < 0:  # a scale cloud reads backwards
                            messages += ["setscale %r %r" % (-freq, -freq),
                                         "pitchspray"]
                        else:
                            messages.append("spray")
                        p = dict(speed=speed, ms=ms, spacing=spacing,
                                 events=events)
                        plans[name] = p
                        cases.append((name, messages))
        patch = Patch()
        source = None
        for text in COUNTER:
            o = patch.obj(text)
            if source is not None:
                patch.connect(source, 0, o, 0)
            source = o
        for name, messages in cases:
            patch.array(name + "-w", L)
            d = patch.devuziz("%s-w window" % name, "to-" + name)
            patch.connect(source, 0, d, 0)
            patch.send(0, *messages, receiver="to-" + name)
            patch.record(d, 0, name, frames)
        patch.array("window", ones(64))
        r = patch.run()
        refused = [l for l in r.console if "refused" in l]
        checked = set()
        bad = []
        for name, _ in cases:
            p = plans[name]
            left, speed = r.rec[name], p["speed"]
            D = int(p["ms"] * 0.001 * RATE)
            step_tol = 1.0 if name.startswith("m0") else 0.02
            horizon = p["events"] * p["spacing"]
            for k in range(p["events"]):
                delay = k * horizon // p["events"]
                t0 = max(delay - 1, 0)
                grain = left[t0:t0 + D - 1]
                if not any(grain):
                    continue  # refused
                checked.add(name)
                previous = None
                for i, v in enumerate(grain):
                    behind = counter(t0 + i) - v
                    if not LIVE_AHEAD <= behind <= limit or (
                            previous is not None
                            and abs(v - previous - speed) >= step_tol):
                        bad.append((name, k, t0 + i, previous, v))
                    previous = v
        self.assertEqual(bad[:10], [])
        # Two octaves up for 150 ms travels 3 * 6615 samples towards the
        # head, nearly the buffer: only grains that start early enough
        # after the take began fit, and so on; the rest are refused.
        unplayed = {n for n, _ in cases} - checked
        self.assertEqual(unplayed, set())
        self.assertTrue(all(l.startswith("error: devuziz~: ") for l in
                            refused), refused)
        self.assertLessEqual(len(refused), len(cases))


if __name__ == "__main__":
    unittest.main()
