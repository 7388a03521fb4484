"""Runs small generated patches in the real headless Pd and reads back what
they printed and recorded.

A test builds a `Patch`: arrays (with contents), one or more objects, a
timeline of messages keyed by audio block, and recordings of signal outlets.
Block b of the timeline is sent after b blocks have been computed, so
messages at block 0 are handled before the first block, right after DSP is
switched on. A recording started at block b holds the samples of blocks
b, b+1, ... exactly as the outlets carried them (saved as 32-bit float WAV).
Each run's patch and recordings are removed once read back, unless
DEVUZIZ_KEEP_OUTPUT is set.
"""

import atexit
import ctypes
import os
import platform
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BUILD_DIR = os.environ.get("DEVUZIZ_BUILD_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build")
PD = os.environ.get("DEVUZIZ_PD", "pd")
# Wrapper around pd (for example a sanitizer preload), split like a shell.
PD_WRAP = os.environ.get("DEVUZIZ_PD_WRAP", "").split()
# What runs a cross build's binaries (pd, vorrelin) here, such as qemu-user.
EMULATOR = os.environ.get("DEVUZIZ_EMULATOR", "").split()
if EMULATOR:  # found whatever PATH a test gives its commands
    EMULATOR[0] = shutil.which(EMULATOR[0]) or EMULATOR[0]
# The tests run another Pd than the system's (another version or processor);
# Pd's GUI and the installed launcher on a display are tested with the
# system's Pd only.
OTHER_PD = bool(os.environ.get("DEVUZIZ_PD") or EMULATOR)
PROCESSOR = os.environ.get("DEVUZIZ_PROCESSOR") or platform.machine()
# The system the external is built for: "Windows" for Windows Pd under Wine.
SYSTEM = os.environ.get("DEVUZIZ_SYSTEM") or platform.system()
WINDOWS = SYSTEM == "Windows"
# The built files' names there.
EXE = ".exe" if WINDOWS else ""
EXTERNAL = os.environ.get("DEVUZIZ_EXTERNAL") or (
    "devuziz~" + (".m_amd64" if WINDOWS else ".pd_linux"))
# 64 for a build for double-precision Pd (Pd64), which runs in a Pd64.
FLOATSIZE = int(os.environ.get("DEVUZIZ_FLOATSIZE") or 32)
X86 = PROCESSOR in ("x86_64", "AMD64", "i386", "i686")
# How printf shows the not-a-number that [expr sqrt(-1)] gives: x86 makes
# it with the sign bit set, ARM without.
SQRT_MINUS_ONE = "-nan" if X86 else "nan"


def tabwrite_zeroes_nonfinite():
    """Pd zeroes infinities and not-a-numbers that tabwrite~ stores only
    where its m_pd.h defines PD_BIGORSMALL: x86 and 32-bit ARM, and arm64
    from Pd 0.55 on (Pd 0.53 on arm64 keeps them)."""
    return (X86 or PROCESSOR.startswith("armv")
            or pd_version() >= (0, 55, 0))
TIMEOUT = float(os.environ.get("DEVUZIZ_TEST_TIMEOUT", "60"))
SENTINEL = "devuziz-test-done"
# Pinned clock for the generator seed: libfaketime freezes time() here.
FAKE_TIME = "2026-03-01 12:00:00"
FAKE_EPOCH = 1772366400  # FAKE_TIME as seconds, UTC
FAKETIME_LIB = "/usr/$LIB/faketime/libfaketime.so.1"  # ld.so expands $LIB

libc = ctypes.CDLL("libc.so.6")


def c_rand_sequence(seed, count):
    """The C library's own rand() after srand(seed): glibc's, or on Windows
    the Microsoft C library's linear congruential generator."""
    if WINDOWS:
        values, x = [], seed & 0xFFFFFFFF
        for _ in range(count):
            x = (x * 214013 + 2531011) & 0xFFFFFFFF
            values.append((x >> 16) & 0x7FFF)
        return values
    libc.srand(ctypes.c_uint(seed))
    return [libc.rand() for _ in range(count)]


