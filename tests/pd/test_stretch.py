"""The stretch demo of the main job: a phrase spoken by espeak-ng, stretched
four times by devuziz~ in the real Pd, is about four times as long and keeps
its pitch (its fundamental and spectral centroid stay near the original's,
far from those of the phrase slowed down four times)."""

import array
import collections
import os
import statistics
import subprocess
import unittest

from pdharness import DemoTestCase, read_wav


def spectrum(path, *effects):
    """The magnitude spectrum of a sound mixed to one channel at 8 kHz,
    summed over all of sox's analysis windows: frequency -> magnitude."""
    said = subprocess.run(
        ["sox", "-V1", path, "-n", "remix", "-", *effects, "rate", "8k",
         "stat", "-freq"], capture_output=True, text=True, check=True).stderr
    total = collections.defaultdict(float)
    for line in said.splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                total[float(parts[0])] += float(parts[1])
            except ValueError:
                pass  # the summary lines
    return total


def centroid(path, *effects):
    """The centroid of the spectrum up to 4 kHz."""
    low = {f: m for f, m in spectrum(path, *effects).items() if f <= 4000}
    return sum(f * m for f, m in low.items()) / sum(low.values())


def fundamental(path, *effects, rate=2000, frame=256, hop=64):
    """The voice's median fundamental, 20 to 400 Hz: for every loud frame
    (at 2 kHz) whose autocorrelation shows a period, the shortest lag that
    comes within 10 % of the best one."""
    raw = subprocess.run(
        ["sox", "-V1", path, "-t", "raw", "-e", "floating-point", "-b", "32",
         "-", "remix", "-", *effects, "rate", str(rate)],
        capture_output=True, check=True).stdout
    x = array.array("f")
    x.frombytes(raw)
    frames = [x[i:i + frame] for i in range(0, len(x) - frame, hop)]
    energy = [sum(v * v for v in f) for f in frames]
    found = []
    for f, e in zip(frames, energy):
        if e < 0.1 * max(energy):
            continue
        r = {lag: sum(a * b for a, b in zip(f, f[lag:])) / e
             for lag in range(rate // 400, rate // 20 + 1)}
        best = max(r.values())
        if best >= 0.4:
            found.append(rate / min(lag for lag, v in r.items()
                                    if v >= 0.9 * best))
    return statistics.median(found)


def sounding_seconds(path, rate=44100):
    """From the first to the last sample above 5 % of the peak."""
    channels = read_wav(path)
    mono = [sum(c) for c in zip(*channels)]
    peak = max(abs(v) for v in mono)
    loud = [i for i, v in enumerate(mono) if abs(v) > 0.05 * peak]
    return (loud[-1] - loud[0]) / rate


class StretchDemo(DemoTestCase):
    script, args = "stretch.sh", ("Time stretched, pitch kept.",)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.phrase = os.path.join(cls.out, "phrase.wav")
        cls.stretched = os.path.join(cls.out, "stretch.wav")

    def test_it_renders_without_a_complaint(self):
        self.assertRendered("stretch.png")

    def test_four_times_as_long(self):
        ratio = sounding_seconds(self.stretched) / sounding_seconds(self.phrase)
        self.assertAlmostEqual(ratio, 4, delta=0.3)

    def test_the_pitch_is_kept(self):
        for measure in (fundamental, centroid):
            original = measure(self.phrase)
            stretched = measure(self.stretched)
            slowed = measure(self.phrase, "speed", "0.25")
            with self.subTest(measure.__name__, original=original,
                              stretched=stretched, slowed=slowed):
                self.assertLess(abs(stretched / original - 1), 0.12)
                # a slowed-down playback lies about two octaves below
                self.assertLess(slowed / original, 0.4)


if __name__ == "__main__":
    unittest.main()
