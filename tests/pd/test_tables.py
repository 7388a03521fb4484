"""Binding the two tables at DSP starts and by "setbuf", the silence while
a table is unbound, and what a DSP restart keeps or drops."""

import unittest

from devuziz_model import ObjectScenario as Scenario, run_scenarios
from pdharness import Patch, PdTestCase, ones, ramp

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100

VALID = "You need some valid buffers"
UNBOUND = "error: devuziz~: grain: no grains while the tables are not bound"
STEP1_64 = 689.0625


def missing(name):
    return "error: devuziz~: %s: no such array" % name


class DspStart(PdTestCase):
    CASES = [
        # (creation args, arrays in the patch, console at the DSP start)
        ("", ("waveform", "window"), []),
        ("", ("waveform",), [missing("window"), VALID]),
        ("", ("window",), [missing("waveform"), VALID]),
        ("foo bar", ("waveform", "window"),
         [missing("foo"), missing("bar"), VALID]),
    ]

    def test_binding_at_dsp_start(self):
        for args, arrays, lines in self.CASES:
            with self.subTest(args=args, arrays=arrays):
                p = Patch()
                for name in arrays:
                    p.array(name, ones(64))
                d = p.devuziz(args)
                # the inlet shares its buffer with the left outlet
                p.connect(p.obj("sig~ 0.5"), 0, d, 0)
                p.send(0, "grain 1 440 1 0")
                p.record(d, 0, "L", 64)
                p.record(d, 1, "R", 64)
                r = p.run(rate=RATE)
                bound = not lines
                self.assertConsole(r, lines + ([] if bound else [UNBOUND]))
                self.assertEqual(r.rec["L"],
                                 ones(44) + [0.0] * 20 if bound else
                                 [0.0] * 64)
                self.assertEqual(r.rec["R"], [0.0] * 64)

    def test_setbuf_cannot_wake_the_silence_routine(self):
        p = Patch()
        p.array("waveform", ramp(64))
        p.array("window", ones(64))
        d = p.devuziz("waveform nowindow")
        p.send(0, "setbuf waveform window", "grain 1 %r 1 0" % STEP1_64,
               "info")
        p.send(2, "info")
        p.record(d, 0, "L", 192)
        r = p.run()
        info = ["1 active grains", "wavename waveform",
                "windowname nowindow"]
        self.assertConsole(r, [missing("nowindow"), VALID] + 2 * info)
        self.assertEqual(r.rec["L"], [0.0] * 192)


class Setbuf(PdTestCase):
    """"setbuf" while the renderer runs, each against the exact model."""

    @classmethod
    def setUpClass(cls):
        def arrays(**more):
            return dict(waveform=ramp(128), window=ones(64), **more)

        grain = "grain 20 %r 1 0" % (STEP1_64 / 2)  # one position a sample
        scenarios = [
            Scenario("switch", arrays(other=[1000.0 + i for i in range(128)]),
                     [(0, grain), (2, "setbuf other window"), (2, "info")],
                     4),
            # with a table unbound: silence, and every grain holds still
            Scenario("no-window", arrays(),
                     [(0, grain), (1, "setbuf waveform"),
                      (3, "setbuf waveform window")], 6),
            Scenario("no-names", arrays(),
                     [(0, grain), (1, "setbuf"), (2, "info"),
                      (3, "setbuf waveform window")], 6),
            Scenario("unknown", arrays(),
                     [(0, grain), (1, "setbuf nosuch window"),
                      (3, "setbuf waveform window")], 6),
        ]
        cls.scenarios = {s.name: s for s in scenarios}
        cls.result, cls.console = run_scenarios(scenarios)

    def recorded(self, name):
        return self.scenarios[name].recorded(self.result)

    def test_every_scenario_matches_the_model(self):
        for name, s in self.scenarios.items():
            with self.subTest(name):
                self.assertEqual(s.recorded(self.result),
                                 (s.model.left, s.model.right))
        self.assertConsole(self.result, self.console)

    def test_the_console(self):
        self.assertConsole(self.result, [
            missing("nosuch"),
            "1 active grains", "wavename switch-waveform",
            "windowname switch-window",
            # with no window bound every slot counts as free
            "0 active grains", "wavename no-names-waveform",
            "windowname no-names-window"])

    def test_the_next_block_reads_the_new_table(self):
        left, _ = self.recorded("switch")
        self.assertEqual(left[:128], ramp(128))
        self.assertEqual(left[128:256], [1000.0 + i for i in range(128)])

    def test_silence_while_a_table_is_unbound_then_resume(self):
        for name in ("no-window", "no-names", "unknown"):
            with self.subTest(name):
                left, _ = self.recorded(name)
                self.assertEqual(left[:64], ramp(64))
                self.assertEqual(left[64:192], [0.0] * 128)
                self.assertEqual(left[192:256], ramp(128)[64:])


