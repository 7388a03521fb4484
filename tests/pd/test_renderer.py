"""The renderer's timing, gains, read positions, slot order, mute, and the
grains whose steps or positions would lead a plain loop outside a table or
into a hang. Every scenario is also checked against the exact model."""

import math
import random
import unittest

from devuziz_model import (ObjectScenario as Scenario, f32, horizon_for,
                           pan_gains,
                         run_scenarios)
from pdharness import PdTestCase, ones, ramp

RATE = 44100.0
# Frequencies whose waveform step is exactly 1 table sample per output
# sample, for a 64- and a 1024-sample table at 44100 Hz.
STEP1_64 = 689.0625
STEP1_1024 = 43.06640625


def counted(n, start=1.0):
    """A ramp that starts at `start`, so that index 0 is not silent."""
    return [start + i for i in range(n)]


def cloud(onset, freq, dur_ms, amp=1, pan=0):
    """Messages for a steady two-grain cloud of fixed values, whose grains
    are written with delays 0 and `onset`."""
    h = horizon_for(2 * onset, RATE)
    return ["grist 2 %r %r %r %r %r %r %r %r %r"
            % (h, freq, freq, pan, pan, amp, amp, dur_ms, dur_ms),
            "steady 1", "spray"]


def at(block, *texts):
    return [(block, t) for t in texts]


