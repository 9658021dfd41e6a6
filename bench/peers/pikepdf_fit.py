#!/usr/bin/python3
"""The peer for `vellix fit`: every page of IN becomes a form XObject drawn,
scaled and centred, on a new page of the target size, written to OUT.

usage: pikepdf_fit.py IN OUT [WIDTH HEIGHT]   (default A4: 595.28 x 841.89)

Written the cheapest way pikepdf offers: the forms are made from the pages
of the open file, the new pages hung in a new page tree, and the file saved
once.
"""
import sys

import pikepdf
from pikepdf import Name


def main():
    src, dst = sys.argv[1], sys.argv[2]
    tw, th = (float(sys.argv[3]), float(sys.argv[4])) if len(sys.argv) > 4 else (595.28, 841.89)
    with pikepdf.open(src) as pdf:
        tree = pdf.make_indirect(pikepdf.Dictionary(Type=Name.Pages))
        kids = []
        for old in pdf.pages:
            # Takes the rotation and the boxes into the form's matrix and bbox.
            form = old.as_form_xobject(handle_transformations=True)
            x0, y0, x1, y1 = (float(v) for v in form.BBox)
            m = [float(v) for v in form.get("/Matrix", [1, 0, 0, 1, 0, 0])]
            # The form's extent after its matrix.
            xs = [m[0] * x + m[2] * y + m[4] for x in (x0, x1) for y in (y0, y1)]
            ys = [m[1] * x + m[3] * y + m[5] for x in (x0, x1) for y in (y0, y1)]
            w, h = max(xs) - min(xs), max(ys) - min(ys)
            s = min(tw / w, th / h)
            tx = (tw - w * s) / 2 - min(xs) * s
            ty = (th - h * s) / 2 - min(ys) * s
            draw = b"q %.4f 0 0 %.4f %.4f %.4f cm /F0 Do Q\n" % (s, s, tx, ty)
            page = pikepdf.Dictionary(
                Type=Name.Page,
                Parent=tree,
                MediaBox=[0, 0, tw, th],
                Resources=pikepdf.Dictionary(XObject=pikepdf.Dictionary(F0=form)),
                Contents=pdf.make_stream(draw),
            )
            kids.append(pdf.make_indirect(page))
        # A new flat page tree: pikepdf's own page list edits cost time in
        # the number of pages each. The old pages stay objects of the file,
        # since each form's data is read from its page when the file is
        # written.
        tree.Kids = pikepdf.Array(kids)
        tree.Count = len(kids)
        pdf.Root.Pages = tree
        pdf.save(dst)


if __name__ == "__main__":
    main()
