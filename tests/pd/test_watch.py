"""What a patch sees of the grains: "watch" fills an array with the
sounding grains (each at its place in the waveform, at its amplitude) and
another with the scan head, at once and then every 50 ms from a clock; in
the real Pd."""

import unittest

from pdharness import Patch, PdTestCase, ones

L = 20000  # a grain at 2.205 Hz reads one sample per sample at 44100 Hz
POINTS = 100


def watched(messages, reads, blocks=None, rate=None):
    """One object and two watch arrays; `reads` are the blocks after which
    both arrays are printed, at `rate` (Pd's own if None). Returns the
    console."""
    p = Patch()
    p.array("waveform", ones(L))
    p.array("window", ones(64))
    p.array("g", POINTS)
    p.array("h", POINTS)
    p.devuziz()
    r = p.obj("r show")
    t = p.obj("t b b")
    for name, outlet in (("h", 0), ("g", 1)):
        get = p.obj("array get " + name)
        show = p.obj("print " + name)
        p.connect(t, outlet, get, 0)
        p.connect(get, 0, show, 0)
    p.connect(r, 0, t, 0)
    for block, message in messages:
        p.at(block, message)
    for block in reads:
        p.at(block, "show bang")
    return p.run(blocks=blocks, rate=rate).console


def nonzero(console, name):
    """{index: value} of each printing of an array, in order."""
    out = []
    for line in console:
        if line.startswith(name + ": "):
            values = [float(v) for v in line.split()[1:]]
            out.append({i: v for i, v in enumerate(values) if v})
    return out


class Watch(PdTestCase):
    def test_the_grains_and_the_head_where_they_are(self):
        console = watched(
            [(0, "d seek 0.5"), (0, "d scan 1"),
             (0, "d grainpos 1000 2.205 0.5 0 0.25"),
             (0, "d grainpos 1000 2.205 -0.75 0 0.9"),
             (0, "d watch g h")],
            reads=[1, 36, 740], blocks=760, rate=44100)
        self.assertEqual(nonzero(console, "g"), [
            # at once: the two grains where they start
            {25: 0.5, 90: 0.75},
            # the tick at 50 ms (2205 samples), after 34 blocks of 64:
            # each has read 2176 samples on
            {(5000 + 2176) // 200: 0.5, (18000 + 2176 - L) // 200: 0.75},
            # the tick after their second (44100 samples) has ended them
            {}])
        self.assertEqual(nonzero(console, "h"), [
            {50: 1.0}, {int((0.5 + 2205 / L) * POINTS): 1.0},
            {int((0.5 + 21 * 2205 / L - 2) * POINTS): 1.0}])

    def test_opt_in_and_stop(self):
        # Untouched without watch; after "watch" alone, no tick writes
        # them again (g is cleared by hand after the stop).
        console = watched(
            [(0, "d grainpos 1000 2.205 0.5 0 0.25"), (0, "g const 0.25"),
             (2, "d watch g"), (3, "d watch"), (3, "g const 0"),
             (4, "d watch 1"), (4, "d watch nosuch h")],
            reads=[1, 2, 40], blocks=60)
        self.assertEqual(nonzero(console, "g"),
                         [{i: 0.25 for i in range(POINTS)}, {25: 0.5}, {}])
        self.assertIn("error: devuziz~: watch takes the names of one or two "
                      "arrays", console)
        # a missing array is skipped, the other still filled
        self.assertEqual(nonzero(console, "h")[-1], {0: 1.0})


if __name__ == "__main__":
    unittest.main()
