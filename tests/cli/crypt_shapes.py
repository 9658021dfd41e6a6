#!/usr/bin/env python3
"""Encrypted files of unusual shapes, made from a file qpdf encrypted with AES
(R4 or R6, no object streams, a classic table): streams left plain with
strings encrypted (/StmF /Identity), an R6 dictionary without /Perms, crypt
filters naming no cipher, AES data cut short or badly padded. The tests and
the fuzz seeds share them.

Usage: crypt_shapes.py SRC OUTDIR USER_PASSWORD [OWNER_PASSWORD]
  writes OUTDIR/<shape>-<r4|r6>.pdf for every shape (and base-<r4|r6>.pdf,
  the file they are made from); the owner password defaults to "owner".
"""
import hashlib
import re
import subprocess
import sys
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def qpdf_encrypt(src, dest, user, owner, bits, extra=()):
    """src encrypted by qpdf with AES (128: R4, 256: R6), objects in the file."""
    aes = ["--use-aes=y"] if bits == "128" else []
    subprocess.run(["qpdf", "--encrypt", user, owner, bits, *aes, "--", "--object-streams=disable",
                    "--stream-data=uncompress", *extra, src, dest], check=True, capture_output=True)


def file_key(path, password):
    out = subprocess.run(["qpdf", "--show-encryption-key", "--show-encryption",
                          "--password=" + password, path], capture_output=True, text=True).stdout
    return bytes.fromhex(re.search(r"Encryption key = ([0-9a-f]+)", out).group(1))


class Pdf:
    """A file of classic objects: the header, each object's text by number and
    the trailer dictionary, written again with a fresh table."""

    def __init__(self, data):
        xref = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
        table = data[xref:data.index(b"trailer", xref)]
        rows = re.findall(rb"(\d{10}) (\d{5}) n", table)
        first = int(re.search(rb"xref\s+(\d+)", table).group(1))
        offsets = {}
        for n, row in enumerate(re.finditer(rb"(\d{10}) (\d{5}) ([nf])", table)):
            if row.group(3) == b"n":
                offsets[first + n] = int(row.group(1))
        assert len(offsets) == len(rows)
        ends = sorted(offsets.values()) + [xref]
        self.header = data[:min(offsets.values())]
        self.objects = {}
        for num, off in offsets.items():
            end = ends[ends.index(off) + 1]
            self.objects[num] = data[off:end]
        t = data.index(b"trailer", xref)
        self.trailer = data[t + 7:data.index(b"startxref", t)].strip()

    def write(self):
        out = bytearray(self.header)
        offsets = {}
        for num in sorted(self.objects):
            offsets[num] = len(out)
            out += self.objects[num].rstrip() + b"\n"
        size = max(self.objects) + 1
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for num in range(1, size):
            out += (b"%010d 00000 n \n" % offsets[num]) if num in offsets else \
                b"0000000000 65535 f \n"
        trailer = re.sub(rb"/Size \d+", b"/Size %d" % size, self.trailer)
        out += b"trailer\n" + trailer + b"\nstartxref\n%d\n%%%%EOF\n" % xref
        return bytes(out)

    def encrypt_dict_num(self):
        return int(re.search(rb"/Encrypt (\d+) 0 R", self.trailer).group(1))

    def streams(self):
        """(num, data start, data end) of every stream object, by its /Length."""
        for num, text in self.objects.items():
            m = re.search(rb"/Length (\d+)", text)
            s = re.search(rb">>\s*stream\r?\n", text)
            if m and s:
                yield num, s.end(), s.end() + int(m.group(1))

    def replace_data(self, num, start, end, data):
        text = self.objects[num]
        head = re.sub(rb"/Length \d+", b"/Length %d" % len(data), text[:start], count=1)
        self.objects[num] = head + data + text[end:]


def object_key(key, num, r):
    if r >= 5:
        return key
    return hashlib.md5(key + num.to_bytes(3, "little") + b"\0\0" + b"sAlT").digest()[:16]


def aes_decrypt(key, data):
    d = Cipher(algorithms.AES(key), modes.CBC(data[:16])).decryptor()
    plain = d.update(data[16:]) + d.finalize()
    return plain[:-plain[-1]]


def aes_encrypt(key, iv, plain):
    pad = 16 - len(plain) % 16
    e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return iv + e.update(plain + bytes([pad]) * pad) + e.finalize()


# Texts the shapes add to /Info as encrypted strings.
SECRET = b"Quiet-Subject-8Z"
FAKE_OBJECT = b"3 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"