WINE = bool(EMULATOR) and os.path.basename(EMULATOR[0]).startswith("wine")
# Wine's own messages off; its audio drivers (whose probe Windows Pd runs
# even with -nosound) and its .NET and HTML runtimes disabled.
WINE_ENV = {"WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "winealsa.drv,winepulse.drv,mscoree,mshtml=d"}


def wine_prefix_copy():
    """A fresh Wine prefix: a copy of the build's (DEVUZIZ_WINEPREFIX, made
    by test.sh, which Wine never updates by itself). It links the files of
    the prefix's drive but copies the registry and the rest of its top,
    which Wine rewrites."""
    template = os.environ["DEVUZIZ_WINEPREFIX"]
    prefix = tempfile.mkdtemp(prefix="devuziz-wine-")
    subprocess.run(["cp", "-al", template + "/.", prefix], check=True)
    for name in os.listdir(prefix):
        path = os.path.join(prefix, name)
        if os.path.isfile(path) and not os.path.islink(path):
            os.unlink(path)
            shutil.copy2(os.path.join(template, name), path)
    return prefix


def remove_stale_faketime_files():
    """libfaketime keeps a semaphore and a shared memory file named after
    each process in /dev/shm and removes them when the process exits; Wine's
    processes end without that, and a later process that gets the same pid
    then prints two lines about them. The files of processes gone for a
    while are removed."""
    now = time.time()
    for name in os.listdir("/dev/shm"):
        m = re.match(r"^(sem\.faketime_sem|faketime_shm)_(\d+)$", name)
        if not m:
            continue
        path = os.path.join("/dev/shm", name)
        try:
            os.kill(int(m.group(2)), 0)
            continue  # still running
        except ProcessLookupError:
            pass
        except OSError:
            continue
        try:
            if now - os.stat(path).st_mtime > 10:
                os.unlink(path)
        except OSError:
            pass


def remove_wine_prefix(prefix):
    """Ends the prefix's wineserver, waiting till it is gone (a new prefix
    that gets the same inode would reach a dying server), and removes it."""
    wineserver = os.path.join(os.path.dirname(EMULATOR[0]), "wineserver")
    env = dict(os.environ, WINEPREFIX=prefix)
    subprocess.run([wineserver, "-k"], capture_output=True, env=env)
    subprocess.run([wineserver, "-w"], capture_output=True, env=env)
    shutil.rmtree(prefix, ignore_errors=True)


def windows_path(path, prefix):
    """A path inside a Wine prefix's drive C as Windows Pd writes it."""
    drive = os.path.join(prefix, "drive_c")
    return "C:/" + os.path.relpath(path, drive).replace(os.sep, "/")


if WINE:
    for name, value in WINE_ENV.items():
        os.environ.setdefault(name, value)
    # This process's own prefix: parallel test processes then share no
    # registry, where Windows Pd keeps a "loading" flag during its start-up,
    # and no wineserver.
    if os.environ.get("DEVUZIZ_WINEPREFIX"):
        os.environ["WINEPREFIX"] = wine_prefix_copy()
        atexit.register(remove_wine_prefix, os.environ["WINEPREFIX"])


def ones(n):
    return [1.0] * n


def ramp(n):
    return [float(i) for i in range(n)]


def fmt(value):
    """A number as Pd reads it back exactly into a 32-bit float."""
    if isinstance(value, str):
        return value
    if float(value).is_integer() and abs(value) < 1e15:
        return str(int(value))
    return repr(float(value))


class Patch:
    def __init__(self, block=64):
        self.block = block
        self.lines = ["#N canvas 0 0 900 700 12;"]
        self.connections = []
        self.timeline = {}  # block -> list of "receiver message" strings
        self.arrays = {}
        self.recordings = []  # (name, object index, outlet, frames)
        self.kept = set()  # recordings that are arrays read back (keep)
        self.last_block = 0
        self.dsp = True

    # ---- building blocks
    def _add(self, line):
        self.lines.append(line)
        return len(self.lines) - 2  # object index within the canvas

    def obj(self, text):
        return self._add("#X obj 10 10 %s;" % text)

    def connect(self, a, outlet, b, inlet):
        self.connections.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def chain(self, texts):
        """Objects connected one into the next (outlet 0 to inlet 0);
        returns the last."""
        source = None
        for text in texts:
            o = self.obj(text)
            if source is not None:
                self.connect(source, 0, o, 0)
            source = o
        return source

    def array(self, name, values):
        """An array of the given contents (a list) or size (an int, zeros)."""
        size = values if isinstance(values, int) else len(values)
        self.obj("array define %s %d" % (name, max(size, 1)))
        self.arrays[name] = values
        if not isinstance(values, int):
            for start in range(0, len(values), 512):
                chunk = " ".join(fmt(v) for v in values[start:start + 512])
                self.at(0, "%s %d %s" % (name, start, chunk), first=True)

    def devuziz(self, args="", receiver="d"):
        """A [devuziz~] fed by [r receiver]; returns its object index."""
        r = self.obj("r %s" % receiver)
        d = self.obj(("devuziz~ " + args).strip())
        self.connect(r, 0, d, 0)
        return d

    def record(self, source, outlet, name, frames, start_block=0):
        """Records outlet `outlet` of object `source` from `start_block`."""
        self.obj("array define %s %d" % (name, frames))
        t = self.obj("tabwrite~ %s" % name)
        self.connect(source, outlet, t, 0)
        r = self.obj("r rec-%s" % name)
        self.connect(r, 0, t, 0)
        self.at(start_block, "rec-%s bang" % name)
        self.recordings.append((name, frames))

    def keep(self, name, frames):
        """Reads array `name` back at the end (as r.rec[name]), exactly, for
        a test of what was written into it."""
        self.recordings.append((name, frames))
        self.kept.add(name)

    def at(self, block, message, first=False):
        """Sends "receiver message..." after `block` blocks were computed."""
        entries = self.timeline.setdefault(block, [])
        if first:
            entries.insert(0, message)
        else:
            entries.append(message)
        self.last_block = max(self.last_block, block)

    def send(self, block, *messages, receiver="d"):
        for m in messages:
            self.at(block, "%s %s" % (receiver, m))

    def send_computed(self, block, message, expr, receiver="d"):
        """Sends `message` with $1 replaced by the value of [expr `expr`],
        for numbers no message box can hold (sqrt(-1) gives not-a-number)."""
        name = "computed-%d" % len(self.lines)
        r = self.obj("r %s" % name)
        e = self.obj("expr %s" % expr.replace(",", " \\,"))
        m = self._add("#X msg 10 10 %s;" % message.replace("$", "\\$"))
        s = self.obj("s %s" % receiver)
        self.connect(r, 0, e, 0)
        self.connect(e, 0, m, 0)
        self.connect(m, 0, s, 0)
        self.at(block, "%s bang" % name)

    def record_nonfinite(self, source, outlet, name, frames, start_block=0):
        """Records 1 where outlet `outlet` of `source` carries an infinity
        or not-a-number and 0 elsewhere (tabwrite~ would store those as 0)."""
        e = self.obj("expr~ ($v1 != $v1) || ($v1 > 3.4e38) || "
                     "($v1 < -3.4e38)")
        self.connect(source, outlet, e, 0)
        self.record(e, 0, name, frames, start_block)

    def subpatch(self, name, block_args=None):
        """A [pd name] subpatch, under [block~ block_args] if given (for
        example "64 1 2" to run its objects at twice Pd's rate)."""
        sub = Subpatch(self, name)
        if block_args:
            sub.block_object = sub.obj("block~ %s" % block_args)
            sub.block_receiver = "block-" + name
            r = sub.obj("r %s" % sub.block_receiver)
            sub.connect(r, 0, sub.block_object, 0)
        sub.index = self._add(sub)
        return sub

    # ---- rendering the patch text
    def _message_box(self, messages):
        body = " \\; ".join(m.replace(";", "\\;").replace("$", "\\$")
                            for m in messages)
        return self._add("#X msg 10 10 \\; %s;" % body)

    def text(self, end_block, outdir, quit=True):
        saved = self.lines[:]
        saved_conn = self.connections[:]
        try:
            timeline = {b: list(m) for b, m in self.timeline.items()}
            start = []
            if self.dsp:
                start.append("pd dsp 1")
            timeline.setdefault(0, [])
            timeline[0] = start + timeline[0]
            finish = []
            for name, frames in self.recordings:
                path = os.path.join(outdir, name + ".wav")
                finish.append("write-%s bang" % name)
                f = self._add(
                    "#X msg 10 10 write -bytes 4 -nframes %d %s %s;"
                    % (frames, path, name))
                r = self._add("#X obj 10 10 r write-%s;" % name)
                s = self._add("#X obj 10 10 soundfiler;")
                self.connect(r, 0, f, 0)
                self.connect(f, 0, s, 0)
            # (an embedding host, which "pd quit" would end, stops itself
            # at the sentinel)
            timeline.setdefault(end_block, []).extend(
                finish + ["devuziz-done bang"] + (["pd quit"] if quit else []))
            p = self._add("#X obj 10 10 print %s;" % SENTINEL)
            rd = self._add("#X obj 10 10 r devuziz-done;")
            self.connect(rd, 0, p, 0)
            # loadbang: block 0 messages; bang~ counts computed blocks.
            lb = self._add("#X obj 10 10 loadbang;")
            m0 = self._message_box(timeline.pop(0))
            self.connect(lb, 0, m0, 0)
            blocks = sorted(timeline)
            if blocks:
                bang = self._add("#X obj 10 10 bang~;")
                counter = self._add("#X obj 10 10 f 0;")
                plus = self._add("#X obj 10 10 + 1;")
                self.connect(bang, 0, counter, 0)
                self.connect(counter, 0, plus, 0)
                self.connect(plus, 0, counter, 1)
                sel = self._add("#X obj 10 10 sel %s;" % " ".join(
                    str(b - 1) for b in blocks))
                self.connect(counter, 0, sel, 0)
                for i, b in enumerate(blocks):
                    m = self._message_box(timeline[b])
                    self.connect(sel, i, m, 0)
            return "\n".join(map(str, self.lines + self.connections)) + "\n"
        finally:
            self.lines = saved
            self.connections = saved_conn

    # ---- running
    def run(self, blocks=None, rate=None, fake_time=FAKE_TIME, extra_args=(),
            expect_errors=True, home=None, build_dir=None):
        """Runs the patch for `blocks` blocks past the last event."""
        path, outdir = self.write(blocks)
        return run_pd(path, outdir, self.recordings, rate, fake_time,
                      extra_args, home, build_dir)

    def write(self, blocks=None, quit=True):
        """Writes the patch, to run for `blocks` blocks past the last event,
        into a fresh folder; returns its path and the folder."""
        end = self.last_block + (blocks if blocks is not None else 1)
        recorded = [(n, f) for n, f in self.recordings if n not in self.kept]
        if recorded:
            need = max((f + self.block - 1) // self.block
                       for _, f in recorded)
            starts = [b for b, msgs in self.timeline.items()
                      if any(m.startswith("rec-") for m in msgs)]
            end = max(end, max(starts) + need)
        outdir = tempfile.mkdtemp(prefix="devuziz-test-")
        path = os.path.join(outdir, "test.pd")
        with open(path, "w") as f:
            f.write(self.text(end, outdir, quit))
        return path, outdir


class Result:
    def __init__(self, lines, recordings, outdir, output=()):
        self.lines = lines
        self.output = output  # everything pd printed, noise and all
        self.rec = recordings
        self.outdir = outdir

    @property
    def console(self):
        """Console lines of the object, without Pd's own start-up noise."""
        return [l for l in self.lines if not l.startswith("devuziz~ by ")]


# A sanitized build under tests/hosts/sanitized-pd ends pd with this code on a
# finding; the report lines are caught too, should pd end otherwise, and so
# is Pd's own line for a fatal signal, which can come after the sentinel.
SANITIZER_EXIT = 86
SANITIZER = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error: "
                       r"|SUMMARY: UndefinedBehaviorSanitizer|^Pd: signal "
                       r"|WARNING: ThreadSanitizer")

