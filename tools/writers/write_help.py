#!/usr/bin/env python3
"""Writes the help patch patches/devuziz~-help.pd:
tools/writers/write_help.py [DIR]

A short top part that plays once DSP is on and a box clicked, the full reference in subpatches that
open on a click, sections marked by [cnv] bars, "see also" at the bottom;
every window fits a 1366x768 screen (tests/pd/test_layout.py). The build
fills in @DEVUZIZ_VERSION@."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdcanvas import Canvas, line_count  # noqa: E402

WIDTH = 680
RECEIVER = "help-devuziz"


def rows(c, y, entries, left=10, left_width=26, right=200, right_width=66):
    """Two columns of comments (a message and what it does), returns the y
    below them."""
    for name, meaning in entries:
        c.text(left, y, name, left_width)
        c.text(right, y, meaning, right_width)
        lines = max(line_count(name, left_width),
                    line_count(meaning, right_width))
        y += lines * 16 + 10
    return y


def staircase(c, x, y, items, target, step=8, box_width=None, gap=12):
    """Message boxes down a staircase, each a little right of the one above,
    all into one box below them, so that no cord crosses a box; beside each
    its comments: (box text or None, [(x, text, width), ...]). Returns the
    target box and the y below it."""
    boxes = []
    for k, (box, comments) in enumerate(items):
        height = 0
        if box:
            bx = x + step * len(boxes)
            width = box_width if box_width and len(box) > box_width else None
            boxes.append(c.msg(bx, y, box, width))
            height = line_count(box, width or 60) * 16 + 8
        for cx, text, width in comments:
            c.text(cx, y, text, width)
            height = max(height, line_count(text, width) * 16)
        y += height + gap
    end = c.obj(x, y, target)
    for b in boxes:
        c.connect(b, 0, end, 0)
    return boxes, y + 30


def file_reader(c, x, y, arrays, comment, width, gap=28):
    """A button for the open dialog, its comment beside it, and the file
    read into ARRAYS (one name, or two for a stereo file's channels)."""
    open_ = c.bang(x, y, "empty")
    c.text(x + 24, y, comment, width)
    panel = c.obj(x, y + gap, "openpanel")
    read = c.msg(x, y + gap + 28, "read -resize $1 " + arrays)
    c.chain(open_, panel, read, c.obj(x, y + gap + 56, "soundfiler"))


def to_dac(c, obj, y, gap):
    """The object's two outlets at a fifth of full level, at y, into dac~
    gap below."""
    left = c.obj(20, y, "*~ 0.2")
    right = c.obj(180, y, "*~ 0.2")
    dac = c.obj(20, y + gap, "dac~")
    c.connect(obj, 0, left, 0)
    c.connect(obj, 1, right, 0)
    c.connect(left, 0, dac, 0)
    c.connect(right, 0, dac, 1)


def page(title, intro, width=WIDTH, height=640, x=60, y=40):
    c = Canvas(width, height, x, y)
    c.text(10, 10, intro, (width - 30) // 7)
    return c, 10 + line_count(intro, (width - 30) // 7) * 16 + 24


# ---------------------------------------------------------------- reference
GRAIN_MESSAGES = [
    ("grain <ms> <Hz> <gain> <pan>",
     "one grain from the next block: duration in whole ms, frequency, "
     "amplitude, pan 0 (left) to 1 (right)"),
    ("grainpos <ms> <Hz> <gain> <pan> <position>",
     "one grain as by grain, reading from position: a fraction of the "
     "waveform (0 its start, 0.5 its middle), wrapped into 0..1 (1.25 is "
     "0.25, -0.25 is 0.75). Taken as given: the scan head does not move it"),
    ("spray",
     "a cloud: events grains, onsets within the horizon, the other values "
     "drawn at random between the bounds"),
    ("grist <events> <horizon> <minfreq> <maxfreq> <minpan> <maxpan> "
     "<minamp> <maxamp> <mindur> <maxdur>",
     "all ten cloud bounds (ms, Hz, 0..1, gain, ms). Negative frequencies "
     "count as positive, pans are held to 0..1, negative events become "
     "none. It puts the Hz bounds in force again after speed"),
    ("events <n>", "grains per cloud (whole number above 0)"),
    ("speed <min> <max>",
     "spray grains draw a playback speed between min and max in place of "
     "a frequency: 1 the waveform's own speed (one table length per table "
     "length of samples), 2 an octave up, 0.5 an octave down, below 0 "
     "backwards. The frequency is speed x sample rate / table length at "
     "the draw. The later of grist and speed wins, info says when speeds "
     "are in force. pitchspray is not changed by it"),
    ("transpose <factor>",
     "multiplies every cloud frequency and speed, above 0 (not grain or "
     "grainpos): 2 an octave up"),
    ("steady <0/1>", "1: onsets evenly spaced over the horizon"),
    ("mute <0/1>", "1: silence, every grain holds where it stands"),
    ("info",
     "prints the busy grains and the two array names, and the speed "
     "bounds while they are in force"),
]

SCALE_MESSAGES = [
    ("setscale <Hz> ...",
     "a pitch scale of 2 to 8192 members. A cloud never picks the top "
     "member, so end a scale one step above its range: with its octave"),
    ("pitchspray", "a cloud whose frequencies are scale members"),
    ("constrain_scale <0/1>",
     "1: only members from minfreq up to maxfreq (if at least two lie "
     "there), and of those, as of a scale, the top one never sounds: with "
     "220 330 440 550 and bounds 300 to 500 every grain is 330 Hz"),
    ("pitchdev <amount>",
     "random factor 1/(1+amount) .. 1+amount on scale grains (0: off, at "
     "least 0, 0.06 is about a semitone)"),
    ("lowblock <Hz> / highblock <Hz>",
     "drop scale grains below / above. 0 or less is ignored, so a block "
     "stays on once set"),
]

POSITION_MESSAGES = [
    ("position <min> <max>",
     "where cloud grains start (spray, pitchspray): the scan head plus a "
     "fraction drawn between min and max (default 0 0). It is each "
     "grain's last draw, after onset, duration, pan, amplitude and "
     "frequency (or scale member and pitchdev), and there is none while "
     "min equals max"),
    ("scan <rate>",
     "moves the head: 1 at the sound's own speed (one whole waveform per "
     "waveform length of samples), 0.25 four times slower, 0 holds it "
     "(default), below 0 backwards. Each grain takes the head at its own "
     "onset (the message's logical time plus its delay)"),
    ("seek <pos> [<samples>]",
     "places the head (a fraction, wrapped, default 0), plus samples"),
    ("interpolate <0/1/2/3>",
     "how both arrays are read, for every grain from the next block: 0 "
     "truncated (the default, the classic read), 1 linear between two "
     "neighbours, 2 cubic, the 4-point formula of Pd's tabread4~: with a, "
     "b, c, d the samples i-1 .. i+2 and f the fraction, b + f*((c-b) - "
     "(1-f)/6*((d-a-3(c-b))*f + d+2a-3b)). The waveform wraps around, "
     "the window holds its ends. 3 band-limited: pitched up, no partial "
     "folds back as a false tone; worth its cost (up to twice cubic) for "
     "bright cycles at audio pitches and sounds pitched up (copies made "
     "first, see info; prepare remakes them)"),
    ("setbuf <wave> <window>",
     "play two other arrays until the next DSP start (a take held in the "
     "waveform ends, see live)"),
    ("watch <grains> [<head>]",
     "lets a patch see the grains: at once and then 20 times a second, from "
     "a clock, the array grains (any size) gets each sounding grain's "
     "amplitude at its place in the waveform (0 elsewhere, the larger where "
     "two share a point), and the array head a 1 where the scan head is "
     "(the write head while recording). Draw them over the waveform. watch "
     "alone stops. Off by default"),
    ("window <shape> [<value>]",
     "fills the window array (the one bound last) with an envelope, read "
     "from the next block; its length stays. hann; tukey <0..1, default "
     "0.5>: flat, cosine ramps over half that each side; gauss <width, "
     "0.125>: the standard deviation, a fraction of the length; trapezoid "
     "<0..0.5, 0.25>: linear ramps; triangle; expodec <dB, 60>: full at "
     "once, falling by dB to the end; rexpodec <dB, 60>: its mirror"),
]

# The stereo source: a second array, read beside the waveform.
STEREO_MESSAGES = [
    ("right <array>",
     "a second waveform array: the same sound's right channel. Every grain "
     "reads both at the same place, at the same speed and in the same way, "
     "the waveform into the left side, this one into the right. If the "
     "two lengths differ, the shorter one decides where positions wrap. "
     "Bound at once and again at every DSP start and setbuf, as the "
     "waveform is (-right <array> at creation gives it from the start)"),
    ("right", "back to mono: one array, every sample as without a right "
     "array"),
    ("width <0..1>",
     "the stereo image of grains started after it (default 1): at 1, pan "
     "0.5, the left outlet plays only the waveform, the right only the "
     "right array, at equal gain; at 0 both channels' mean, panned as a "
     "mono grain; between, a blend. Pan moves the pair as a balance. "
     "Without a right array it changes nothing"),
    ("record with a right array",
     "an object made with -right has a second signal inlet, right after "
     "the first: record writes the first inlet into the waveform and the "
     "second into the right array. Given right <array> by message only, "
     "the first inlet is written into both"),
    ("skew <0..1>",
     "where a grain's window reaches its middle, as a share of its life "
     "(default 0.5, the window read evenly): the first half is read over "
     "skew of the grain, the second over the rest. 0.1: a quick rise and a "
     "long fall (percussive), 0.9: a slow swell, cut short. For grains "
     "started after it"),
]

LIVE_MESSAGES = [
    ("record <0/1>",
     "1: from the next block on, the signal into the inlet is written into "
     "the waveform array, sample by sample, round and round (after its "
     "last sample its first), starting at the head; the head is then where "
     "the input goes in, and scan and seek change nothing. 0 (a freeze): "
     "writing stops, the array keeps what it holds, the head stands where "
     "writing stopped (scan 0) until scan moves it. Not-a-number and "
     "infinite input is written as 0 (info counts it)"),
    ("lag <min> <max>",
     "cloud grains start this far behind the head (ms, drawn per grain "
     "after the position, none while min equals max; default 0 0): a "
     "grain starts at head - lag + position x length. With a stored sound "
     "it scatters grains behind the scan head"),
]


def message_page(title, entries):
    c, y = page(title, title, height=660)
    rows(c, y, entries)
    return c


def reference():
    c = Canvas(WIDTH, 668, 60, 40)
    c.text(10, 10, "devuziz~ - granular synthesizer: a pool of 512 grains, "
           "each reading the waveform array at its own speed, shaped by the "
           "window array read once over its life, panned into two outlets",
           90)
    y = 70
    c.bar(10, y, WIDTH - 30, "INLET")
    c.text(30, y + 20, "1st: messages (below), the signal record writes. "
           "-right, -trigger, -head: more (flags)", 90)
    y += 60
    c.bar(10, y, WIDTH - 30, "OUTLETS")
    c.text(30, y + 20, "1st: signal - the left channel")
    c.text(30, y + 40, "2nd: signal - the right channel")
    y += 80
    c.bar(10, y, WIDTH - 30, "ARGUMENTS")
    c.text(30, y + 20, "1) symbol - the name of the waveform array "
           "(default 'waveform')", 90)
    c.text(30, y + 40, "2) symbol - the name of the window array "
           "(default 'window')", 90)
    c.text(30, y + 62, "A number in place of a name keeps that default. The "
           "arrays are looked up at each DSP start (and again when a bound "
           "array is resized while DSP runs), not at creation.", 90)
    c.sub(30, y + 104, "flags", flags_page())
    c.text(230, y + 104, "3) ... creation flags after the names: -channels "
           "(more outlets), -ring, -mc, -grains, -right (stereo)", 62)
    c.sub(30, y + 136, "triggers", triggers_page())
    c.text(230, y + 136, "and -trigger, -head (two more inlets), -seed; "
           "the seed message", 62)
    y += 176
    c.bar(10, y, WIDTH - 30, "MESSAGES")
    y += 22
    for name, what, entries in (
            ("grain-and-cloud-messages", "grain, grainpos, spray, grist, events, "
             "speed, transpose, steady, mute, info", GRAIN_MESSAGES),
            ("scale-messages", "setscale, pitchspray, constrain_scale, pitchdev, "
             "lowblock, highblock", SCALE_MESSAGES),
            ("position-messages", "position, scan, seek, interpolate, "
             "setbuf, watch, window", POSITION_MESSAGES),
            ("stereo-messages", "right, width (a stereo sound), skew",
             STEREO_MESSAGES),
            ("live-messages", "record, lag", LIVE_MESSAGES)):
        c.sub(30, y, name, message_page(
            "devuziz~: " + what + " (sent to the left inlet)", entries))
        c.text(230, y, what, 62)
        y += 32
    c.bar(10, y + 10, WIDTH - 30, "DEFAULTS")
    c.text(30, y + 32, "events 10, horizon 1000 ms, 220..880 Hz, pan "
           "0.1..0.9, gain 0.1..1, duration 150..750 ms, transpose 1, the "
           "Hz bounds in force (no speed), all switches off, no scale, no "
           "blocks, interpolate 0, position 0 0, scan 0, the head at 0, "
           "record 0, lag 0 0, skew 0.5, no right array, width 1: every "
           "grain starts at the waveform's start", 90)
    return c


# -------------------------------------------------------------- diagnostics
# (message box or None, [console lines], what it means to a player)
DIAGNOSTICS = {
    "grains": [
        ("grain 300 440 0.5", ['grain takes 4 arguments, not 3',
                               'duration frequency amplitude pan'],
         "a grain needs all four numbers, nothing played"),
        ("grain 0.5 440 0.5 0.5", ["illegal duration:0.000000"],
         "a grain lasts at least 1 whole ms (and less than 2^31 samples)"),
        ("grain 300 -5 0.5 0.5", ["illegal frequency:-5.000000"],
         "the frequency must be above 0 (and a number)"),
        ("grain 300 440 0.5 1.5", ["illegal pan:1.500000"],
         "pan runs from 0 (left) to 1 (right), 0 and 1 are fine"),
        (None, ["illegal amplitude:inf"],
         "the amplitude was infinite or not a number"),
        ("events 600, spray, events 10", ["could not insert grain"],
         "all 512 grains are sounding: the cloud keeps those it placed, the "
         "rest wait for the next one"),
        ("grainpos 300 440 0.5 0.5",
         ['grainpos takes 5 arguments, not 4',
          'duration frequency amplitude pan position'],
         "grainpos needs a position as well (the first four are checked as "
         "by grain)"),
        ("grainpos 300 440 0.5 0.5 middle",
         ["devuziz~: grainpos: position is not a number"],
         "the position is a fraction of the sound, not a word"),
        (None, ["devuziz~: grainpos: position is not a finite number"],
         "the position was infinite or not a number"),
    ],
    "clouds": [
        ("grist 1 2 3", ['grist takes 10 arguments:',
                         'events horizon minfreq maxfreq minpan maxpan '
                         'minamp maxamp mindur maxdur'],
         "a cloud's bounds come ten at a time, nothing changed"),
        (None, ["grist: horizon is not a finite number"],
         "one bound (named) was infinite or not a number: nothing changed"),
        ("events 0", ["events must be positive!"],
         "a cloud has at least one grain, the number stays as it was"),
        ("transpose 0", ["transpose factor must be greater than zero!"],
         "transpose multiplies the pitch: it must be above 0 (1 leaves it, "
         "2 is an octave up)"),
        ("speed 2", ["devuziz~: speed takes 2 numbers: min max"],
         "speed needs both bounds (1 1: the sound's own speed)"),
        (None, ["devuziz~: speed: min is not a finite number"],
         "a speed bound (min or max) was infinite or not a number: nothing "
         "changed"),
        (None, ["spray: gave up after 4096 dropped grains"],
         "a cloud whose grains all fall out (too long, or blocked by "
         "lowblock or highblock) stops after 4096 of them, so Pd does not "
         "hang"),
        (None, ["cloud speeds 0.5 to 2, in place of minfreq and maxfreq"],
         "from info: spray grains play at speeds, not at the Hz bounds"),
        (None, ["12 active grains", "wavename waveform",
                "windowname window"],
         "from info: the grains sounding now, and the arrays they read"),
    ],
    "scales": [
        ("setscale 100", ["there must be at least 2 members in scale"],
         "a scale needs two notes or more"),
        (None, ["8192 is the maximum size scale"],
         "a scale holds at most 8192 notes, the old scale stays"),
        (None, ["scale is undefined"],
         "pitchspray before any setscale: there is no scale to play yet"),
        ("pitchdev -1", ["pitch deviation must be positive"],
         "pitchdev is a spread around each note: 0 or more"),
        ("setscale 220 440, lowblock 1000, pitchspray, lowblock 1",
         ["lowblock: aborted grain with F frequency"],
         "a scale grain below lowblock was dropped (the box then moves the "
         "block down to 1 Hz: 0 would be ignored)"),
        ("setscale 440 880, highblock 300, pitchspray, highblock 1e+06",
         ["highblock: aborted grain with F frequency, greater than H"],
         "a scale grain above highblock was dropped"),
    ],
    "positions": [
        ("interpolate 4",
         ["devuziz~: interpolate takes 0 (truncated), 1 (linear), 2 "
          "(cubic) or 3 (band-limited)"],
         "only the four reading modes exist, the mode stays as it was"),
        ("position 0.2", ["devuziz~: position takes 2 numbers: min max"],
         "position needs both bounds of the spread"),
        (None, ["devuziz~: position: min is not a finite number"],
         "a bound (min or max) was infinite or not a number: nothing "
         "changed"),
        ("scan fast", ["devuziz~: scan takes 1 number: rate"],
         "the scan rate is a number: 1 the sound's own speed, 0 frozen"),
        (None, ["devuziz~: scan: rate is not a finite number"],
         "the rate was infinite or not a number"),
        ("seek", ["devuziz~: seek takes 1 number: position"],
         "seek needs the place to jump to, 0 (start) to 1 (end)"),
        (None, ["devuziz~: seek: position is not a finite number"],
         "the place was infinite or not a number"),
        ("watch 1", ["devuziz~: watch takes the names of one or two arrays"],
         "watch names the arrays to draw the grains and the head into"),
        ("window hanning", ["devuziz~: window: no shape hanning (the "
                            "shapes: hann, tukey, gauss, trapezoid, "
                            "triangle, expodec or rexpodec)"],
         "window knows these shapes only; the array stays as it was"),
        ("window tukey 2", ["devuziz~: window tukey takes a ratio from 0 to "
                            "1 (default 0.5)"],
         "the shape's value is out of its range (each says what it "
         "takes), the array stays"),
    ],
    "stereo": [
        ("width 2", ["devuziz~: width takes one number from 0 to 1, not 2; "
                     "it stays 1"],
         "width runs from 0 (mono) to 1 (the sound's own image)"),
        ("right 1", ["devuziz~: right takes the name of an array, or "
                     "nothing"],
         "right names the array of the right channel (right alone: mono "
         "again)"),
        ("right nothing, right", ["devuziz~: nothing: no such array"],
         "no array of that name: the grains stay mono until a binding "
         "finds it. The box goes back to mono"),
        (None, ["devuziz~: -right takes the name of an array; the source "
                "stays mono"],
         "the creation flag -right came without a name"),
        ("skew 2", ["devuziz~: skew takes a fraction from 0 to 1 (default "
                    "0.5)"],
         "skew is a share of the grain's life: it stays as it was"),
        (None, ["skew 0.2"],
         "from info: the skew, when it is not 0.5"),
    ],
    "live": [
        ("record 2", ["devuziz~: record takes 0 (freeze) or 1 (record)"],
         "record is 1 (the input goes into the waveform) or 0 (a freeze)"),
        ("lag 100", ["devuziz~: lag takes 2 numbers: min max"],
         "lag needs both bounds, in ms"),
        (None, ["devuziz~: lag: min is not a finite number"],
         "a lag bound was infinite or not a number: nothing changed"),
        ("record 1, grain 300 440 0.5 0.5, record 0, setbuf help-wave "
         "help-window",
         ["devuziz~: grain: 1 grain refused: no start keeps it clear of the "
          "write head"],
         "no start keeps this grain clear of the write head: too long for "
         "the buffer at its speed (here 5 times the array's speed), or the "
         "take too young. The box stops and ends the take again"),
        (None, ["devuziz~: spray: N grains refused: no start keeps them "
                "clear of the write head"],
         "the same for N grains of a cloud, one line for all (so too for "
         "pitchspray, and for record 0's waiting grains)"),
        (None, ["record 1: write head at W of L, N non-finite input "
                "samples written as 0"],
         "from info, once record was used: recording (1) or frozen (0), "
         "where the next input sample goes, and how many were not numbers"),
    ],
    "tables": [
        ("setbuf nothing help-window, setbuf help-wave help-window",
         ["devuziz~: nothing: no such array"],
         "no array of that name (setbuf, or at DSP start). The box binds "
         "the example's arrays again"),
        (None, ["devuziz~: window: no window array bound"],
         "window after setbuf named no window (naming a missing one: "
         "window: NAME: no such array)"),
        (None, ["NAME: bad template for devuziz~"],
         "the array holds something else than plain numbers"),
        (None, ["You need some valid buffers"],
         "at DSP start an array was missing: silence until the next DSP "
         "start"),
        (None, ["devuziz~: spray: no grains while the tables are not bound"],
         "grain, spray or pitchspray before the first DSP start (or with an "
         "array missing): switch DSP on first"),
        (None, ["warning: zero sampling rate!"],
         "Pd reported 0 Hz at DSP start: 44100 is used"),
        (None, ["devuziz~: out of memory for the grain pool"],
         "the computer had no memory for a new object"),
        (None, ["devuziz~ by the vorrelin developers  -{Ormsbrook 2.0}-"],
         "printed once, when Pd loads devuziz~: it is installed"),
    ],
    "flags": [
        (None, ["devuziz~: unknown creation flag -chanels"],
         "a flag devuziz~ does not know (a typo?): the object is made "
         "without it"),
        (None, ["devuziz~: -channels takes a whole number from 1 to 64, not "
                "100; using 2"],
         "the flag's value was missing, out of range or not a whole number: "
         "that setting stays at its default"),
        (None, ["devuziz~: -mc: this Pd has no multichannel signals; 8 "
                "outlets instead"],
         "Pd before 0.54 carries one channel per cord: the object has its "
         "channels as outlets"),
        (None, ["devuziz~: out of memory for the mono outlet"],
         "at DSP start there was no memory for a mono object's silent "
         "second channel: it stays silent"),
    ],
}

DIAGNOSTIC_PAGES = [
    ("grains", "grain and grainpos"),
    ("clouds", "clouds: grist, events, transpose, speed, info"),
    ("scales", "pitch scales"),
    ("positions", "positions, reading, watching, window shapes"),
    ("stereo", "a stereo source (right, width), skew"),
    ("live", "record and lag"),
    ("tables", "arrays and DSP"),
    ("flags", "creation flags"),
]


def diagnostic_page(title, entries):
    c, y = page(title, "Console lines about %s. A refused message changes "
                "nothing. Click a box on the left (DSP on in the main "
                "window) and watch Pd's console." % title, width=700,
                height=660)
    c.text(10, y, "click")
    c.text(230, y, "console line")
    c.text(440, y, "what it means")
    items = []
    for box, lines, meaning in entries:
        said = " / ".join('"%s"' % l for l in lines)
        items.append((box, [(230, said, 28), (440, meaning, 34)]))
    staircase(c, 10, y + 24, items, "s " + RECEIVER, 6, 22)
    return c


def diagnostics():
    c = Canvas(WIDTH, 400, 60, 40)
    c.text(10, 10, "Every line devuziz~ writes into Pd's console, in "
           "eight pages: what it says, the box that makes it say so, and "
           "what it means. The lines themselves are exactly as devuziz~ "
           "prints them (F and H stand for numbers, N, W and L for whole "
           "numbers).", 90)
    y = 80
    for name, what in DIAGNOSTIC_PAGES:
        c.sub(30, y, name + "-lines", diagnostic_page(what,
                                                      DIAGNOSTICS[name]))
        c.text(220, y, what)
        y += 32
    return c


# ------------------------------------------------------------- granulating
def granulating():
    c = Canvas(WIDTH, 668, 60, 40)
    c.text(10, 10, "Granulating a sound: every grain starts at the scan "
           "head plus a spread. The head is a fraction of the waveform that "
           "moves one whole array per array length of samples at rate 1, a "
           "grain plays the sound at its own pitch at speed 1 (sample rate / "
           "array length in Hz). Stretched or slowed "
           "sounds and short windows over long grains need interpolated "
           "reads. Click in order, with DSP on in the main window. A file "
           "read into help-wave replaces the example's cycle.", 94)
    y = 122
    c.bar(10, y, WIDTH - 30, "A SOUND FILE")
    y += 24
    file_reader(c, 20, y, "help-wave", "1: choose a sound file: it goes "
                "into help-wave, which takes its length", 80)
    c.text(110, y + 84, "the number of samples read")
    tgl = c.toggle(300, y + 28, "empty", "empty")
    metro = c.obj(300, y + 56, "metro 60")
    spray = c.msg(300, y + 84, "spray")
    c.chain(tgl, metro, spray, c.obj(300, y + 112, "s " + RECEIVER))
    c.text(324, y + 28, "3: a cloud every 60 ms")
    y += 150
    items = [
        ("grist 8 60 1 1 0.3 0.7 0.6 0.6 60 60, speed 1 1, interpolate 2, "
         "steady 1, position -0.002 0.002, seek 0, scan 1",
         [(360, "2: the cloud for it: grains at the sound's own speed "
           "(speed after grist: the later wins), cubic reads, a little "
           "spread, the head from the start at the sound's speed", 44)]),
        ("scan 0.25", [(360, "4: stretched four times, same pitch", 44)]),
        ("scan 0", [(360, "frozen where the head stands", 44)]),
        ("scan -1", [(360, "backwards", 44)]),
        ("scan 1", [(360, "as recorded", 44)]),
        ("speed 2 2", [(360, "an octave up (0.5 0.5 down): the head keeps "
                        "its pace", 44)]),
        ("speed 0.98 1.02", [(360, "each grain within +-34 cents", 44)]),
        ("position 0 1", [(360, "grains from anywhere in the sound", 44)]),
        ("position -0.002 0.002, seek 0.5",
         [(360, "back near the head, which jumps to the middle", 44)]),
    ]
    staircase(c, 20, y, items, "s " + RECEIVER, 8, 34, 8)
    return c


# ------------------------------------------------------------------ flags
# (flag, what it does): one row each on the flags page.
FLAGS = [
    ("-channels <N>",
     "N signal outlets, 1 to 64 (default 2). Pan 0..1 runs along them as a "
     "line of speakers: a grain sounds in the two outlets either side of "
     "pan x (N - 1), equal-power between them. -channels 2 is the stereo "
     "object; 1 is mono (every grain at gain 1, pan ignored)"),
    ("-ring",
     "the outlets stand on a circle: pan x N, and after the last outlet "
     "comes the first again. Pan 0 and pan 1 are both the first outlet, "
     "1/N the second"),
    ("-mc",
     "one outlet carrying all N channels on one cord (Pd 0.54 and later; "
     "[snake~ out N] splits it). An older Pd refuses it with one line and "
     "gives N outlets"),
    ("-grains <N>",
     "the pool: up to N grains sound at once, 1 to 65536 (default 512). "
     "A fuller pool costs nothing while its grains are silent"),
    ("-right <array>",
     "the right channel's array, as the message right, and a second "
     "signal inlet after the first, recorded into it (before -trigger's)"),
]


def flags_page():
    c, y = page("creation flags", "Creation flags come after the two array "
                "names, in any order: [devuziz~ wave window -channels 8 "
                "-ring -grains 2048]. An unknown flag or a bad value prints "
                "one line (see diagnostics), and the object is made with "
                "that setting at its default.", height=660)
    y = rows(c, y, FLAGS)
    c.bar(10, y, WIDTH - 30, "EIGHT SPEAKERS ON A RING")
    y += 10
    c.text(420, y, "DSP on in the main window, then the toggle. The cloud "
           "circles the speakers: its pan window moves from 0 to 1 in 8 s "
           "(outlet k feeds Pd's output k + 1). The same patch is "
           "examples/speakers-ring.pd.", 34)
    tgl = c.toggle(20, y, "empty", "empty")
    split = c.obj(20, y + 26, "t f f")
    spray_clock = c.obj(20, y + 52, "metro 150")
    spray = c.msg(20, y + 78, "spray")
    turn = c.obj(120, y + 52, "metro 8000")
    ramp = c.msg(120, y + 78, "0, 1 8000")
    line = c.obj(120, y + 104, "line 0 50")
    pair = c.obj(120, y + 130, "t f f")
    wide = c.obj(170, y + 156, "+ 0.08")
    pack = c.obj(120, y + 182, "pack f f")
    bounds = c.msg(120, y + 208, "grist 6 150 200 900 $1 $2 0.05 0.2 80 400")
    ring = c.obj(20, y + 242, "devuziz~ help-wave help-window -channels 8 "
                 "-ring")
    dac = c.obj(20, y + 272, "dac~ 1 2 3 4 5 6 7 8")
    c.chain(tgl, split)
    c.connect(split, 1, turn, 0)
    c.connect(split, 0, spray_clock, 0)
    c.chain(spray_clock, spray, ring)
    c.chain(turn, ramp, line, pair)
    c.connect(pair, 1, wide, 0)
    c.connect(pair, 0, pack, 0)
    c.connect(wide, 0, pack, 1)
    c.chain(pack, bounds, ring)
    for k in range(8):
        c.connect(ring, k, dac, k)
    return c


# -------------------------------------------------------------------- live
def live_page():
    c = Canvas(WIDTH, 668, 60, 40)
    c.text(10, 10, "Live granulation: record 1 writes the inlet's signal "
           "into the waveform array as it comes in, and the clouds take "
           "their grains from its last moments (lag: how far behind the "
           "head); record 0 freezes it. Here a gliding tone goes into a 2 s "
           "buffer of its own. Click in order, DSP on in the main window.",
           94)
    r = c.obj(20, 100, "r help-live")
    glide = c.obj(200, 100, "phasor~ 0.25")
    depth = c.obj(200, 130, "*~ 600")
    base = c.obj(200, 160, "+~ 200")
    tone = c.obj(200, 190, "osc~")
    level = c.obj(200, 220, "*~ 0.3")
    c.chain(glide, depth, base, tone, level)
    obj = c.obj(20, 246, "devuziz~ help-live help-window")
    c.connect(r, 0, obj, 0)
    c.connect(level, 0, obj, 0)
    left = c.obj(20, 272, "*~ 0.3")
    right = c.obj(100, 272, "*~ 0.3")
    dac = c.obj(180, 296, "dac~")
    c.connect(obj, 0, left, 0)
    c.connect(obj, 1, right, 0)
    c.connect(left, 0, dac, 0)
    c.connect(right, 0, dac, 1)
    c.obj(440, 100, "array define help-live 88200")
    tgl = c.toggle(440, 140, "empty", "empty")
    metro = c.obj(440, 170, "metro 100")
    spray = c.msg(440, 200, "spray")
    c.chain(tgl, metro, spray, c.obj(440, 230, "s help-live"))
    c.text(466, 140, "3: a cloud every 100 ms", 24)
    items = [
        ("record 1", [(300, "1: the tone goes into help-live", 50)]),
        ("grist 6 100 1 1 0.1 0.9 0.3 0.5 80 160, speed 1 1, interpolate "
         "2, lag 100 400",
         [(360, "2: a granular delay: grains 100-400 ms behind the head, "
           "at the tone's own speed", 42)]),
        ("speed 0.5 2", [(300, "up to an octave up or down", 50)]),
        ("record 0, lag 10 200",
         [(300, "a freeze: the last 200 ms, held", 50)]),
        ("scan 0.25", [(300, "the frozen buffer, slowly from there", 50)]),
        ("record 1, lag 100 400", [(300, "recording again", 50)]),
    ]
    _, y = staircase(c, 20, 296, items, "s help-live", 8, 34, 4)
    c.text(10, y, "Click-free by construction: no grain reads a sample "
           "not yet written or written over while it sounds (interpolation "
           "neighbours too). A grain at s times the sound's speed, D "
           "samples long, delta behind the head is delta + (1-s) t behind "
           "t samples later: it starts only where m <= delta + (1-s) t <= "
           "L - m up to t = D, m being 2 samples on the head's side (the "
           "block is written before grains read it), the block plus 2 on "
           "the other, a little more for long grains in long buffers. "
           "Until the buffer is full, grains keep to this take. Frozen, "
           "they never read across where writing stopped. An unsafe start "
           "moves to the nearest safe one, a grain with none is refused "
           "(one console line per message).", 94)
    return c


# ----------------------------------------------------------------- stereo
# The stereo page's boxes, in order: (message, what it does).
STEREO_STEPS = [
    ("grist 8 120 220 440 0.5 0.5 0.2 0.3 100 200",
     "2: grains in the middle: help-left's cycle on the left, "
     "help-right's on the right"),
    ("width 0", "both channels' mean on both sides: mono"),
    ("width 0.5", "half way"),
    ("width 1", "the image as it is (the default)"),
    ("grist 8 120 220 440 0 1 0.2 0.3 100 200",
     "pan spread: each grain moves the pair as a balance"),
    ("right", "mono: help-left alone"),
    ("right help-right", "stereo again"),
    ("speed 1 1, interpolate 2, seek 0, scan 0.25",
     "after a sound file: at its own speed, stretched four times"),
]


def stereo_page():
    c, y = page("stereo", "A stereo sound: the waveform array holds its "
                "left channel, a second array its right, and every grain "
                "reads both at the same place: [devuziz~ help-left "
                "help-window -right help-right]. Here two different cycles "
                "stand for the two channels: a stereo sound file fills both. "
                "Click in order, DSP on in the main window.", height=668)
    load = c.obj(20, y, "loadbang")
    fill = c.sends(20, y + 26, [
        ("help-left", "sinesum 512 1"),
        ("help-right", "sinesum 512 0 0 1 0 0.6 0 0.4")], 40)
    c.chain(load, fill)
    c.obj(330, y, "array define help-left")
    c.obj(330, y + 26, "array define help-right")
    y += 90
    file_reader(c, 20, y, "help-left help-right", "a stereo sound file "
                "into both arrays (a mono file leaves help-right silent: "
                "send right)", 44, 38)
    tgl = c.toggle(400, y, "empty", "empty")
    metro = c.obj(400, y + 26, "metro 120")
    spray = c.msg(400, y + 52, "spray")
    c.chain(tgl, metro, spray, c.obj(400, y + 78, "s help-stereo"))
    c.text(424, y, "1: a cloud every 120 ms")
    y += 116
    items = [(box, [(360, what, 44)]) for box, what in STEREO_STEPS]
    _, y = staircase(c, 20, y, items, "s help-stereo", 8, 34, 2)
    r = c.obj(200, y - 30, "r help-stereo")
    obj = c.obj(20, y, "devuziz~ help-left help-window -right help-right")
    to_dac(c, obj, y + 26, 26)
    c.connect(r, 0, obj, 0)
    return c


# ----------------------------------------------------------------- scales
def scales_page():
    c = Canvas(WIDTH, 560, 60, 40)
    c.text(10, 10, "Pitch clouds: pitchspray draws every grain's frequency "
           "from the scale, times transpose (and pitchdev's spread). Click "
           "with DSP on in the main window.", 90)
    items = [
        ("setscale 220 275 330 440 550 660 880, constrain_scale 0, "
         "pitchspray",
         [(360, "the whole scale: every member but the top one (880) "
           "sounds", 44)]),
        ("setscale 220 330 440 550, grist 20 1000 300 500 0.1 0.9 0.1 0.5 "
         "100 300, constrain_scale 1, pitchspray",
         [(360, "constrain_scale: the window is the members from minfreq "
           "to maxfreq (330 and 440 lie between 300 and 500). Its top "
           "member never sounds, as a scale's last member never does: "
           "every grain is 330 Hz", 44)]),
        ("pitchdev 0.06", [(360, "a random spread of about a semitone on "
                            "each grain (pitchdev 0: none)", 44)]),
        ("pitchdev 0", []),
        ("lowblock 300, pitchspray, lowblock 1",
         [(360, "grains below 300 Hz are dropped, each with a line in the "
           "console, 1 Hz lets them through again", 44)]),
        ("constrain_scale 0, grist 10 1000 220 880 0.1 0.9 0.1 1 150 750",
         [(360, "back to the defaults", 44)]),
    ]
    _, y = staircase(c, 20, 60, items, "s " + RECEIVER, 8, 40)
    c.text(10, y, "Why the top member stays silent: a scale is a ladder "
           "of steps, and its top member is where the last step ends. End "
           "a scale with its octave (220 ... 440) and every note of the "
           "octave plays. Under constrain_scale, let maxfreq reach the "
           "member just above the highest note you want to hear: that "
           "member closes the window and stays silent.", 90)
    return c


# ---------------------------------------------------- triggers and seeds
TRIGGER_ENTRIES = [
    ("-trigger",
     "creation flag: a signal inlet on the right. Each sample where it "
     "rises from 0 or below to above 0 starts one grain at that very "
     "sample, drawn as spray draws a grain (no onset), always from the "
     "object's own generator. A grain that finds the pool full is dropped; "
     "once a second the console says how many were"),
    ("-head",
     "creation flag: a signal inlet (after the trigger's) whose value at "
     "each cloud or trigger grain's first sample is its head: a fraction "
     "of the waveform, wrapped as seek wraps it (not a number: 0); "
     "position and lag still add, scan and seek change nothing. While "
     "recording, the write head is the head"),
    ("-seed <n>", "creation flag: as seed n from the start"),
    ("seed <n>",
     "clouds draw from the object's own generator (PCG32, 0 to 2^31-1 a "
     "draw, as the C library's rand()) seeded with n, a whole number from "
     "0 to 4294967295: the same n gives the same cloud whatever else draws, "
     "on every computer"),
    ("seed", "back to the C library's rand(), which all of Pd shares (the "
     "default)"),
]


def scrub_page():
    c, y = page("phasor-scrub", "A phasor scrub: one [phasor~] is the head "
                "(a pass through the sound in 10 s) and, 400 times as fast, "
                "wrapped, less 0.5, the trigger: 40 grains a second, each "
                "starting at the head of its own sample. (A [phasor~] "
                "straight into the trigger rises above 0 only once.) Read a "
                "sound file into help-wave (granulating) to hear the scrub "
                "move through it. DSP on in the main window.", height=560)
    staircase(c, 20, y, [
        ("mute 0", [(120, "play", 20)]),
        ("mute 1", [(120, "stop", 20)]),
        ("seed 7, spray", [(150, "a cloud from seed 7: click again, the "
                            "same cloud", 30)]),
        ("seed", [(150, "clouds from rand() again", 30)]),
    ], "s help-triggers", 8)
    load = c.obj(420, y, "loadbang")
    setup = c.sends(420, y + 28, [
        ("help-triggers", "mute 1"),
        ("help-triggers", "grist 8 200 220 880 0.2 0.8 0.2 0.4 80 120"),
        ("help-triggers", "speed 1 1"),
        ("help-triggers", "position -0.005 0.005")], 34)
    c.chain(load, setup)
    y += 200
    phasor = c.obj(20, y, "phasor~ 0.1")
    times = c.obj(120, y + 30, "*~ 400")
    wrap = c.obj(120, y + 60, "wrap~")
    less = c.obj(120, y + 90, "-~ 0.5")
    c.text(250, y + 60, "the trigger")
    r = c.obj(420, y + 90, "r help-triggers")
    obj = c.obj(20, y + 130, "devuziz~ help-wave help-window -trigger "
                "-head -seed 1")
    to_dac(c, obj, y + 170, 30)
    c.chain(phasor, times, wrap, less)
    c.connect(less, 0, obj, 1)
    c.connect(phasor, 0, obj, 2)
    c.connect(r, 0, obj, 0)
    return c


def triggers_page():
    c, y = page("triggers", "Trigger and head signals, and seeds: "
                "[devuziz~ waveform window -trigger -head -seed 1] has "
                "three inlets: messages, the trigger, the head. The "
                "examples folder has phasor-scrub.pd.", height=660)
    y = rows(c, y, TRIGGER_ENTRIES, right_width=62)
    c.sub(30, y + 10, "phasor-scrub", scrub_page())
    c.text(160, y + 10, "the trigger and the head from one [phasor~]")
    return c


# ------------------------------------------------------------------- main
def help_patch():
    c = Canvas(WIDTH + 20, 670, 0, 30)
    c.panel(10, 8, WIDTH, 42, "devuziz~", 20, "#c9d3df")
    c.text(120, 14, "granular synthesizer: a pool of 512 grains over two "
           "arrays, version @DEVUZIZ_VERSION@", 76)
    c.text(10, 58, "Each grain reads the waveform array at its own speed, "
           "is shaped by the window array (read once over its life) and is "
           "panned into the two outlets. Start grains one by one (grain), "
           "as random clouds (spray) or as clouds from a pitch scale "
           "(pitchspray).", 96)
    c.bar(10, 136, WIDTH - 10, "EXAMPLE")
    load = c.obj(20, 150, "loadbang")
    fill = c.sends(20, 176, [
        ("help-wave", "sinesum 512 1 0.5 0.25 0.125"),
        ("help-window", "cosinesum 256 0.5 -0.5")], 40)
    c.chain(load, fill)
    c.graph(330, 150, 200, 60, [("help-wave", 515, 1)], 515, 1.5, -1.5)
    c.graph(550, 150, 120, 60, [("help-window", 259, 1)], 259, 1, 0)
    c.text(330, 216, "help-wave: what a grain plays, help-window: its "
           "envelope", 50)
    c.sends(20, 252, [("pd", "dsp 1")])
    c.sends(110, 252, [("pd", "dsp 0")])
    c.text(200, 256, "<- DSP on first: it binds the arrays")
    y = 302
    boxes = []
    for k, box in enumerate(["grain 300 440 0.5 0.5", "spray",
                             "grist 20 2000 300 1200 0 1 0.05 0.3 40 200",
                             "setscale 220 275 330 440 550 660 880",
                             "pitchspray", "info"]):
        boxes.append(c.msg(20 + 8 * k, y, box))
        y += 26
    steady = c.toggle(68, y - 6, "empty", "empty")
    steady_msg = c.msg(94, y + 16, "steady $1")
    c.chain(steady, steady_msg)
    boxes.append(steady_msg)
    r = c.obj(250, y + 28, "r " + RECEIVER)
    obj = c.obj(20, y + 58, "devuziz~ help-wave help-window")
    to_dac(c, obj, y + 88, 30)
    for b in boxes:
        c.connect(b, 0, obj, 0)
    c.connect(r, 0, obj, 0)

    c.bar(400, 290, WIDTH - 400, "MORE")
    y = 302
    for name, sub, what in (
            ("reference", reference(),
             "inlet, outlets, arguments and every message"),
            ("granulating", granulating(),
             "a sound file: stretched, frozen, backwards, at speed"),
            ("scales", scales_page(),
             "pitch clouds, and why a scale ends with its octave"),
            ("live", live_page(),
             "the input recorded as it comes in: a granular delay, a "
             "freeze"),
            ("stereo", stereo_page(),
             "a stereo sound: two arrays read together, the width"),
            ("diagnostics", diagnostics(),
             "every console line, in a musician's words")):
        c.sub(400, y, name, sub)
        c.text(510, y, what, 24)
        y += 48
    c.bar(400, y + 14, WIDTH - 400, "SEE ALSO")
    c.text(400, y + 28, "VORRELINGUI.pd, the playable patch the vorrelin "
           "launcher opens, the examples folder, README.txt", 40)
    return c


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "patches")
    help_patch().write(os.path.join(out, "devuziz~-help.pd"))


if __name__ == "__main__":
    main()
