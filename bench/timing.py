"""The timed rounds of a benchmark, as bench_rounds (common.sh) writes
them: one line "round name user system" per render, round 0 the warm-up."""

import statistics


class Rounds:
    def __init__(self, path):
        self.rounds = {}
        for line in open(path):
            f = line.split()
            if len(f) == 4 and f[0] != "0":  # round 0 is the warm-up
                self.rounds.setdefault(f[0], {})[f[1]] = float(f[2]) + float(f[3])

    def med(self, name):
        """The median CPU seconds of a case."""
        return statistics.median(r[name] for r in self.rounds.values())

    def net(self, name, base):
        """The median of a case's CPU seconds less another's, round by round."""
        return statistics.median(r[name] - r[base] for r in self.rounds.values())