# Pd's own lines that are no part of what a test checks (Pd 0.55's [expr]
# says when it grows a buffer). Under Wine, Windows Pd's audio probe fails
# even with -nosound (Wine's audio drivers are disabled, or ALSA finds no
# card), and Windows Pd skips its preferences, with two lines, when a run
# before it in the prefix ended without clearing its start-up flag; and
# libfaketime complains (the clock stays pinned) when a Wine process gets the
# pid of one whose files it left (see remove_stale_faketime_files); and
# now and then, under load, Wine says it made the prefix anew.
WINE_NOISE = (r"|error#-?\d+ opening audio: |ALSA lib "
              r"|wine: created the configuration directory "
              r"|libfaketime: (In ft_shm_init\(\), sem_open failed|sem_name was )"
              r"|skipping loading preferences\.\.\. Pd seems to have "
              r"crashed on startup$|\(re-save preferences to reinstate them\)$")
NOISE = re.compile(r"^(verbose\(|.*: biggest amplitude = "
                   r"|realloc called with \d+ bytes$"
                   + (WINE_NOISE if WINE else "") + ")")


# The Microsoft C library's printf, which formats Windows Pd's console
# lines, spells infinities and not-a-numbers its own way ("1.#INF00",
# "-1.#IND00" where glibc's prints "inf", "-nan") and gives exponents three
# digits ("1e+039"): read back as glibc prints them, the lines compare
# alike on every system.
MSVCRT_NONFINITE = re.compile(r"(-?)1\.#(INF|IND|QNAN)0*")
MSVCRT_EXPONENT = re.compile(r"(?<=\de[+-])0(?=\d\d\b)")


