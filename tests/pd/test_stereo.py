"""A stereo source: -right NAME, "right NAME" and "width W". Every grain
reads both arrays at the same positions; at width 1 each outlet carries its
own array, at 0 both carry the mean, between a blend, and pan balances the
pair. Each stereo object is checked against mono objects of the same patch
that read tables holding what its two sides should read: where the blend
is a float (the tables' values are chosen so) the samples are the same bit
for bit."""

import unittest

from devuziz_model import ObjectScenario, run_scenarios
from pdharness import Patch, PdTestCase, ones

RATE = 44100
N = 64
LEFT = [float(4 * i) for i in range(N)]
RIGHT = [float(4 * ((37 * i + 11) % N)) - 128 for i in range(N)]
# a window that is not flat, so that amplitude x window is no plain copy
WINDOW = [1.0 - abs(i - 31.5) / 32 for i in range(N)]


def blend(width, left, right):
    """The two sides' tables at `width`: exact floats for these values."""
    near, far = (1 + width) / 2, (1 - width) / 2
    return ([near * a + far * b for a, b in zip(left, right)],
            [far * a + near * b for a, b in zip(left, right)])


def stereo_patch():
    """A patch with the arrays L and R (the two channels) and window."""
    p = Patch()
    p.array("L", LEFT)
    p.array("R", RIGHT)
    p.array("window", WINDOW)
    return p


WIDTH = "error: devuziz~: width takes one number from 0 to 1%s; it stays 1"


