#!/usr/bin/env python3
"""Rewrites a PDF so that every page's single content stream becomes an array
of N Flate streams, split at line ends.

usage: split_contents.py IN OUT N

The input is first normalised by qpdf (one object per entry, content streams
decoded); the result gets a fresh cross-reference table.
"""
import re
import subprocess
import sys
import tempfile
import zlib


def main():
    src, dst, parts = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with tempfile.NamedTemporaryFile(suffix=".pdf") as tmp:
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable",
                        "--stream-data=uncompress", src, tmp.name], check=True)
        data = open(tmp.name, "rb").read()

    objs = {}
    for m in re.finditer(rb"(?m)^(\d+) 0 obj\n(.*?)\nendobj\n", data, re.S):
        objs[int(m.group(1))] = m.group(2)
    next_num = max(objs) + 1

    def stream_parts(body):
        m = re.match(rb"(<<.*?>>)\s*stream\n(.*)\nendstream$", body, re.S)
        return m.group(1), m.group(2)

    for num in sorted(objs):
        body = objs[num]
        if not re.search(rb"/Type /Page\b", body):
            continue
        m = re.search(rb"/Contents (\d+) 0 R", body)
        if not m:
            continue
        content_num = int(m.group(1))
        _, content = stream_parts(objs[content_num])
        lines = content.split(b"\n")
        step = max(1, (len(lines) + parts - 1) // parts)
        chunks = [b"\n".join(lines[i:i + step]) for i in range(0, len(lines), step)]
        nums = [content_num] + list(range(next_num, next_num + len(chunks) - 1))
        next_num += len(chunks) - 1
        for n, chunk in zip(nums, chunks):
            z = zlib.compress(chunk + b"\n", 6)
            objs[n] = (b"<< /Filter /FlateDecode /Length %d >>\nstream\n" % len(z)
                       + z + b"\nendstream")
        arr = b"[" + b" ".join(b"%d 0 R" % n for n in nums) + b"]"
        objs[num] = body[:m.start()] + b"/Contents " + arr + body[m.end():]

    trailer = re.search(rb"trailer\s*<<(.*?)>>\s*startxref", data, re.S).group(1)
    root = re.search(rb"/Root (\d+) 0 R", trailer).group(1)
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    size = max(objs) + 1
    offsets = [0] * size
    for n in sorted(objs):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        if n in objs:
            out += b"%010d 00000 n \n" % offsets[n]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root %s 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, xref)
    open(dst, "wb").write(out)


if __name__ == "__main__":
    main()
