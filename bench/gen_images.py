#!/usr/bin/env python3
"""Writes an image-heavy file: PAGES pages, each drawing its own 1280 x 1280
RGB image of noise (FlateDecode, so about 4.9 MB that does not compress).

usage: gen_images.py PAGES OUT
"""
import random
import sys
import zlib


def main(pages, path):
    rng = random.Random(1)
    side = 1280
    parts = [b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"]
    size = len(parts[0])
    offsets = {}

    def add(num, body):
        nonlocal size
        offsets[num] = size
        chunk = b"%d 0 obj\n" % num + body + b"\nendobj\n"
        parts.append(chunk)
        size += len(chunk)

    kids = " ".join("%d 0 R" % (3 + 3 * i) for i in range(pages))
    add(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    add(2, ("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages)).encode())
    for i in range(pages):
        page, content, image = 3 + 3 * i, 4 + 3 * i, 5 + 3 * i
        add(page, ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                   "/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (content, image)).encode())
        ops = b"q 540 0 0 540 36 126 cm /Im0 Do Q"
        add(content, b"<< /Length %d >>\nstream\n" % len(ops) + ops + b"\nendstream")
        data = zlib.compress(rng.randbytes(side * side * 3), 1)
        add(image, (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                    b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n"
                    % (side, side, len(data))) + data + b"\nendstream")
    count = max(offsets) + 1
    xref = [b"xref\n0 %d\n0000000000 65535 f \n" % count]
    xref += [b"%010d 00000 n \n" % offsets[n] for n in range(1, count)]
    xref.append(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, size))
    with open(path, "wb") as f:
        f.write(b"".join(parts + xref))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(int(sys.argv[1]), sys.argv[2])