class Stereo(PdTestCase):
    def pair(self, p, name, stereo_args, messages, width, tables=None,
             mono_messages=None, frames=3 * N):
        """A stereo object and the two mono objects its outlets should
        equal: the left outlet the first's, the right the second's."""
        left, right = tables or (LEFT, RIGHT)
        lt, rt = blend(width, left, right)
        p.array(name + "-l", lt)
        p.array(name + "-r", rt)
        objects = [(name, stereo_args, messages),
                   (name + "-ml", "%s-l window" % name,
                    mono_messages or messages),
                   (name + "-mr", "%s-r window" % name,
                    mono_messages or messages)]
        for receiver, args, msgs in objects:
            d = p.devuziz(args, receiver=receiver)
            p.record(d, 0, receiver + "-0", frames)
            p.record(d, 1, receiver + "-1", frames)
            for block, m in msgs:
                p.send(block, m, receiver=receiver)

    def check_pairs(self, r, names):
        for name in names:
            with self.subTest(name):
                left, right = r.rec[name + "-0"], r.rec[name + "-1"]
                self.assertEqual(left, r.rec[name + "-ml-0"])
                self.assertEqual(right, r.rec[name + "-mr-1"])
                self.assertTrue(any(left) or any(right))

    def test_the_width_law(self):
        # (width, pan, read mode): interpolated reads mix as exact floats
        # only at width 1 (elsewhere the mix of two reads is not the read
        # of the mix)
        cases = [(1, 0.5, 0), (1, 0, 0), (1, 1, 0), (1, 0.3, 1), (1, 0.5, 2),
                 (0, 0.5, 0), (0, 0.2, 0), (0.5, 0.5, 0), (0.5, 0.8, 0),
                 (0.25, 0, 0)]
        p = stereo_patch()
        names = []
        for i, (width, pan, mode) in enumerate(cases):
            name = "w%d" % i
            names.append(name)
            grain = "grain 4 %r 0.75 %r" % (300 + 97 * i, pan)
            self.pair(p, name, "L window -right R",
                      [(0, "width %r" % width), (0, "interpolate %d" % mode),
                       (0, grain)], width,
                      mono_messages=[(0, "interpolate %d" % mode),
                                     (0, grain)])
        # the width a grain started with stays while it sounds
        names.append("held")
        self.pair(p, "held", "L window -right R",
                  [(0, "width 0"), (0, "grain 4 440 1 0.5"),
                   (1, "width 1")], 0,
                  mono_messages=[(0, "grain 4 440 1 0.5")])
        r = p.run(rate=RATE)
        self.assertConsole(r, [])
        self.check_pairs(r, names)

    def test_mono_again_and_right_by_message(self):
        p = stereo_patch()
        grain = (0, "grain 4 440 1 0.3")
        objects = [("flagged", "L window -right R", [grain]),
                   ("message", "L window", [(0, "right R"), grain]),
                   ("mono", "L window", [grain]),
                   ("back", "L window -right R", [(0, "right"), grain]),
                   # a missing right array: the line, and mono reads
                   ("missing", "L window", [(0, "right nosuch"), grain]),
                   # refused widths keep the width of 1
                   ("refused", "L window -right R",
                    [(0, "width 1.5"), (0, "width -0.25"), (0, "width foo"),
                     (0, "width"), (0, "width 0 1"), grain])]
        for name, args, messages in objects:
            d = p.devuziz(args, receiver=name)
            p.record(d, 0, name + "-0", 3 * N)
            p.record(d, 1, name + "-1", 3 * N)
            for block, m in messages:
                p.send(block, m, receiver=name)
        p.devuziz("L window -right", receiver="bad")
        r = p.run(rate=RATE)

        def out(name):
            return r.rec[name + "-0"], r.rec[name + "-1"]
        self.assertConsole(r, [
            "error: devuziz~: -right takes the name of an array; the source "
            "stays mono",
            "error: devuziz~: nosuch: no such array",
            WIDTH % ", not 1.5", WIDTH % ", not -0.25", WIDTH % ", not foo",
            WIDTH % "", WIDTH % "",
        ])
        self.assertEqual(out("message"), out("flagged"))
        self.assertEqual(out("refused"), out("flagged"))
        self.assertNotEqual(out("flagged"), out("mono"))
        self.assertEqual(out("back"), out("mono"))
        self.assertEqual(out("missing"), out("mono"))

    def test_the_shorter_array_sets_the_wrap(self):
        p = Patch()
        short = 48
        p.array("L", LEFT)
        p.array("R", RIGHT[:short])
        p.array("window", WINDOW)
        # the mono objects read tables of the shorter length
        self.pair(p, "short", "L window -right R",
                  [(0, "grain 6 1500 1 0.5")], 1,
                  tables=(LEFT[:short], RIGHT[:short]), frames=5 * N)
        # and a longer right array is read only up to the waveform's end
        p.array("R2", RIGHT + [1000.0] * 16)
        self.pair(p, "long", "L window -right R2",
                  [(0, "grain 6 1500 1 0.5")], 1, frames=5 * N)
        r = p.run(rate=RATE)
        self.assertConsole(r, [])
        self.check_pairs(r, ["short", "long"])

    def test_recording_into_both_arrays(self):
        # the main inlet counts 1, 2, 3...; -right's inlet counts down from
        # -1: the right array holds the left's negation, and a grain at
        # pan 0.5 (equal gains) sounds the negation of its left side
        length = 256
        p = Patch()
        p.array("window", ones(N))
        p.array("L", [0.0] * length)
        p.array("R", [0.0] * length)
        p.array("L2", [0.0] * length)
        p.array("R2", [0.0] * length)
        up = p.chain(["sig~ 1", "rpole~ 1"])
        down = p.chain(["sig~ -1", "rpole~ 1"])
        d = p.devuziz("L window -right R -channels 2", receiver="two")
        p.connect(up, 0, d, 0)
        p.connect(down, 0, d, 1)
        # grains once the take fills the arrays, clear of the write head
        p.send(0, "record 1", "lag 1 2", "grist 4 10 100 100 0.5 0.5 1 1 3 3",
               receiver="two")
        p.send(5, "spray", receiver="two")
        p.send(8, "record 0", receiver="two")
        p.record(d, 0, "two-0", 12 * N)
        p.record(d, 1, "two-1", 12 * N)
        # without the flag a right array records the main inlet
        e = p.devuziz("L2 window", receiver="one")
        p.connect(up, 0, e, 0)
        p.send(0, "right R2", "record 1", receiver="one")
        p.send(8, "record 0", receiver="one")
        for name in ("L", "R", "L2", "R2"):
            p.keep(name, length)
        r = p.run(rate=RATE, blocks=4)
        self.assertConsole(r, [])
        left, right = r.rec["L"], r.rec["R"]
        self.assertTrue(all(left))
        self.assertEqual(right, [-v for v in left])
        self.assertTrue(all(r.rec["L2"]))
        self.assertEqual(r.rec["R2"], r.rec["L2"])
        out_l, out_r = r.rec["two-0"], r.rec["two-1"]
        self.assertTrue(any(out_l))
        self.assertEqual(out_r, [-v for v in out_l])

    def test_clouds_against_the_model(self):
        # clouds from a stereo source, each grain keeping the width it
        # started with while "width" moves, in every read mode, on two
        # outlets and on four; and a right array taken away and given back
        arrays = dict(waveform=LEFT, window=WINDOW, right=RIGHT,
                      short=RIGHT[:40])
        cloud = [(0, "grist 6 20 200 900 0 1 0.2 1 5 12"), (0, "spray"),
                 (2, "width 0.25"), (2, "spray"), (4, "width 0"),
                 (4, "spray"), (6, "width 0.75"), (6, "spray")]
        cases = [ObjectScenario("c%d" % mode, arrays,
                                [(0, "right right"), (0, "interpolate %d" % mode)]
                                + cloud, 16)
                 for mode in range(4)]
        cases.append(ObjectScenario(
            "four", arrays, [(0, "right right")] + cloud
            + [(8, "right"), (8, "spray"), (10, "right short"), (10, "spray")],
            16, flags="-channels 4"))
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s in cases:
            s.check(self, r)

    def test_trigger_grains_over_four_outlets(self):
        # one rise, one grain at pan 0.4 of four outlets: channels 1 and 2
        # at gains of 0.2 of the way; the stereo object's channel 1 is the
        # left side's, channel 2 the right side's
        p = stereo_patch()
        rise = p.obj("sig~ 1")
        names = [("st", "L window -right R"), ("ml", "L window"),
                 ("mr", "R window")]
        for name, tables in names:
            d = p.devuziz(tables + " -trigger -channels 4 -seed 5",
                          receiver=name)
            p.connect(rise, 0, d, 2 if name == "st" else 1)
            p.send(0, "grist 1 10 500 500 0.4 0.4 1 1 3 3", receiver=name)
            for c in range(4):
                p.record(d, c, "%s-%d" % (name, c), 3 * N)
        r = p.run(rate=RATE)
        self.assertConsole(r, [])
        st = [r.rec["st-%d" % c] for c in range(4)]
        self.assertTrue(any(st[1]) and any(st[2]))
        self.assertEqual(st[1], r.rec["ml-1"])
        self.assertEqual(st[2], r.rec["mr-2"])
        self.assertFalse(any(st[0]) or any(st[3]))


if __name__ == "__main__":
    unittest.main()