class DspRestart(PdTestCase):
    def test_same_rate_keeps_grains_and_binds_the_stored_names(self):
        p = Patch()
        p.array("waveform", ramp(128))
        p.array("window", ones(64))
        p.array("other", [1000.0 + i for i in range(128)])
        d = p.devuziz()
        p.send(0, "grain 20 %r 1 0" % (STEP1_64 / 2), "setbuf other window")
        p.at(1, "pd dsp 0")
        p.at(1, "pd dsp 1")
        p.send(1, "info")
        p.record(d, 0, "L", 192)
        r = p.run(rate=RATE)
        self.assertConsole(r, ["1 active grains", "wavename waveform",
                               "windowname window"])
        self.assertEqual(r.rec["L"][:64], [1000.0 + i for i in range(64)])
        self.assertEqual(r.rec["L"][64:192], ramp(128)[64:] + ramp(64))

    def test_another_rate_converts_and_drops_grains(self):
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        sub = p.subpatch("up", "64 1 1")
        d = sub.devuziz()
        p.send(0, "grain 1000 440 1 0")
        # the object now runs at twice Pd's rate
        sub.set_block(1, "64 1 2")
        p.at(1, "pd dsp 0")
        p.at(1, "pd dsp 1")
        p.send(1, "info", "grain 1 440 1 0")
        sub.record(d, 0, "L", 256, start_block=1)
        p.send(3, "info")
        r = p.run(rate=RATE)
        self.assertConsole(r, 2 * ["0 active grains", "wavename waveform",
                                   "windowname window"])
        # 1 ms at 88200 Hz are 88 samples
        self.assertEqual(r.rec["L"], ones(88) + [0.0] * 168)

    def test_a_new_rate_waits_for_both_tables(self):
        p = Patch()
        p.array("waveform", ones(64))
        holder = p.subpatch("holder")
        holder.obj("array define window 64")
        p.at(0, "window const 1")
        sub = p.subpatch("up", "64 1 1")
        d = sub.devuziz()
        p.send(0, "grain 1000 440 1 0")
        # the window gone, then twice the rate: each rebuilds the chain,
        # and with a table missing only the binding happens
        p.at(1, "pd-holder clear")
        sub.set_block(1, "64 1 2")
        # the window back (so is creating it): now the rate is taken and
        # the pool dropped
        p.at(2, "pd-holder obj 10 10 array define window 64")
        p.at(2, "window const 1")
        p.send(2, "info", "grain 1 440 1 0")
        sub.record(d, 0, "L", 128, start_block=2)
        r = p.run(rate=RATE)
        self.assertConsole(r, 2 * [missing("window"), VALID] + [
                               "0 active grains",
                               "wavename waveform", "windowname window"])
        self.assertEqual(r.rec["L"], ones(88) + [0.0] * 40)

    def test_resizing_a_bound_array_rebinds_it(self):
        p = Patch()
        p.array("waveform", ramp(100))
        p.array("window", ones(64))
        d = p.devuziz()
        p.send(0, "grain 20 441 1 0")  # one position a sample
        p.at(1, "waveform resize 50")
        p.record(d, 0, "L", 192)
        r = p.run(rate=RATE)
        self.assertConsole(r, [])
        self.assertEqual(r.rec["L"], ramp(64) + ramp(50)[14:] + ramp(50)
                         + ramp(50)[:42])


if __name__ == "__main__":
    unittest.main()
