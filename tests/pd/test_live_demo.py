"""The live demo of the main job: a phrase spoken by espeak-ng goes into
devuziz~'s inlet as if from a microphone, comes back through a granular
delay and is frozen on a vowel. The copies are there at their lags, the
freeze holds the vowel's pitch, and no sample-to-sample jump is larger than
what the voice itself has, times the gains that add up."""

import math
import os
import re
import subprocess
import unittest

from pdharness import DemoTestCase, read_wav
from test_stretch import fundamental

RATE = 44100
HOLD = 4
# The gains in live.sh: the dry voice, the three copies (the octave reads
# twice as fast, so its slopes are twice the voice's), the held cloud (six
# Hann grains of 0.3 overlap: three times 0.3).
DRY, COPIES, HELD = 0.5, 0.3 + 0.25 + 2 * 0.2, 3 * 0.3


def biggest_jump(samples):
    return max(abs(b - a) for a, b in zip(samples, samples[1:]))


class LiveDemo(DemoTestCase):
    script = "live.sh"
    args = ("A voice comes in, and comes back a moment later. Then it holds "
            "one vowel, and stays.", str(HOLD))

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.input = os.path.join(cls.out, "live-input.wav")
        cls.demo = os.path.join(cls.out, "live.wav")
        with open(os.path.join(cls.out, "live.txt")) as f:
            words = f.read().split()
        cls.freeze = int(words[words.index("at") + 1]) / 1000
        cls.reach = int(words[words.index("to") + 1]) / 1000
        cls.voice = read_wav(cls.input)[0]
        cls.left, cls.right = read_wav(cls.demo)

    def test_it_renders_without_a_complaint(self):
        self.assertRendered("live.png")
        self.assertGreater(len(self.left) / RATE, self.freeze + HOLD)

    def test_the_delayed_copies_are_there_at_their_lags(self):
        # Correlation of the output with the voice some samples earlier,
        # while the delay plays: the copies 100 ms (left) and 400 ms (right)
        # behind stand far above every other lag.
        x, out = self.voice, [a + b for a, b in zip(self.left, self.right)]
        start, end = int(0.6 * RATE), int((self.freeze - 0.3) * RATE)

        def correlation(lag):
            pairs = [(out[t], x[t - lag]) for t in range(start, end)]
            return (sum(a * b for a, b in pairs)
                    / math.sqrt(sum(a * a for a, _ in pairs)
                                * sum(b * b for _, b in pairs)))
        copies = [correlation(int(ms * RATE / 1000)) for ms in (100, 400)]
        others = [abs(correlation(int(ms * RATE / 1000)))
                  for ms in (45, 180, 300, 500, 600)]
        self.assertGreater(min(copies), 0.15, copies)
        self.assertLess(max(others), min(copies) / 4, (copies, others))

    def test_the_freeze_holds_the_vowel_at_its_pitch(self):
        # the vowel as it came in, and the hold once the voice has ended
        # (at 4 kHz: steps of 3 % around 110 Hz)
        fine = dict(rate=4000, frame=256, hop=32)
        vowel = fundamental(self.input, "trim", str(self.freeze - self.reach),
                            str(self.reach), **fine)
        voice_end = len(self.voice) / RATE
        held_from = max(voice_end, self.freeze) + 0.1
        held = fundamental(self.demo, "trim", str(held_from),
                           str(self.freeze + HOLD - 0.1 - held_from), **fine)
        self.assertLess(abs(held / vowel - 1), 0.06, (vowel, held))
        # and it is loud: the hold is no fade-out
        tail = self.left[int(held_from * RATE):int((held_from + 0.5) * RATE)]
        self.assertGreater(max(abs(v) for v in tail), 0.05)

    def test_no_click(self):
        # Every jump from one sample to the next is within what the voice's
        # own jumps give, scaled by the gains that can add up at once.
        voice = biggest_jump(self.voice)
        for channel in (self.left, self.right):
            self.assertLess(biggest_jump(channel),
                            voice * (DRY + max(COPIES, HELD)))
        # the held part alone (the voice has ended) against the vowel's
        vowel = self.voice[int((self.freeze - self.reach) * RATE):
                           int(self.freeze * RATE)]
        held_from = int((max(len(self.voice) / RATE, self.freeze) + 0.1)
                        * RATE)
        for channel in (self.left, self.right):
            held = channel[held_from:int((self.freeze + HOLD) * RATE)]
            self.assertLess(biggest_jump(held), biggest_jump(vowel) * HELD)
        # A grain reading across a jump in the buffer (the frozen head is
        # one) clicks: a step has energy at every frequency. espeak-ng
        # speaks at 22050 Hz, so above 12 kHz the voice has none, and the
        # held vowel, played at its own speed, must have next to none.
        def peak(*effects):
            said = subprocess.run(
                ["sox", "-V1", self.demo, "-n", "remix", "-", *effects,
                 "trim", str(held_from / RATE), "1", "stat"],
                capture_output=True, text=True, check=True).stderr
            return float(re.search(r"Maximum amplitude:\s*(\S+)",
                                   said).group(1))
        self.assertLess(peak("sinc", "12k"), 2e-3 * peak())


if __name__ == "__main__":
    unittest.main()
