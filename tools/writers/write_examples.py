#!/usr/bin/env python3
"""Writes the example patches examples/*.pd:
tools/writers/write_examples.py [DIR]

Small commented patches, one idea each, in the manner of Pd's own audio
examples. Each plays by itself once DSP is on (tests/pd/test_examples.py opens
each headless and listens)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdcanvas import Canvas, line_count  # noqa: E402

W, H = 640, 560


def frame(title, idea, height=H):
    """A window with its title and the idea in a comment; returns it and
    the y below the comment."""
    c = Canvas(W, height, 40, 40)
    c.panel(4, 4, W - 14, 40, title, 16, "#c9d3df")
    c.text(10, 54, idea, 88)
    return c, 54 + line_count(idea, 88) * 16 + 16


def player(c, y, setup, comment, every, cloud, buttons=(), wave=None,
           window=None, flags=""):
    """At load: the cloud's settings, then a cloud every `every` ms into
    [devuziz~ wave window flags]; buttons (message, x) change it as it
    plays. Returns the object."""
    # the clouds run while DSP does: before it, no grain has a table
    started = c.obj(10, y, "r pd-dsp-started")
    stopped = c.obj(250, y, "r pd-dsp-stopped")
    load = c.obj(120, y + 26, "loadbang")
    stop = c.msg(250, y + 26, "stop")
    metro = c.obj(10, y + 50, "metro %d" % every)
    cloud_box = c.msg(10, y + 86, cloud)
    setup_box = c.msg(120, y + 56, setup, 40)
    c.text(420, y + 56, comment, 28)
    c.chain(load, setup_box)
    c.chain(started, metro, cloud_box)
    c.chain(stopped, stop, metro)
    d = engine(c, 10, y + 170, wave, window, flags)
    c.connect(cloud_box, 0, d, 0)
    c.connect(setup_box, 0, d, 0)
    for text, x in buttons:
        c.connect(c.msg(x, y + 134, text), 0, d, 0)
    return d


def engine(c, x, y, wave, window, flags=""):
    """[devuziz~ wave window flags] at x, y into dac~ at a third of full
    level; returns the object."""
    d = c.obj(x, y, ("devuziz~ %s %s %s" % (wave, window, flags)).strip())
    left = c.obj(x, y + 30, "*~ 0.3")
    right = c.obj(x + 120, y + 30, "*~ 0.3")
    dac = c.obj(x, y + 60, "dac~")
    c.connect(d, 0, left, 0)
    c.connect(d, 1, right, 0)
    c.connect(left, 0, dac, 0)
    c.connect(right, 0, dac, 1)
    return d


def tables(c, x, y, wave, window, wave_fill="sinesum 2048 1 0.5 0.3 0.2"):
    """The two arrays, filled at load: returns the y below them."""
    load = c.obj(x, y, "loadbang")
    fill = c.sends(x, y + 26, [(wave, wave_fill),
                               (window, "cosinesum 1024 0.5 -0.5")], 36)
    c.chain(load, fill)
    # sinesum and cosinesum add three guard points to a power of two
    c.graph(x + 280, y, 150, 50, [(wave, 2051, 1)], 2051, 1, -1)
    c.graph(x + 450, y, 100, 50, [(window, 1027, 1)], 1027, 1, 0)
    c.text(x + 280, y + 56, "the waveform and the window")
    return y + 90


def dsp(c, x, y):
    c.sends(x, y, [("pd", "dsp 1")])
    c.sends(x + 90, y, [("pd", "dsp 0")])
    c.text(x + 180, y + 4, "<- DSP on: then it plays by itself")


def single_grains():
    c, y = frame("single grains", "One grain at a time: every 250 ms a "
                 "grain of 200 ms at a random pitch between 200 and 800 Hz "
                 "and a random place between left and right. A grain is a "
                 "short piece of the waveform shaped by the window.")
    y = tables(c, 10, y, "sg-wave", "sg-window")
    dsp(c, 10, y)
    y += 50
    # grains while DSP runs: before it, no grain has a table
    load = c.obj(10, y, "r pd-dsp-started")
    stopped = c.obj(250, y, "r pd-dsp-stopped")
    stop = c.msg(250, y + 26, "stop")
    metro = c.obj(10, y + 50, "metro 250")
    c.chain(stopped, stop, metro)
    t = c.obj(10, y + 76, "t b b")
    pitch = c.obj(10, y + 100, "random 600")
    hz = c.obj(10, y + 126, "+ 200")
    pan = c.obj(120, y + 100, "random 101")
    share = c.obj(120, y + 126, "/ 100")
    pack = c.obj(10, y + 152, "pack 0 0")
    grain = c.msg(10, y + 178, "grain 200 $1 0.5 $2")
    c.text(200, y + 178, "grain <ms> <Hz> <gain> <pan 0..1>")
    c.text(120, y + 76, "a new grain four times a second")
    c.chain(load, metro, t)
    c.connect(t, 1, pan, 0)
    c.chain(pan, share)
    c.connect(share, 0, pack, 1)
    c.connect(t, 0, pitch, 0)
    c.chain(pitch, hz, pack, grain)
    d = engine(c, 10, y + 218, "sg-wave", "sg-window")
    c.connect(grain, 0, d, 0)
    return c


PENTATONIC = "220 247.5 275 330 366.67 440 495 550 660 733.33 880"


def scale_cloud():
    c, y = frame("a scale cloud", "A cloud every 400 ms whose grains all "
                 "play notes of a scale: pitchspray draws each grain's pitch "
                 "from setscale's members. The top member never sounds, so "
                 "the scale ends with its octave (880).")
    y = tables(c, 10, y, "sc-wave", "sc-window")
    dsp(c, 10, y)
    player(c, y + 50, "setscale %s, grist 12 400 220 880 0.1 0.9 0.05 0.4 "
           "80 400" % PENTATONIC, "the scale, then the cloud: 12 grains in "
           "400 ms, Hz, pan, gain, ms", 400, "pitchspray",
           [("pitchdev 0.03", 120), ("pitchdev 0", 240)],
           "sc-wave", "sc-window")
    return c


def phrase(c, x, y, array, right=None):
    """A two-second glide with a slow tremolo written into `array` at load,
    a sound to granulate when no file is at hand; given a `right` array, a
    second channel into it: a tone gliding down with a tremolo of its
    own."""
    sub = Canvas(560, 610 if right else 400, 80, 80)
    if right:
        sub.text(10, 10, "two seconds of two channels, written sample by "
                 "sample at load: a tone gliding up with a tremolo into %s, "
                 "one gliding down with a slower one into %s. A stand-in "
                 "for a stereo field recording" % (array, right), 70)
    else:
        sub.text(10, 10, "two seconds of a gliding tone with a tremolo, "
                 "written sample by sample into %s: a sound to granulate"
                 % array, 70)
    load = sub.obj(10, 70, "loadbang")
    t = sub.obj(10, 100, "t b b")
    size = sub.msg(100, 130, "88200")
    resize = sub.msg(200, 130, "resize 88200")
    s = sub.obj(200, 160, "s " + array)
    until = sub.obj(10, 160, "until")
    # the count in a [v], read and then set anew, the index for tabwrite by
    # a local name: no cord runs back up or through a box
    f = sub.obj(10, 190, "v $0-i")
    tf = sub.obj(10, 220, "t f f")
    plus = sub.obj(460, 244, "+ 1")
    again = sub.obj(460, 274, "v $0-i")
    at = sub.obj(120, 250, "s $0-at")
    value = sub.obj(10, 290, "expr sin(6.2832*(150*$f1/44100 + 75*pow($f1/"
                    "44100, 2)))*(0.6 + 0.4*sin(6.2832*3*$f1/44100))", 60)
    r_at = sub.obj(200, 334, "r $0-at")
    write = sub.obj(10, 360, "tabwrite " + array)
    zero = sub.msg(300, 130, "0")
    restart = sub.obj(300, 160, "v $0-i")
    sub.chain(load, t)
    sub.connect(t, 1, resize, 0)
    sub.connect(t, 1, zero, 0)
    sub.connect(zero, 0, restart, 0)
    sub.chain(resize, s)
    sub.connect(t, 0, size, 0)
    sub.chain(size, until, f, tf)
    sub.connect(tf, 1, plus, 0)
    sub.connect(plus, 0, again, 0)
    sub.connect(tf, 1, at, 0)
    sub.connect(r_at, 0, write, 1)
    sub.chain(tf, value, write)
    if right:
        # the same index, by the local name, into the second channel
        t2 = sub.obj(10, 430, "t f f")
        sub.chain(sub.obj(10, 400, "r $0-at"), t2)
        sub.connect(t2, 1, sub.obj(200, 470, "s $0-at-right"), 0)
        other = sub.obj(10, 500, "expr 0.8*sin(6.2832*(500*$f1/44100 - "
                        "100*pow($f1/44100, 2)))*(0.5 + 0.5*sin(6.2832*1.7*"
                        "$f1/44100))", 60)
        write2 = sub.obj(10, 570, "tabwrite " + right)
        sub.chain(t2, other, write2)
        sub.connect(sub.obj(200, 544, "r $0-at-right"), 0, write2, 1)
    return c.sub(x, y, "a-sound", sub)


def sound_and_window(c, y, prefix):
    """The sound (a tone written at load, or a file) and a Hann window;
    returns the y below them."""
    sound, window = prefix + "-sound", prefix + "-window"
    c.obj(10, y, "table " + sound)
    phrase(c, 140, y, sound)
    c.text(260, y, "the sound: a tone written at load, or a file")
    open_ = c.bang(10, y + 30, "empty")
    c.text(34, y + 30, "open a sound file")
    panel = c.obj(10, y + 56, "openpanel")
    read = c.msg(10, y + 82, "read -resize $1 " + sound)
    c.chain(open_, panel, read, c.obj(10, y + 108, "soundfiler"))
    c.obj(300, y + 56, "table %s 1027" % window)
    load = c.obj(300, y + 82, "loadbang")
    c.chain(load, c.sends(300, y + 108,
                          [(window, "cosinesum 1024 0.5 -0.5")]))
    return y + 150


def sound_file():
    c, y = frame("granulating a sound file", "Grains read a sound: each "
                 "starts at the scan head (plus a little spread) and plays at "
                 "the sound's own speed (speed 1 1). The head moves through "
                 "the sound at its own speed (scan 1), so the clouds play it "
                 "back as it is, made of grains.")
    y = sound_and_window(c, y, "sf")
    dsp(c, 10, y)
    player(c, y + 40, "grist 8 60 1 1 0.3 0.7 0.6 0.6 60 60, speed 1 1, "
           "interpolate 2, steady 1, position -0.002 0.002, seek 0, scan 1",
           "8 grains of 60 ms every 60 ms at the sound's own speed (speed "
           "after grist: the later wins)", 60, "spray",
           [("speed 2 2", 120), ("speed 0.5 0.5", 210), ("speed 1 1", 330)],
           "sf-sound", "sf-window")
    return c


def stretch_and_freeze():
    c, y = frame("time-stretch and freeze", "The scan head sets the time, "
                 "the grains the pitch: at scan 0.25 the head moves four "
                 "times slower than the sound, so it lasts four times as "
                 "long at its own pitch. At scan 0 it stands still: the "
                 "sound freezes. Below 0 it runs backwards.")
    y = sound_and_window(c, y, "tf")
    dsp(c, 10, y)
    player(c, y + 40, "grist 8 80 1 1 0.2 0.8 0.5 0.5 80 80, speed 1 1, "
           "interpolate 2, steady 1, position -0.003 0.003, scan 0.25",
           "grains of 80 ms at the sound's own speed, the head at a "
           "quarter of it", 80, "spray",
           [("scan 0.25", 120), ("scan 1", 200), ("scan 0", 260),
            ("scan -0.5", 320)], "tf-sound", "tf-window")
    return c


def speakers_ring():
    c, y = frame("eight speakers on a ring", "[devuziz~ ... -channels 8 "
                 "-ring] has eight outlets standing on a circle: pan 0 and "
                 "pan 1 are both the first speaker, 1/8 the second, 15/16 "
                 "halfway from the last back to the first. Each grain sounds "
                 "in the two speakers either side of its pan. The cloud's "
                 "pans go once round the ring every 8 s.", 640)
    y = tables(c, 10, y, "ring-wave", "ring-window")
    dsp(c, 10, y)
    y += 50
    # the clouds run while DSP does: before it, no grain has a table
    started = c.obj(10, y, "r pd-dsp-started")
    stopped = c.obj(250, y, "r pd-dsp-stopped")
    stop = c.msg(250, y + 26, "stop")
    split = c.obj(10, y + 30, "t b b")
    clock = c.obj(10, y + 60, "metro 150")
    spray = c.msg(10, y + 86, "spray")
    turn = c.obj(120, y + 60, "metro 8000")
    ramp = c.msg(120, y + 86, "0, 1 8000")
    line = c.obj(120, y + 112, "line 0 50")
    pair = c.obj(120, y + 138, "t f f")
    wide = c.obj(170, y + 164, "+ 0.08")
    pack = c.obj(120, y + 190, "pack f f")
    bounds = c.msg(120, y + 216, "grist 6 150 200 900 $1 $2 0.05 0.2 80 400")
    c.text(420, y + 60, "a cloud every 150 ms; its pan window, 0.08 wide, "
           "moves from 0 to 1 in 8 s", 28)
    c.chain(started, split)
    c.connect(split, 1, turn, 0)
    c.connect(split, 0, clock, 0)
    c.chain(stopped, stop, clock)
    c.connect(stop, 0, turn, 0)
    c.chain(clock, spray)
    c.chain(turn, ramp, line, pair)
    c.connect(pair, 1, wide, 0)
    c.connect(pair, 0, pack, 0)
    c.connect(wide, 0, pack, 1)
    c.chain(pack, bounds)
    d = c.obj(10, y + 250, "devuziz~ ring-wave ring-window -channels 8 -ring")
    dac = c.obj(10, y + 280, "dac~ 1 2 3 4 5 6 7 8")
    c.connect(spray, 0, d, 0)
    c.connect(bounds, 0, d, 0)
    for k in range(8):
        c.connect(d, k, dac, k)
    c.text(420, y + 150, "Outlet k feeds Pd's output k + 1: set Pd's audio "
           "to eight channels. On Pd 0.54 and later -mc gives one outlet "
           "carrying all eight ([snake~ out 8] splits it); Pd 0.53 refuses "
           "it in one line and keeps eight outlets.", 28)
    return c


def stereo_field():
    c, y = frame("stretching a stereo field recording", "A stereo sound: "
                 "its left channel in one array, its right in another "
                 "(-right), and every grain reads both at the same place, "
                 "so the clouds keep its image. The head moves at a tenth "
                 "of the sound's speed: ten times as long, at its own pitch. "
                 "width 1 keeps the two channels apart, 0 makes it mono, "
                 "and the pan spread moves each grain's pair a little.", 640)
    left, right, window = "field-left", "field-right", "field-window"
    c.obj(10, y, "table " + left)
    c.obj(10, y + 26, "table " + right)
    phrase(c, 140, y, left, right)
    c.text(260, y, "the sound: two channels written at load, or a file")
    open_ = c.bang(10, y + 56, "empty")
    c.text(34, y + 56, "open a stereo sound file: both its channels")
    panel = c.obj(10, y + 82, "openpanel")
    read = c.msg(10, y + 108, "read -resize $1 %s %s" % (left, right))
    c.chain(open_, panel, read, c.obj(10, y + 134, "soundfiler"))
    c.obj(330, y + 82, "table %s 1027" % window)
    load = c.obj(330, y + 108, "loadbang")
    c.chain(load, c.sends(330, y + 134,
                          [(window, "cosinesum 1024 0.5 -0.5")]))
    y += 176
    dsp(c, 10, y)
    player(c, y + 40, "grist 8 120 1 1 0.35 0.65 0.5 0.5 120 120, speed 1 "
           "1, interpolate 2, steady 1, position -0.002 0.002, seek 0, "
           "scan 0.1, width 1", "grains of 120 ms at the sound's own "
           "speed, the head at a tenth of it, the image as recorded", 60,
           "spray", [("width 1", 120), ("width 0.5", 200), ("width 0", 290),
                     ("scan 0.1", 360), ("scan 0.5", 440)],
           left, window, "-right " + right)
    return c


def live_delay():
    idea = ("What comes in is recorded into a 4 s buffer as it comes in "
            "(record 1), and clouds play it back 100 to 400 ms later (lag), "
            "up to an octave up or down (speed): a granular delay. Freeze "
            "(record 0): the buffer holds still and the grains hold its "
            "last moments. No grain reads across the place being written: "
            "no clicks. The input: the sound card, and a gliding test tone.")
    c = Canvas(W, 660, 40, 40)  # frame()'s, taller
    c.panel(4, 4, W - 14, 40, "live-delay-and-freeze", 16, "#c9d3df")
    c.text(10, 54, idea, 88)
    y = 54 + line_count(idea, 88) * 16 + 16
    c.obj(10, y, "array define ld-buffer 176400")
    c.obj(260, y, "array define ld-window 1024")
    dsp(c, 10, y + 30)
    y += 70
    # the input: the sound card and the test tone
    glide = c.obj(10, y, "phasor~ 0.3")
    depth = c.obj(10, y + 26, "*~ 500")
    base = c.obj(10, y + 52, "+~ 250")
    tone = c.obj(10, y + 78, "osc~")
    adc = c.obj(150, y + 78, "adc~ 1")
    c.chain(glide, depth, base, tone)
    level = c.obj(10, y + 108, "*~ 0.3")
    c.connect(tone, 0, level, 0)
    c.connect(c.obj(60, y + 82, "r ld-tone"), 0, level, 1)
    c.sends(330, y, [("ld-tone", "0.3")], 14)
    c.text(440, y + 4, "<- the test tone on", 24)
    c.sends(330, y + 40, [("ld-tone", "0")], 14)
    c.text(440, y + 44, "<- off: the sound card alone", 24)
    d = engine(c, 10, y + 148, "ld-buffer", "ld-window")
    c.connect(level, 0, d, 0)
    c.connect(adc, 0, d, 0)
    c.connect(c.obj(240, y + 120, "r ld"), 0, d, 0)
    # at load: the window, the tone, and recording with a granular delay
    load = c.obj(330, y + 80, "loadbang")
    setup = c.sends(330, y + 106, [
        ("ld-window", "cosinesum 1024 0.5 -0.5"), ("ld-tone", "0.3"),
        ("ld", "record 1"), ("ld", "interpolate 2"),
        ("ld", "grist 6 100 1 1 0.1 0.9 0.3 0.5 80 160"),
        ("ld", "speed 0.5 2"), ("ld", "lag 100 400")], 30)
    c.chain(load, setup)
    # the clouds, from half a second after DSP on: the buffer then holds
    # the 400 ms that the longest lag reaches back
    started = c.obj(330, y + 300, "r pd-dsp-started")
    stopped = c.obj(480, y + 300, "r pd-dsp-stopped")
    wait = c.obj(330, y + 326, "del 500")
    stop = c.msg(480, y + 326, "stop")
    metro = c.obj(330, y + 352, "metro 80")
    spray = c.msg(330, y + 378, "spray")
    c.chain(started, wait, metro, spray, c.obj(330, y + 404, "s ld"))
    c.chain(stopped, stop, metro)
    c.text(420, y + 378, "a cloud every 80 ms", 20)
    for k, (box, what) in enumerate([
            ("record 0, lag 20 200, speed 1 1",
             "freeze: the last moments held"),
            ("record 1, lag 100 400, speed 0.5 2",
             "record again: the delay")]):
        m = c.msg(10, y + 250 + 60 * k, box)
        c.connect(m, 0, c.obj(10, y + 276 + 60 * k, "s ld"), 0)
        c.text(60, y + 276 + 60 * k, what, 30)
    return c


EXAMPLES = [("01-single-grains", single_grains),
            ("02-scale-cloud", scale_cloud),
            ("03-sound-file", sound_file),
            ("04-stretch-and-freeze", stretch_and_freeze),
            ("05-live-delay", live_delay),
            ("06-stereo-field", stereo_field),
            ("speakers-ring", speakers_ring)]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
    os.makedirs(out, exist_ok=True)
    for name, make in EXAMPLES:
        make().write(os.path.join(out, name + ".pd"))


if __name__ == "__main__":
    main()
