#!/usr/bin/env python3
"""Writes the control patch patches/VORRELINGUI.pd and its section files
patches/vorrelin-*.pd: tools/writers/write_patches.py [DIR]

The main panel holds what is played most (PLAY, the waveform with its
grains, position, pitch, the auto cloud, the output) and opens every other
section in a window of its own: each section is written by a function of
its own, self-contained, talking to devuziz~ only through send and receive
names ([s vz] for messages, vz-... for the controls), so that a new section
is one new function and one name in the SECTIONS list below. The main panel
holds each as a subpatch, so that a copy saved anywhere is whole; each is
also written as a file vorrelin-NAME.pd, to open alone.
Every window fits a 1366x768 screen (tests/pd/test_layout.py checks it)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdcanvas import Canvas  # noqa: E402

VIEW_POINTS = 760  # columns of the waveform view, one per pixel
GRAIN_POINTS = 190  # columns of the grain and head views, 4 pixels each

# (file name, what it holds): the boxes of the SECTIONS panel, in order.
SECTIONS = ["vorrelin-cloud", "vorrelin-scale", "vorrelin-window",
            "vorrelin-midi", "vorrelin-presets", "vorrelin-live",
            "vorrelin-modulation"]


def labelled(c, x, y, label, width, low, high, receive, send, unit,
             label_width=90, unit_gap=8):
    """A label, a number box and its unit on one row."""
    c.text(x, y, label)
    n = c.number(x + label_width, y, width, low, high, receive, send)
    if unit:
        c.text(x + label_width + width * 7 + 12 + unit_gap, y, unit)
    return n


# ---------------------------------------------------------------- subpatches
def waveform_shapes():
    c = Canvas(760, 660, 40, 40)
    c.text(10, 10, "single-cycle shapes for the array waveform (2048 "
           "points): a grain's frequency is then its pitch. A sound file "
           "replaces them. Each shape is written point by point from the "
           "phase 2 pi i / 2048, then normalized.", 100)
    r = c.obj(10, 60, "r vz-wave")
    route = c.obj(10, 90, "route sine bright hollow organ noise glide")
    numbers = [c.msg(10 + 51 * i, 120, str(i)) for i in range(5)]
    t = c.obj(10, 150, "t b b b f")
    # the shape's number and the count travel by local names, the count in
    # a [v] read and then set anew, so that no cord runs back up or across
    number = c.obj(100, 190, "s $0-shape")
    normalize = c.msg(120, 230, "normalize 1")
    # a shape is a cycle, not a sound: the Hz bounds are pitches again
    # (grains at speed off), and scales are Hz
    total = c.sends(10, 300, [("vz-sound", "0"), ("vz-pitch-speed-in", "0"),
                               ("vz-channels", "1"), ("vz-size", "2048")],
                    22)
    s_norm = c.obj(120, 260, "s waveform")
    size = c.msg(250, 180, "2048")
    resize = c.msg(340, 180, "resize 2048")
    zero = c.msg(470, 180, "0")
    s_wave = c.obj(340, 210, "s waveform")
    restart = c.obj(470, 210, "v $0-shape-i")
    until = c.obj(250, 210, "until")
    f = c.obj(250, 240, "v $0-shape-i")
    tf = c.obj(250, 270, "t f f")
    phase = c.obj(180, 300, "* 0.00306796157577", 18)
    plus = c.obj(330, 300, "+ 1", 5)
    again = c.obj(330, 330, "v $0-shape-i")
    r_number = c.obj(560, 330, "r $0-shape")
    # one expression for the five shapes, the shape's number in $f2
    shape = c.obj(250, 370, "expr if($f2 == 0, sin($f1), if($f2 == 1, "
                  "sin($f1)+sin(2*$f1)/2+sin(3*$f1)/3+sin(4*$f1)/4+sin(5*$f1)"
                  "/5+sin(6*$f1)/6+sin(7*$f1)/7+sin(8*$f1)/8, if($f2 == 2, "
                  "sin($f1)+sin(3*$f1)/3+sin(5*$f1)/5+sin(7*$f1)/7+sin(9*$f1)"
                  "/9, if($f2 == 3, sin($f1)+0.6*sin(2*$f1)+0.4*sin(3*$f1)+"
                  "0.25*sin(4*$f1)+0.2*sin(6*$f1)+0.15*sin(8*$f1), "
                  "random(0, 65536)/32767.5-1))))", 60)
    write = c.obj(250, 530, "tabwrite waveform")
    at = c.obj(410, 300, "s $0-shape-at")
    r_at = c.obj(420, 496, "r $0-shape-at")
    c.chain(r, route)
    for i, n in enumerate(numbers):
        c.connect(route, i, n, 0)
        c.connect(n, 0, t, 0)
    c.connect(route, 5, c.obj(330, 120, "s vz-glide"), 0)
    c.connect(t, 3, number, 0)
    c.connect(t, 1, size, 0)
    c.connect(t, 2, resize, 0)
    c.connect(t, 2, zero, 0)
    c.connect(resize, 0, s_wave, 0)
    c.chain(size, until, f, tf)
    c.connect(tf, 1, plus, 0)
    c.connect(plus, 0, again, 0)
    c.connect(zero, 0, restart, 0)
    c.chain(tf, phase, shape, write)
    c.connect(r_number, 0, shape, 1)
    c.connect(tf, 1, at, 0)
    c.connect(r_at, 0, write, 1)
    c.connect(t, 0, normalize, 0)
    c.connect(t, 0, total, 0)
    c.connect(normalize, 0, s_norm, 0)
    return c


def soundfile():
    c = Canvas(700, 560, 80, 80)
    c.text(10, 10, "read any sound file into waveform (its first channel) "
           "and waveform-right (its second), resizing the arrays, devuziz~ "
           "binds them again at once while DSP runs. The open dialog's "
           "answer (vz-opened) goes through vz-load too, so that a preset "
           "keeps the path however the sound came. soundfiler's right "
           "outlet tells the channels (vz-channels): a mono file leaves "
           "waveform-right one point long. Then the cloud is set for "
           "granulating it: spray grains at the sound's own speed (speed 1, "
           "the detune kept), the head from the start at the sound's own "
           "speed, cubic reads, a little spread.", 86)
    r_open = c.obj(10, 140, "r vz-open")
    panel = c.obj(10, 170, "openpanel")
    opened = c.obj(10, 200, "s vz-opened")
    r_opened = c.obj(220, 140, "r vz-opened")
    c.chain(r_open, panel, opened)
    c.connect(r_opened, 0, c.obj(220, 170, "s vz-load"), 0)
    r_load = c.obj(220, 210, "r vz-load")
    lst = c.obj(220, 240, "list")
    read = c.msg(220, 270, "read -resize $1 waveform waveform-right")
    filer = c.obj(220, 300, "soundfiler")
    t = c.obj(220, 390, "t b f")
    size = c.obj(270, 446, "s vz-size")
    sound = c.msg(380, 420, "1")
    settings = c.sends(10, 430, [
        ("vz-unity-use", "bang"), ("vz-mode-in", "0"),
        ("vz-position-in", "0"), ("vz-spread-in", "0.02"),
        ("vz-scan-in", "1"), ("vz-interp-in", "2")], 24)
    c.chain(r_load, lst, read, filer)
    c.connect(filer, 0, t, 0)
    # the file's channels (its third word of five) before its size
    info = c.obj(400, 330, "unpack 0 0 0")
    channels = c.obj(400, 360, "t f f")
    mono = c.obj(560, 390, "sel 1")
    shrink = c.msg(560, 420, "resize 1")
    c.connect(filer, 1, info, 0)
    c.connect(info, 2, channels, 0)
    c.connect(channels, 1, c.obj(440, 390, "s vz-channels"), 0)
    c.connect(channels, 0, mono, 0)
    c.chain(mono, shrink, c.obj(560, 450, "s waveform-right"))
    # a sound now, before its size: the scales follow it
    order = c.obj(330, 390, "t f b")
    c.connect(t, 1, order, 0)
    c.connect(order, 1, sound, 0)
    c.connect(sound, 0, c.obj(380, 446, "s vz-sound"), 0)
    c.connect(order, 0, size, 0)
    c.connect(t, 0, settings, 0)
    c.connect(c.obj(10, 390, "r vz-load-done"), 0, settings, 0)
    c.obj(440, 140, "array define waveform-right 1")
    c.sub(440, 170, "glide", glide_sound())
    c.sub(440, 200, "stereo-source", stereo_source())
    return c


def stereo_source():
    """What devuziz~ is told of waveform-right (which it keeps through
    setbuf and DSP starts): its right array while a stereo sound is loaded
    and LIVE is off, none otherwise (LIVE's buffer is mono, and recording
    must never write into the sound's right channel). "right" alone only
    when the object was given one."""
    c = Canvas(760, 500, 120, 100)
    c.text(10, 10, "the right channel: when a new waveform tells its "
           "channels (vz-channels), while LIVE is off, and whenever "
           "waveform is bound again (vz-right-stored): right waveform-right "
           "for a stereo sound (more than one channel), else right alone, "
           "if the object had one. Before LIVE binds its own buffer "
           "(vz-right-off): right alone, if the object had one", 100)
    r_channels = c.obj(10, 100, "r vz-channels")
    t = c.obj(10, 130, "t b f")
    stereo_of = c.obj(120, 160, "> 1")
    r_live = c.obj(200, 100, "r vz-live-bind")
    live = c.obj(10, 160, "f")
    off = c.obj(10, 190, "sel 0")
    c.chain(r_channels, t, live, off)
    c.connect(t, 1, stereo_of, 0)
    c.connect(r_live, 0, live, 1)
    r_stored = c.obj(320, 170, "r vz-right-stored")
    stereo = c.obj(200, 216, "f")
    c.connect(off, 0, stereo, 0)
    c.connect(r_stored, 0, stereo, 0)
    c.connect(stereo_of, 0, stereo, 1)
    which = c.obj(200, 240, "sel 1")
    bind = c.msg(200, 300, "right waveform-right")
    s_vz = c.obj(200, 460, "s vz")
    c.chain(stereo, which, bind, s_vz)
    # whether the object has the right array now
    one = c.msg(360, 300, "1")
    c.connect(which, 0, one, 0)
    c.connect(one, 0, c.obj(360, 330, "v $0-had"), 0)
    had = c.obj(440, 280, "t b")
    c.connect(which, 1, had, 0)
    r_off = c.obj(520, 240, "r vz-right-off")
    ask = c.obj(440, 330, "v $0-had")
    c.connect(had, 0, ask, 0)
    c.connect(r_off, 0, ask, 0)
    drop = c.obj(440, 360, "sel 1")
    mono = c.msg(440, 420, "right")
    zero = c.msg(520, 420, "0")
    c.chain(ask, drop, mono, s_vz)
    c.connect(drop, 0, zero, 0)
    c.connect(zero, 0, c.obj(520, 450, "v $0-had"), 0)
    return c


GLIDE_SAMPLES = 88200


def glide_sound():
    """The sound that comes with the patch: two seconds of a tone gliding
    up with a slow tremolo, written into waveform on vz-wave glide."""
    c = Canvas(740, 400, 100, 100)
    c.text(10, 10, "vz-wave glide: two seconds of a tone gliding from 150 "
           "Hz up, with a tremolo, written sample by sample into waveform: a "
           "sound to granulate when no file is at hand. It then plays as a "
           "loaded sound does (vz-load-done).", 90)
    r = c.obj(10, 70, "r vz-glide")
    t = c.obj(10, 100, "t b b b")
    resize = c.msg(250, 130, "resize %d" % GLIDE_SAMPLES)
    c.connect(resize, 0, c.obj(250, 160, "s waveform"), 0)
    zero = c.msg(400, 130, "0")
    c.connect(zero, 0, c.obj(400, 160, "v $0-glide-i"), 0)
    count = c.msg(10, 130, str(GLIDE_SAMPLES))
    until = c.obj(10, 160, "until")
    f = c.obj(10, 190, "v $0-glide-i")
    tf = c.obj(10, 220, "t f f")
    plus = c.obj(460, 244, "+ 1")
    again = c.obj(460, 274, "v $0-glide-i")
    at = c.obj(120, 250, "s $0-glide-at")
    value = c.obj(10, 290, "expr 0.5*sin(6.2832*(150*$f1/44100 + 75*pow($f1/"
                  "44100, 2)))*(0.6 + 0.4*sin(6.2832*3*$f1/44100))", 60)
    r_at = c.obj(200, 334, "r $0-glide-at")
    write = c.obj(10, 360, "tabwrite waveform")
    done = c.sends(550, 130, [("vz-sound", "1"), ("vz-channels", "1"),
                              ("vz-size", str(GLIDE_SAMPLES)),
                              ("vz-load-done", "bang")], 22)
    c.connect(r, 0, t, 0)
    c.connect(t, 2, resize, 0)
    c.connect(t, 2, zero, 0)
    c.connect(t, 1, count, 0)
    c.connect(t, 0, done, 0)
    c.chain(count, until, f, tf)
    c.connect(tf, 1, plus, 0)
    c.connect(plus, 0, again, 0)
    c.connect(tf, 1, at, 0)
    c.chain(tf, value, write)
    c.connect(r_at, 0, write, 1)
    return c


def waveform_view():
    """The waveform drawn so that its shape shows at any length: for each
    pixel column its largest and its smallest sample, one after the
    other, so the polygon fills what the sound spans."""
    c = Canvas(980, 620, 60, 60)
    c.text(10, 10, "the array waveform, and its picture: after every change "
           "(vz-size) the largest and the smallest sample of each of %d "
           "columns go into vz-view, one after the other, so that the "
           "drawing fills what the sound spans (LIVE's buffer while LIVE is "
           "on, four times a second while recording). And the grain view, "
           "and the colours." % VIEW_POINTS,
           96)
    c.obj(400, 90, "table waveform 2048")
    r = c.obj(10, 90, "r $0-view-size")
    t = c.obj(10, 120, "t b b f")
    count = c.msg(10, 150, str(VIEW_POINTS))
    zero = c.msg(200, 150, "0")
    restart = c.obj(200, 180, "v $0-view-i")
    until = c.obj(10, 180, "until")
    # the column in a [v], read and then set anew: no cord runs back up
    f = c.obj(10, 210, "v $0-view-i")
    tf = c.obj(10, 240, "t f f")
    plus = c.obj(250, 266, "+ 1")
    again = c.obj(250, 296, "v $0-view-i")
    at = c.obj(120, 266, "s $0-view-at")
    bounds = c.obj(10, 330, "expr int($f1*$f2/%d); max(1, int(($f1+1)*$f2/%d)"
                   " - int($f1*$f2/%d))" % ((VIEW_POINTS,) * 3), 70)
    t_on = c.obj(10, 380, "t f f")
    t_n = c.obj(510, 380, "t f f")
    amax = c.obj(10, 420, "array max waveform")
    amin = c.obj(300, 420, "array min waveform")
    r_at = c.obj(160, 450, "r $0-view-at")
    index = c.obj(160, 480, "* 2")
    t_index = c.obj(160, 510, "t f f")
    plus1 = c.obj(230, 540, "+ 1")
    wmax = c.obj(10, 540, "tabwrite vz-view")
    wmin = c.obj(300, 570, "tabwrite vz-view")
    c.chain(r, t)
    c.connect(t, 2, bounds, 1)
    c.connect(t, 1, zero, 0)
    c.connect(t, 0, count, 0)
    c.connect(zero, 0, restart, 0)
    c.chain(count, until, f, tf)
    c.connect(tf, 1, plus, 0)
    c.connect(plus, 0, again, 0)
    c.connect(tf, 1, at, 0)
    c.connect(tf, 0, bounds, 0)
    c.connect(bounds, 1, t_n, 0)
    c.connect(t_n, 0, amax, 1)
    c.connect(t_n, 1, amin, 1)
    c.connect(bounds, 0, t_on, 0)
    c.connect(t_on, 0, amax, 0)
    c.connect(t_on, 1, amin, 0)
    c.chain(r_at, index, t_index)
    c.connect(t_index, 0, wmax, 1)
    c.connect(t_index, 1, plus1, 0)
    c.connect(plus1, 0, wmin, 1)
    c.connect(amax, 0, wmax, 0)
    c.connect(amin, 0, wmin, 0)
    # which array: the waveform, or the live buffer while LIVE records
    r_name = c.obj(560, 400, "r $0-view-name")
    c.connect(r_name, 0, amax, 2)
    c.connect(r_name, 0, amin, 2)
    r_size = c.obj(560, 90, "r vz-size")
    r_again = c.obj(700, 60, "r $0-view-waveform")
    size = c.obj(700, 90, "array size waveform")
    c.connect(r_again, 0, size, 0)
    named = c.obj(560, 120, "list prepend waveform")
    c.connect(r_size, 0, named, 0)
    c.connect(size, 0, named, 0)
    c.connect(named, 0, c.obj(560, 150, "s $0-view"), 0)
    r_view = c.obj(740, 130, "r $0-view")
    t_view = c.obj(740, 160, "t a a")
    c.connect(r_view, 0, t_view, 0)
    name = c.obj(800, 190, "unpack s f")
    c.connect(t_view, 1, name, 0)
    c.connect(name, 0, c.obj(800, 220, "s $0-view-name"), 0)
    length = c.obj(740, 250, "list split 1")
    c.connect(t_view, 0, length, 0)
    c.connect(length, 1, c.obj(740, 280, "s $0-view-size"), 0)
    c.connect(length, 1, c.obj(860, 280, "s vz-view-size"), 0)
    waveform_watch(c)
    waveform_colours(c)
    return c


def waveform_watch(c):
    """The grain view: devuziz~ fills vz-grains and vz-head 20 times a second
    while "show the grains" is on. The picture is of the array devuziz~
    reads: the live buffer while LIVE is on (drawn anew four times a second
    while recording, and once more when recording stops), the waveform
    otherwise."""
    r_watch = c.obj(480, 150, "r vz-watch")
    sel = c.obj(480, 180, "sel 0")
    stop = c.msg(480, 210, "watch")
    start = c.msg(530, 240, "watch vz-grains vz-head")
    c.chain(r_watch, sel, stop)
    c.connect(sel, 1, start, 0)
    c.connect(stop, 0, c.obj(480, 270, "s vz"), 0)
    c.connect(start, 0, c.obj(530, 270, "s vz"), 0)
    r_record = c.obj(740, 330, "r vz-live-record")
    change = c.obj(740, 360, "change")
    metro = c.obj(740, 390, "metro 250")
    stopped = c.obj(820, 390, "sel 0")
    c.chain(r_record, change, metro)
    c.connect(change, 0, stopped, 0)
    # LIVE on: the live buffer; off: the waveform again
    r_bind = c.obj(600, 300, "r vz-live-bind")
    off = c.obj(600, 330, "sel 0")
    on = c.obj(680, 330, "sel 1")
    c.connect(r_bind, 0, off, 0)
    c.connect(r_bind, 0, on, 0)
    c.connect(off, 0, c.obj(540, 360, "s $0-view-waveform"), 0)
    live = c.obj(740, 430, "array size vz-live-buffer")
    c.connect(metro, 0, live, 0)
    c.connect(stopped, 0, live, 0)
    c.connect(on, 0, live, 0)
    named = c.obj(740, 460, "list prepend vz-live-buffer")
    c.connect(live, 0, named, 0)
    c.connect(named, 0, c.obj(740, 490, "s $0-view"), 0)


def grain_view(c, name, style):
    """A graph of GRAIN_POINTS columns over the waveform's, each point drawn
    at the middle of its column (x from -0.5): the head at position 0 is
    half a column inside the left edge, not on it, where it would not
    show."""
    c.lines.append("#N canvas 0 50 450 250 (subpatch) 0;")
    c.lines.append("#X array %s %d float %d;" % (name, GRAIN_POINTS,
                                                 style * 2 + 8))
    c.lines.append("#X coords -0.5 1 %g 0 760 140 1 0 0;"
                   % (GRAIN_POINTS - 0.5))
    return c._add("#X restore 20 86 graph;")


# Colours of the three arrays drawn over one another (Pd's 0-999, red,
# green and blue digits): the waveform slate blue, the grains orange, the
# head red and wider.
VIEW_COLOURS = [("vz-view", "color 236"), ("vz-grains", "color 940"),
                ("vz-grains", "width 2"), ("vz-head", "color 900"),
                ("vz-head", "width 2")]


def waveform_colours(c):
    load = c.obj(480, 460, "loadbang")
    c.connect(load, 0, c.sends(480, 490, VIEW_COLOURS, 30), 0)


def position_messages():
    c = Canvas(600, 300, 60, 60)
    c.text(10, 10, "the position controls as messages to devuziz~ (via s "
           "vz): the position slider places the scan head (seek), the "
           "spread sets the start bounds around it (position), the rate "
           "moves it (scan)", 76)
    r_pos = c.obj(10, 80, "r vz-position")
    seek = c.msg(10, 110, "seek $1")
    r_spread = c.obj(150, 80, "r vz-spread")
    t = c.obj(150, 110, "t f f")
    lo = c.obj(150, 140, "* -0.5")
    hi = c.obj(230, 140, "* 0.5")
    pack = c.obj(150, 170, "pack 0 0")
    position = c.msg(150, 200, "position $1 $2")
    r_scan = c.obj(320, 80, "r vz-scan")
    scan = c.msg(320, 110, "scan $1")
    r_interp = c.obj(420, 80, "r vz-interp")
    interp = c.msg(420, 110, "interpolate $1")
    c.chain(r_pos, seek, c.obj(10, 140, "s vz"))
    c.chain(r_spread, t, lo, pack, position, c.obj(150, 230, "s vz"))
    c.connect(t, 1, hi, 0)
    c.connect(hi, 0, pack, 1)
    c.chain(r_scan, scan, c.obj(320, 140, "s vz"))
    c.chain(r_interp, interp, c.obj(420, 140, "s vz"))
    return c


def pitch_messages():
    c = Canvas(640, 580, 60, 60)
    c.text(10, 10, "pitch in a player's units. transpose (semitones) and "
           "fine (cents) make devuziz~'s transpose factor. With grains at "
           "speed on, spray grains draw a playback speed between speed / "
           "and speed * the detune (cents), off, they draw from the Hz "
           "bounds of the cloud section, which take over again. A speed "
           "nearer 0 than 1/16 plays at 1/16 (or -1/16). "
           "vz-speed-again sends the speed again while grains are at speed: "
           "the cloud section does so after every grist, since the later "
           "message wins.", 86)
    r_st = c.obj(10, 120, "r vz-transpose")
    r_fine = c.obj(140, 120, "r vz-fine")
    t_fine = c.obj(140, 150, "t b f")
    pack_t = c.obj(10, 180, "pack 0 0")
    factor = c.obj(10, 210, "expr pow(2, ($f1*100 + $f2)/1200)")
    transpose = c.msg(10, 240, "transpose $1")
    s_t = c.obj(10, 270, "s vz")
    r_unity = c.obj(330, 120, "r vz-unity-use")
    unity = c.sends(330, 150, [("vz-speed-in", "1"),
                               ("vz-pitch-speed-in", "1")], 22)
    r_speed = c.obj(10, 310, "r vz-speed")
    r_again = c.obj(110, 310, "r vz-speed-again")
    # a speed near 0 reads one sample over and over: a thump, not a sound
    least = c.obj(10, 340, "expr if(abs($f1) < 0.0625, if($f1 < 0, -0.0625, "
                  "0.0625), $f1)", 34)
    r_detune = c.obj(270, 310, "r vz-detune")
    t_detune = c.obj(270, 380, "t b f")
    pack_s = c.obj(10, 406, "pack 1 0")
    gate = c.obj(10, 436, "spigot")
    bounds = c.obj(10, 466, "expr $f1*pow(2, -$f2/1200); "
                   "$f1*pow(2, $f2/1200)")
    pack_b = c.obj(10, 496, "pack 0 0")
    speed = c.msg(10, 526, "speed $1 $2")
    s_s = c.obj(10, 552, "s vz")
    r_mode = c.obj(400, 310, "r vz-pitch-speed")
    t_mode = c.obj(400, 340, "t f f")
    sel = c.obj(400, 370, "sel 0")
    again = c.obj(400, 400, "s vz-grist-again")
    resend = c.obj(530, 400, "t b")  # sel passes the 1 on: a bang
    again_speed = c.obj(500, 430, "s vz-speed-again")
    c.connect(r_st, 0, pack_t, 0)
    c.chain(r_fine, t_fine)
    c.connect(t_fine, 1, pack_t, 1)
    c.connect(t_fine, 0, pack_t, 0)
    c.chain(pack_t, factor, transpose, s_t)
    # the factor for MIDI notes, which play at it times their own
    c.connect(factor, 0, c.obj(200, 240, "s vz-transpose-factor"), 0)
    c.chain(r_unity, unity)
    c.connect(r_speed, 0, least, 0)
    c.connect(r_again, 0, least, 0)
    c.connect(least, 0, pack_s, 0)
    c.chain(r_detune, t_detune)
    c.connect(t_detune, 1, pack_s, 1)
    c.connect(t_detune, 0, pack_s, 0)
    c.chain(pack_s, gate, bounds, pack_b)
    c.connect(bounds, 1, pack_b, 1)
    c.chain(pack_b, speed, s_s)
    c.chain(r_mode, t_mode)
    c.connect(t_mode, 1, c.obj(460, 370, "s $0-speed-on"), 0)
    c.connect(c.obj(100, 410, "r $0-speed-on"), 0, gate, 1)
    c.connect(t_mode, 0, sel, 0)
    c.connect(sel, 0, again, 0)
    c.connect(sel, 1, resend, 0)
    c.chain(resend, again_speed)
    return c


def auto_cloud():
    c = Canvas(580, 460, 110, 110)
    c.text(10, 10, "a metro starts one cloud per tick. It runs while both "
           "the auto switch and DSP are on (however DSP was switched): with "
           "DSP off no grain would end and the pool would fill up. For the "
           "first moments of a live take (vz-live-young 1) the ticks start "
           "nothing: the take is too short for grains yet", 76)
    r_auto = c.obj(10, 100, "r vz-auto")
    r_state = c.obj(120, 100, "r vz-dsp-state")
    t = c.obj(120, 130, "t b f")
    pack = c.obj(10, 160, "pack 0 0")
    both = c.obj(10, 190, "expr $f1 && $f2")
    change = c.obj(10, 220, "change")
    r_interval = c.obj(120, 220, "r vz-interval")
    metro = c.obj(10, 250, "metro 500")
    r_young = c.obj(120, 250, "r vz-live-young")
    old = c.obj(120, 280, "== 0")
    gate = c.obj(10, 310, "spigot 1")
    r_mode = c.obj(200, 310, "r vz-mode")
    f = c.obj(10, 340, "f 1")
    sel = c.obj(10, 370, "sel 0 1")
    spray = c.msg(10, 400, "spray")
    pitchspray = c.msg(80, 400, "pitchspray")
    s = c.obj(10, 430, "s vz")
    c.chain(r_state, t)
    c.connect(r_auto, 0, pack, 0)
    c.connect(t, 1, pack, 1)
    c.connect(t, 0, pack, 0)
    c.chain(pack, both, change, metro, gate, f, sel, spray, s)
    c.connect(r_interval, 0, metro, 1)
    c.chain(r_young, old)
    c.connect(old, 0, gate, 1)
    c.connect(r_mode, 0, f, 1)
    c.connect(sel, 1, pitchspray, 0)
    c.connect(pitchspray, 0, s, 0)
    # a remote vz-play shows on PLAY
    r_play = c.obj(330, 100, "r vz-play")
    shown = c.msg(330, 130, "set $1")
    c.chain(r_play, shown, c.obj(330, 160, "s vz-play-in"))
    return c


# The density control's clouds: about a tenth of a second each, so that
# the grains come evenly at any density (and every grain of a cloud fits
# the pool at once).
DENSITY_CLOUD_MS = 100


def density_messages():
    c = Canvas(800, 360, 140, 140)
    c.text(10, 10, "density D in grains per second: AUTO's clouds of E = "
           "max(1, round(D / 10)) grains (events), one every I = 1000 E / D "
           "ms (the interval), each spreading its onsets over I (the "
           "horizon), so that D grains start each second, evenly. Any "
           "change of events or the interval shows as 1000 events / "
           "interval", 90)
    r = c.obj(10, 100, "r vz-density")
    clip = c.obj(10, 130, "clip 0.5 2000")
    split = c.obj(10, 160, "expr max(1, min(512, int($f1 * %g + 0.5))); "
                  "1000 * max(1, min(512, int($f1 * %g + 0.5))) / $f1"
                  % ((DENSITY_CLOUD_MS / 1000.0,) * 2), 64)
    t_i = c.obj(300, 220, "t f f")
    events = c.obj(10, 290, "s vz-events-in")
    interval = c.obj(300, 290, "s vz-interval-in")
    horizon = c.obj(430, 290, "s vz-horizon-in")
    c.chain(r, clip, split, events)
    c.connect(split, 1, t_i, 0)
    c.connect(t_i, 0, interval, 0)
    c.connect(t_i, 1, horizon, 0)
    # what the player sees: the density that events and interval make
    r_events = c.obj(510, 100, "r vz-events")
    r_interval = c.obj(630, 100, "r vz-interval")
    tb = c.obj(630, 130, "t b f")
    shown = c.obj(510, 160, "expr 1000 * $f1 / max(1, $f2)")
    show = c.msg(510, 190, "set $1")
    c.connect(r_events, 0, shown, 0)
    c.chain(r_interval, tb)
    c.connect(tb, 1, shown, 1)
    c.connect(tb, 0, shown, 0)
    c.chain(shown, show, c.obj(510, 220, "s vz-density-in"))
    return c


DEFAULTS = [
    ("vz-wave", "organ"), ("vz-window-shape", "hann"),
    ("vz-skew-in", "0.5"), ("vz-events-in", "10"), ("vz-horizon-in", "1000"),
    ("vz-minfreq-in", "220"), ("vz-maxfreq-in", "880"),
    ("vz-minpan-in", "0.1"), ("vz-maxpan-in", "0.9"),
    ("vz-minamp-in", "0.1"), ("vz-maxamp-in", "1"),
    ("vz-mindur-in", "150"), ("vz-maxdur-in", "750"),
    ("vz-transpose-in", "0"), ("vz-fine-in", "0"),
    ("vz-speed-in", "1"), ("vz-detune-in", "0"),
    ("vz-pitch-speed-in", "0"), ("vz-watch-in", "1"),
    ("vz-steady-in", "0"), ("vz-mute-in", "0"),
    ("vz-interval-in", "500"), ("vz-mode-in", "1"),
    ("vz-scale", "pentatonic"), ("vz-constrain-in", "0"),
    ("vz-pitchdev-in", "0"), ("vz-position-in", "0"),
    ("vz-spread-in", "0"), ("vz-scan-in", "0"), ("vz-interp-in", "0"),
    ("vz-level-in", "0.7")]


def play_and_defaults():
    c = Canvas(800, 640, 60, 40)
    c.text(10, 10, "PLAY switches DSP first (the tables are bound at DSP "
           "start), then the auto cloud. The defaults are set at load and by "
           "the defaults button", 100)
    load = c.obj(10, 70, "loadbang")
    r_def = c.obj(100, 70, "r vz-defaults")
    defaults = c.sends(10, 100, DEFAULTS, 40)
    r_play = c.obj(330, 70, "r vz-play")
    t = c.obj(330, 100, "t f f")
    dsp_in = c.obj(400, 130, "s vz-dsp-in")
    auto_in = c.obj(330, 160, "s vz-auto-in")
    r_dsp = c.obj(330, 200, "r vz-dsp")
    dsp = c.msg(330, 230, "dsp $1")
    s_pd = c.obj(330, 260, "s pd")
    started = c.obj(520, 70, "r pd-dsp-started")
    stopped = c.obj(660, 70, "r pd-dsp-stopped")
    one = c.msg(520, 100, "1")
    zero = c.msg(660, 100, "0")
    t2 = c.obj(520, 130, "t f f")
    set_ = c.msg(590, 160, "set $1")
    dsp_in2 = c.obj(590, 190, "s vz-dsp-in")
    state = c.obj(520, 220, "s vz-dsp-state")
    c.chain(r_play, t)
    c.connect(t, 1, dsp_in, 0)
    c.connect(t, 0, auto_in, 0)
    c.chain(r_dsp, dsp, s_pd)
    c.chain(started, one, t2)
    c.chain(stopped, zero, t2)
    c.connect(t2, 1, set_, 0)
    c.chain(set_, dsp_in2)
    c.connect(t2, 0, state, 0)
    c.connect(load, 0, defaults, 0)
    c.connect(r_def, 0, defaults, 0)
    return c


# The level of the grains: 1/sqrt of how many sound at once, on average
# (the sum of N grains of unrelated phases grows as sqrt(N)), so that a
# denser cloud is not louder; LEVEL_MAKEUP brings one Hann-windowed grain
# at amplitude 1, panned at equal power, back to the level of what it
# reads (the window keeps 3/8 of the power, the pan halves it over the
# two channels: sqrt(8/3 * 2) = 2.31).
LEVEL_MAKEUP = 2.31
# Above this the soft limit bends the output towards full scale.
LIMIT_KNEE = 0.5


def level_follows_density():
    c = Canvas(800, 380, 160, 120)
    c.text(10, 10, "the grains' gain (vz-gain) from the cloud: on average "
           "E = events x mean duration / span grains sound at once, the "
           "span being the shorter of the horizon and the interval (at "
           "least the shorter of the mean duration and the interval). "
           "Unrelated grains add up as sqrt(E), so the gain is %g / "
           "sqrt(max(1, E)), times the source's level (source-level). "
           "Off: 1, the grains as they add up" % LEVEL_MAKEUP, 104)
    names = ["vz-events", "vz-horizon", "vz-interval", "vz-mindur",
             "vz-maxdur", "vz-autolevel", "vz-source-level"]
    pack = c.obj(10, 200, "pack 10 1000 500 150 750 1 %g" % SHAPE_LEVEL)
    for i, name in enumerate(names):
        x = 10 + 106 * i
        r = c.obj(x, 110, "r " + name)
        if i == 0:
            c.connect(r, 0, pack, 0)
            continue
        tb = c.obj(x, 140, "t b f")
        c.chain(r, tb)
        c.connect(tb, 1, pack, i)
        c.connect(tb, 0, pack, 0)
    gain = c.obj(10, 240, "expr if($f6 == 0, 1, $f7 * %g / sqrt(max(1, $f1 "
                 "* ($f4 + $f5) / 2 / max(1, max(min($f2, $f3), min(($f4 + "
                 "$f5) / 2, $f3))))))" % LEVEL_MAKEUP, 96)
    c.chain(pack, gain, c.obj(10, 300, "s vz-gain"))
    c.sub(600, 300, "source-level", source_level())
    return c


# The shapes are cycles at full scale, far above a recording's level: they
# play this much lower, so that a shape and a sound sit at like levels.
SHAPE_LEVEL = 0.5


def source_level():
    c = Canvas(560, 300, 200, 160)
    c.text(10, 10, "the source's level (vz-source-level): %g for a shape "
           "(a vz-wave before the waveform changed: vz-size), 1 for a "
           "sound file and while LIVE reads its buffer" % SHAPE_LEVEL, 76)
    r_wave = c.obj(10, 80, "r vz-wave")
    r_size = c.obj(120, 80, "r vz-size")
    r_live = c.obj(300, 80, "r vz-live-gains")
    one = c.msg(10, 110, "1")
    t_size = c.obj(120, 110, "t b b")
    zero = c.msg(200, 140, "0")
    shape = c.obj(120, 170, "f")
    t_live = c.obj(300, 110, "t b f")
    level = c.obj(120, 210, "expr if($f2, 1, if($f1, %g, 1))" % SHAPE_LEVEL)
    c.chain(r_wave, one)
    c.connect(one, 0, shape, 1)
    c.chain(r_size, t_size)
    c.connect(t_size, 1, shape, 0)
    c.connect(t_size, 0, zero, 0)
    c.connect(zero, 0, shape, 1)
    c.chain(r_live, t_live)
    c.connect(t_live, 1, level, 1)
    c.connect(t_live, 0, level, 0)
    c.chain(shape, level, c.obj(120, 250, "s vz-source-level"))
    return c


def output_recorder():
    c = Canvas(760, 680, 200, 20)
    c.text(10, 10, "record: the output, as it reaches dac~, into a new WAV "
           "file (24 bits) in ~/Documents/Pd/vorrelin, the first free "
           "vorrelin-take-N.wav (N up to 999). Pd's console names it", 100)
    in_l = c.obj(10, 70, "r~ vorrelin-left")
    in_r = c.obj(140, 70, "r~ vorrelin-right")
    write = c.obj(10, 640, "writesf~ 2")
    c.connect(in_l, 0, write, 0)
    c.connect(in_r, 0, write, 1)
    r = c.obj(300, 70, "r vz-record-output")
    sel = c.obj(300, 100, "sel 0")
    stop = c.msg(300, 130, "stop")
    c.chain(r, sel, stop)
    c.connect(stop, 0, write, 0)
    # the folder made if need be (file mkdir says its full path), then
    # the first free name
    folder = c.msg(480, 130, "symbol ~/Documents/Pd/vorrelin")
    mkdir = c.obj(480, 160, "file mkdir")
    t_dir = c.obj(480, 190, "t b s")
    t_run = c.obj(400, 220, "t b b")
    c.connect(sel, 1, folder, 0)
    c.chain(folder, mkdir, t_dir, t_run)
    # the count in a [v], the folder and the stop by local names: no cord
    # runs back up
    count = c.msg(300, 250, "999")
    zero = c.msg(480, 250, "0")
    c.connect(zero, 0, c.obj(480, 280, "s $0-take-next"), 0)
    c.connect(c.obj(620, 280, "r $0-take-next"), 0,
              c.obj(620, 310, "v $0-take-i"), 0)
    until = c.obj(300, 280, "until")
    c.connect(c.obj(360, 250, "r $0-take-stop"), 0, until, 1)
    f = c.obj(300, 310, "v $0-take-i")
    plus = c.obj(300, 340, "+ 1")
    step = c.obj(300, 370, "t f f")
    c.connect(step, 1, c.obj(180, 400, "s $0-take-next"), 0)
    c.connect(t_dir, 1, c.obj(540, 220, "s $0-take-dir"), 0)
    pack = c.obj(300, 400, "pack f s")
    c.connect(c.obj(400, 370, "r $0-take-dir"), 0, pack, 1)
    name = c.msg(300, 430, "symbol $2/vorrelin-take-$1.wav")
    t_name = c.obj(300, 460, "t s s")
    isfile = c.obj(300, 490, "file isfile")
    keep = c.obj(560, 530, "symbol")
    free = c.obj(700, 500, "t b b")
    c.connect(t_run, 0, count, 0)
    c.connect(t_run, 1, zero, 0)
    c.chain(count, until, f, plus, step, pack)
    c.chain(pack, name, t_name, isfile)
    c.connect(t_name, 1, keep, 1)
    c.connect(isfile, 1, free, 0)
    c.connect(free, 1, c.obj(640, 530, "s $0-take-stop"), 0)
    c.connect(free, 0, keep, 0)
    start = c.msg(560, 560, "open -bytes 3 $1, start")
    c.connect(keep, 0, start, 0)
    trim = c.obj(440, 560, "list trim")
    c.connect(keep, 0, trim, 0)
    c.connect(trim, 0, c.obj(300, 610, "print vorrelin: recording"), 0)
    c.connect(start, 0, write, 0)
    return c


def master():
    c = Canvas(900, 680, 140, 20)
    c.text(10, 10, "the grains at the gain that follows the density "
           "(level-follows-density), their mono sum for LIVE's feedback "
           "(s~ vz-wet). LIVE's dry input mixed in (r~ vz-live-dry, 0 "
           "outside LIVE) and the grains at LIVE's wet share (vz-wet-gain, "
           "1 outside LIVE). The master level, a DC blocker (hip~ 5), the "
           "soft limit (off: vz-limit 0), the meters, and the two channels "
           "as they reach dac~ on s~ vorrelin-left / -right, for recording "
           "(and the record button's file)", 124)
    L, R, C = 10, 330, 650  # the left channel, the right, the controls
    in_l = c.obj(L, 100, "inlet~")
    in_r = c.obj(R, 100, "inlet~")
    norm_l = c.obj(L, 190, "*~")
    norm_r = c.obj(R, 190, "*~")
    mono = c.obj(520, 220, "*~ 0.5")
    wet_l = c.obj(L, 310, "*~")
    wet_r = c.obj(R, 310, "*~")
    dry = c.obj(520, 340, "r~ vz-live-dry")
    mul_l = c.obj(L, 430, "*~")
    mul_r = c.obj(R, 430, "*~")
    dc_l = c.obj(L, 460, "hip~ 5")
    dc_r = c.obj(R, 460, "hip~ 5")
    knee = LIMIT_KNEE
    limit = ("expr~ if($f2 == 0 || abs($v1) <= %g, $v1, (($v1 > 0) - ($v1 "
             "< 0)) * (%g + %g * tanh((abs($v1) - %g) / %g)))"
             % (knee, knee, 1 - knee, knee, 1 - knee))
    lim_l = c.obj(L, 490, limit, 36)
    lim_r = c.obj(R, 490, limit, 36)
    r_limit = c.obj(C, 460, "r vz-limit")

    def ramp(y, receiver):
        """A control as a 50 ms ramp: its line~."""
        r = c.obj(C, y, "r " + receiver)
        p = c.obj(C, y + 30, "pack f 50")
        line = c.obj(C, y + 60, "line~")
        c.chain(r, p, line)
        return line

    gain = ramp(100, "vz-gain")
    wet = ramp(220, "vz-wet-gain")
    level = ramp(340, "vz-level")
    c.connect(in_l, 0, norm_l, 0)
    c.connect(in_r, 0, norm_r, 0)
    for a, b, line in ((norm_l, norm_r, gain), (wet_l, wet_r, wet),
                       (mul_l, mul_r, level)):
        c.connect(line, 0, a, 1)
        c.connect(line, 0, b, 1)
    c.connect(norm_l, 0, mono, 0)
    c.connect(norm_r, 0, mono, 0)
    c.chain(mono, c.obj(520, 250, "s~ vz-wet"))
    c.connect(norm_l, 0, wet_l, 0)
    c.connect(norm_r, 0, wet_r, 0)
    for w, mul in ((wet_l, mul_l), (wet_r, mul_r)):
        c.connect(w, 0, mul, 0)
        c.connect(dry, 0, mul, 0)
    for mul, dc, lim, x, side in ((mul_l, dc_l, lim_l, L, "left"),
                                  (mul_r, dc_r, lim_r, R, "right")):
        c.chain(mul, dc, lim)
        c.connect(r_limit, 0, lim, 1)
        out = c.obj(x, 590, "outlet~")
        c.connect(lim, 0, out, 0)
        c.connect(lim, 0, c.obj(x + 70, 590, "s~ vorrelin-" + side), 0)
        env = c.obj(x + 200, 590, "env~")
        c.connect(lim, 0, env, 0)
        c.chain(env, c.obj(x + 200, 620, "- 100"),
                c.obj(x + 200, 650, "s vz-meter-" + side))
    c.sub(C, 500, "level-follows-density", level_follows_density())
    c.sub(C, 530, "output-recorder", output_recorder())
    # at load and by the defaults button
    load = c.obj(C, 580, "loadbang")
    r_def = c.obj(C + 80, 580, "r vz-defaults")
    defaults = c.sends(C, 610, OUTPUT_DEFAULTS, 22)
    c.connect(load, 0, defaults, 0)
    c.connect(r_def, 0, defaults, 0)
    return c


# The output at load and by the defaults button (a recording goes on).
OUTPUT_DEFAULTS = [("vz-limit-in", "1"), ("vz-autolevel-in", "1"),
                   ("vz-width-in", "1")]


# ------------------------------------------------------------------ sections
def cloud_section():
    c = Canvas(600, 460, 60, 60)
    c.panel(4, 4, 582, 442, "CLOUD")
    c.text(70, 6, "the ten bounds of every cloud, and single grains")
    rows = [("grains", "vz-events", 1, 512, "in every cloud"),
            ("cloud length", "vz-horizon", 0, 60000,
             "ms: the grains of a cloud start within it")]
    y = 40
    for label, name, lo, hi, unit in rows:
        labelled(c, 12, y, label, 6, lo, hi, name + "-in", name, unit, 110)
        y += 26
    c.text(122, y + 2, "min")
    c.text(192, y + 2, "max")
    y += 22
    pairs = [("frequency", "freq", 0, 20000,
              "Hz (while grains at speed is off)"),
             ("pan", "pan", 0, 1, "0 left, 1 right"),
             ("amplitude", "amp", 0, 4, "linear gain"),
             ("duration", "dur", 1, 60000, "ms, each grain's length")]
    for label, name, lo, hi, unit in pairs:
        c.text(12, y, label)
        c.number(122, y, 6, lo, hi, "vz-min%s-in" % name, "vz-min%s" % name)
        c.number(192, y, 6, lo, hi, "vz-max%s-in" % name, "vz-max%s" % name)
        c.text(254, y, unit)
        y += 26
    y += 8
    c.bang(12, y, "vz-spray", label="cloud")
    c.toggle(112, y, "vz-steady", "vz-steady-in", "steady")
    c.toggle(212, y, "vz-mute", "vz-mute-in", "mute")
    c.bang(312, y, "vz-info", label="info", color="#fcfcfc")
    y += 24
    c.text(12, y, "cloud: one now. steady: onsets evenly spaced. mute: "
           "silence, the grains hold. info: busy grains in Pd's console", 74)
    y += 44
    c.bang(12, y, "vz-one-grain", label="grain")
    c.text(112, y, "one grain: 400 ms at 440 Hz, gain 0.8, in the middle")
    y += 36
    c.bang(12, y, "vz-bind-again", label="bind")
    c.text(112, y, "bind again: devuziz~ looks up the waveform and window "
           "arrays now", 60)
    y += 24
    c.sub(440, y + 28, "cloud-messages", cloud_messages())
    return c


def cloud_messages():
    c = Canvas(1180, 540, 40, 80)
    c.text(10, 10, "the cloud controls as messages to devuziz~ (via s vz). "
           "events goes alone, and is kept for the next grist. Any other "
           "bound stores itself in the pack and sends all ten with grist; "
           "vz-speed-again then sends the speed again if grains are at "
           "speed (the later message wins). vz-grist-again sends the grist "
           "as it stands.", 110)
    pack = c.obj(10, 290, "pack 0 10 1000 220 880 0.1 0.9 0.1 1 150 750",
                 142)
    grist = c.msg(10, 330, "grist $2 $3 $4 $5 $6 $7 $8 $9 $10 $11")
    t = c.obj(10, 360, "t b a")
    sent = c.obj(120, 390, "s vz-speed-again")
    s = c.obj(10, 490, "s vz")
    r_events = c.obj(10, 80, "r vz-events")
    t_events = c.obj(10, 110, "t f f")
    events = c.msg(110, 140, "events $1")
    s_events = c.obj(110, 170, "s vz")
    c.chain(r_events, t_events)
    c.connect(t_events, 1, events, 0)
    c.connect(t_events, 0, pack, 1)
    c.chain(events, s_events)
    names = ["horizon", "minfreq", "maxfreq", "minpan", "maxpan", "minamp",
             "maxamp", "mindur", "maxdur"]
    for i, name in enumerate(names):
        x = 180 + 92 * i
        r = c.obj(x, 210, "r vz-" + name)
        tb = c.obj(x, 240, "t b f")
        c.chain(r, tb)
        c.connect(tb, 1, pack, 2 + i)
        c.connect(tb, 0, pack, 0)
    again = c.obj(180, 140, "r vz-grist-again")
    c.connect(again, 0, pack, 0)
    c.chain(pack, grist, t)
    # the bounds as they stand, for MIDI notes' own clouds
    c.connect(pack, 0, c.obj(600, 330, "s vz-cloud-bounds"), 0)
    c.connect(t, 1, s, 0)
    c.connect(t, 0, sent, 0)
    for i, (name, text) in enumerate([("spray", "spray"),
                                      ("steady", "steady $1"),
                                      ("mute", "mute $1"),
                                      ("info", "info"),
                                      ("one-grain", "grain 400 440 0.8 0.5"),
                                      ("bind-again",
                                       "setbuf waveform window")]):
        x = 320 + 120 * i + 60 * max(0, i - 4)
        r = c.obj(x, 420, "r vz-" + name)
        m = c.msg(x, 450, text)
        c.chain(r, m, s)
    return c


SCALES = [
    ("pentatonic", "220 247.5 275 330 366.67 440 495 550 660 733.33 880 990"),
    ("whole-tone", "220 246.94 277.18 311.13 349.23 392 440 493.88 554.37 "
     "622.25 698.46 783.99 880 987.77"),
    ("harmonic-series", "110 220 330 440 550 660 770 880 990 1100 1210 1320 "
     "1430 1540 1650 1760 1870"),
]


def scale_section():
    c = Canvas(600, 480, 80, 60)
    c.panel(4, 4, 582, 462, "SCALE")
    c.text(70, 6, "pitch clouds: every grain plays a member of the scale")
    c.text(12, 34, "ready scales:")
    xs = [12, 106, 200]
    boxes = [c.msg(x, 56, name) for x, (name, _) in zip(xs, SCALES)]
    s_scale = c.obj(12, 84, "s vz-scale")
    for b in boxes:
        c.connect(b, 0, s_scale, 0)
    c.sub(340, 84, "scales", scales())
    c.text(12, 118, "or type members in Hz, then Enter:")
    c.listbox(12, 140, 76, "vz-typed-in", "vz-typed")
    c.bang(12, 174, "vz-pitchspray")
    c.text(36, 174, "one scale cloud now")
    c.toggle(12, 202, "vz-constrain", "vz-constrain-in")
    c.text(36, 202, "constrain_scale: only members between min and max Hz")
    c.text(12, 230, "Under constrain_scale the members between the cloud "
           "section's min and max frequency form a window, and its top "
           "member never sounds, as a scale's last member never does: with "
           "220 330 440 550 and bounds 300 to 500 every grain is 330 Hz. "
           "So end a scale with its octave: the octave closes the range "
           "and every note below it plays.", 80)
    labelled(c, 12, 324, "pitchdev", 6, 0, 1200, "vz-pitchdev-in",
             "vz-pitchdev", "+- cents drawn per grain (100: a semitone)")
    labelled(c, 12, 350, "lowblock", 6, 0, 20000, "vz-lowblock-in",
             "vz-lowblock", "Hz: drop grains below")
    labelled(c, 12, 376, "highblock", 6, 0, 20000, "vz-highblock-in",
             "vz-highblock", "Hz: drop grains above")
    c.text(12, 404, "a block stays on: 0 is ignored, so move it out of "
           "the way (1 Hz, 20000 Hz) to let every grain through", 80)
    return c


def scales():
    c = Canvas(920, 540, 100, 100)
    c.text(10, 10, "ready scales (Hz). pitchspray never picks a scale's top "
           "member, so each list ends one step above its range. A scale "
           "also shows in the typing box. pitchdev in cents becomes "
           "devuziz~'s factor 2^(cents/1200) - 1", 120)
    r = c.obj(10, 70, "r vz-scale")
    route = c.obj(10, 100, "route " + " ".join(n for n, _ in SCALES), 60)
    lists = [c.msg(10 + 280 * i, 140, members, 36)
             for i, (_, members) in enumerate(SCALES)]
    t = c.obj(10, 240, "t a a")
    prepend_set = c.obj(200, 270, "list prepend set")
    trim_set = c.obj(200, 300, "list trim")
    typed_in = c.obj(200, 330, "s vz-typed-in")
    r_typed = c.obj(100, 270, "r vz-typed")
    prepend = c.obj(10, 340, "list prepend setscale")
    trim = c.obj(10, 370, "list trim")
    s = c.obj(10, 490, "s vz")
    c.chain(r, route)
    for i, m in enumerate(lists):
        c.connect(route, i, m, 0)
        c.connect(m, 0, t, 0)
    c.connect(t, 1, prepend_set, 0)
    c.chain(prepend_set, trim_set, typed_in)
    # on a sound, the members become the speeds that play them (below)
    sound = c.sub(10, 300, "for-a-sound", scale_for_a_sound())
    c.connect(t, 0, sound, 0)
    c.connect(r_typed, 0, sound, 0)
    c.chain(sound, prepend, trim, s)
    for i, (name, text) in enumerate([
            ("pitchspray", "pitchspray"), ("constrain", "constrain_scale $1"),
            ("lowblock", "lowblock $1"), ("highblock", "highblock $1")]):
        x = 140 + 150 * i
        r = c.obj(x, 410, "r vz-" + name)
        m = c.msg(x, 440, text)
        c.chain(r, m, s)
    r_dev = c.obj(720, 380, "r vz-pitchdev")
    cents = c.obj(720, 410, "expr pow(2, $f1/1200) - 1")
    dev = c.msg(720, 440, "pitchdev $1")
    c.chain(r_dev, cents, dev, s)
    return c


# On a sound the patch plays a scale's member at this many Hz at the sound's
# own pitch (the ready scales start here).
SOUND_PITCH_HZ = 220


def scale_for_a_sound():
    """A scale's members in Hz as devuziz~ takes them for the waveform it
    reads: unchanged on a shape (a single cycle: Hz are pitches), and on a
    sound each times rate / (length x 220): devuziz~'s Hz are passes
    through the whole table, so 220 plays the sound at its own pitch, 440
    an octave up. A new sound sends the last scale again."""
    c = Canvas(900, 600, 120, 100)
    c.text(10, 10, "a scale's members as devuziz~ takes them for what the "
           "waveform holds: on a shape (a single cycle) Hz are pitches and "
           "stay; on a sound devuziz~'s Hz are passes through the whole "
           "table, so each member is multiplied by rate / (length x %d): "
           "%d Hz plays the sound at its own pitch, %d an octave up. A new "
           "sound sends the last scale again. The members wait in a [list "
           "store], each read, multiplied and set back in turn."
           % (SOUND_PITCH_HZ, SOUND_PITCH_HZ, 2 * SOUND_PITCH_HZ), 120)
    inlet = c.obj(10, 100, "inlet")
    again = c.obj(120, 100, "r $0-scale-again")
    last = c.obj(120, 130, "list")
    c.connect(c.obj(250, 100, "r $0-scale-last"), 0, last, 1)
    t = c.obj(10, 160, "t b b a")
    c.connect(inlet, 0, t, 0)
    c.connect(again, 0, last, 0)
    c.connect(last, 0, t, 0)
    keep = c.obj(300, 190, "t a a a")
    c.connect(t, 2, keep, 0)
    length = c.obj(260, 230, "list length")
    c.connect(keep, 0, length, 0)
    c.connect(keep, 1, c.obj(420, 230, "s $0-scale-keep"), 0)
    c.connect(keep, 2, c.obj(400, 270, "s $0-scale-last"), 0)
    n = c.obj(300, 290, "f")
    c.connect(length, 0, n, 1)
    c.connect(c.obj(180, 260, "r $0-scale-go"), 0, n, 0)
    start = c.obj(100, 220, "t b b")
    c.connect(t, 1, start, 0)
    c.connect(start, 0, c.obj(20, 290, "s $0-scale-go"), 0)
    zero = c.msg(150, 270, "0")
    c.connect(start, 1, zero, 0)
    c.connect(zero, 0, c.obj(150, 300, "v $0-scale-i"), 0)
    go = c.obj(300, 320, "until")
    c.connect(n, 0, go, 0)
    i = c.obj(300, 350, "v $0-scale-i")
    ti = c.obj(300, 380, "t f f f")
    c.chain(go, i, ti)
    plus = c.obj(440, 410, "+ 1")
    c.connect(ti, 2, plus, 0)
    c.connect(plus, 0, c.obj(440, 440, "v $0-scale-i"), 0)
    c.connect(ti, 1, c.obj(330, 440, "s $0-scale-at"), 0)
    get = c.msg(240, 410, "get $1")
    c.connect(ti, 0, get, 0)
    c.connect(get, 0, c.obj(240, 470, "s $0-scale-to"), 0)
    done = c.msg(10, 330, "send vz-scale-done")
    c.connect(t, 0, done, 0)
    c.connect(done, 0, c.obj(10, 360, "s $0-scale-to"), 0)
    # the store, and each member on its way back
    store = c.obj(560, 140, "list store")
    c.connect(c.obj(560, 100, "r $0-scale-to"), 0, store, 0)
    c.connect(c.obj(680, 100, "r $0-scale-keep"), 0, store, 1)
    times = c.obj(560, 180, "* 1")
    c.connect(store, 0, times, 0)
    c.connect(c.obj(650, 150, "r vz-scale-factor"), 0, times, 1)
    pack = c.obj(560, 220, "pack 0 0")
    c.connect(times, 0, pack, 0)
    c.connect(c.obj(650, 190, "r $0-scale-at"), 0, pack, 1)
    put = c.msg(560, 250, "set $2 $1")
    c.connect(pack, 0, put, 0)
    c.connect(put, 0, c.obj(560, 280, "s $0-scale-to"), 0)
    c.connect(c.obj(10, 530, "r vz-scale-done"), 0, c.obj(10, 560, "outlet"),
              0)
    # the factor, from what the waveform holds
    r_size = c.obj(600, 320, "r vz-size")
    t_size = c.obj(600, 350, "t f b")
    rate = c.obj(660, 380, "samplerate~")
    factor = c.obj(600, 420, "expr if($f2, $f3/($f1*%d), 1)" % SOUND_PITCH_HZ)
    c.chain(r_size, t_size)
    c.connect(t_size, 1, rate, 0)
    c.connect(rate, 0, factor, 2)
    c.connect(c.obj(760, 380, "r vz-sound"), 0, factor, 1)
    c.connect(t_size, 0, factor, 0)
    change = c.obj(600, 450, "change 1")
    t_change = c.obj(600, 480, "t b f")
    c.chain(factor, change, t_change)
    c.connect(t_change, 1, c.obj(660, 510, "s vz-scale-factor"), 0)
    c.connect(t_change, 0, c.obj(600, 540, "s $0-scale-again"), 0)
    return c


# The envelope shapes of the WINDOW section, devuziz~'s own (window SHAPE
# VALUE), each with its value's default: gauss and trapezoid as the patch
# drew them before devuziz~ wrote shapes (a deviation of 1/7 of the
# length, ramps of 15 %), so that presets saved then sound as they did.
WINDOW_SHAPES = [("hann", None), ("tukey", 0.5), ("gauss", 0.143),
                 ("trapezoid", 0.15), ("triangle", None), ("expodec", 60),
                 ("rexpodec", 60)]


def window_section():
    c = Canvas(590, 350, 120, 80)
    c.panel(4, 4, 572, 332, "WINDOW")
    c.text(80, 6, "each grain's envelope, read once over its life")
    c.graph(20, 34, 380, 120, [("window", 1024, 1)], 1024, 1, 0)
    c.text(412, 34, "click a shape: devuziz~ writes it into the window. "
           "Above it: its value", 22)
    c.text(412, 104, "values: ramps (tukey, trapezoid), width (gauss), "
           "decay in dB (expodec)", 22)
    c.text(20, 196, "shape:")
    x = 70
    boxes = []
    for name, value in WINDOW_SHAPES:
        if value is not None:
            c.number(x, 170, 5, 0, 0, "vz-window-%s-in" % name,
                     "vz-window-%s" % name)
        boxes.append(c.msg(x, 196, name))
        x += 7 * len(name) + 20
    pick = c.obj(70, 240, "s vz-window-pick")
    for b in boxes:
        c.connect(b, 0, pick, 0)
    c.text(20, 276, "skew")
    c.slider(70, 276, 160, 0, 1, "vz-skew", "vz-skew-in")
    c.number(240, 276, 5, 0, 1, "vz-skew", "-")
    c.text(300, 276, "0.5: even. Lower: percussive, higher: swelling",
           26)
    c.sub(400, 240, "window-shapes", window_shapes())
    return c


# A live take's first moments: AUTO starts no cloud (its grains would find
# too little sound to read, and the object refuses them).
LIVE_WARMUP_MS = 500
# live-freeze records this long before it holds the sound.
LIVE_FREEZE_MS = 2000
# The feedback level's top, and the soft limit of what goes round.
FEEDBACK_MAX = 0.9
FEEDBACK_LIMIT = 0.5


def live_section():
    c = Canvas(600, 670, 90, 30)
    c.panel(4, 4, 582, 652, "LIVE")
    c.text(60, 6, "the input recorded into a buffer of its own, played by "
           "the clouds")
    c.text(12, 34, "input:")
    c.radio(70, 34, 2, "vz-live-source", "vz-live-source-in")
    c.text(116, 34, "left: the sound card (adc~ 1), right: a sound file "
           "played round and round", 60)
    c.bang(70, 72, "vz-live-open")
    c.text(96, 72, "open a sound file for the loop")
    c.text(12, 100, "level")
    c.slider(70, 100, 140, 0, 1, "vz-live-level", "vz-live-level-in")
    c.text(230, 100, "in:")
    c._add("#X obj 260 100 hsl 160 19 -60 0 0 0 empty vz-live-meter empty "
           "-2 -10 0 12 #fcfcfc #404040 #000000 0 1;")
    c.text(430, 100, "-60..0 dBFS")
    c.toggle(12, 130, "vz-live-record", "vz-live-record-in", "record", 25,
             "#ffd166")
    c.text(110, 134, "off: freeze")
    c.bang(260, 133, "vz-live-freeze", label="freeze")
    c.text(12, 164, "recording, the head is where the input goes in: scan "
           "and seek wait until the freeze. Off, the buffer holds still "
           "and the clouds play what it holds, from where writing stopped "
           "(scan moves on from there)", 80)
    c.text(12, 218, "buffer")
    c.number(70, 218, 6, 1, 600, "vz-live-seconds-in", "vz-live-seconds")
    c.text(130, 218, "s: the live buffer's length (a loaded sound stays)")
    c.text(12, 244, "lag")
    c.number(70, 244, 6, -600000, 600000, "vz-minlag-in", "vz-minlag")
    c.number(140, 244, 6, -600000, 600000, "vz-maxlag-in", "vz-maxlag")
    c.text(200, 244, "ms, min and max: how far behind the head cloud "
           "grains start", 54)
    c.text(12, 280, "dry/wet")
    c.slider(90, 280, 160, 0, 1, "vz-live-mix", "vz-live-mix-in")
    c.text(264, 280, "0: the input alone, 1: the grains alone")
    c.text(12, 306, "feedback")
    c.slider(90, 306, 160, 0, FEEDBACK_MAX, "vz-feedback",
             "vz-feedback-in")
    c.text(264, 306, "the grains back into the input, limited")
    c.text(12, 340, "presets: they record, and start AUTO themselves")
    presets = [(12, "granular-delay", "vz-live-delay",
                "copies of the input 100 to 400 ms behind, a little "
                "detuned, fed back"),
               (300, "live-freeze", "vz-live-hold",
                "two seconds of the input, then held as a cloud of long "
                "grains")]
    for x, name, send, what in presets:
        c.bang(x, 364, send, label=name)
        c.text(x, 390, what, 38)
    c.bang(12, 436, "vz-live-stored")
    c.text(38, 436, "back to the loaded sound (as does loading a shape or "
           "a sound): recording stops, the clouds read the waveform again",
           70)
    c.text(12, 480, "LIVE is on from the first record to the way back. "
           "It sets the cloud for a recording (spray, grains at speed, no "
           "spread, cubic reads). Dry/wet mixes the input into the output, "
           "and "
           "feedback sends the grains (their sum, at the level that follows "
           "the density) back into the input through a DC blocker and a "
           "soft limit at %g, so that they ring and never run away. For "
           "the first %d ms of a take AUTO starts no cloud: the take is "
           "too short for grains yet" % (FEEDBACK_LIMIT, LIVE_WARMUP_MS),
           80)
    c.sub(460, 620, "live-messages", live_messages())
    return c


def live_messages():
    c = Canvas(760, 420, 60, 60)
    c.text(10, 10, "the LIVE controls: the input and its meter, dry and "
           "feedback (live-input), a take (live-take), the gains that LIVE "
           "sets (live-gains), the preset buttons (live-presets), lag as a "
           "message by s vz, the live buffer's length in seconds", 100)
    c.sub(10, 80, "live-input", live_input())
    c.sub(130, 80, "live-take", live_take())
    c.sub(250, 80, "live-gains", live_gains())
    c.sub(370, 80, "live-presets", live_presets())
    c.obj(500, 80, "array define vz-live-buffer 441000")
    # lag, min and max
    r_min = c.obj(10, 140, "r vz-minlag")
    r_max = c.obj(110, 140, "r vz-maxlag")
    t_max = c.obj(110, 170, "t b f")
    pack = c.obj(10, 200, "pack 0 0")
    lag = c.msg(10, 230, "lag $1 $2")
    c.connect(r_min, 0, pack, 0)
    c.chain(r_max, t_max)
    c.connect(t_max, 1, pack, 1)
    c.connect(t_max, 0, pack, 0)
    c.chain(pack, lag, c.obj(10, 260, "s vz"))
    # the buffer's length in seconds
    r_seconds = c.obj(250, 140, "r vz-live-seconds")
    rate = c.obj(250, 170, "t f b")
    c.chain(r_seconds, rate)
    # (a remote vz-live-seconds shows in the box)
    shown = c.msg(390, 140, "set $1")
    c.connect(c.obj(390, 110, "r vz-live-seconds"), 0, shown, 0)
    c.connect(shown, 0, c.obj(390, 170, "s vz-live-seconds-in"), 0)
    sr = c.obj(320, 200, "samplerate~")
    times = c.obj(250, 230, "*")
    c.connect(rate, 1, sr, 0)
    c.connect(sr, 0, times, 1)
    c.connect(rate, 0, times, 0)
    resize = c.msg(250, 260, "resize $1")
    c.chain(times, resize, c.obj(250, 290, "s vz-live-buffer"))
    # at load and by the defaults button
    load = c.obj(560, 140, "loadbang")
    r_def = c.obj(640, 140, "r vz-defaults")
    defaults = c.sends(560, 170, LIVE_DEFAULTS, 26)
    c.connect(load, 0, defaults, 0)
    c.connect(r_def, 0, defaults, 0)
    return c


def live_input():
    c = Canvas(960, 600, 60, 60)
    c.text(10, 10, "the input: the card or the loop (vz-live-sound, an "
           "array of its own), at the level, metered, plus the fed-back "
           "grains, into devuziz~'s inlet by s~ vz-live-in (its r~ sits by "
           "the object on the main panel). Its dry share into the master "
           "(s~ vz-live-dry). The loop's file: the open dialog, or "
           "vz-live-loop FILE (vz-live-loop resize N and const V reach the "
           "loop's array as they are)", 120)
    adc = c.obj(10, 120, "adc~ 1")
    r_start = c.obj(200, 90, "r vz-live-loop-start")
    again = c.obj(380, 186, "s vz-live-loop-start")  # round and round
    loop = c.obj(200, 120, "tabplay~ vz-live-sound")
    c.connect(r_start, 0, loop, 0)
    c.connect(loop, 1, again, 0)
    r_card = c.obj(60, 150, "r vz-live-card")
    r_played = c.obj(240, 150, "r vz-live-played")
    card = c.obj(10, 180, "*~ 1")
    played = c.obj(200, 180, "*~ 0")
    c.connect(adc, 0, card, 0)
    c.connect(r_card, 0, card, 1)
    c.connect(loop, 0, played, 0)
    c.connect(r_played, 0, played, 1)
    r_level = c.obj(80, 270, "r vz-live-level")
    level = c.obj(10, 300, "*~ 0.8")
    c.connect(card, 0, level, 0)
    c.connect(played, 0, level, 0)
    c.connect(r_level, 0, level, 1)
    # the meter, in dBFS
    env = c.obj(100, 340, "env~ 2048")
    db = c.obj(100, 370, "- 100")
    c.connect(level, 0, env, 0)
    c.chain(env, db, c.obj(100, 400, "s vz-live-meter"))
    # the dry share
    r_dry = c.obj(240, 250, "r vz-live-dry-gain")
    ramp_dry = c.obj(240, 280, "pack f 50")
    dry_line = c.obj(240, 310, "line~")
    dry = c.obj(200, 340, "*~")
    c.chain(r_dry, ramp_dry, dry_line)
    c.connect(level, 0, dry, 0)
    c.connect(dry_line, 0, dry, 1)
    c.connect(dry, 0, c.obj(200, 370, "s~ vz-live-dry"), 0)
    # feedback: the grains' mono sum, DC-free, softly limited, at its level
    wet = c.obj(200, 420, "r~ vz-wet")
    fb_dc = c.obj(200, 450, "hip~ 20")
    fb_limit = c.obj(200, 480, "expr~ %g * tanh($v1 / %g)"
                     % (FEEDBACK_LIMIT, FEEDBACK_LIMIT))
    r_fb = c.obj(420, 420, "r vz-feedback-gain")
    ramp_fb = c.obj(420, 450, "pack f 50")
    fb_line = c.obj(420, 480, "line~")
    fb = c.obj(200, 510, "*~")
    c.chain(wet, fb_dc, fb_limit, fb)
    c.chain(r_fb, ramp_fb, fb_line)
    c.connect(fb_line, 0, fb, 1)
    into = c.obj(10, 560, "s~ vz-live-in")
    c.connect(level, 0, into, 0)
    c.connect(fb, 0, into, 0)
    # which input
    r_source = c.obj(560, 90, "r vz-live-source")
    pick = c.obj(560, 120, "t f f f")
    c.chain(r_source, pick)
    # (a remote vz-live-source shows on the radio)
    shown = c.msg(700, 100, "set $1")
    c.connect(c.obj(820, 76, "r vz-live-source"), 0, shown, 0)
    c.connect(shown, 0, c.obj(810, 120, "s vz-live-source-in"), 0)
    other = c.obj(560, 150, "== 0")
    c.connect(pick, 0, other, 0)
    c.chain(other, c.obj(560, 180, "s vz-live-card"))
    c.connect(pick, 1, c.obj(680, 180, "s vz-live-played"), 0)
    start = c.obj(760, 120, "sel 1")
    c.connect(pick, 2, start, 0)
    c.chain(start, c.obj(760, 150, "s vz-live-loop-start"))
    # the loop's file
    r_open = c.obj(640, 230, "r vz-live-open")
    panel = c.obj(640, 260, "openpanel")
    r_loop = c.obj(760, 230, "r vz-live-loop")
    route = c.obj(760, 260, "route resize const")
    resize_loop = c.msg(760, 300, "resize $1")
    const_loop = c.msg(840, 300, "const $1")
    by_name = c.obj(910, 300, "list")
    to_sound = c.obj(760, 400, "s vz-live-sound")
    read = c.msg(640, 440, "read -resize $1 vz-live-sound")
    c.chain(r_open, panel, read, c.obj(640, 470, "soundfiler"))
    c.chain(r_loop, route, resize_loop, to_sound)
    c.connect(route, 1, const_loop, 0)
    c.connect(const_loop, 0, to_sound, 0)
    c.connect(route, 2, by_name, 0)
    c.connect(by_name, 0, read, 0)
    c.obj(640, 520, "array define vz-live-sound")
    return c


def live_take():
    c = Canvas(1200, 610, 40, 60)
    c.text(10, 10, "record (vz-live-record): a new take (a change to 1) "
           "first binds the live buffer unless it is bound (vz-live-bind "
           "1), starts the take's clock and its young moments (vz-live-young "
           "1 for %d ms). vz-live-freeze-after N freezes once the take is N "
           "ms old (a new take forgets a freeze still to come). The way back "
           "(vz-live-back, or any new waveform: vz-size) stops recording "
           "and binds the waveform again (vz-live-bind 0)"
           % LIVE_WARMUP_MS, 112)
    r_record = c.obj(10, 100, "r vz-live-record")
    t_rec = c.obj(10, 130, "t f f")
    change = c.obj(60, 160, "change")
    take = c.obj(60, 190, "sel 1")
    t_take = c.obj(60, 220, "t b b b b b")
    record = c.msg(10, 500, "record $1")
    c.chain(r_record, t_rec)
    # (a remote vz-live-record shows on the toggle)
    shown = c.msg(150, 130, "set $1")
    c.connect(r_record, 0, shown, 0)
    c.connect(shown, 0, c.obj(150, 160, "s vz-live-record-in"), 0)
    c.connect(t_rec, 1, change, 0)
    c.chain(change, take, t_take)
    c.connect(t_take, 4, c.obj(1000, 256, "s vz-live-take"), 0)
    c.connect(t_rec, 0, record, 0)
    c.connect(record, 0, c.obj(10, 530, "s vz"), 0)
    # the take's young moments
    young = c.msg(60, 270, "1")
    warm = c.obj(130, 300, "delay %d" % LIVE_WARMUP_MS)
    grown = c.msg(130, 330, "0")
    c.connect(t_take, 0, warm, 0)
    c.connect(t_take, 1, young, 0)
    s_young = c.obj(60, 370, "s vz-live-young")
    c.connect(young, 0, s_young, 0)
    c.chain(warm, grown, s_young)
    # a freeze once the take is N ms old
    stop = c.msg(220, 300, "stop")
    timer = c.obj(280, 300, "timer")
    left = c.obj(280, 380, "expr max(0, $f2 - $f1)")
    hold = c.obj(220, 420, "delay")
    r_hold = c.obj(300, 220, "r vz-live-freeze-after")
    t_hold = c.obj(300, 250, "t b f")
    c.connect(t_take, 2, stop, 0)
    c.connect(t_take, 2, timer, 0)
    c.connect(stop, 0, hold, 0)
    c.chain(r_hold, t_hold)
    c.connect(t_hold, 1, left, 1)
    c.connect(t_hold, 0, timer, 1)
    c.chain(timer, left, hold, c.obj(220, 450, "s vz-live-freeze"))
    # bound unless bound
    bound = c.obj(440, 300, "f")
    unbound = c.obj(440, 330, "sel 0")
    bind = c.msg(440, 360, "1")
    c.connect(t_take, 3, bound, 0)
    c.chain(bound, unbound, bind, c.obj(440, 390, "s vz-live-bind"))
    # LIVE on and off: the buffer bound; the gains follow
    r_bind = c.obj(480, 100, "r vz-live-bind")
    t_bind = c.obj(480, 130, "t f f f")
    c.chain(r_bind, t_bind)
    c.connect(t_bind, 2, bound, 1)
    c.connect(t_bind, 1, c.obj(640, 160, "s vz-live-gains"), 0)
    which = c.obj(560, 190, "sel 1 0")
    c.connect(t_bind, 0, which, 0)
    # the sound's right channel off first (LIVE's buffer is mono), and back
    # once the waveform is bound again
    to_live = c.sends(560, 262, [("vz-right-off", "bang"),
                                 ("vz", "setbuf vz-live-buffer window")], 32)
    to_stored = c.sends(800, 262, [("vz", "setbuf waveform window"),
                                   ("vz-right-stored", "bang")], 26)
    c.connect(which, 0, to_live, 0)
    c.connect(which, 1, to_stored, 0)
    # LIVE on sets the cloud for a recording, as loading a sound does:
    # spray grains at speed (Hz or a scale's members, read as passes
    # through the buffer, would be far too fast for it), no position
    # spread around the head, cubic reads
    r_on = c.obj(1000, 300, "r vz-live-bind")
    on = c.obj(1000, 330, "sel 1")
    c.chain(r_on, on, c.sends(1000, 360, LIVE_CLOUD_SETUP, 24))
    # a DSP start or chain rebuild binds devuziz~ to its creation arrays
    # again: while LIVE is on, the live buffer is bound anew before the
    # first block, so that recording never writes into the waveform
    r_started = c.obj(820, 100, "r pd-dsp-started")
    started = c.obj(820, 130, "f")
    c.connect(r_started, 0, started, 0)
    c.connect(c.obj(950, 100, "r vz-live-bind"), 0, started, 1)
    again = c.obj(820, 160, "sel 1")
    c.chain(started, again)
    c.connect(again, 0, to_live, 0)
    # freeze, and the way back
    r_freeze = c.obj(700, 320, "r vz-live-freeze")
    off = c.msg(700, 350, "0")
    c.chain(r_freeze, off, c.obj(700, 380, "s vz-live-record-in"))
    r_size = c.obj(400, 440, "r vz-size")
    # (the size as a bang: a float would set the f)
    sized = c.obj(400, 470, "t b")
    r_stored = c.obj(500, 440, "r vz-live-stored")
    r_back = c.obj(630, 440, "r vz-live-back")
    r_bind2 = c.obj(750, 440, "r vz-live-bind")
    is_live = c.obj(630, 510, "f")
    c.connect(r_bind2, 0, is_live, 1)
    c.chain(r_size, sized, is_live)
    for r in (r_stored, r_back):
        c.connect(r, 0, is_live, 0)
    leave = c.obj(630, 540, "sel 1")
    c.chain(is_live, leave)
    c.connect(leave, 0, c.obj(630, 570, "s vz-live-leave"), 0)
    c.sub(780, 510, "live-back", live_back())
    return c


# The way back waits until the take is this old: the grains of the clouds
# before it have all started by then (at the defaults' horizon), and a
# freeze re-places none that no start keeps clear of the write head.
LIVE_SETTLE_MS = 1000


def live_back():
    c = Canvas(560, 300, 240, 160)
    c.text(10, 10, "the way back (vz-live-leave): recording stops, then the "
           "waveform is bound again, once the take is %d ms old (a new "
           "take, vz-live-take, forgets a way back still to come)"
           % LIVE_SETTLE_MS, 76)
    r_take = c.obj(10, 80, "r vz-live-take")
    r_leave = c.obj(200, 80, "r vz-live-leave")
    stop = c.msg(200, 110, "stop")
    timer = c.obj(10, 140, "timer")
    left = c.obj(10, 170, "expr max(0, %d - $f1)" % LIVE_SETTLE_MS)
    wait = c.obj(200, 200, "delay")
    c.connect(r_take, 0, timer, 0)
    c.connect(r_take, 0, stop, 0)
    c.connect(stop, 0, wait, 0)
    c.connect(r_leave, 0, timer, 1)
    c.chain(timer, left, wait)
    back = c.sends(200, 240, [("vz-live-record-in", "0"),
                             ("vz-live-bind", "0")], 40)
    c.connect(wait, 0, back, 0)
    return c


def live_gains():
    c = Canvas(640, 300, 200, 120)
    c.text(10, 10, "while LIVE is on (vz-live-gains 1): dry/wet m as an "
           "equal-power crossfade (the input at cos(m pi/2), the grains at "
           "sin(m pi/2)), the feedback at its level. Off: no input in the "
           "output, the grains at 1, no feedback", 84)
    r_on = c.obj(10, 80, "r vz-live-gains")
    r_mix = c.obj(140, 80, "r vz-live-mix")
    r_fb = c.obj(270, 80, "r vz-feedback")
    t_mix = c.obj(140, 110, "t b f")
    t_fb = c.obj(270, 110, "t b f")
    pack = c.obj(10, 140, "pack 0 0.5 0")
    gains = c.obj(10, 170, "expr $f1 * cos($f2 * 1.5707963); if($f1, "
                  "sin($f2 * 1.5707963), 1); $f1 * min($f3, %g)"
                  % FEEDBACK_MAX, 60)
    c.connect(r_on, 0, pack, 0)
    c.chain(r_mix, t_mix)
    c.connect(t_mix, 1, pack, 1)
    c.connect(t_mix, 0, pack, 0)
    c.chain(r_fb, t_fb)
    c.connect(t_fb, 1, pack, 2)
    c.connect(t_fb, 0, pack, 0)
    c.chain(pack, gains, c.obj(10, 240, "s vz-live-dry-gain"))
    c.connect(gains, 1, c.obj(190, 240, "s vz-wet-gain"), 0)
    c.connect(gains, 2, c.obj(330, 240, "s vz-feedback-gain"), 0)
    return c


def live_presets():
    c = Canvas(480, 260, 220, 140)
    c.text(10, 10, "LIVE's preset buttons: factory presets by name. Any "
           "other factory preset plays the waveform: LIVE goes off", 60)
    for i, (send, name) in enumerate([("vz-live-delay", "granular-delay"),
                                      ("vz-live-hold", "live-freeze")]):
        x = 10 + 200 * i
        c.chain(c.obj(x, 70, "r " + send), c.msg(x, 100, name),
                c.obj(x, 130, "s vz-factory"))
    r = c.obj(10, 170, "r vz-factory")
    route = c.obj(10, 200, "route granular-delay live-freeze")
    c.chain(r, route)
    back = c.obj(300, 200, "t b")
    c.connect(route, 2, back, 0)
    c.connect(back, 0, c.obj(300, 230, "s vz-live-back"), 0)
    return c


# What a preset keeps of LIVE: how it sounds, not whether it records.
LIVE_PRESET_CONTROLS = [
    ("vz-live-level-in", "1"), ("vz-minlag-in", "0"), ("vz-maxlag-in", "0"),
    ("vz-live-mix-in", "0.5"), ("vz-feedback-in", "0")]
# LIVE at load and by the defaults button: off, not recording, no lag.
LIVE_DEFAULTS = [
    ("vz-live-back", "bang"), ("vz-live-record-in", "0"),
    ("vz-live-gains", "0"),
    ("vz-live-source-in", "0"), ("vz-live-level-in", "1"),
    ("vz-minlag-in", "0"), ("vz-maxlag-in", "0"),
    ("vz-live-seconds-in", "10"), ("vz-live-mix-in", "0.5"),
    ("vz-feedback-in", "0")]


def window_shapes():
    c = Canvas(1300, 620, 20, 40)
    c.text(10, 10, "vz-window-shape SHAPE [VALUE] into devuziz~'s window "
           "SHAPE VALUE (without a value: the shape's default), the value "
           "shown in the shape's box (vz-window-SHAPE-in). A new value in "
           "the box sends the shape at it (vz-window-SHAPE); a click on a "
           "shape (vz-window-pick) sends it at its box's value. skew as a "
           "message. The boxes' defaults at load and by the defaults "
           "button", 150)
    with_values = [(n, v) for n, v in WINDOW_SHAPES if v is not None]
    alone = [n for n, v in WINDOW_SHAPES if v is None]
    for i, (name, value) in enumerate(with_values):
        x = 10 + 200 * i
        # a bare shape takes its default: the first of the value, default
        r = c.obj(x, 80, "r vz-window-shape")
        route = c.obj(x, 110, "route " + name)
        first = c.obj(x, 140, "list append %g" % value)
        split = c.obj(x, 170, "list split 1")
        t = c.obj(x, 200, "t f f")
        c.chain(r, route, first, split, t)
        message = c.msg(x + 50, 230, "window %s $1" % name)
        c.connect(t, 1, message, 0)
        c.connect(message, 0, c.obj(x + 50, 260, "s vz"), 0)
        shown = c.msg(x, 290, "set $1")
        c.connect(t, 0, shown, 0)
        c.connect(shown, 0, c.obj(x, 320, "s vz-window-%s-in" % name), 0)
        # a new value in its box
        c.chain(c.obj(x, 370, "r vz-window-" + name),
                c.obj(x, 400, "list prepend " + name),
                c.obj(x, 430, "list trim"),
                c.obj(x, 460, "s vz-window-shape"))
        # a click on it: its box sends its value
        c.chain(c.obj(x, 500, "r vz-window-pick"),
                c.obj(x, 530, "route " + name),
                c.obj(x, 560, "s vz-window-%s-in" % name))
    for i, name in enumerate(alone):
        x = 10 + 200 * len(with_values) + 150 * i
        c.chain(c.obj(x, 80, "r vz-window-shape"), c.obj(x, 110, "route " +
                                                         name),
                c.msg(x, 140, "window " + name), c.obj(x, 170, "s vz"))
        c.chain(c.obj(x, 500, "r vz-window-pick"),
                c.obj(x, 530, "route " + name), c.msg(x, 560, name),
                c.obj(x, 590, "s vz-window-shape"))
    # the boxes' defaults
    x = 10 + 200 * len(with_values)
    load = c.obj(x, 220, "loadbang")
    r_def = c.obj(x + 80, 220, "r vz-defaults")
    defaults = c.sends(x, 250, [("vz-window-%s-in" % n, "set %g" % v)
                                for n, v in with_values], 28)
    c.connect(load, 0, defaults, 0)
    c.connect(r_def, 0, defaults, 0)
    # skew
    c.chain(c.obj(x, 380, "r vz-skew"), c.msg(x, 410, "skew $1"),
            c.obj(x, 440, "s vz"))
    return c


MIDI_DEFAULTS = [("vz-midi-on-in", "1"), ("vz-midi-base-in", "60"),
                 ("vz-midi-cloud-in", "0"), ("vz-midi-minamp-in", "0.1"),
                 ("vz-midi-maxamp-in", "1"), ("vz-midi-poscc-in", "1"),
                 ("vz-midi-spreadcc-in", "2"), ("vz-midi-channel-in", "0"),
                 ("vz-midi-bendrange-in", "2"),
                 ("vz-midi-interval-in", "100")]
MIDI_VOICES = 8


def midi_section():
    c = Canvas(600, 460, 100, 60)
    c.panel(4, 4, 582, 442, "MIDI")
    c.text(60, 8, "notes play clouds while held, a controller moves the "
           "head")
    c.toggle(14, 40, "vz-midi-on", "vz-midi-on-in")
    c.text(40, 40, "notes start clouds")
    labelled(c, 250, 40, "channel", 3, 0, 16, "vz-midi-channel-in",
             "vz-midi-channel", "0: any", 64)
    labelled(c, 14, 70, "base note", 4, 0, 127, "vz-midi-base-in",
             "vz-midi-base", "plays at the pitch set, a note above it "
             "higher", 100)
    c.text(14, 100, "each note")
    c.radio(114, 100, 2, "vz-midi-cloud", "vz-midi-cloud-in")
    c.text(164, 100, "left: a cloud, right: a scale cloud")
    labelled(c, 14, 130, "every", 5, 20, 5000, "vz-midi-interval-in",
             "vz-midi-interval", "ms a new cloud while the note is held", 100)
    c.text(14, 160, "loudest")
    c.number(114, 160, 5, 0, 4, "vz-midi-minamp-in", "vz-midi-minamp")
    c.number(170, 160, 5, 0, 4, "vz-midi-maxamp-in", "vz-midi-maxamp")
    c.text(230, 160, "amplitude bounds at velocity 127, a softer note "
           "scales them down", 48)
    labelled(c, 14, 204, "bend range", 4, 0, 48, "vz-midi-bendrange-in",
             "vz-midi-bendrange", "semitones up and down at full bend",
             100)
    labelled(c, 14, 234, "position CC", 4, 0, 127, "vz-midi-poscc-in",
             "vz-midi-poscc", "controller that moves the head (1: "
             "the modulation wheel)", 100)
    labelled(c, 14, 260, "spread CC", 4, 0, 127, "vz-midi-spreadcc-in",
             "vz-midi-spreadcc", "controller that widens the spread", 100)
    c.text(14, 296, "Pd's MIDI input comes through Media > MIDI Settings. "
           "A held note starts a cloud at once and another every so many ms "
           "until its note-off, up to %d notes at once: each cloud at the "
           "note's pitch (semitones from the base note, with the bend, on "
           "top of PITCH) and with the amplitude bounds scaled by its "
           "velocity, its grains starting within that many ms. The CLOUD "
           "and PITCH controls stay as they are." % MIDI_VOICES, 80)
    c.sub(14, 420, "midi-messages", midi_messages())
    return c


def midi_channel_gate(c, x, y, receive, send, count):
    """Lists of `count` values and a channel, last, from [receive] to
    [send] without the channel, when it is the one chosen (or any is)."""
    r = c.obj(x, y, "r " + receive)
    t = c.obj(x, y + 30, "t a a")
    c.connect(r, 0, t, 0)
    channel = c.obj(x + 60, y + 60, "list split %d" % count)
    c.connect(t, 1, channel, 0)
    ok = c.obj(x + 60, y + 90, "expr $f1 == $f2 || $f2 == 0")
    c.connect(channel, 1, ok, 0)
    c.connect(c.obj(x + 200, y + 60, "r vz-midi-channel"), 0, ok, 1)
    gate = c.obj(x, y + 120, "spigot")
    c.connect(t, 0, gate, 0)
    c.connect(ok, 0, gate, 1)
    keep = c.obj(x, y + 150, "list split %d" % count)
    c.chain(gate, keep, c.obj(x, y + 180, "s " + send))


def midi_messages():
    c = Canvas(1200, 560, 60, 80)
    c.text(10, 10, "notes, controllers and the bend from Pd's MIDI input "
           "([notein], [ctlin], [bendin]) on the channel chosen, or sent "
           "as lists to vz-midi-note (note velocity), vz-midi-ctl (value "
           "controller) and vz-midi-bend (-1 to 1). A note goes to one of "
           "%d voices ([poly]), each starting clouds while its note is "
           "held; note-cloud plays each with the note's settings and then "
           "puts the panel's back." % MIDI_VOICES, 150)
    notein = c.obj(10, 70, "notein")
    pack = c.obj(10, 100, "pack 0 0 0")
    for i in range(3):
        c.connect(notein, i, pack, i)
    c.connect(pack, 0, c.obj(10, 130, "s vz-midi-note-in"), 0)
    midi_channel_gate(c, 10, 170, "vz-midi-note-in", "vz-midi-note", 2)
    ctlin = c.obj(360, 70, "ctlin")
    cpack = c.obj(360, 100, "pack 0 0 0")
    for i in range(3):
        c.connect(ctlin, i, cpack, i)
    c.connect(cpack, 0, c.obj(360, 130, "s vz-midi-ctl-in"), 0)
    midi_channel_gate(c, 360, 170, "vz-midi-ctl-in", "vz-midi-ctl", 2)
    bendin = c.obj(710, 60, "bendin")
    bend = c.obj(710, 86, "expr ($f1 - 8192) / 8192; $f2")
    c.connect(bendin, 0, bend, 0)
    c.connect(bendin, 1, bend, 1)
    bpack = c.obj(710, 112, "pack 0 0")
    c.connect(bend, 0, bpack, 0)
    c.connect(bend, 1, bpack, 1)
    c.connect(bpack, 0, c.obj(710, 138, "s vz-midi-bend-in"), 0)
    midi_channel_gate(c, 710, 170, "vz-midi-bend-in", "vz-midi-bend", 1)
    # the notes into voices
    r_note = c.obj(10, 370, "r vz-midi-note")
    gate = c.obj(10, 430, "spigot")
    c.connect(c.obj(120, 400, "r vz-midi-on"), 0, gate, 1)
    poly = c.obj(10, 460, "poly %d 1" % MIDI_VOICES)
    c.chain(r_note, gate, poly)
    voices = c.obj(10, 490, "pack 0 0 0")
    for i in range(3):
        c.connect(poly, i, voices, i)
    c.connect(voices, 0, c.obj(10, 520, "s $0-voices"), 0)
    # notes off: every voice ends when notes are switched off
    r_on = c.obj(220, 400, "r vz-midi-on")
    off = c.obj(220, 430, "sel 0")
    c.chain(r_on, off)
    c.connect(off, 0, c.msg(220, 460, "stop"), 0)
    c.connect(c.count - 1, 0, c.obj(220, 490, "s $0-poly"), 0)
    c.connect(c.obj(100, 430, "r $0-poly"), 0, poly, 0)
    for k in range(MIDI_VOICES):
        c.sub(330 + 90 * (k % 4), 410 + 30 * (k // 4), "voice-%d" % (k + 1),
              midi_voice(k + 1))
    c.sub(700, 410, "note-cloud", midi_note_cloud())
    c.sub(700, 440, "controllers", midi_controllers())
    # at load and by the defaults button
    load = c.obj(1000, 300, "loadbang")
    r_def = c.obj(1070, 300, "r vz-defaults")
    defaults = c.sends(1000, 330, MIDI_DEFAULTS, 26)
    c.connect(load, 0, defaults, 0)
    c.connect(r_def, 0, defaults, 0)
    return c


def midi_voice(k):
    """One voice: while its note is held, a cloud for it at once and then
    every vz-midi-interval ms."""
    c = Canvas(420, 300, 100 + 20 * k, 100 + 20 * k)
    c.text(10, 10, "voice %d: [poly]'s voice %d, note and velocity. A "
           "velocity above 0 starts its clock, 0 stops it; each tick sends "
           "the note and its velocity to note-cloud." % (k, k), 56)
    r = c.obj(10, 70, "r $0-voices")
    route = c.obj(10, 100, "route %d" % k)
    t = c.obj(10, 130, "t b a")
    c.chain(r, route, t)
    held = c.obj(140, 160, "unpack 0 0")
    c.connect(t, 1, held, 0)
    velocity = c.obj(10, 200, "f")
    c.connect(held, 1, velocity, 1)
    c.connect(t, 0, velocity, 0)
    clock = c.obj(10, 230, "metro 100")
    c.connect(velocity, 0, clock, 0)
    c.connect(c.obj(140, 200, "r vz-midi-interval"), 0, clock, 1)
    note = c.obj(140, 250, "list")
    c.connect(t, 1, note, 1)
    c.connect(clock, 0, note, 0)
    c.connect(note, 0, c.obj(140, 276, "s $0-note-cloud"), 0)
    return c


def midi_note_cloud():
    c = Canvas(1120, 520, 120, 120)
    c.text(10, 10, "one cloud of a note: devuziz~'s transpose at the note's "
           "factor (times PITCH's), a grist of the CLOUD bounds with the "
           "amplitudes scaled by the velocity and the onsets within "
           "vz-midi-interval ms, the speed again if grains are at speed, "
           "the cloud; then the panel's own transpose and grist again.", 150)
    r = c.obj(10, 50, "r $0-note-cloud")
    t = c.obj(10, 80, "t b b b a")
    c.connect(r, 0, t, 0)
    # the note's factor and gain
    played = c.obj(520, 150, "unpack 0 0")
    c.connect(t, 3, played, 0)
    factor = c.obj(600, 190, "expr pow(2, ($f1 - $f2 + $f3*$f4)/12)*$f5", 40)
    c.connect(played, 0, factor, 0)
    for i, (x, y, name) in enumerate([
            (640, 70, "vz-midi-base"), (740, 96, "vz-midi-bend"),
            (820, 120, "vz-midi-bendrange"),
            (900, 150, "vz-transpose-factor")]):
        c.connect(c.obj(x, y, "r " + name), 0, factor, i + 1)
    transpose = c.msg(600, 240, "transpose $1")
    c.connect(factor, 0, transpose, 0)
    c.connect(transpose, 0, c.obj(600, 270, "s vz"), 0)
    gain = c.obj(900, 190, "/ 127")
    c.connect(played, 1, gain, 0)
    extra = c.obj(900, 220, "pack 0 100")
    c.connect(gain, 0, extra, 0)
    c.connect(c.obj(980, 190, "r vz-midi-interval"), 0, extra, 1)
    c.connect(extra, 0, c.obj(900, 250, "s $0-note-extra"), 0)
    # the grist: the bounds, the gain and the interval in one list, its
    # ten values out of [expr] (right to left) into [pack]
    bounds = c.obj(420, 150, "list")
    c.connect(c.obj(460, 110, "r vz-cloud-bounds"), 0, bounds, 1)
    c.connect(t, 2, bounds, 0)
    joined = c.obj(420, 270, "list append")
    c.connect(bounds, 0, joined, 0)
    c.connect(c.obj(470, 240, "r $0-note-extra"), 0, joined, 1)
    c.connect(joined, 0, c.obj(420, 300, "s $0-note-grist"), 0)
    r_grist = c.obj(10, 300, "r $0-note-grist")
    scaled = c.obj(10, 330, "expr $f2; min($f3, $f13); $f4; $f5; $f6; $f7; "
                   "$f8*$f12; $f9*$f12; $f10; $f11", 66)
    c.connect(r_grist, 0, scaled, 0)
    pack = c.obj(10, 380, "pack 0 0 0 0 0 0 0 0 0 0", 66)
    for i in range(10):
        c.connect(scaled, i, pack, i)
    grist = c.msg(10, 410, "grist $1 $2 $3 $4 $5 $6 $7 $8 $9 $10")
    c.connect(pack, 0, grist, 0)
    then = c.obj(300, 440, "t b a")
    c.connect(grist, 0, then, 0)
    c.connect(then, 1, c.obj(360, 480, "s vz"), 0)
    c.connect(then, 0, c.obj(220, 480, "s vz-speed-again"), 0)
    # the cloud
    kind = c.obj(200, 150, "f")
    c.connect(t, 1, kind, 0)
    c.connect(c.obj(240, 50, "r vz-midi-cloud"), 0, kind, 1)
    which = c.obj(200, 180, "sel 0 1")
    c.connect(kind, 0, which, 0)
    spray = c.msg(200, 210, "spray")
    pitchspray = c.msg(300, 210, "pitchspray")
    c.connect(which, 0, spray, 0)
    c.connect(which, 1, pitchspray, 0)
    c.connect(spray, 0, c.obj(200, 240, "s vz"), 0)
    c.connect(pitchspray, 0, c.obj(300, 240, "s vz"), 0)
    # the panel's own again
    own = c.obj(10, 180, "f 1")
    c.connect(t, 0, own, 0)
    c.connect(c.obj(36, 150, "r vz-transpose-factor"), 0, own, 1)
    order = c.obj(10, 210, "t b f")
    c.connect(own, 0, order, 0)
    back = c.msg(60, 240, "transpose $1")
    c.connect(order, 1, back, 0)
    c.connect(back, 0, c.obj(140, 270, "s vz"), 0)
    c.connect(order, 0, c.obj(10, 270, "s vz-grist-again"), 0)
    return c


def midi_controllers():
    c = Canvas(520, 360, 140, 140)
    c.text(10, 10, "controllers: value and number; the position and the "
           "spread controllers move the head and widen the spread", 70)
    r_ctl = c.obj(10, 70, "r vz-midi-ctl")
    t = c.obj(10, 100, "t l l")
    cc = c.obj(110, 130, "unpack 0 0")
    r_poscc = c.obj(200, 130, "r vz-midi-poscc")
    r_spreadcc = c.obj(330, 130, "r vz-midi-spreadcc")
    is_pos = c.obj(170, 190, "== 1")
    is_spread = c.obj(330, 190, "== 2")
    value = c.obj(10, 160, "unpack 0 0")
    share = c.obj(10, 190, "/ 127")
    pos_gate = c.obj(10, 240, "spigot")
    spread_gate = c.obj(110, 240, "spigot")
    c.chain(r_ctl, t)
    c.connect(t, 1, cc, 0)
    c.connect(cc, 1, is_pos, 0)
    c.connect(cc, 1, is_spread, 0)
    c.connect(r_poscc, 0, is_pos, 1)
    c.connect(r_spreadcc, 0, is_spread, 1)
    c.connect(is_pos, 0, pos_gate, 1)
    c.connect(is_spread, 0, spread_gate, 1)
    c.connect(t, 0, value, 0)
    c.chain(value, share, pos_gate, c.obj(10, 280, "s vz-position-in"))
    c.connect(share, 0, spread_gate, 0)
    c.connect(spread_gate, 0, c.obj(150, 280, "s vz-spread-in"), 0)
    return c


# The three LFOs: (name, what it moves, depth unit, depth's top, default)
LFOS = [("position", "where grains start, around the head", "of the sound",
         1, "0.1"),
        ("pitch", "the pitch", "cents", 1200, "50"),
        ("spread", "the spread", "of the sound", 1, "0.05")]
LFO_TICK_MS = 25
MOD_DEFAULTS = [(("vz-lfo-%s-%s-in" % (name, what)), value)
                for name, _, _, _, depth in LFOS
                for what, value in (("shape", "0"), ("rate", "0.5"),
                                    ("depth", depth))]


def modulation_section():
    c = Canvas(600, 390, 100, 60)
    c.panel(4, 4, 582, 372, "MODULATION")
    c.text(110, 8, "slow movement: an LFO each on position, pitch and "
           "spread")
    y = 40
    for name, what, unit, top, _ in LFOS:
        c.text(14, y, name)
        c.radio(90, y, 3, "vz-lfo-%s-shape" % name,
                "vz-lfo-%s-shape-in" % name)
        c.text(156, y, "off, sine, random: moves %s" % what, 50)
        labelled(c, 90, y + 36, "rate", 5, 0.01, 20,
                 "vz-lfo-%s-rate-in" % name, "vz-lfo-%s-rate" % name, "Hz",
                 40, 0)
        labelled(c, 250, y + 36, "depth", 6, 0, top,
                 "vz-lfo-%s-depth-in" % name, "vz-lfo-%s-depth" % name,
                 "+- " + unit, 50, 0)
        y += 80
    c.text(14, y, "Each LFO swings from -depth to +depth around the control "
           "it moves: position shifts where grains start, around the scan "
           "head (which scan and seek still move), pitch is on top of "
           "PITCH, spread widens and narrows SPREAD. random: a new value "
           "each period, glided to. Off, the control is as set.", 80)
    c.sub(14, 350, "lfos", lfos())
    return c


def lfos():
    c = Canvas(1000, 540, 140, 100)
    c.text(10, 10, "a clock every %d ms while any LFO is on: each LFO's "
           "phase and value (-1 to 1, times its depth; 0 off), then the "
           "messages: devuziz~'s transpose (PITCH's factor times the pitch "
           "LFO's) and position (SPREAD's bounds, widened by the spread LFO "
           "and shifted by the position LFO). When the last LFO stops, the "
           "controls are sent as they are once more." % LFO_TICK_MS, 140)
    for i, (name, _, _, _, _) in enumerate(LFOS):
        c.sub(10 + 130 * i, 80, "lfo-" + name, lfo(name))
    # the clock: on while any shape is not 0 (the LFOs' own [v]s)
    recount = c.obj(10, 130, "r vz-lfo-recount")
    count = c.obj(10, 160, " + ".join(
        ["expr (vzlfo%sshape != 0)" % LFOS[0][0]] +
        ["(vzlfo%sshape != 0)" % name for name, _, _, _, _ in LFOS[1:]]),
        60)
    c.connect(recount, 0, count, 0)
    on = c.obj(10, 220, "change")
    c.connect(count, 0, on, 0)
    clock = c.obj(10, 250, "metro %d" % LFO_TICK_MS)
    c.connect(on, 0, clock, 0)
    last = c.obj(120, 250, "sel 0")
    c.connect(on, 0, last, 0)
    tick = c.obj(10, 280, "t b b")
    c.connect(clock, 0, tick, 0)
    c.connect(tick, 1, c.obj(60, 310, "s vz-lfo-tick"), 0)
    c.connect(tick, 0, c.obj(10, 340, "s $0-lfo-send"), 0)
    c.connect(last, 0, c.obj(180, 280, "s $0-lfo-send"), 0)
    # the messages
    send = c.obj(650, 130, "r $0-lfo-send")
    t = c.obj(650, 160, "t b b")
    c.connect(send, 0, t, 0)
    factor = c.obj(700, 220, "f 1")
    c.connect(t, 1, factor, 0)
    c.connect(c.obj(760, 190, "r vz-transpose-factor"), 0, factor, 1)
    pitch = c.obj(700, 250, "expr $f1*pow(2, $f2/1200)")
    c.connect(factor, 0, pitch, 0)
    c.connect(c.obj(890, 220, "r vz-lfo-pitch"), 0, pitch, 1)
    transpose = c.msg(700, 280, "transpose $1")
    c.connect(pitch, 0, transpose, 0)
    c.connect(transpose, 0, c.obj(700, 310, "s vz"), 0)
    spread = c.obj(650, 350, "f")
    c.connect(t, 0, spread, 0)
    c.connect(c.obj(760, 320, "r vz-spread"), 0, spread, 1)
    bounds = c.obj(650, 380, "expr max(0, $f1 + $f3)*-0.5 + $f2; "
                   "max(0, $f1 + $f3)*0.5 + $f2", 40)
    c.connect(spread, 0, bounds, 0)
    c.connect(c.obj(750, 352, "r vz-lfo-position"), 0, bounds, 1)
    c.connect(c.obj(880, 352, "r vz-lfo-spread"), 0, bounds, 2)
    both = c.obj(650, 430, "pack 0 0")
    c.connect(bounds, 0, both, 0)
    c.connect(bounds, 1, both, 1)
    position = c.msg(650, 460, "position $1 $2")
    c.connect(both, 0, position, 0)
    c.connect(position, 0, c.obj(650, 490, "s vz"), 0)
    return c


def lfo(name):
    """One LFO: its phase moves on at every tick by rate x tick; sine, or a
    glide from one random value to the next each period. Its settings and
    state live in [v]s named vzlfoNAME..., which the [expr]s read."""
    c = Canvas(760, 480, 160, 140)
    v = "vzlfo" + name
    c.text(10, 10, "the %s LFO: the phase 0..1 moves on by rate x %g s each "
           "tick; at 1 a new random target. Out: vz-lfo-%s, the value times "
           "the depth (0 when off). Settings and state in [v]s (%s...) that "
           "the [expr]s read." % (name, LFO_TICK_MS / 1000, name, v), 100)
    tick = c.obj(10, 60, "r vz-lfo-tick")
    phase = c.obj(10, 90, "v %sphase" % v)
    c.connect(tick, 0, phase, 0)
    step = c.obj(10, 120, "expr $f1 + %srate*%g" % (v, LFO_TICK_MS / 1000))
    c.connect(phase, 0, step, 0)
    wrap = c.obj(10, 150, "moses 1")
    c.connect(step, 0, wrap, 0)
    over = c.obj(120, 180, "t f b")
    c.connect(wrap, 1, over, 0)
    less = c.obj(120, 210, "- 1")
    c.connect(over, 0, less, 0)
    t = c.obj(10, 240, "t f f")
    c.connect(wrap, 0, t, 0)
    c.connect(less, 0, t, 0)
    c.connect(t, 1, c.obj(80, 270, "v %sphase" % v), 0)
    value = c.obj(10, 300, "expr if(%sshape == 1, sin(6.28319*$f1), if(%sshape "
                  "== 2, %sfrom + (%sto - %sfrom)*$f1, 0))*%sdepth"
                  % (v, v, v, v, v, v), 60)
    c.connect(t, 0, value, 0)
    c.connect(value, 0, c.obj(10, 380, "s vz-lfo-" + name), 0)
    # at load and by the defaults button
    load = c.obj(200, 380, "loadbang")
    r_def = c.obj(280, 380, "r vz-defaults")
    defaults = c.sends(200, 406, [(r, v) for r, v in MOD_DEFAULTS
                                  if r.startswith("vz-lfo-%s-" % name)], 30)
    c.connect(load, 0, defaults, 0)
    c.connect(r_def, 0, defaults, 0)
    # a new target: the old one is where the glide starts
    new = c.obj(480, 250, "random 10001")
    c.connect(over, 1, new, 0)
    target = c.obj(480, 280, "expr $f1/5000 - 1")
    c.connect(new, 0, target, 0)
    swap = c.obj(480, 310, "t f b")
    c.connect(target, 0, swap, 0)
    old = c.obj(560, 340, "v %sto" % v)
    c.connect(swap, 1, old, 0)
    c.connect(old, 0, c.obj(560, 370, "v %sfrom" % v), 0)
    c.connect(swap, 0, c.obj(480, 400, "v %sto" % v), 0)
    # the settings
    r_shape = c.obj(500, 60, "r vz-lfo-%s-shape" % name)
    t_shape = c.obj(500, 90, "t b f f")
    c.connect(r_shape, 0, t_shape, 0)
    c.connect(t_shape, 2, c.obj(600, 130, "v %sshape" % v), 0)
    # off: the value 0 at once, for the last messages
    off = c.obj(520, 150, "sel 0")
    c.connect(t_shape, 1, off, 0)
    c.connect(off, 0, c.msg(560, 180, "0"), 0)
    c.connect(c.count - 1, 0, c.obj(560, 210, "s vz-lfo-" + name), 0)
    c.connect(t_shape, 0, c.obj(440, 180, "s vz-lfo-recount"), 0)
    for y, what in ((180, "rate"), (240, "depth")):
        r = c.obj(280, y - 120, "r vz-lfo-%s-%s" % (name, what))
        c.connect(r, 0, c.obj(280, y - 90, "v %s%s" % (v, what)), 0)
    return c


# Every control a preset holds, in the order a recall sends them: the
# waveform first (a sound file sets the cloud up for itself), then the
# rest. (line, receivers that set it): a line holds the last of them.
PRESET_LINES = [
    ("vz-wave organ", [("vz-wave", "vz-wave"), ("vz-load", "vz-load")]),
    ("vz-window-shape hann", [("vz-window-shape", "vz-window-shape")]),
    ("vz-scale pentatonic", [("vz-scale", "vz-scale"),
                             ("vz-typed", "vz-typed")]),
] + [("%s %s" % (r, v), [(r[:-3], r)])
     for r, v in DEFAULTS + [("vz-lowblock-in", "0"),
                             ("vz-highblock-in", "0")]
     + OUTPUT_DEFAULTS + LIVE_PRESET_CONTROLS + MIDI_DEFAULTS + MOD_DEFAULTS
     if r.endswith("-in")]

# The cloud for a recording, set when LIVE goes on.
LIVE_CLOUD_SETUP = [
    ("vz-mode-in", "0"), ("vz-pitch-speed-in", "1"), ("vz-position-in", "0"),
    ("vz-spread-in", "0"), ("vz-interp-in", "2")]
# LIVE's factory presets: the cloud, then LIVE's own controls, then the
# recording (a new take unless one runs) and AUTO, whose clouds wait for
# the take's first moments.
LIVE_CLOUD = [
    ("vz-mode-in", "0"), ("vz-pitch-speed-in", "1"), ("vz-speed-in", "1"),
    ("vz-transpose-in", "0"), ("vz-fine-in", "0"), ("vz-steady-in", "0"),
    ("vz-position-in", "0"), ("vz-spread-in", "0"), ("vz-interp-in", "2")]
LIVE_FACTORY = {
    "granular-delay": LIVE_CLOUD + [
        ("vz-detune-in", "6"), ("vz-minpan-in", "0.1"),
        ("vz-maxpan-in", "0.9"), ("vz-minamp-in", "0.7"),
        ("vz-maxamp-in", "1"), ("vz-mindur-in", "60"),
        ("vz-maxdur-in", "160"), ("vz-window-shape", "hann"),
        ("vz-density", "40"), ("vz-minlag-in", "100"),
        ("vz-maxlag-in", "400"), ("vz-live-mix-in", "0.6"),
        ("vz-feedback-in", "0.3"), ("vz-live-record-in", "1"),
        ("vz-auto-in", "1")],
    "live-freeze": LIVE_CLOUD + [
        ("vz-detune-in", "8"), ("vz-minpan-in", "0"), ("vz-maxpan-in", "1"),
        ("vz-minamp-in", "0.6"), ("vz-maxamp-in", "0.9"),
        ("vz-mindur-in", "200"), ("vz-maxdur-in", "600"),
        ("vz-window-shape", "gauss"), ("vz-density", "30"),
        ("vz-minlag-in", "100"), ("vz-maxlag-in", "1500"),
        ("vz-live-mix-in", "0.3"), ("vz-feedback-in", "0"),
        ("vz-live-record-in", "1"), ("vz-auto-in", "1"),
        ("vz-live-freeze-after", str(LIVE_FREEZE_MS))],
}

FACTORY = {
    "time-stretch": [
        ("vz-mode-in", "0"), ("vz-pitch-speed-in", "1"), ("vz-speed-in", "1"),
        ("vz-detune-in", "0"), ("vz-events-in", "8"), ("vz-horizon-in", "60"),
        ("vz-minamp-in", "0.9"), ("vz-maxamp-in", "1"),
        ("vz-mindur-in", "80"), ("vz-maxdur-in", "80"),
        ("vz-steady-in", "1"), ("vz-interval-in", "60"),
        ("vz-spread-in", "0.004"), ("vz-position-in", "0"),
        ("vz-scan-in", "0.25"), ("vz-interp-in", "2"),
        ("vz-window-shape", "hann")],
    "freeze-pad": [
        ("vz-mode-in", "0"), ("vz-pitch-speed-in", "1"), ("vz-speed-in", "1"),
        ("vz-detune-in", "12"), ("vz-events-in", "24"),
        ("vz-horizon-in", "400"), ("vz-minpan-in", "0"),
        ("vz-maxpan-in", "1"), ("vz-minamp-in", "0.5"),
        ("vz-maxamp-in", "0.9"), ("vz-mindur-in", "300"),
        ("vz-maxdur-in", "900"), ("vz-steady-in", "0"),
        ("vz-interval-in", "200"), ("vz-spread-in", "0.03"),
        ("vz-scan-in", "0"), ("vz-interp-in", "2"),
        ("vz-window-shape", "gauss")],
    "scale-cloud": [
        ("vz-mode-in", "1"), ("vz-pitch-speed-in", "0"),
        ("vz-wave", "organ"), ("vz-scale", "whole-tone"),
        ("vz-constrain-in", "0"), ("vz-pitchdev-in", "8"),
        ("vz-events-in", "16"), ("vz-horizon-in", "600"),
        ("vz-minpan-in", "0.1"), ("vz-maxpan-in", "0.9"),
        ("vz-minamp-in", "0.05"), ("vz-maxamp-in", "0.4"),
        ("vz-mindur-in", "60"), ("vz-maxdur-in", "400"),
        ("vz-interval-in", "300"), ("vz-transpose-in", "0"),
        ("vz-scan-in", "0"), ("vz-spread-in", "0"), ("vz-interp-in", "1"),
        ("vz-window-shape", "hann")],
} | LIVE_FACTORY
FACTORY_FOR_A_SOUND = ("time-stretch", "freeze-pad")


FACTORY_WORDS = [
    ("time-stretch", "a sound four times as long at its own pitch"),
    ("freeze-pad", "the head stands still, long soft grains around it, "
     "a little detuned"),
    ("scale-cloud", "whole-tone clouds from the organ cycle"),
    ("granular-delay", "LIVE: grains 100-400 ms behind the input"),
    ("live-freeze", "LIVE: the last moments of the input, held")]


def presets_section():
    c = Canvas(600, 440, 140, 60)
    c.panel(4, 4, 582, 422, "PRESETS")
    c.text(90, 8, "every control and the sound, saved and recalled")
    labelled(c, 14, 40, "slot", 4, 1, 99, "vz-preset-slot-in",
             "vz-preset-slot", "", 60)
    c.bang(130, 40, "vz-preset-save", label="save")
    c.bang(210, 40, "vz-preset-recall", label="recall")
    c.text(14, 70, "saved as vorrelin-preset-N.txt (N the slot) in your "
           "own folder, one control a line, the sound by its path:", 74)
    c._add("#X symbolatom 14 110 70 0 0 0 - vz-preset-folder - 0;")
    c.text(14, 146, "factory presets (the first two load the patch's own "
           "sound, glide, unless a sound is loaded):", 74)
    y = 184
    for name, words in FACTORY_WORDS:
        c.bang(14, y, "vz-factory-" + name, label=name)
        c.text(170, y, words, 56)
        y += 36
    c.sub(14, 400, "preset-store", preset_store())
    c.sub(200, 400, "factory-presets", factory_presets())
    return c


PRESET_FOLDER = "~/Documents/Pd/vorrelin"


def preset_store():
    c = Canvas(1000, 420, 40, 40)
    c.text(10, 10, "vz-current holds every control, a line each, as it "
           "changes (the pages below). save writes it into the player's own "
           "folder (%s, made at load; vz-preset-folder-in sets another), "
           "never beside the patch, which an update may replace or a "
           "system-wide install may not let anyone write to. recall reads "
           "the file into vz-recall and sends each line (the receiver "
           "first) in order." % PRESET_FOLDER, 130)
    current = c.obj(10, 90, "text define -k vz-current")
    c.lines.append("#A set " + " ".join(
        line + " \\;" for line, _ in PRESET_LINES) + ";")
    recall_text = c.obj(10, 330, "text define vz-recall")
    # the folder: ~ made absolute by [file mkdir], which makes it too
    load = c.obj(10, 130, "loadbang")
    default = c.msg(10, 160, "symbol " + PRESET_FOLDER)
    r_folder = c.obj(60, 190, "r vz-preset-folder-in")
    folder = c.obj(10, 230, "symbol")
    mkdir = c.obj(10, 260, "file mkdir")
    c.chain(load, default, folder, mkdir)
    c.connect(r_folder, 0, folder, 0)
    c.connect(mkdir, 0, c.obj(10, 290, "s vz-preset-folder"), 0)
    first = c.obj(250, 300, "loadbang")
    c.connect(first, 0, c.msg(330, 330, "1"), 0)
    c.connect(c.count - 1, 0, c.obj(330, 356, "s vz-preset-slot-in"), 0)
    r_save = c.obj(250, 90, "r vz-preset-save")
    r_slot = c.obj(420, 90, "r vz-preset-slot")
    r_recall = c.obj(600, 90, "r vz-preset-recall")
    f_save = c.obj(250, 120, "f 1")
    t_save = c.obj(250, 150, "t b f")
    folder_save = c.obj(250, 180, "symbol")
    pack_save = c.obj(250, 210, "pack s 0", 16)
    write = c.msg(250, 240, "write -c $1/vorrelin-preset-$2.txt")
    f_recall = c.obj(600, 120, "f 1")
    t = c.obj(600, 150, "t b b f")
    folder_recall = c.obj(600, 180, "symbol")
    pack_recall = c.obj(600, 210, "pack s 0", 16)
    read = c.msg(600, 240, "read -c $1/vorrelin-preset-$2.txt")
    seq_msg = c.msg(520, 300, "line 0, bang")
    seq = c.obj(520, 330, "text sequence vz-recall -g")
    r_known = c.obj(420, 150, "r vz-preset-folder")
    c.chain(r_save, f_save, t_save)
    c.connect(t_save, 1, pack_save, 1)
    c.chain(t_save, folder_save, pack_save, write)
    c.connect(write, 0, c.obj(250, 270, "s vz-current"), 0)
    c.connect(r_slot, 0, f_save, 1)
    c.connect(r_slot, 0, f_recall, 1)
    c.connect(r_known, 0, folder_save, 1)
    c.connect(r_known, 0, folder_recall, 1)
    c.chain(r_recall, f_recall, t)
    c.connect(t, 2, pack_recall, 1)
    c.connect(t, 1, folder_recall, 0)
    c.chain(folder_recall, pack_recall, read)
    c.connect(read, 0, c.obj(600, 270, "s vz-recall"), 0)
    c.connect(t, 0, seq_msg, 0)
    c.chain(seq_msg, seq)
    del current, recall_text
    # the pages: a receiver, its prepend and the line it sets, per control
    columns, rows = 4, 3
    slots = []
    for k, (_, receivers) in enumerate(PRESET_LINES):
        for receiver, name in receivers:
            slots.append((k, receiver, name))
    per_page = columns * rows
    for page_number, first in enumerate(range(0, len(slots), per_page)):
        page = Canvas(1240, 60 + 84 * rows, 60, 60)
        page.text(10, 10, "controls into lines of vz-current", 60)
        for i, (k, receiver, name) in enumerate(slots[first:first +
                                                      per_page]):
            x = 10 + 300 * (i % columns)
            y = 40 + 84 * (i // columns)
            page.chain(page.obj(x, y, "r " + receiver),
                       page.obj(x, y + 26, "list prepend " + name),
                       page.obj(x, y + 52, "text set vz-current %d" % k))
        c.sub(10 + 130 * page_number, 380, "lines-%d" % (page_number + 1),
              page)
    return c


def factory_presets():
    c = Canvas(1340, 650, 20, 50)
    c.text(10, 10, "the factory presets, each the controls it sets. Those "
           "for a sound load the patch's own (glide) first while the "
           "waveform holds a shape, and keep a sound already loaded. Each "
           "sets skew 0.5, the window read evenly.", 110)
    r = c.obj(10, 50, "r vz-factory")
    route = c.obj(10, 80, "route " + " ".join(FACTORY), 100)
    c.chain(r, route)
    # every one with the window read evenly
    c.chain(c.obj(1200, 150, "r vz-factory"), c.obj(1200, 180, "t b"),
            c.sends(1200, 210, [("vz-skew-in", "0.5")]))
    # the section's buttons, one receiver each
    for i, name in enumerate(FACTORY):
        x = 200 + 200 * i
        button = c.obj(x, 574, "r vz-factory-" + name)
        c.connect(button, 0, c.msg(x, 600, name), 0)
        c.connect(c.count - 1, 0, c.obj(x, 626, "s vz-factory"), 0)
    for i, (name, sends) in enumerate(FACTORY.items()):
        x = 10 + 240 * i
        if name in FACTORY_FOR_A_SOUND:
            first = c.obj(x, 120, "t b b")
            c.connect(route, i, first, 0)
            c.connect(first, 1, c.obj(x + 40, 150, "s $0-sound-first"), 0)
            box = c.sends(x, 180, sends, 30)
            c.connect(first, 0, box, 0)
        else:
            box = c.sends(x, 150, sends, 30)
            c.connect(route, i, box, 0)
    r_first = c.obj(10, 480, "r $0-sound-first")
    have = c.obj(10, 510, "f")
    none = c.obj(10, 540, "sel 0")
    c.chain(r_first, have, none, c.obj(60, 570, "s vz-glide"))
    c.connect(c.obj(140, 480, "r vz-sound"), 0, have, 1)
    return c


def output_controls(c):
    """OUTPUT's record button and soft limit."""
    c.toggle(960, 86, "vz-record-output", "vz-record-output-in", "record",
             color="#ff8c8c")
    c.toggle(1000, 116, "vz-limit", "vz-limit-in", "limit")


# ---------------------------------------------------------------- main panel
def main_panel():
    c = Canvas(1200, 670, 0, 30)
    c.panel(10, 6, 1180, 44, "VORRELINGUI", 20, "#c9d3df")
    c.text(190, 20, "devuziz~, a granular synthesizer: 512 grains read the "
           "waveform, each shaped by the window", 92)
    c._add("#X obj 840 12 tgl 32 0 vz-play vz-play-in PLAY 40 16 0 18 "
           "#ffd166 #000000 #000000 0 1;")
    c.text(940, 20, "<- DSP on + clouds")

    # WAVEFORM
    c.panel(10, 58, 780, 272, "WAVEFORM")
    c.text(100, 64, "what the grains read. Dots: the sounding grains "
           "(higher: louder). Line: the scan head")
    c.graph(20, 86, 760, 140, [("vz-view", 2 * VIEW_POINTS, 1)],
            2 * VIEW_POINTS, 1, -1)
    # devuziz~ fills these two (watch): a dash for each sounding grain at
    # its place and amplitude, and a line up at the head
    grain_view(c, "vz-grains", 0)
    grain_view(c, "vz-head", 1)
    c.text(20, 238, "shape:")
    names = ["sine", "bright", "hollow", "organ", "noise", "glide"]
    xs = [70, 118, 180, 242, 297, 346]
    boxes = [c.msg(x, 238, n) for x, n in zip(xs, names)]
    s_wave = c.obj(70, 266, "s vz-wave")
    for b in boxes:
        c.connect(b, 0, s_wave, 0)
    c.sub(200, 266, "waveform-shapes", waveform_shapes())
    c.bang(420, 238, "vz-open")
    c.text(444, 238, "load a sound file")
    c.sub(420, 266, "soundfile", soundfile())
    c.text(580, 238, "samples")
    c.number(650, 238, 8, 0, 0, "vz-view-size", "-")
    c.sub(580, 266, "waveform-view", waveform_view())
    c.text(20, 298, "a sound file (or glide, the patch's own) plays at its "
           "own speed, the head moving through it. A shape is one cycle: "
           "the Hz bounds are pitches.", 82)
    c.toggle(600, 298, "vz-watch", "vz-watch-in")
    c.text(624, 298, "show the grains")

    # POSITION
    c.panel(10, 338, 780, 138, "POSITION")
    c.text(100, 344, "where grains start: granulate a sound, stretch it, "
           "freeze it, play it backwards")
    c.text(20, 368, "position")
    c.slider(110, 368, 200, 0, 1, "vz-position", "vz-position-in")
    c.number(320, 368, 6, 0, 1, "vz-position", "-")
    c.text(380, 368, "the scan head: 0 start, 1 end")
    c.text(20, 394, "spread")
    c.slider(110, 394, 200, 0, 1, "vz-spread", "vz-spread-in")
    c.number(320, 394, 6, 0, 1, "vz-spread", "-")
    c.text(380, 394, "grains within +-spread/2")
    c.text(20, 420, "scan rate")
    c.number(110, 420, 6, -100, 100, "vz-scan-in", "vz-scan")
    # a clear gap between the buttons, so that each reads as one
    rates = [("1", 170), ("0.5", 208), ("0.25", 260), ("0", 320),
             ("-1", 358)]
    rate_boxes = [c.msg(x, 420, r) for r, x in rates]
    s_scan = c.obj(170, 448, "s vz-scan-in")
    for b in rate_boxes:
        c.connect(b, 0, s_scan, 0)
    c.text(404, 420, "1 own speed, 0.25 stretch x4, 0 freeze, -1 back", 48)
    c.text(610, 368, "read")
    c.radio(650, 368, 4, "vz-interp", "vz-interp-in")
    c.text(730, 368, "0-3")
    c.text(610, 394, "trunc lin cubic band-lim", 24)
    c.sub(610, 448, "position-messages", position_messages())

    # PITCH
    c.panel(10, 484, 780, 106, "PITCH")
    c.text(70, 490, "in a player's units: speed ratios, semitones, cents")
    labelled(c, 20, 514, "speed", 6, -16, 16, "vz-speed-in", "vz-speed",
             "x: 1 a sound's own speed, 2 an octave up, 0.5 down", 90)
    labelled(c, 20, 540, "transpose", 6, -48, 48, "vz-transpose-in",
             "vz-transpose", "semitones", 90)
    labelled(c, 280, 540, "fine", 5, -100, 100, "vz-fine-in", "vz-fine",
             "cents", 40)
    labelled(c, 20, 566, "detune", 6, 0, 1200, "vz-detune-in", "vz-detune",
             "+- cents, drawn per grain", 90)
    c.toggle(480, 540, "vz-pitch-speed", "vz-pitch-speed-in")
    c.text(504, 540, "grains at speed")
    c.text(480, 566, "off: the Hz bounds of CLOUD", 30)
    c.sub(610, 514, "pitch-messages", pitch_messages())

    c.text(20, 602, "(1) click PLAY: a cloud of grains every 500 ms. (2) "
           "change the shapes, the pitch and the sections while it plays. "
           "(3) load a sound file: it plays at its own speed, the head "
           "moving through it. Scan 0.25 stretches it four times, 0 "
           "freezes it, -1 plays it backwards. Pd's console shows what "
           "devuziz~ says.", 110)

    # OUTPUT
    c.panel(800, 58, 390, 272, "OUTPUT")
    c.toggle(812, 86, "vz-dsp", "vz-dsp-in", "DSP", color="#ffd166")
    c.bang(880, 86, "vz-defaults", label="defaults", color="#fcfcfc")
    output_controls(c)
    c.text(812, 116, "master level")
    c.slider(812, 138, 160, 0, 1, "vz-level", "vz-level-in")
    c.number(982, 138, 5, 0, 0, "vz-level", "-")
    # a stereo sound's image
    c.text(812, 180, "stereo width")
    c.text(950, 180, "channels")
    c.number(1020, 180, 2, 0, 0, "vz-channels", "-")
    c.slider(812, 204, 160, 0, 1, "vz-width", "vz-width-in")
    c.number(982, 204, 5, 0, 1, "vz-width", "-")
    c.text(812, 230, "a stereo sound: 1 as recorded, 0 both channels as "
           "one, panned", 38)
    c.meter(1090, 96, "vz-meter-left", "L", 190, 0)
    c.meter(1118, 96, "vz-meter-right", "R", 190, 1)
    c.sub(812, 290, "engine", engine())
    c.text(890, 290, "devuziz~ and the sound card", 30)

    # AUTO
    c.panel(800, 338, 390, 138, "AUTO")
    c.text(848, 344, "a new cloud at a steady rate")
    c.toggle(812, 366, "vz-auto", "vz-auto-in", size=25, color="#ffd166")
    c.text(846, 370, "on: a new cloud every")
    c.toggle(1040, 366, "vz-autolevel", "vz-autolevel-in")
    c.text(1064, 366, "even level")
    c.number(812, 400, 6, 20, 60000, "vz-interval-in", "vz-interval")
    c.text(870, 400, "ms, or")
    c.number(920, 400, 5, 0.5, 2000, "vz-density-in", "vz-density")
    c.text(970, 400, "grains/s, while DSP is on")
    c.radio(812, 432, 2, "vz-mode", "vz-mode-in")
    c.text(862, 426, "left: a cloud (speed or Hz)")
    c.text(862, 444, "right: a scale cloud (SCALE)")
    c.sub(1080, 426, "auto-cloud", auto_cloud())
    c.sub(1080, 450, "density", density_messages())

    # SECTIONS
    c.panel(800, 484, 390, 176, "SECTIONS")
    c.text(812, 508, "click a box to open it. Each talks to devuziz~ only "
           "by send and receive names ([s vz], vz-...: docs/control-patch.md)",
           52)
    # each section inside this file, so that a copy saved anywhere is
    # whole; each is also a file of its own, to open alone
    for i, name in enumerate(SECTIONS):
        c.sub(812 + 188 * (i // 4), 562 + 24 * (i % 4), name,
              placed(SECTION_MAKERS[name]()))
    return c


def engine():
    """devuziz~, its output and what runs behind the panel, in a window of
    their own: out of the controls' way."""
    c = Canvas(600, 300, 200, 200)
    c.text(10, 10, "the engine: devuziz~ takes its messages on vz and the "
           "live input on vz-live-in; the master level and the meters, "
           "then the sound card. Right-click devuziz~ for its help.", 80)
    r = c.obj(10, 70, "r vz")
    live_in = c.obj(100, 70, "r~ vz-live-in")
    engine = c.obj(10, 110, "devuziz~ waveform window")
    c.connect(live_in, 0, engine, 0)
    out = c.sub(10, 150, "master", master())
    dac = c.obj(10, 190, "dac~")
    c.connect(r, 0, engine, 0)
    c.connect(engine, 0, out, 0)
    c.connect(engine, 1, out, 1)
    c.connect(out, 0, dac, 0)
    c.connect(out, 1, dac, 1)
    c.sub(10, 240, "play-and-defaults", play_and_defaults())
    # the stereo width, as a message
    c.chain(c.obj(300, 70, "r vz-width"), c.msg(300, 100, "width $1"),
            c.obj(300, 130, "s vz"))
    return c


# Where a section's window opens: at the screen's right, over the main
# panel's OUTPUT and SECTIONS, not over its WAVEFORM and POSITION.
SCREEN_W = 1366


def placed(canvas):
    x, y, w, h = canvas.geometry
    # below Pd's menu bar, and above the screen's foot (60 for the title bar)
    canvas.geometry = (SCREEN_W - w - 10, min(40, 768 - 60 - h), w, h)
    return canvas


SECTION_MAKERS = {"vorrelin-cloud": cloud_section,
                  "vorrelin-scale": scale_section,
                  "vorrelin-window": window_section,
                  "vorrelin-midi": midi_section,
                  "vorrelin-presets": presets_section,
                  "vorrelin-live": live_section,
                  "vorrelin-modulation": modulation_section}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "patches")
    main_panel().write(os.path.join(out, "VORRELINGUI.pd"))
    for name, make in SECTION_MAKERS.items():
        placed(make()).write(os.path.join(out, name + ".pd"))


if __name__ == "__main__":
    main()