def glibc_spelling(line):
    line = MSVCRT_NONFINITE.sub(
        lambda m: m.group(1) + ("inf" if m.group(2) == "INF" else "nan"), line)
    return MSVCRT_EXPONENT.sub("", line)


_pd_version = None


def pd_version():
    """The version of the Pd the tests run, as (major, minor, bugfix)."""
    global _pd_version
    if _pd_version is None:
        run = subprocess.run(EMULATOR + [PD, "-version"], capture_output=True,
                             text=True, timeout=TIMEOUT)
        out = run.stdout + run.stderr
        _pd_version = tuple(int(n) for n in
                            re.search(r"Pd-(\d+)\.(\d+)\.(\d+)", out).groups())
    return _pd_version


def run_pd(path, outdir, recordings, rate=None, fake_time=FAKE_TIME,
           extra_args=(), home=None, build_dir=None):
    """Runs a patch file in pd; with `home`, as a musician's Pd would run
    it there: with that home's preferences and no -path to the build."""
    search = [] if home else ["-noprefs", "-path", build_dir or BUILD_DIR]
    cmd = PD_WRAP + EMULATOR + [PD, "-nogui", "-nosound", "-nomidi", "-nrt",
                                "-batch", "-stderr", *rate_args(rate),
                                *search, *extra_args, path]
    env = dict(os.environ)
    if home:  # under Wine, a Windows user's home is a Wine prefix
        env["WINEPREFIX" if WINE else "HOME"] = home
    out, status = run_host(cmd, outdir, env, fake_time)
    return read_result(out, status, outdir, recordings)


