"""Every window of the shipped patches fits a 1366x768 laptop screen, with
nothing cut off, no box over another and no cord across a box, its own two
ends included, from whichever inlet and outlet (estimated from the patch
files; tests/pd/test_patches.py looks at the real GUI)."""

import glob
import os
import unittest

from patch_layout import read_windows

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCREEN_W, SCREEN_H = 1366, 768
# Pd's menu bar and a window manager's title bar above the canvas.
DECORATION_H = 60


def shipped_patches():
    return sorted(glob.glob(os.path.join(ROOT, "patches", "*.pd"))
                  + glob.glob(os.path.join(ROOT, "examples", "*.pd")))


def cord_ends(w):
    """Each cord of window w as (from box, to box, x0, y0, x1, y1): from its
    outlet on the bottom edge of one box to its inlet on the top edge of the
    other, where Pd draws them. A box whose count of inlets or outlets its
    text does not tell has at least as many as its cords use."""
    by_index = {b.index: b for b in w.boxes}
    used_in, used_out = {}, {}
    for src, outlet, dst, inlet in w.cords:
        used_out[src] = max(used_out.get(src, 0), outlet + 1)
        used_in[dst] = max(used_in.get(dst, 0), inlet + 1)
    ends = []
    for src, outlet, dst, inlet in w.cords:
        a, b = by_index[src], by_index[dst]
        outlets = a.outlets if a.outlets else used_out[src]
        inlets = b.inlets if b.inlets else used_in[dst]
        ends.append((a, b, a.port_x(outlet, max(outlets, used_out[src])),
                     a.body[3], b.port_x(inlet, max(inlets, used_in[dst])),
                     b.body[1]))
    return ends


def cord_crosses(x0, y0, x1, y1, box):
    """Whether the straight cord from (x0, y0) to (x1, y1) runs through the
    box (sampled along its length): a cord that leaves its own box upwards,
    or enters its box from below, crosses it too."""
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for k in range(1, steps):
        x = x0 + (x1 - x0) * k / steps
        y = y0 + (y1 - y0) * k / steps
        if box.x1 + 1 < x < box.x2 - 1 and box.y1 + 1 < y < box.y2 - 1:
            return True
    return False


class Layout(unittest.TestCase):
    def test_every_window_fits_the_screen(self):
        for path in shipped_patches():
            for w in read_windows(path):
                x, y, width, height = w.geometry
                with self.subTest(patch=os.path.basename(path),
                                  window=w.name):
                    self.assertGreaterEqual(min(x, y), 0)
                    self.assertLessEqual(x + width, SCREEN_W)
                    self.assertLessEqual(y + height + DECORATION_H,
                                         SCREEN_H)
                    self.assertEqual([
                        "%r is cut off by the %dx%d window"
                        % (box, width, height) for box in w.boxes
                        if not (box.x1 >= 0 and box.y1 >= 0
                                and box.x2 <= width and box.y2 <= height)],
                        [])

    def test_no_box_over_another_and_no_cord_across_a_box(self):
        for path in shipped_patches():
            for w in read_windows(path):
                with self.subTest(patch=os.path.basename(path),
                                  window=w.name):
                    self.assertEqual(layout_faults(w), [])


def layout_faults(w):
    faults = []
    # panels are backgrounds; graphs may lie on each other to draw several
    # arrays over one another
    boxes = [b for b in w.boxes if b.kind != "cnv"]
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if a.overlaps(b) and not a.kind == b.kind == "graph":
                faults.append("%r over %r" % (a, b))
    for a, b, x0, y0, x1, y1 in cord_ends(w):
        for box in boxes:
            if cord_crosses(x0, y0, x1, y1, box):
                faults.append("the cord from %r to %r crosses %r"
                              % (a, b, box))
    return faults


if __name__ == "__main__":
    unittest.main()