def add_info_string(pdf, key, r, name, text):
    """text as the encrypted string /name of the document information."""
    info = int(re.search(rb"/Info (\d+) 0 R", pdf.trailer).group(1))
    iv = hashlib.sha256(text).digest()[:16]
    value = aes_encrypt(object_key(key, info, r), iv, text).hex().encode()
    obj = pdf.objects[info]
    at = obj.index(b"<<") + 2
    pdf.objects[info] = obj[:at] + b" /" + name + b" <" + value + b">" + obj[at:]


def with_plain_streams(pdf, key, r):
    """Every stream decrypted and the handler's /StmF made /Identity: strings
    stay encrypted, streams are plain."""
    enc = pdf.encrypt_dict_num()
    for num, start, end in list(pdf.streams()):
        data = pdf.objects[num][start:end]
        pdf.replace_data(num, start, end, aes_decrypt(object_key(key, num, r), data))
    pdf.objects[enc] = pdf.objects[enc].replace(b"/StmF /StdCF", b"/StmF /Identity")


def content_stream(pdf):
    """The number of the first page's content stream."""
    for text in pdf.objects.values():
        m = re.search(rb"/Contents (\d+) 0 R", text)
        if m and b"/Type /Page" in text and b"/Type /Pages" not in text:
            return int(m.group(1))
    raise AssertionError("no page content")


def make_shapes(src, outdir, user, owner="owner"):
    """Writes every shape into outdir; returns {name: path}."""
    made = {}
    for tag, bits, r in (("r4", "128", 4), ("r6", "256", 6)):
        base = "%s/base-%s.pdf" % (outdir, tag)
        qpdf_encrypt(src, base, user, owner, bits)
        key = file_key(base, user)
        with open(base, "rb") as f:
            data = f.read()

        def save(name, pdf):
            path = "%s/%s-%s.pdf" % (outdir, name, tag)
            with open(path, "wb") as f:
                f.write(pdf.write())
            made[name + "-" + tag] = path

        pdf = Pdf(data)
        with_plain_streams(pdf, key, r)
        add_info_string(pdf, key, r, b"Subject", SECRET)
        save("identity-streams", pdf)

        # A string that reads like an object header: never taken for one.
        pdf = Pdf(data)
        add_info_string(pdf, key, r, b"Keywords", FAKE_OBJECT)
        save("fake-header", pdf)
        with_plain_streams(pdf, key, r)
        save("fake-header-identity-streams", pdf)

        cfm = b"/AESV2" if r == 4 else b"/AESV3"
        for name, new in (("cfm-none", b"/CFM /None"), ("cfm-missing", b"")):
            pdf = Pdf(data)
            enc = pdf.encrypt_dict_num()
            pdf.objects[enc] = pdf.objects[enc].replace(b"/CFM " + cfm, new)
            save(name, pdf)

        if r == 6:
            pdf = Pdf(data)
            enc = pdf.encrypt_dict_num()
            pdf.objects[enc] = re.sub(rb"/Perms\s*<[0-9a-fA-F]*>", b"", pdf.objects[enc])
            save("no-perms", pdf)

        # AES damage: the content stream cut to a partial block, its last
        # byte changed (bad padding), and a string shorter than an IV.
        pdf = Pdf(data)
        content = content_stream(pdf)
        for num, start, end in pdf.streams():
            if num == content:
                ct = pdf.objects[num][start:end]
                pdf.replace_data(num, start, end, ct[:-5])
        save("aes-partial-block", pdf)
        pdf = Pdf(data)
        for num, start, end in pdf.streams():
            if num == content:
                ct = pdf.objects[num][start:end]
                k = object_key(key, num, r)
                plain = aes_decrypt(k, ct)
                # Encrypted with a last block holding no padding.
                e = Cipher(algorithms.AES(k), modes.CBC(ct[:16])).encryptor()
                body = plain + b" " * (16 - len(plain) % 16) if len(plain) % 16 else plain
                pdf.replace_data(num, start, end, ct[:16] + e.update(body) + e.finalize())
        save("aes-bad-padding", pdf)
        pdf = Pdf(data)
        info = int(re.search(rb"/Info (\d+) 0 R", pdf.trailer).group(1))
        pdf.objects[info] = re.sub(rb"/Title\s*<[0-9a-fA-F]*>", b"/Title <0102030405>",
                                   pdf.objects[info])
        save("aes-no-iv", pdf)
    return made


if __name__ == "__main__":
    src, outdir, user = sys.argv[1], sys.argv[2], sys.argv[3]
    owner = sys.argv[4] if len(sys.argv) > 4 else "owner"
    for path in make_shapes(src, outdir, user, owner).values():
        print(path)