# What Windows Pd prints when Wine loses a sound file being written (seen
# under heavy load, on the record button's take).
FILE_LOST = re.compile(r"\[soundfiler\] write.*Bad file descriptor")


def rate_args(rate):
    """Pd's arguments for a run at `rate`, or at Pd's own rate (None): 44100
    up to Pd 0.55, 48000 from 0.56 on. A test whose expectations hold at
    one rate only asks for it."""
    return [] if rate is None else ["-r", str(rate)]


# Each restart of a Wine run that failed to start is a line here, which
# test.sh counts after the Windows part.
WINE_RESTARTS = os.path.join(BUILD_DIR, "wine-restarts.txt")


def count_wine_restart(cmd, why="ended at once with status 1 and no "
                       "output"):
    sys.stderr.write("pdharness: Wine %s; started once more\n" % why)
    with open(WINE_RESTARTS, "a") as f:
        f.write(" ".join(cmd) + "\n")


def run_host(cmd, cwd, env, fake_time):
    """Runs pd, or another host of Pd, with the clock pinned at `fake_time`;
    returns what it printed, as lines, and its exit status."""
    if fake_time:
        # libfaketime preloaded as it is: the faketime command leaves a
        # semaphore behind for every run it does not end itself, and a later
        # run that gets the same pid then fails to start.
        env["LD_PRELOAD"] = ":".join(
            filter(None, [FAKETIME_LIB, env.get("LD_PRELOAD")]))
        env["FAKETIME"] = fake_time
        env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1"
        env["TZ"] = "UTC"  # FAKE_TIME is read as local time
    # Its own session, so that a timeout ends every process it started.
    # Under a loaded machine Wine now and then fails to start a program at
    # all: it ends at once with status 1, having printed nothing (not even
    # Windows Pd's audio probe); such a run is started once more, and
    # counted (count_wine_restart). Any other end, a crash too, stands.
    for attempt in (1, 2):
        proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=env,
                                start_new_session=True)
        try:
            stdout, stderr = proc.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, 9)
            proc.communicate()
            raise
        if not (WINE and proc.returncode == 1 and not stdout + stderr) \
                or attempt == 2:
            break
        count_wine_restart(cmd)
    if WINE:
        remove_stale_faketime_files()
    out = (stdout + stderr).splitlines()
    if WINDOWS:
        out = [glibc_spelling(l) for l in out]
    if proc.returncode == SANITIZER_EXIT or any(SANITIZER.search(l)
                                                for l in out):
        raise AssertionError("sanitizer report or crash (exit %s):\n%s"
                             % (proc.returncode, "\n".join(out)))
    return out, proc.returncode


