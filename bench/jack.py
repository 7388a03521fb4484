#!/usr/bin/env python3
"""Writes the patches of the real-time run (bench/jack.sh).

    jack.py DIR CASE SECONDS COUNT

writes the patch of one case into DIR;
CASE:
  devuziz  COUNT dense [devuziz~] objects, each fed the same "grain 100 ..."
           stream as bench/patches.py's: 512 sounding grains each.
  vanilla  COUNT copies of bench/patches.py's [clone voice 512], each fed
           the same voice stream: 512 sounding voices each.
  burst    one [devuziz~] with an 8192-member scale, constrain_scale 1 and
           the frequency window in the middle of the scale, sent a cloud of
           512 one-millisecond grains (pitchspray) every 100 ms: COUNT such
           clouds at once.
Every patch plays into [dac~] and prints "window: start", then "window:
end" SECONDS later.

    jack.py run OUT SECONDS REPS BEFORE_BUILD AFTER_BUILD

starts a JACK server named JACK_DEFAULT_SERVER and runs them under it in
Pd's callback mode, where a late block or a long message makes a late
period, and counts the xruns of Pd's client between the two lines of each
run (see run()).
"""
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import patches  # noqa: E402

SCALE = 8192


def main_patch(case, seconds, count):
    c = patches.Canvas()
    c.obj("table waveform %d" % patches.WAVE_LEN)
    c.obj("table window %d" % patches.WIN_LEN)
    load = c.obj("loadbang")
    setup = c.msg(patches.LOAD)
    c.connect(load, 0, setup, 0)
    # The counted window: from a second after the start (the DSP chain
    # built, the client connected) for SECONDS; the runner then ends pd.
    for name, ms in (("start", 1000.0), ("end", 1000.0 + seconds * 1000.0)):
        when = c.obj("del %s" % repr(ms))
        c.connect(load, 0, when, 0)
        mark = c.msg(name)
        c.connect(when, 0, mark, 0)
        c.connect(mark, 0, c.obj("print window"), 0)
    dac = c.obj("dac~")
    if case == "burst":
        members = " ".join(str(i) for i in range(1, SCALE + 1))
        m = c.msg("setscale %s \\, constrain_scale 1 \\, grist 512 0 4000 "
                  "4100 0 1 0.1 0.2 1 1" % members)
        d = c.obj("devuziz~")
        c.connect(load, 0, m, 0)
        c.connect(m, 0, d, 0)
        metro = c.obj("metro 100")
        c.connect(load, 0, metro, 0)
        until = c.obj("until")
        n = c.msg(str(count))
        c.connect(metro, 0, n, 0)
        c.connect(n, 0, until, 0)
        cloud = c.msg("pitchspray")
        c.connect(until, 0, cloud, 0)
        c.connect(cloud, 0, d, 0)
        c.connect(d, 0, dac, 0)
        c.connect(d, 1, dac, 1)
        return c.text()
    sender = patches.grain_stream(c, load, case, 0.01 / max(count, 1))
    engine = "devuziz~" if case == "devuziz" else "clone voice 512"
    for _ in range(count):
        e = c.obj(engine)
        c.connect(sender, 0, e, 0)
        c.connect(e, 0, dac, 0)
        c.connect(e, 1, dac, 1)
    return c.text()


def write_case(out, case, seconds, count):
    patches.write_patches(out, main_patch(case, seconds, count),
                          patches.voice_patch() if case == "vanilla" else None)