class Renderer(PdTestCase):
    @classmethod
    def setUpClass(cls):
        flat = dict(waveform=ones(64), window=ones(64))
        scenarios = []

        def case(name, messages, blocks, arrays=flat, **more):
            scenarios.append(Scenario(name, arrays, messages, blocks, **more))

        # timing
        case("one-ms", at(0, "grain 1 440 1 0", "info") + at(1, "info"), 2)
        case("two-before-block",
             at(0, "grain 1 440 0.25 0", "grain 1 440 0.25 0")
             + at(1, "grain 1 440 0.25 0"), 3)
        # onsets: delay d first sounds at sample d - 1, 0 or less at 0
        for d in (1, 3, 64, 65, -5):
            case("delay%d" % d, at(0, *cloud(d, 440, 0.5)), 3)
        for name, pan in (("pan-0", 0), ("pan-half", 0.5), ("pan-1", 1)):
            case(name, at(0, "grain 2 440 1 %r" % pan), 2)
        # read positions through ramps
        case("step-1", at(0, "grain 3 %r 1 0" % STEP1_64), 3,
             dict(waveform=ramp(64), window=ones(64)))
        case("step-fraction", at(0, "grain 20 1000 0.5 0.25"), 15,
             dict(waveform=ramp(64), window=ones(64)))
        case("step-whole-table", at(0, "grain 2 44100 1 0"), 2,
             dict(waveform=counted(64), window=ones(64)))
        case("window-ramp", at(0, "grain 3 440 1 0"), 3,
             dict(waveform=ones(64), window=ramp(64)))
        # slot order of the additions, visible in 32-bit rounding
        case("order-small-first", at(0, "grain 2 440 1 0", "grain 2 440 1e8 0",
                                     "grain 2 440 -1e8 0"), 2)
        case("order-small-last", at(0, "grain 2 440 1e8 0",
                                    "grain 2 440 -1e8 0", "grain 2 440 1 0"),
             2)
        # mute: nothing moves, a grain written meanwhile waits
        case("mute", at(0, "grain 5 %r 1 0" % (STEP1_64 / 2))
             + at(1, "mute 1", "info")
             + at(2, "grain 2 %r 1 0" % (STEP1_64 / 2))
             + at(4, "mute 0", "info"), 6,
             dict(waveform=ramp(128), window=ones(64)))
        case("mute-waiting", at(0, *cloud(100, 440, 0.5)) + at(1, "mute 1")
             + at(3, "mute 0"), 5)
        # the inlet's signal never reaches the outlets
        case("inlet-ignored", at(1, "grain 1 440 1 0"), 2, inlet="sig~ 0.5")
        # many overlapping grains on uneven tables, against the model only
        rng = random.Random(7)
        mix = [(rng.randrange(6), "grain %d %r %r %r" % (
            rng.choice([1, 2, 3, 7, 15]), f32(rng.uniform(20, 9000)),
            f32(rng.uniform(-1, 1)), f32(rng.random()))) for _ in range(40)]
        case("mix", sorted(mix, key=lambda m: m[0]), 20,
             dict(waveform=[f32(math.sin(i * 0.3) * 0.8) for i in range(97)],
                  window=[f32(math.sin(math.pi * i / 50) ** 2)
                          for i in range(50)]))
        cls.scenarios = {s.name: s for s in scenarios}
        cls.result, cls.expected_console = run_scenarios(scenarios)

    def recorded(self, name):
        return self.scenarios[name].recorded(self.result)

    def test_every_scenario_matches_the_model(self):
        for name, s in self.scenarios.items():
            with self.subTest(name):
                left, right = s.recorded(self.result)
                self.assertEqual(left, s.model.left)
                self.assertEqual(right, s.model.right)
        self.assertConsole(self.result, self.expected_console)

    def test_a_one_ms_grain_is_44_samples_and_then_free(self):
        left, right = self.recorded("one-ms")
        self.assertEqual(left, ones(44) + [0.0] * 84)
        self.assertEqual(right, [0.0] * 128)
        self.assertEqual(self.result.console[:6],
                         ["1 active grains", "wavename one-ms-waveform",
                          "windowname one-ms-window", "0 active grains",
                          "wavename one-ms-waveform",
                          "windowname one-ms-window"])

    def test_grains_sent_before_a_block_start_at_its_first_sample(self):
        left, _ = self.recorded("two-before-block")
        self.assertEqual(left[:44], [0.5] * 44)
        self.assertEqual(left[44:64], [0.0] * 20)
        self.assertEqual(left[64:108], [0.25] * 44)

    def test_pan_gains(self):
        for pan in (0, 0.5, 1):
            with self.subTest(pan=pan):
                name = {0: "pan-0", 0.5: "pan-half", 1: "pan-1"}[pan]
                left, right = self.recorded(name)
                gains = pan_gains(pan)
                self.assertEqual((left[0], right[0]), gains)
                self.assertEqual(set(left[:88]), {gains[0]})
                self.assertEqual(set(right[:88]), {gains[1]})
        # 1.5707963268 is not pi/2: pan 1 leaks a trace into the left
        self.assertEqual(pan_gains(0), (1.0, 0.0))
        self.assertEqual(pan_gains(0.5), (f32(0.70710677), f32(0.70710677)))
        self.assertTrue(-6e-12 < pan_gains(1)[0] < -4e-12)

    def test_steps_seen_through_ramps(self):
        left, _ = self.recorded("step-1")
        self.assertEqual(left[:132], ramp(64) + ramp(64) + ramp(4))
        left, _ = self.recorded("step-whole-table")
        self.assertEqual(left[:88], ones(88))
        left, _ = self.recorded("window-ramp")
        self.assertEqual(left[:132],
                         [float(math.floor(j * f32(64 / 132)))
                          for j in range(132)])

    def test_contributions_are_added_in_slot_order(self):
        left, _ = self.recorded("order-small-first")
        self.assertEqual(left[:88], [0.0] * 88)  # 1 + 1e8 rounds to 1e8
        left, _ = self.recorded("order-small-last")
        self.assertEqual(left[:88], ones(88))

    def test_mute_freezes_and_resumes(self):
        left, _ = self.recorded("mute")
        self.assertEqual(left[:64], ramp(64))
        self.assertEqual(left[64:256], [0.0] * 192)
        # the first grain goes on from 64, the second starts at 0
        self.assertEqual(left[256:320], [64.0 + 2 * j for j in range(64)])
        console = [l for l in self.result.console
                   if l.endswith("active grains")]
        self.assertIn("1 active grains", console)
        self.assertIn("2 active grains", console)

    def test_a_waiting_grain_keeps_its_delay_while_muted(self):
        # onset at sample 99, 64 samples of it passed before the mute
        left, _ = self.recorded("mute-waiting")
        expected = [0.0] * 320
        expected[:22] = ones(22)
        expected[192 + 35:192 + 57] = ones(22)
        self.assertEqual(left, expected)

    def test_the_inlet_signal_is_never_read(self):
        left, right = self.recorded("inlet-ignored")
        self.assertEqual(left, [0.0] * 64 + ones(44) + [0.0] * 20)
        self.assertEqual(right, [0.0] * 128)

    def test_delays_count_down_to_their_onsets(self):
        # grain 0 of each cloud sounds at 0..21, grain 1 from its onset
        onsets = {1: 0, 3: 2, 64: 63, 65: 64, -5: 0}
        for d, onset in onsets.items():
            with self.subTest(delay=d):
                left, _ = self.recorded("delay%d" % d)
                expected = [0.0] * 192
                for start in (0, onset):
                    for j in range(start, start + 22):
                        expected[j] += 1.0
                self.assertEqual(left, expected)