def read_result(out, status, outdir, recordings):
    """The console lines up to the sentinel and the recordings of a run."""
    if not any(SENTINEL in l for l in out):
        raise AssertionError("pd did not finish (exit %s):\n%s"
                             % (status, "\n".join(out)))
    lines = []
    for l in out:
        if SENTINEL in l:
            break
        if "couldn't create" in l:
            raise AssertionError("a box could not be created:\n" +
                                 "\n".join(out))
        if NOISE.match(l):
            continue
        lines.append(l)
    recs = {name: read_wav(os.path.join(outdir, name + ".wav"))[0]
            for name, _ in recordings}
    # A run read back whole leaves nothing behind unless asked to; a failed
    # one keeps its patch and recordings for a look.
    if not os.environ.get("DEVUZIZ_KEEP_OUTPUT"):
        shutil.rmtree(outdir, ignore_errors=True)
    return Result(lines, recs, outdir, out)


# The tests' host on libpd (tests/hosts/libpd_host.cpp), where the build has
# one.
LIBPD_HOST = os.environ.get("DEVUZIZ_LIBPD_HOST")
# It prints each instance's console after a line of this.
INSTANCE_HEADER = re.compile(r"^#instance (\d+)$")


def run_libpd(patches, rate=44100, fake_time=FAKE_TIME, threads=False,
              blocks=None):
    """Runs each patch in an instance of its own of the libpd host, the
    instances processed in turns, block by block, or each on a thread of its
    own; returns one Result a patch."""
    written = [p.write(blocks, quit=False) for p in patches]
    cmd = [LIBPD_HOST] + (["--threads"] if threads else []) + [
        BUILD_DIR, str(rate)] + [path for path, _ in written]
    out, status = run_host(cmd, written[0][1], dict(os.environ), fake_time)
    if status != 0:
        raise AssertionError("the libpd host failed (exit %s):\n%s"
                             % (status, "\n".join(out)))
    consoles = [[] for _ in patches]
    current = None
    for l in out:
        m = INSTANCE_HEADER.match(l)
        if m:
            current = consoles[int(m.group(1))]
        elif current is not None:
            current.append(l)
    return [read_result(console, status, outdir, p.recordings)
            for console, p, (_, outdir) in zip(consoles, patches, written)]


