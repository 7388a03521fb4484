"""Writing Pd patch files from Python, with the boxes placed by hand.

A Canvas holds boxes at given positions and the cords between them, by the
indices its methods return; sub() nests another canvas as a [pd NAME]
subpatch. Text given to msg(), text() and obj() is plain: commas,
semicolons and dollar signs are escaped as Pd saves them."""


def escape(text):
    """Plain text as Pd writes it into a file."""
    out = text.replace("$", "\\$")
    for mark in (",", ";"):
        out = out.replace(mark, " \\%s " % mark)
    return " ".join(out.split())


class Canvas:
    def __init__(self, width, height, x=0, y=30, font=12):
        self.geometry = (x, y, width, height)
        self.font = font
        self.lines = []
        self.count = 0

    def _add(self, line):
        self.lines.append(line)
        self.count += 1
        return self.count - 1

    def obj(self, x, y, text, width=None):
        tail = ", f %d" % width if width else ""
        return self._add("#X obj %d %d %s%s;" % (x, y, escape(text), tail))

    def msg(self, x, y, text, width=None):
        tail = ", f %d" % width if width else ""
        return self._add("#X msg %d %d %s%s;" % (x, y, escape(text), tail))

    def text(self, x, y, text, width=None):
        # Pd wraps a comment at 60 characters unless it is given a width.
        if width is None and len(text) > 60:
            width = len(text)
        tail = ", f %d" % width if width else ""
        return self._add("#X text %d %d %s%s;" % (x, y, escape(text), tail))

    def sends(self, x, y, pairs, width=None):
        """A message box that sends each (receiver, message) in turn."""
        body = " ".join("\\; %s %s" % (r, escape(m)) for r, m in pairs)
        tail = ", f %d" % width if width else ""
        return self._add("#X msg %d %d %s%s;" % (x, y, body, tail))

    def number(self, x, y, width, low, high, receive="-", send="-"):
        return self._add("#X floatatom %d %d %d %g %g 0 - %s %s 0;"
                         % (x, y, width, low, high, receive, send))

    def listbox(self, x, y, width, receive="-", send="-"):
        return self._add("#X listbox %d %d %d 0 0 0 - %s %s 0;"
                         % (x, y, width, receive, send))

    def toggle(self, x, y, send, receive, label="empty", size=19,
               color="#fcfcfc"):
        return self._add("#X obj %d %d tgl %d 0 %s %s %s %d %d 0 12 %s "
                         "#000000 #000000 0 1;"
                         % (x, y, size, send, receive, label, size + 5,
                            size // 2, color))

    def bang(self, x, y, send, receive="empty", label="empty", size=19,
             color="#cfe8ff"):
        return self._add("#X obj %d %d bng %d 250 50 0 %s %s %s %d %d 0 12 "
                         "%s #000000 #000000;"
                         % (x, y, size, send, receive, label, size + 5,
                            size // 2, color))

    def slider(self, x, y, width, low, high, send, receive, size=19):
        return self._add("#X obj %d %d hsl %d %d %g %g 0 0 %s %s empty -2 "
                         "-10 0 12 #fcfcfc #000000 #000000 0 1;"
                         % (x, y, width, size, low, high, send, receive))

    def radio(self, x, y, count, send, receive, size=19):
        return self._add("#X obj %d %d hradio %d 1 0 %d %s %s empty 0 -10 0 "
                         "12 #fcfcfc #000000 #000000 0;"
                         % (x, y, size, count, send, receive))

    def meter(self, x, y, receive, label, height=160, scale=1):
        return self._add("#X obj %d %d vu 15 %d %s %s -1 -10 0 12 #404040 "
                         "#000000 %d 0;" % (x, y, height, receive, label,
                                            scale))

    def panel(self, x, y, width, height, label="empty", size=14,
              color="#e4e8ee", label_color="#1d2733"):
        """A [cnv] background with its label in the top left corner (its
        spaces escaped, as Pd saves them: a bare space would end the label
        and shift every argument after it)."""
        label = label.replace(" ", "\\ ")
        return self._add("#X obj %d %d cnv 15 %d %d empty empty %s 8 %d 0 "
                         "%d %s %s 0;" % (x, y, width, height, label,
                                          size // 2 + 7, size, color,
                                          label_color))

    def bar(self, x, y, width, label, height=4):
        """A thin [cnv] rule that marks a section of a help patch, its name
        in a comment above it."""
        self.text(x, y - 18, label)
        return self._add("#X obj %d %d cnv 1 %d %d empty empty empty 0 0 0 "
                         "13 #202020 #202020 0;" % (x, y, width, height))

    def graph(self, x, y, width, height, arrays, x_to, y_from, y_to):
        """A graph of arrays: (name, size, style) with style 0 points, 1
        polygon; contents are not saved. x runs 0..x_to, y y_from (top) to
        y_to (bottom)."""
        self.lines.append("#N canvas 0 50 450 250 (subpatch) 0;")
        for name, size, style in arrays:
            # 8: the name hidden
            self.lines.append("#X array %s %d float %d;"
                              % (name, size, style * 2 + 8))
        self.lines.append("#X coords 0 %g %g %g %d %d 1 0 0;"
                          % (y_from, x_to, y_to, width, height))
        return self._add("#X restore %d %d graph;" % (x, y))

    def sub(self, x, y, name, inner, title=None):
        """A subpatch [pd NAME] holding the canvas INNER."""
        ix, iy, w, h = inner.geometry
        self.lines.append("#N canvas %d %d %d %d %s 0;"
                          % (ix, iy, w, h, title or name))
        self.lines.extend(inner.lines)
        return self._add("#X restore %d %d pd %s;" % (x, y, name))

    def connect(self, a, outlet, b, inlet):
        self.lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def chain(self, *boxes):
        """Outlet 0 of each box into inlet 0 of the next."""
        for a, b in zip(boxes, boxes[1:]):
            self.connect(a, 0, b, 0)

    def file_text(self):
        x, y, w, h = self.geometry
        return "\n".join(["#N canvas %d %d %d %d %d;" % (x, y, w, h,
                                                        self.font)]
                         + self.lines) + "\n"

    def write(self, path):
        with open(path, "w") as f:
            f.write(self.file_text())


def line_count(text, width):
    """The lines Pd wraps a comment of this many characters a line into."""
    count, line = 1, 0
    for word in text.split():
        if line and line + 1 + len(word) > width:
            count, line = count + 1, len(word)
        else:
            line += (1 if line else 0) + len(word)
    return count