class Faults(PdTestCase):
    """Steps and positions that would send a plain loop outside a table or
    into a hang: each ends in reads inside the table, or in silence."""

    @classmethod
    def setUpClass(cls):
        W64 = ones(64)
        table = dict(waveform=counted(64), window=W64)
        scale_cloud = ["grist 1 10 1 1 0 0 1 1 10 10", "steady 1",
                       "pitchspray"]

        def scale(name, expr, value):
            return Scenario(name, table,
                            [(0, "setscale $1 $1", expr, value)]
                            + at(0, *scale_cloud), 8)

        scenarios = [
            Scenario("huge", table, at(0, "grain 10 1e30 1 0"), 8),
            scale("inf", "pow(10, 39)", math.inf),
            scale("nan", "sqrt(-1)", math.nan),
            Scenario("backwards", table,
                     at(0, "setscale -689.0625 -689.0625", *scale_cloud), 8),
            Scenario("huge-backwards", table,
                     at(0, "setscale -1e30 -1e30", *scale_cloud), 8),
            # a block-end position that rounds up to the table's length
            Scenario("rounds-to-end", table,
                     at(0, *cloud(3, 711.290283203125, 2)), 3),
            # a block-end window position that rounds up to the window's
            # length: that grain is over without a further sample
            Scenario("window-rounds-to-end", dict(waveform=ones(64),
                                                  window=W64),
                     at(0, *cloud(7, 440, 1.3151928186416626)), 2),
            Scenario("shorter-wave",
                     dict(waveform=ramp(1024), short=ramp(100), window=W64),
                     at(0, "grain 100 %r 1 0" % STEP1_1024)
                     + at(10, "setbuf short window"), 14),
            Scenario("shorter-window",
                     dict(waveform=ones(64), window=W64, tiny=ones(4)),
                     at(0, "grain 100 440 1 0")
                     + at(10, "setbuf waveform tiny", "info"), 12),
            # a finished grain is busy again against a longer window
            Scenario("longer-window",
                     dict(waveform=ones(64), window=W64, long=ones(128)),
                     at(0, "grain 1 440 1 0") + at(2, "info")
                     + at(2, "setbuf waveform long", "info"), 4),
        ]
        cls.scenarios = {s.name: s for s in scenarios}
        cls.result, cls.expected_console = run_scenarios(scenarios)
        # at 500 Hz a 1 ms grain is 0 samples: an infinite window step
        cls.slow = Scenario("zero-samples",
                            dict(waveform=ones(64), window=W64),
                            at(0, "grain 1 440 1 0") + at(1, "info"), 2, 500)
        cls.slow_result, cls.slow_console = run_scenarios([cls.slow], 500)

    def recorded(self, name):
        return self.scenarios[name].recorded(self.result)

    def test_every_scenario_matches_the_model(self):
        for name, s in list(self.scenarios.items()) + [
                ("zero-samples", self.slow)]:
            with self.subTest(name):
                result = self.slow_result if s is self.slow else self.result
                left, right = s.recorded(result)
                self.assertEqual(left, s.model.left)
                self.assertEqual(right, s.model.right)
        self.assertConsole(self.result, self.expected_console)
        self.assertConsole(self.slow_result, self.slow_console)

    def test_huge_and_non_finite_steps_read_inside_the_table(self):
        inside = set(counted(64))
        for name, length in (("huge", 441), ("inf", 441), ("nan", 441),
                             ("huge-backwards", 441)):
            with self.subTest(name):
                left, _ = self.recorded(name)
                self.assertTrue(set(left[:length]) <= inside, left[:length])
                self.assertEqual(left[length:], [0.0] * (512 - length))
        # an infinite or not-a-number position restarts at the first sample
        self.assertEqual(self.recorded("inf")[0][:441], ones(441))
        self.assertEqual(self.recorded("nan")[0][:441], ones(441))

    def test_a_negative_step_plays_backwards(self):
        left, _ = self.recorded("backwards")
        self.assertEqual(left[:128],
                         2 * ([1.0] + [float(v) for v in range(64, 1, -1)]))

    def test_a_position_rounded_up_to_the_end_reads_the_first_sample(self):
        left, _ = self.recorded("rounds-to-end")
        # grain 0 reads index 2 (value 3), grain 1 wraps to index 0 (value 1)
        self.assertEqual(left[64], 4.0)

    def test_a_window_position_rounded_up_to_the_end_frees_the_slot(self):
        # both grains are 58 samples long: the one that starts at 0 ends
        # inside the block after 59, the one at 6 at the block's end
        left, _ = self.recorded("window-rounds-to-end")
        self.assertEqual(left[:6], ones(6))
        self.assertEqual(left[6:59], [2.0] * 53)
        self.assertEqual(left[59:], ones(5) + [0.0] * 64)

    def test_rebinding_a_shorter_waveform_wraps_stored_positions(self):
        left, _ = self.recorded("shorter-wave")
        self.assertEqual(left[:640], ramp(640))
        self.assertEqual(left[640:896], [float((640 + j) % 100)
                                          for j in range(256)])

    def test_rebinding_a_shorter_window_frees_the_slot(self):
        left, _ = self.recorded("shorter-window")
        self.assertEqual(left[:640], ones(640))
        self.assertEqual(left[640:], [0.0] * 128)

    def test_a_longer_window_takes_a_finished_grain_up_again(self):
        left, _ = self.recorded("longer-window")
        self.assertEqual(left[:128], ones(44) + [0.0] * 84)
        self.assertEqual(left[128:172], ones(44))
        self.assertEqual(left[172:], [0.0] * 84)

    def test_an_infinite_window_step_gives_exactly_one_sample(self):
        left, right = self.slow.recorded(self.slow_result)
        self.assertEqual(left, [1.0] + [0.0] * 127)
        self.assertEqual(right, [0.0] * 128)
        self.assertEqual(self.slow_result.console[0], "0 active grains")


if __name__ == "__main__":
    unittest.main()