def write_tone(path, n, rate=44100):
    """A 16-bit mono sound file of n samples of a sine, for loading."""
    import math
    import wave
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(
            struct.pack("<h", int(12000 * math.sin(i * 0.05)))
            for i in range(n)))
    return path


def read_wav(path):
    """32-bit float WAV frames as lists per channel."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos = 12
    channels = fmt_tag = bits = None
    while pos < len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt_tag, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
        elif cid == b"data":
            assert bits == 32 and fmt_tag in (3, 0xFFFE), (fmt_tag, bits)
            values = struct.unpack("<%df" % (len(body) // 4), body)
            return [list(values[c::channels]) for c in range(channels)]
        pos += 8 + size + (size & 1)
    raise AssertionError("no data in " + path)


def f32(x):
    """Rounds a Python float to the nearest 32-bit float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


class PdTestCase(unittest.TestCase):
    maxDiff = None

    def assertConsole(self, result, expected):
        self.assertEqual(result.console, expected)


class DemoTestCase(unittest.TestCase):
    """A demo script of the main job (tools/demos/SCRIPT BUILD-DIR OUT-DIR
    ARGS...), run once for the class into a new directory, `out`; `said`
    is what it printed."""
    script, args = None, ()

    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="devuziz-demo-")
        tools = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                             "..", "..", "tools", "demos")
        cls.said = subprocess.run(
            [os.path.join(tools, cls.script), BUILD_DIR, cls.out, *cls.args],
            capture_output=True, text=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def assertRendered(self, png):
        """The script ended well, printed nothing and drew the PNG."""
        self.assertEqual(self.said.returncode, 0,
                         self.said.stdout + self.said.stderr)
        self.assertEqual(self.said.stdout, "")
        with open(os.path.join(self.out, png), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class Subpatch:
    """The objects of one [pd name] subpatch. Arrays, recordings and the
    timeline are the parent patch's; object indices count within the
    subpatch, so connect only objects of the same subpatch."""

    def __init__(self, parent, name):
        self.parent = parent
        self.name = name
        self.lines = ["#N canvas 0 0 450 300 %s 0;" % name]
        self.connections = []
        self.block_object = self.block_receiver = None

    _add = Patch._add
    obj = Patch.obj
    connect = Patch.connect
    chain = Patch.chain
    array = Patch.array
    devuziz = Patch.devuziz
    record = Patch.record
    record_nonfinite = Patch.record_nonfinite

    @property
    def arrays(self):
        return self.parent.arrays

    @property
    def recordings(self):
        return self.parent.recordings

    def at(self, block, message, first=False):
        self.parent.at(block, message, first)

    def send(self, block, *messages, receiver="d"):
        self.parent.send(block, *messages, receiver=receiver)

    def set_block(self, block, block_args):
        """Sends "set block_args" to the subpatch's [block~] (takes effect
        at the next DSP chain build)."""
        self.parent.at(block, "%s set %s" % (self.block_receiver, block_args))

    def __str__(self):
        return "\n".join(self.lines + self.connections +
                         ["#X restore 10 10 pd %s;" % self.name])

