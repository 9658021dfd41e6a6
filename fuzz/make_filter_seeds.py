#!/usr/bin/env python3
"""Seeds for the stream filters and for comments in dictionaries, made by
fuzz/make_seeds.sh:
  FILTERS_DIR: inputs of fuzz_filters ("/Filter value\\n/DecodeParms value\\ndata"),
    content streams cut out of the PDFs given, encoded with each filter the
    reader decodes, alone, with predictors and chained;
  PDF_DIR: small PDFs whose content arrays hold streams with those filters, a
    Flate stream cut short, and stream and page dictionaries holding comments
    with '>>' in them (copied into the load, scale and page_size seeds).
Usage: make_filter_seeds.py FILTERS_DIR PDF_DIR [PDF...]"""
import base64
import re
import sys
import zlib


def lzw_encode(data, early=1):
    codes = []
    table = {bytes([i]): i for i in range(256)}
    nxt, width, first = 258, 9, True
    codes.append((256, width))

    def emit(code):
        nonlocal nxt, width, first
        codes.append((code, width))
        if not first and nxt < 4096:
            nxt += 1
            if nxt + early >= (1 << width) and width < 12:
                width += 1
        first = False

    w = b''
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if nxt < 4096:
            table[wc] = nxt
        else:
            codes.append((256, width))
            table = {bytes([i]): i for i in range(256)}
            nxt, width, first = 258, 9, True
        w = bytes([c])
    if w:
        emit(table[w])
    codes.append((257, width))
    acc = n = 0
    out = bytearray()
    for code, wd in codes:
        acc = (acc << wd) | code
        n += wd
        while n >= 8:
            out.append((acc >> (n - 8)) & 255)
            n -= 8
    if n:
        out.append((acc << (8 - n)) & 255)
    return bytes(out)


def rl_encode(d):
    out, i = bytearray(), 0
    while i < len(d):
        j = i
        while j < len(d) and j - i < 128 and d[j] == d[i]:
            j += 1
        if j - i >= 3:
            out += bytes([257 - (j - i), d[i]])
            i = j
            continue
        k = i
        while k < len(d) and k - i < 128 and not (k + 2 < len(d) and d[k] == d[k + 1] == d[k + 2]):
            k += 1
        out += bytes([k - i - 1]) + d[i:k]
        i = k
    return bytes(out) + b'\x80'


def png_up(d, cols):
    out, prev = bytearray(), bytes(cols)
    for r in range(0, len(d), cols):
        row = d[r:r + cols].ljust(cols, b' ')
        out += b'\x02' + bytes((row[i] - prev[i]) & 255 for i in range(cols))
        prev = row
    return bytes(out)


def encodings(d):
    a85 = lambda x: base64.a85encode(x) + b'~>'
    return [
        (b'/ASCIIHexDecode', b'', d.hex().encode() + b'>'),
        (b'/AHx', b'', d.hex().encode()),
        (b'/A85', b'', a85(d)),
        (b'/RunLengthDecode', b'', rl_encode(d)),
        (b'/LZWDecode', b'', lzw_encode(d)),
        (b'/LZW', b'<< /EarlyChange 0 >>', lzw_encode(d, 0)),
        (b'/FlateDecode', b'<< /Predictor 12 /Columns 8 >>', zlib.compress(png_up(d, 8))),
        (b'[/A85 /Fl]', b'', a85(zlib.compress(d))),
        (b'[/AHx /RL]', b'', rl_encode(d).hex().encode() + b'>'),
        (b'[/A85 /LZW]', b'[null << /EarlyChange 1 >>]', a85(lzw_encode(d))),
        (b'/Fl', b'', zlib.compress(d)[:len(zlib.compress(d)) // 2]),
    ]


def make_pdf(objs):
    out = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offs = []
    for i, o in enumerate(objs):
        offs.append(len(out))
        out += b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n'
    x = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1)
    for o in offs:
        out += b'%010d 00000 n \n' % o
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, x)
    return bytes(out)


def stream(entries, data, comment=b''):
    return b'<< ' + entries + b' /Length %d ' % len(data) + comment + b'>>\nstream\n' + data + b'\nendstream'


def main():
    fdir, pdir, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    samples = [b'0 0 1 rg 10 10 50 50 re f\nBT /F1 12 Tf 20 180 Td (seed) Tj ET\n']
    for path in files:
        data = open(path, 'rb').read()
        for m in re.finditer(rb'/FlateDecode[^>]*>>\s*stream\r?\n', data):
            end = data.find(b'endstream', m.end())
            try:
                d = zlib.decompressobj().decompress(data[m.end():end])
            except zlib.error:
                continue
            if 16 <= len(d) <= 4096 and (b' Tj' in d or b' re' in d):
                samples.append(d)
            break
        if len(samples) >= 12:
            break
    n = 0
    for d in samples:
        for f, p, enc in encodings(d):
            open(f'{fdir}/filter-{n:04d}', 'wb').write(f + b'\n' + p + b'\n' + enc)
            n += 1
    mark = samples[0]
    font = b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
    for k, (f, p, enc) in enumerate(encodings(mark)):
        entries = b'/Filter ' + f + (b' /DecodeParms ' + p if p else b'')
        objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
                b'<< /Type /Page /Parent 2 0 R % a comment >> in the page\n /MediaBox [0 0 200 200]'
                b' /Resources << /Font << /F1 4 0 R >> >> /Contents [5 0 R 6 0 R 7 0 R] >>',
                font, stream(b'', b'0 1 0 rg 130 130 50 50 re f'),
                stream(entries, enc, b'% note: >> is not the end\n'),
                stream(b'/Filter /FlateDecode', zlib.compress(b'0 0 0 rg 10 140 40 40 re f'))]
        open(f'{pdir}/filtered-content-{k:02d}.pdf', 'wb').write(make_pdf(objs))


main()