class Server:
    """jackd with its dummy backend, started here so that each of its lines
    is stamped (microseconds of the monotonic clock) as it arrives: an xrun
    of Pd's client is the server's line "client = pure_data was not
    finished"; a late wake-up of the dummy backend's own timer is counted
    apart."""

    def __init__(self, name, log):
        self.late, self.timer = [], []
        self.mode = "JACK server mode not reported"
        self.log = open(log, "w")
        for mode in ([], ["-r"]):  # real-time scheduling where granted
            self.proc = subprocess.Popen(
                ["jackd", "-n", name] + mode +
                ["-d", "dummy", "-r", "44100", "-p", "64"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            for line in self.proc.stdout:
                self.log.write(line)
                if "JACK server starting" in line:
                    self.mode = line.strip()
                    break
            time.sleep(1)
            if self.proc.poll() is None:
                break
        else:
            sys.exit("FAIL: jackd did not start (see %s)" % log)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            now = time.monotonic() * 1e6
            self.log.write(line)
            if "client = pure_data was not finished" in line:
                self.late.append(now)
            elif "JackTimedDriver::Process XRun" in line:
                self.timer.append(now)

    def between(self, start, end):
        count = lambda times: sum(1 for t in list(times) if start <= t <= end)
        return count(self.late), count(self.timer)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()
        self.log.close()


def play(server, build, out, case, seconds, count):
    """Xruns of Pd's client (and late timer wake-ups) in the counted window
    of one run of the case."""
    write_case(out, case, seconds, count)
    cmd = ["pd", "-nogui", "-nrt", "-jack", "-callback", "-nomidi", "-r",
           "44100", "-stderr", "-path", build, "bench.pd"]
    proc = subprocess.Popen(cmd, cwd=out, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    marks = {}
    deadline = time.monotonic() + seconds + 60
    with open(os.path.join(out, "log"), "w") as log:
        for line in proc.stderr:
            log.write(line)
            if line.startswith("window: "):
                marks[line.split()[1]] = time.monotonic() * 1e6
                if "end" in marks or time.monotonic() > deadline:
                    break
    # A quit from inside JACK's callback hangs Pd 0.53: the runner ends it.
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    if set(marks) != {"start", "end"}:
        sys.exit("FAIL: no counted window in %s/log" % out)
    time.sleep(0.2)  # the last lines
    return server.between(marks["start"], marks["end"])


LADDER = [1, 2, 3, 4, 6, 8, 12, 16, 20, 24, 32, 48, 64, 96, 128]


def run(out, seconds, reps, before, after):
    """Rounds of: the idle patch (no engine: the machine's own xruns), the
    ladder of each engine up to the first count with ten times the idle
    patch's xruns (and 20 more), the burst with each build."""
    server = Server(os.environ["JACK_DEFAULT_SERVER"],
                    os.path.join(out, "jackd.log"))
    print("   " + server.mode)
    late = {}  # (case, count) -> xruns of each round
    timer = []

    def one(key, build, case, count):
        got, woke = play(server, build, os.path.join(out, "%s-%d" % key),
                         case, seconds, count)
        late.setdefault(key, []).append(got)
        timer.append(woke)
        return got

    try:
        for rep in range(reps):
            idle = one(("idle", 0), after, "devuziz", 0)
            line = ["idle %d" % idle]
            for case in ("devuziz", "vanilla"):
                for count in LADDER:
                    got = one((case, count), after, case, count)
                    line.append("%s x %d: %d" % (case, count, got))
                    if got > 10 * idle + 20:
                        break
            for name, build in (("before", before), ("after", after)):
                got = one(("burst-" + name, 1), build, "burst", 1)
                line.append("burst %s: %d" % (name, got))
            print("   round %d, xruns: %s" % (rep + 1, ", ".join(line)),
                  flush=True)
    finally:
        server.stop()
    med = {k: statistics.median(v) for k, v in late.items()}
    floor = med[("idle", 0)]
    print("-- %d rounds of %g s windows at 64-frame periods, 44100 Hz; "
          "medians of xruns per window" % (reps, seconds))
    print("   idle patch (no engine): %g xruns (the machine's own; late timer "
          "wake-ups of the dummy backend, counted apart: %g a window)"
          % (floor, statistics.median(timer)))
    most = {}
    for case, label in (("devuziz", "dense [devuziz~] objects (512 sounding "
                         "grains each)"), ("vanilla", "copies of the vanilla "
                         "voice patch (512 voices each)")):
        counts = sorted(c for k, c in med if k == case)
        row = ", ".join("%d: %g" % (c, med[(case, c)]) for c in counts)
        # the most objects up to which no count has more xruns than idle
        best = 0
        for c in counts:
            if med[(case, c)] > floor or len(late[(case, c)]) < reps:
                break
            best = c
        most[case] = best
        print("   %s, xruns by count: %s" % (label, row))
        print("     most without an xrun beyond the idle patch's: %d" % best)
    if most["vanilla"]:
        print("   ratio devuziz~ / vanilla: %.1f"
              % (most["devuziz"] / most["vanilla"]))
    print("   burst (a 512-grain pitchspray over 8192 members, constrain 1, "
          "every 100 ms: %d clouds a window): xruns with the build before %g "
          "(rounds %s), after %g (rounds %s)"
          % (seconds * 10, med[("burst-before", 1)], late[("burst-before", 1)],
             med[("burst-after", 1)], late[("burst-after", 1)]))


def main():
    if sys.argv[1] == "run":
        out, seconds, reps = sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
        run(out, seconds, reps, sys.argv[5], sys.argv[6])
        return
    out, case, seconds, count = (sys.argv[1], sys.argv[2],
                                 float(sys.argv[3]), int(sys.argv[4]))
    write_case(out, case, seconds, count)


if __name__ == "__main__":
    main()
