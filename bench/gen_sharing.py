#!/usr/bin/env python3
"""Writes a file of one of four sharing shapes, whose cost is linear only when
every shared object is read once per call however often it is named:

  ap-states N     N annotations on one page, each naming its own state among
                  the N states of one shared /AP /N dictionary object
  ap-shared N     N annotations sharing one indirect /AP dictionary whose /N
                  holds N states
  annots-shared N N pages sharing one indirect /Annots array of N annotations
                  (one of them drawn)
  kids-repeat N   one page with a 100 KB dictionary listed N times in /Kids

usage: gen_sharing.py SHAPE N OUT
"""
import sys


class Pdf:
    def __init__(self):
        self.parts = [b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"]
        self.size = len(self.parts[0])
        self.offsets = {}

    def add(self, num, body):
        if isinstance(body, str):
            body = body.encode()
        self.offsets[num] = self.size
        chunk = b"%d 0 obj\n" % num + body + b"\nendobj\n"
        self.parts.append(chunk)
        self.size += len(chunk)

    def finish(self):
        count = max(self.offsets) + 1
        xref = [b"xref\n0 %d\n0000000000 65535 f \n" % count]
        for n in range(1, count):
            off = self.offsets.get(n)
            xref.append(b"%010d 00000 n \n" % off if off is not None else b"0000000000 65535 f \n")
        xref.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, self.size))
        return b"".join(self.parts + xref)


def stream(dict_text, data):
    return ("<< %s /Length %d >>\nstream\n" % (dict_text, len(data))).encode() + data + b"\nendstream"


APPEARANCE = stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", b"0 0 1 rg 0 0 10 10 re f")
CONTENT = stream("", b"BT /F1 12 Tf 72 720 Td (shared) Tj ET")
FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
RESOURCES = "/Resources << /Font << /F1 6 0 R >> >>"


def head(pdf, kids, count):
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>")
    pdf.add(2, "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count))
    pdf.add(5, CONTENT)
    pdf.add(6, FONT)
    pdf.add(7, APPEARANCE)


def annot(i, ap):
    x, y = 20 + (i % 50) * 11, 20 + (i // 50) % 70 * 11
    return "<< /Type /Annot /Subtype /Widget /Rect [%d %d %d %d] /AP %s /AS /S%d >>" % (
        x, y, x + 10, y + 10, ap, i)


def states(n):
    return "<< " + " ".join("/S%d 7 0 R" % i for i in range(n)) + " >>"


def ap_states(n):
    pdf = Pdf()
    head(pdf, "3 0 R", 1)
    first = 10
    refs = " ".join("%d 0 R" % (first + i) for i in range(n))
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R %s "
            "/Annots [%s] >>" % (RESOURCES, refs))
    pdf.add(4, states(n))
    for i in range(n):
        pdf.add(first + i, annot(i, "<< /N 4 0 R >>"))
    return pdf


def ap_shared(n):
    pdf = Pdf()
    head(pdf, "3 0 R", 1)
    first = 10
    refs = " ".join("%d 0 R" % (first + i) for i in range(n))
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R %s "
            "/Annots [%s] >>" % (RESOURCES, refs))
    pdf.add(4, "<< /N " + states(n) + " >>")
    for i in range(n):
        pdf.add(first + i, annot(i, "4 0 R"))
    return pdf


def annots_shared(n):
    pdf = Pdf()
    first_page = 10
    first_annot = first_page + n
    head(pdf, " ".join("%d 0 R" % (first_page + i) for i in range(n)), n)
    pdf.add(4, "[" + " ".join("%d 0 R" % (first_annot + i) for i in range(n)) + "]")
    for i in range(n):
        pdf.add(first_page + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                "/Contents 5 0 R %s /Annots 4 0 R >>" % RESOURCES)
    pdf.add(first_annot, annot(0, "<< /N << /S0 7 0 R >> >>"))
    for i in range(1, n):
        pdf.add(first_annot + i, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] >>")
    return pdf


def kids_repeat(n):
    pdf = Pdf()
    head(pdf, " ".join(["3 0 R"] * n), n)
    padding = " ".join("%d" % (i % 1000) for i in range(25000))
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /PieceInfo << /Pad [%s] >> "
            "/Contents 5 0 R %s >>" % (padding, RESOURCES))
    return pdf


SHAPES = {"ap-states": ap_states, "ap-shared": ap_shared, "annots-shared": annots_shared,
          "kids-repeat": kids_repeat}

if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in SHAPES:
        sys.exit(__doc__)
    with open(sys.argv[3], "wb") as f:
        f.write(SHAPES[sys.argv[1]](int(sys.argv[2])).finish())
