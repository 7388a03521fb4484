"""The boxes of a Pd patch file as Pd 0.53 draws them at font size 12:
where each window opens, how big it is, and the rectangle of every box,
comment and GUI object on it, estimated from the file (7 pixels a
character, 16 a line, Pd's wrapping at 60 characters)."""

import re

CHAR_W, LINE_H = 7, 16
WRAP = 60  # characters, for boxes and comments given no width


IOWIDTH, IOMIDDLE = 7, 3  # an inlet's or outlet's width, a cord's offset


class Box:
    def __init__(self, index, kind, x, y, w, h, text):
        self.index, self.kind, self.text = index, kind, text
        self.x1, self.y1, self.x2, self.y2 = x, y, x + w, y + h
        # the body without a GUI label, where inlets and outlets sit
        self.body = (self.x1, self.y1, self.x2, self.y2)
        self.inlets = self.outlets = None  # None: not known from the text

    def port_x(self, n, count):
        """Where a cord meets inlet or outlet n of count, as Pd draws it."""
        x1, _, x2, _ = self.body
        if count is None or count < 2:
            return x1 + IOMIDDLE
        return x1 + (x2 - x1 - IOWIDTH) * n // (count - 1) + IOMIDDLE

    def overlaps(self, other):
        return (self.x1 < other.x2 and other.x1 < self.x2
                and self.y1 < other.y2 and other.y1 < self.y2)

    def __repr__(self):
        return "%s %r at (%d, %d)-(%d, %d)" % (self.kind, self.text[:40],
                                              self.x1, self.y1, self.x2,
                                              self.y2)


class Window:
    """One canvas that opens as a window: its geometry, boxes and cords."""

    def __init__(self, name, x, y, w, h):
        self.name, self.geometry = name, (x, y, w, h)
        self.boxes, self.cords = [], []


def shown_lines(text, width, message):
    """The lines Pd shows for a box's text."""
    text = text.replace("\\,", ",").replace("\\;", ";").replace("\\$", "$")
    text = re.sub(r" ([,;])", r"\1", text)
    parts = text.split(";") if message else [text]
    lines = []
    for part in parts:
        line = ""
        for word in part.split():
            if line and len(line) + 1 + len(word) > width:
                lines.append(line)
                line = word
            else:
                line = (line + " " + word) if line else word
        lines.append(line)
    return lines or [""]


def text_box(index, kind, x, y, body):
    m = re.match(r"(.*?)(?:, f (\d+))?$", body)
    text, width = m.group(1), m.group(2)
    limit = int(width) if width else WRAP
    lines = shown_lines(text, limit, kind == "msg")
    chars = int(width) if width else max(len(l) for l in lines)
    if kind == "text":
        return Box(index, kind, x, y, chars * CHAR_W, len(lines) * LINE_H,
                   text)
    chars = max(chars, 3)
    return Box(index, kind, x, y, chars * CHAR_W + 6,
               len(lines) * LINE_H + 4, text)


