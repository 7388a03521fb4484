"""Every patch of examples/ in the real Pd: it loads without a complaint
and, once DSP is on, plays by itself (its dac~ is swapped for a tap that
the test records)."""

import glob
import math
import os
import re
import shutil
import tempfile
import unittest

from pdharness import Patch, PdTestCase

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EXAMPLES = sorted(glob.glob(os.path.join(ROOT, "examples", "*.pd")))
RATE = 44100


def tap(channels):
    """A stand-in for a dac~ of `channels` outputs: the odd outputs (1, 3,
    ...) summed into tap-left, the even ones into tap-right."""
    text = "#N canvas 0 0 300 200 12;\n"
    text += "".join("#X obj %d 10 inlet~;\n" % (40 * k)
                    for k in range(channels))
    text += "#X obj 10 50 s~ tap-left;\n#X obj 100 50 s~ tap-right;\n"
    text += "".join("#X connect %d 0 %d 0;\n" % (k, channels + k % 2)
                    for k in range(channels))
    return text


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples))


def play(test, path):
    """Runs the example at `path` with its dac~ a tap of both channels (or
    of all, the odd and the even ones summed): the two channels' second of
    sound after three seconds of playing, as r.rec L and R."""
    name = os.path.splitext(os.path.basename(path))[0]
    tmp = tempfile.mkdtemp(prefix="devuziz-example-")
    test.addCleanup(shutil.rmtree, tmp)
    with open(path) as f:
        text = f.read()
    outputs = re.findall(r"^#X obj \d+ \d+ dac~((?: \d+)*);$", text,
                         flags=re.M)
    test.assertEqual(len(outputs), 1, "one dac~")
    channels = len(outputs[0].split()) or 2
    text = re.sub(r"^(#X obj \d+ \d+) dac~(?: \d+)*;$",
                  r"\1 example-tap;", text, flags=re.M)
    copy = "example-" + name.replace("-", "_")
    with open(os.path.join(tmp, copy + ".pd"), "w") as f:
        f.write(text)
    with open(os.path.join(tmp, "example-tap.pd"), "w") as f:
        f.write(tap(channels))
    p = Patch()
    p.obj(copy)
    left = p.obj("r~ tap-left")
    right = p.obj("r~ tap-right")
    start = 3 * RATE // 64  # after three seconds of playing
    p.record(left, 0, "L", RATE, start_block=start)
    p.record(right, 0, "R", RATE, start_block=start)
    return p.run(extra_args=("-path", tmp))


class Examples(PdTestCase):
    def test_there_are_examples(self):
        self.assertGreaterEqual(len(EXAMPLES), 4)

    def test_each_loads_clean_and_plays(self):
        for path in EXAMPLES:
            name = os.path.splitext(os.path.basename(path))[0]
            with self.subTest(example=name):
                r = play(self, path)
                self.assertConsole(r, [])
                for side in ("L", "R"):
                    level = rms(r.rec[side])
                    self.assertGreater(level, 0.005, side)
                    self.assertLess(max(abs(s) for s in r.rec[side]), 1.0)

    def test_the_stereo_field_keeps_its_channels_apart(self):
        # A tone gliding up on the left, one gliding down on the right: at
        # width 1 the outputs are two different sounds, far from a mono
        # grain's two equal-power copies (which correlate fully).
        path = os.path.join(ROOT, "examples", "06-stereo-field.pd")
        r = play(self, path)
        left, right = r.rec["L"], r.rec["R"]
        correlation = sum(a * b for a, b in zip(left, right)) / (
            math.sqrt(sum(a * a for a in left) * sum(b * b for b in right)))
        self.assertLess(abs(correlation), 0.5)


if __name__ == "__main__":
    unittest.main()
