"""The boxes of a Pd patch file as Pd 0.53 draws them at font size 12:
where each window opens, how big it is, and the rectangle of every box,
comment and GUI object on it, estimated from the file (7 pixels a
character, 16 a line, Pd's wrapping at 60 characters)."""

import re

CHAR_W, LINE_H = 7, 16
WRAP = 60  # characters, for boxes and comments given no width


class Box:
    def __init__(self, index, kind, x, y, w, h, text):
        self.index, self.kind, self.text = index, kind, text
        self.x1, self.y1, self.x2, self.y2 = x, y, x + w, y + h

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
    if label:
        box.x1, box.y1 = min(box.x1, label[0]), min(box.y1, label[1])
        box.x2, box.y2 = max(box.x2, label[2]), max(box.y2, label[3])
    return box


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
        if kind in ("array", "f"):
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
        frame["window"].boxes.append(box)
    top = stack[0]["window"] if stack else None
    return [top] + windows[::-1] if top else windows