def label_extent(x, y, label, dx, dy, size):
    if label in ("empty", "-"):
        return None
    w = len(label) * max(size * 7 // 12, 1)
    return (x + dx, y + dy - size // 2 - 2, x + dx + w, y + dy + size // 2 + 2)


def gui_box(index, x, y, args):
    kind = args[0]
    a = args[1:]
    label = None
    if kind in ("tgl", "bng"):
        size = int(a[0])
        w = h = size
        # tgl: size init send receive label dx dy font fs ...
        # bng: size hold interrupt init send receive label dx dy font fs ...
        if kind == "tgl":
            lab, dx, dy, fs = a[4], a[5], a[6], a[8]
        else:
            lab, dx, dy, fs = a[6], a[7], a[8], a[10]
        label = label_extent(x, y, lab, int(dx), int(dy), int(fs))
    elif kind == "hsl":
        w, h = int(a[0]), int(a[1])
    elif kind == "hradio":
        w, h = int(a[0]) * int(a[3]), int(a[0])
    elif kind == "vu":
        w, h = int(a[0]), int(a[1])
        if a[-2] == "1":  # the scale, to the right
            w += 40
        label = (x, y - 16, x + w, y)
    elif kind == "cnv":
        w, h = int(a[1]), int(a[2])
    else:
        return None
    box = Box(index, kind, x, y, w, h, " ".join(args))
    # an iemgui with a send name has no outlet, with a receive name no inlet
    names = {"tgl": (1, 2), "bng": (3, 4), "hsl": (6, 7), "hradio": (4, 5),
             "vu": (None, 1)}.get(kind)
    if names:
        send, receive = names
        box.outlets = 0 if send is None or a[send] not in ("empty", "-") \
            else 1
        box.inlets = 0 if a[receive] not in ("empty", "-") else 1
    box.body = (box.x1, box.y1, box.x2, box.y2)
    if label:
        box.x1, box.y1 = min(box.x1, label[0]), min(box.y1, label[1])
        box.x2, box.y2 = max(box.x2, label[2]), max(box.y2, label[3])
    return box


# (inlets, outlets) of the classes the patches use, where the arguments do
# not change them
PORTS = {
    "r": (0, 1), "receive": (0, 1), "s": (1, 0), "send": (1, 0),
    "r~": (0, 1), "s~": (1, 0), "loadbang": (0, 1), "f": (2, 1),
    "float": (2, 1), "+": (2, 1), "-": (2, 1), "*": (2, 1), "/": (2, 1),
    "==": (2, 1), ">": (2, 1), "<": (2, 1), "max": (2, 1), "min": (2, 1),
    "mod": (2, 1), "%": (2, 1), "!=": (2, 1), "&&": (2, 1), "moses": (2, 2),
    "*~": (2, 1), "+~": (2, 1), "-~": (2, 1), "/~": (2, 1),
    "metro": (2, 1), "del": (2, 1), "delay": (2, 1), "until": (2, 1),
    "spigot": (2, 1), "change": (1, 1), "random": (2, 1), "line": (3, 1),
    "line~": (2, 1), "env~": (1, 1), "tabwrite": (2, 0), "tabread": (1, 1),
    "soundfiler": (1, 2), "openpanel": (1, 1), "savepanel": (1, 1),
    "samplerate~": (1, 1), "tabplay~": (1, 2), "phasor~": (2, 1),
    "osc~": (2, 1), "wrap~": (1, 1), "inlet": (0, 1), "inlet~": (0, 1),
    "outlet": (1, 0), "outlet~": (1, 0), "adc~": (0, None), "dac~": (None, 0),
    "notein": (0, 3), "ctlin": (0, 3), "bendin": (0, 2), "stripnote": (2, 2),
    "table": (0, 0), "declare": (0, 0), "print": (1, 0), "swap": (2, 2),
    "sig~": (1, 1), "lop~": (2, 1), "hip~": (2, 1), "clip~": (3, 1),
    "clip": (3, 1), "snapshot~": (1, 1), "noise~": (0, 1), "abs~": (1, 1),
    "pdcontrol": (1, 1), "file": (1, 2), "makefilename": (1, 1),
    "symbol": (2, 1), "bang": (1, 1), "b": (1, 1), "int": (2, 1),
    "i": (2, 1), "sqrt": (1, 1), "pow": (2, 1), "abs": (1, 1),
    "wrap": (1, 1), "poly": (2, 3), "value": (1, 1), "v": (1, 1),
    "vline~": (3, 1), "rmstodb": (1, 1), "dbtorms": (1, 1), "mtof": (1, 1),
    "ftom": (1, 1), "select": (None, None), "sel": (None, None),
}
LIST_PORTS = {"append": (2, 1), "prepend": (2, 1), "split": (2, 3),
              "trim": (1, 1), "length": (1, 1), "store": (2, 2),
              "fromsymbol": (1, 1), "tosymbol": (1, 1)}


def ports(text):
    """(inlets, outlets) of an object box from its text; None where the
    text does not tell."""
    words = text.split()
    if not words:
        return None, None
    name, args = words[0], words[1:]
    if name in ("t", "trigger"):
        return 1, max(len(args), 1)
    if name == "pack":
        return max(len(args), 2), 1
    if name == "unpack":
        return 1, max(len(args), 2)
    if name in ("route", "sel", "select"):
        return (2 if len(args) <= 1 else 1), len(args) + 1
    if name == "expr" or name == "expr~":
        body = " ".join(args).replace("\\;", ";")
        dollars = [int(d) for d in re.findall(r"\$[fsiv](\d+)", body)]
        return max(dollars + [1]), body.count(";") + 1
    if name == "list":
        return LIST_PORTS.get(args[0] if args else "append", (None, None))
    if name == "dac~":
        return max(len(args), 2), 0
    if name == "adc~":
        return 0, max(len(args), 2)
    if name == "array" and args:
        return {"define": (1, 1), "max": (3, 2), "min": (3, 2),
                "get": (3, 1), "set": (3, 0), "size": (2, 1),
                "sum": (3, 1)}.get(args[0], (None, None))
    if name == "text" and args:
        return {"define": (1, 1), "set": (4, 0), "get": (3, 2),
                "size": (2, 1)}.get(args[0], (None, None))
    return PORTS.get(name, (None, None))


def read_windows(path, top_name=None):
    """Every canvas of the file that opens as a window, top level first."""
    with open(path) as f:
        text = f.read()
    records = re.findall(r"^(#[NXA].*?);\s*$", text, re.M | re.S)
    windows = []
    stack = []  # (window or None for a graph, index counter, pending coords)
    for rec in records:
        rec = " ".join(rec.split())
        words = rec.split(" ")
        if words[0] == "#N" and words[1] == "canvas":
            x, y, w, h = (int(v) for v in words[2:6])
            name = words[6] if len(words) > 7 else (top_name or path)
            window = Window(name, x, y, w, h)
            stack.append({"window": window, "count": 0, "coords": None,
                          "graph": name == "(subpatch)"})
            continue
        if not stack or words[0] != "#X":
            continue
        frame = stack[-1]
        kind = words[1]
        if kind == "coords":
            frame["coords"] = words[2:]
            continue
        if kind == "connect":
            frame["window"].cords.append(tuple(int(v) for v in words[2:6]))
            continue
        if kind in ("array", "f", "declare"):
            continue
        if kind == "restore":
            done = stack.pop()
            parent = stack[-1]
            x, y = int(words[2]), int(words[3])
            index = parent["count"]
            parent["count"] += 1
            if words[4] == "graph":
                c = done["coords"]
                box = Box(index, "graph", x, y, int(c[4]), int(c[5]), "graph")
            else:
                box = text_box(index, "obj", x, y, " ".join(words[4:]))
                inner = [b.text.split()[0] for b in done["window"].boxes
                         if b.kind == "obj" and b.text]
                box.inlets = sum(w in ("inlet", "inlet~") for w in inner)
                box.outlets = sum(w in ("outlet", "outlet~") for w in inner)
                if not done["graph"]:
                    windows.append(done["window"])
            parent["window"].boxes.append(box)
            continue
        x, y = int(words[2]), int(words[3])
        index = frame["count"]
        frame["count"] += 1
        body = " ".join(words[4:])
        box = None
        if kind == "obj" and len(words) > 4:
            box = gui_box(index, x, y, words[4:])
        if box is None:
            if kind in ("floatatom", "symbolatom", "listbox"):
                box = Box(index, kind, x, y, int(words[4]) * CHAR_W + 6,
                          LINE_H + 4, body)
            else:
                box = text_box(index, "msg" if kind == "msg" else
                               "text" if kind == "text" else "obj", x, y,
                               body)
            if kind in ("msg", "floatatom", "symbolatom", "listbox"):
                box.inlets = box.outlets = 1
            elif kind == "obj":
                box.inlets, box.outlets = ports(box.text)
        frame["window"].boxes.append(box)
    top = stack[0]["window"] if stack else None
    return [top] + windows[::-1] if top else windows
