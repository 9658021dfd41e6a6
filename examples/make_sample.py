#!/usr/bin/env python3
"""Writes examples/sample.pdf: a small three-page PDF to try vellix on.

Page 1 is Letter, page 2 is A5 and page 3 is Letter turned by /Rotate 90, so a
fit to A4 shows the scaling, the centring and the rotation at once. Text uses
the standard 14 fonts (nothing embedded), content streams are uncompressed so
the file is readable as text, and the output is the same bytes on every run.

Usage: make_sample.py [OUT]   (default: sample.pdf beside this script)
"""
import os
import sys

LETTER = (612, 792)
A5 = (419.53, 595.28)


def num(v):
    """A PDF number: integers as such, others with at most two decimals."""
    if float(v).is_integer():
        return str(int(v))
    return ("%.2f" % v).rstrip("0").rstrip(".")


def text_line(font, size, x, y, s):
    esc = s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    return "BT /%s %s Tf %s %s Td (%s) Tj ET" % (font, num(size), num(x), num(y), esc)


def page_content(w, h, number, title, font, lines):
    """A frame 18 pt inside the page edge, a marked top-left corner (so the
    turn of a rotated page is visible), a title and a few lines of text."""
    ops = [
        "q 0.2 0.3 0.6 RG 3 w",
        "18 18 %s %s re S" % (num(w - 36), num(h - 36)),
        "0.85 0.3 0.2 rg 18 %s 54 54 re f" % num(h - 72),
        "Q",
        "0 g",
        text_line(font, 28, 90, h - 60, title),
    ]
    y = h - 120
    for line in lines:
        ops.append(text_line(font, 14, 54, y, line))
        y -= 22
    ops.append(text_line("F1", 10, 54, 40, "vellix sample - page %d of 3" % number))
    return "\n".join(ops) + "\n"


PAGES = [
    (LETTER, 0, "F1", "Letter, portrait", [
        "612 x 792 points (8.5 x 11 inches).",
        "Helvetica, one of the standard 14 fonts.",
        "Fitted to A4 this page shrinks a little and is centred.",
    ]),
    (A5, 0, "F2", "A5, portrait", [
        "419.53 x 595.28 points (148 x 210 mm).",
        "Times-Roman.",
        "Fitted to A4 it grows by",
        "the factor 841.89 / 595.28.",
    ]),
    (LETTER, 90, "F3", "Letter, /Rotate 90", [
        "Stored as 612 x 792 and shown turned by 90 degrees,",
        "so it displays as 792 x 612 (landscape).",
        "Courier. The red square marks the stored top-left corner.",
    ]),
]


def build():
    # Objects: 1 catalog, 2 page tree, 3-5 fonts, then a page and its content per page.
    fonts = {"F1": "Helvetica", "F2": "Times-Roman", "F3": "Courier"}
    objs = {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        3: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        4: "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
        5: "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    }
    font_refs = " ".join("/%s %d 0 R" % (k, 3 + i) for i, k in enumerate(fonts))
    kids = []
    for i, ((w, h), rotate, font, title, lines) in enumerate(PAGES):
        page_num, content_num = 6 + 2 * i, 7 + 2 * i
        kids.append("%d 0 R" % page_num)
        rot = " /Rotate %d" % rotate if rotate else ""
        objs[page_num] = (
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s]%s\n"
            "   /Resources << /Font << %s >> >> /Contents %d 0 R >>"
            % (num(w), num(h), rot, font_refs, content_num))
        data = page_content(w, h, i + 1, title, font, lines).encode("latin-1")
        objs[content_num] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"endstream"
    objs[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(kids))
    info_num = max(objs) + 1
    objs[info_num] = "<< /Title (vellix sample) /Producer (examples/make_sample.py) >>"

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objs):
        body = objs[n]
        if isinstance(body, str):
            body = body.encode("latin-1")
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    size = max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, info_num, xref)
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "sample.pdf")
    with open(path, "wb") as f:
        f.write(build())
    print(path)


if __name__ == "__main__":
    main()
