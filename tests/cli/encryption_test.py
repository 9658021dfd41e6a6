#!/usr/bin/env python3
"""Encrypted inputs through the built vellix command, checked with qpdf and
poppler: the corpus's encrypted files open with the right password and not
with a wrong one; outputs keep the input's encryption (same revision,
permissions and file key, so the same passwords open them), pass qpdf --check
and render like the input; --decrypt outputs are plain and render the same.
Fixtures of every revision are made with qpdf at test time.

Usage: encryption_test.py --vellix PATH --source DIR [--corpus DIR] [unittest args]
"""
import argparse
import csv
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import cli_support

ARGS = None


def run(*argv, timeout=300):
    p = subprocess.run(list(argv), capture_output=True, timeout=timeout)
    dec = lambda b: b.decode("utf-8", "replace")
    return p.returncode, dec(p.stdout), dec(p.stderr)


def run_bytes(*argv, timeout=300):
    p = subprocess.run(list(argv), capture_output=True, timeout=timeout)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def vellix(*argv):
    return run(ARGS.vellix, *argv)


def encryption_facts(path, password):
    """qpdf's R, P, methods and file key of path, or None when it cannot open it."""
    rc, out, err = run("qpdf", "--show-encryption-key", "--show-encryption",
                       "--password=" + password, path, timeout=120)
    if rc not in (0, 3) or "File is not encrypted" in out:
        return None
    keep = ("R = ", "P = ", "Encryption key = ", "stream encryption method",
            "string encryption method", "file encryption method")
    return sorted(l for l in out.splitlines() if l.startswith(keep))


def render(path, password, out_prefix, page=1):
    """Page `page` rendered at 20 dpi: (width, height, pixel bytes)."""
    rc, _, err = run("pdftoppm", "-upw", password, "-r", "20", "-f", str(page), "-l", str(page),
                     path, out_prefix, timeout=120)
    if rc != 0:
        raise AssertionError("pdftoppm failed on %s: %s" % (path, err))
    files = [f for f in os.listdir(os.path.dirname(out_prefix))
             if f.startswith(os.path.basename(out_prefix) + "-") and f.endswith(".ppm")]
    with open(os.path.join(os.path.dirname(out_prefix), files[0]), "rb") as f:
        data = f.read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    return int(m.group(1)), int(m.group(2)), data[m.end():]


def mean_difference(a, b):
    if a[:2] != b[:2]:
        return 255.0
    pa, pb = a[2], b[2]
    return sum(abs(x - y) for x, y in zip(pa, pb)) / max(1, len(pa))


def corpus_encrypted():
    """(path, user password or None when unknown) of the corpus's encrypted files."""
    manifest = os.path.join(ARGS.corpus or "", "manifest.tsv")
    if not os.path.isfile(manifest):
        return None
    rows = []
    with open(manifest, newline="") as f:
        for r in csv.DictReader(f, delimiter="\t"):
            if r["set"] != "dev" or r["encrypted"] != "yes":
                continue
            m = re.search(r"user password required: '([^']*)'", r["notes"])
            pw = m.group(1) if m else ("" if "empty user password" in r["notes"] else None)
            rows.append((os.path.join(ARGS.corpus, "dev", r["file"]), pw))
    return rows


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vellix-crypt-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def check_outputs(self, src, password, owner=None, tag="o"):
        """Rescales src at 100 % kept encrypted and decrypted; checks both."""
        enc, plain = self.path(tag + "-enc.pdf"), self.path(tag + "-plain.pdf")
        rc, _, err = vellix("scale", "--percent", "100", "--password", password, "-o", enc, src)
        self.assertEqual(rc, 0, err)
        rc, _, err = vellix("scale", "--percent", "100", "--decrypt", "--password", password,
                            "-o", plain, src)
        self.assertEqual(rc, 0, err)
        # The same handler, revision, permissions and file key, opened by the same passwords.
        for pw in [password] + ([owner] if owner else []):
            want = encryption_facts(src, pw)
            self.assertIsNotNone(want)
            self.assertEqual(encryption_facts(enc, pw), want)
        rc, out, err = run("qpdf", "--check", "--password=" + password, enc, timeout=120)
        self.assertEqual(rc, 0, out + err)
        rc, out, _ = run("qpdf", "--show-encryption", plain)
        self.assertIn("File is not encrypted", out)
        rc, out, err = run("qpdf", "--check", plain, timeout=120)
        self.assertEqual(rc, 0, out + err)
        # Encrypted and decrypted outputs draw the same pixels, and both the input's.
        a = render(enc, password, self.path(tag + "-a"))
        b = render(plain, "", self.path(tag + "-b"))
        self.assertEqual(a, b)
        i = render(src, password, self.path(tag + "-i"))
        self.assertLess(mean_difference(i, b), 2.0)


class CorpusTest(Case):
    def test_encrypted_corpus_files(self):
        rows = corpus_encrypted()
        if rows is None:
            self.skipTest("corpus folder absent")
        self.assertGreaterEqual(len(rows), 6)
        for n, (src, pw) in enumerate(rows):
            with self.subTest(os.path.basename(src)):
                if pw != "":
                    rc, _, err = vellix("size", src)
                    self.assertEqual(rc, 1)
                    self.assertIn("a password is needed to open this encrypted PDF", err)
                    rc, _, err = vellix("size", "--password", "surely-not-it", src)
                    self.assertEqual(rc, 1)
                    self.assertIn("wrong password", err)
                if pw is None:
                    continue
                rc, out, err = vellix("size", "--password", pw, src)
                self.assertEqual(rc, 0, err)
                self.assertRegex(cli_support.record(out)["encryption"]["method"],
                                 r'^(RC4 (40|128)-bit|AES-(128|256)) \(R[2-6]\)$')
                self.check_outputs(src, pw, tag=str(n))


def signature_contents(path):
    """The start of every long hex /Contents beside a /ByteRange (a signature's), also
    inside object streams."""
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    texts = [data]
    for m in re.finditer(rb"stream\r?\n", data):
        end = data.find(b"endstream", m.end())
        try:
            texts.append(zlib.decompress(data[m.end():end].rstrip()))
        except zlib.error:
            pass
    found = set()
    for t in texts:
        if b"/ByteRange" not in t:
            continue
        for c in re.finditer(rb"/Contents\s*<([0-9A-Fa-f]{64})", t):
            found.add(c.group(1).lower())
    return found


class SignatureTest(Case):
    def test_signature_contents_stay_as_they_are(self):
        src = os.path.join(ARGS.corpus or "", "dev", "qpdf__minimal-signed-restricted.pdf")
        if not os.path.isfile(src):
            self.skipTest("corpus folder absent")
        plain = self.path("q.pdf")
        run("qpdf", "--decrypt", "--object-streams=disable", src, plain)
        want = signature_contents(plain)
        self.assertEqual(len(want), 1)
        out = self.path("o.pdf")
        rc, _, err = vellix("fit", "--paper", "a4", "--decrypt", "-o", out, src)
        self.assertEqual(rc, 0, err)
        self.assertEqual(signature_contents(out), want)


class QpdfFixturesTest(Case):
    REVISIONS = [
        ("R2", ["40", "--print=n", "--modify=n"]),
        ("R3", ["128", "--use-aes=n", "--print=low", "--extract=n"]),
        ("R4 RC4", ["128", "--use-aes=n", "--force-V4"]),
        ("R4 AES", ["128", "--use-aes=y", "--modify=none"]),
        ("R4 AES clear metadata", ["128", "--use-aes=y", "--cleartext-metadata"]),
        ("R5", ["256", "--force-R5"]),
        ("R6", ["256", "--print=none"]),
        ("R6 clear metadata", ["256", "--cleartext-metadata"]),
    ]

    def test_every_revision(self):
        if not shutil.which("qpdf") or not shutil.which("pdftoppm"):
            self.skipTest("qpdf or pdftoppm not installed")
        src = os.path.join(ARGS.source, "examples", "sample.pdf")
        for n, (name, args) in enumerate(self.REVISIONS):
            with self.subTest(name):
                enc = self.path("in%d.pdf" % n)
                rc, out, err = run("qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner",
                                   *args, "--", src, enc)
                self.assertEqual(rc, 0, err)
                for pw in ("user", "owner"):
                    rc, out, err = vellix("size", "--all", "--password", pw, enc)
                    self.assertEqual((rc, len(cli_support.records(out))), (0, 3), err)
                self.check_outputs(enc, "user", owner="owner", tag=str(n))
                # Fits with object streams and a cross-reference stream, and with --plain
                # (a classic table), too.
                for style in ([], ["--plain"]):
                    fitted = self.path("fit%d.pdf" % n)
                    rc, _, err = vellix("fit", "--paper", "a4", *style, "--password", "owner",
                                        "-o", fitted, enc)
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(encryption_facts(fitted, "user"),
                                     encryption_facts(enc, "user"))
                    rc, out, err = run("qpdf", "--check", "--password=owner", fitted, timeout=120)
                    self.assertEqual(rc, 0, out + err)

    PIKEPDF_MAKER = """
import sys, pikepdf
src, dest, r, aes, metadata = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5] == "1"
with pikepdf.open(src) as pdf:
    pdf.save(dest, encryption=pikepdf.Encryption(user="user", owner="owner", R=r, aes=aes,
                                                 metadata=metadata,
                                                 allow=pikepdf.Permissions(extract=False)))
"""

    def test_pikepdf_fixtures(self):
        maker = None
        for python in (sys.executable, "/usr/bin/python3"):
            if run(python, "-c", "import pikepdf")[0] == 0:
                maker = python
                break
        if maker is None:
            self.skipTest("pikepdf not installed")
        src = os.path.join(ARGS.source, "examples", "sample.pdf")
        for n, (r, aes, metadata) in enumerate(((4, True, True), (4, False, False), (6, True, False))):
            with self.subTest(r=r, aes=aes, metadata=metadata):
                enc = self.path("pike%d.pdf" % n)
                rc, _, err = run(maker, "-c", self.PIKEPDF_MAKER, src, enc, str(r),
                                 "1" if aes else "0", "1" if metadata else "0")
                self.assertEqual(rc, 0, err)
                self.check_outputs(enc, "user", owner="owner", tag="pike%d" % n)

    def test_metadata_in_clear_stays_in_clear(self):
        src = os.path.join(ARGS.corpus or "", "dev", "fmtcorpus__simple-annotated-in-adobe-x.pdf")
        if not os.path.isfile(src) or not shutil.which("qpdf"):
            self.skipTest("corpus folder or qpdf absent")
        for n, (args, clear) in enumerate(((["256", "--cleartext-metadata"], True), (["256"], False),
                                           (["128", "--use-aes=y", "--cleartext-metadata"], True))):
            with self.subTest(args=args):
                enc, out = self.path("m%d.pdf" % n), self.path("mo%d.pdf" % n)
                rc, _, err = run("qpdf", "--encrypt", "u", "o", *args, "--", src, enc)
                self.assertEqual(rc, 0, err)
                rc, _, err = vellix("fit", "--paper", "a4", "--password", "u", "-o", out, enc)
                self.assertEqual(rc, 0, err)
                with open(out, "rb") as f:
                    self.assertEqual(b"<?xpacket" in f.read(), clear)
                rc, text, err = run("qpdf", "--check", "--password=u", out, timeout=120)
                self.assertEqual(rc, 0, text + err)

    def encrypted_hello(self, name):
        """hello_world encrypted with AES-128 (R4), its streams stored as they
        are; the path and the number of the page's content stream."""
        src = os.path.join(ARGS.corpus or "", "dev", "fmtcorpus__hello_world.pdf")
        if not os.path.isfile(src) or not shutil.which("qpdf") or not shutil.which("pdftotext"):
            self.skipTest("corpus folder, qpdf or pdftotext absent")
        enc = self.path(name)
        rc, _, err = run("qpdf", "--encrypt", "u", "o", "128", "--use-aes=y", "--",
                         "--stream-data=uncompress", "--object-streams=disable", src, enc)
        self.assertIn(rc, (0, 3), err)  # 3: qpdf's warnings on the damaged input
        rc, shown, err = run("qpdf", "--password=u", "--show-pages", enc)
        self.assertEqual(rc, 0, err)
        return enc, int(re.search(r"content:\s*(\d+) 0 R", shown).group(1))

    @staticmethod
    def insert(path, at, text, fix_xref):
        """Inserts text at byte at; with fix_xref the table and startxref
        follow the bytes that moved."""
        with open(path, "rb") as f:
            data = f.read()
        data = data[:at] + text + data[at:]
        if fix_xref:
            shift = lambda m: b"%010d" % (int(m.group(1)) + (len(text) if int(m.group(1)) > at
                                                             else 0)) + m.group(2)
            x = data.rindex(b"\nxref\n") + 1
            end = data.index(b"trailer", x)
            data = data[:x] + re.sub(rb"(\d{10})( \d{5} n)", shift, data[x:end]) + data[end:]
            data = re.sub(rb"startxref\s+(\d+)", lambda m: b"startxref\n%d" % (x,), data)
        with open(path, "wb") as f:
            f.write(data)

    def test_stream_naming_its_crypt_filter(self):
        # A content stream that names its crypt filter itself: decrypted, it
        # is plain data whose dictionary names no /Crypt (no encryption
        # dictionary is left for the name), whichever way the pages are drawn.
        enc, content = self.encrypted_hello("cf.pdf")
        with open(enc, "rb") as f:
            data = f.read()
        at = data.index(b"<<", data.index(b"\n%d 0 obj" % content)) + 2
        self.insert(enc, at, b" /Filter /Crypt /DecodeParms << /Name /StdCF >>", True)
        rc, text, err = run("qpdf", "--check", "--password=u", enc)
        self.assertEqual(rc, 0, text + err)
        for mode in ([], ["--plain"]):
            with self.subTest(mode=mode):
                out = self.path("cf-out%d.pdf" % len(mode))
                rc, _, err = vellix("fit", "--paper", "a4", "--decrypt", "--password", "u", *mode,
                                    "-o", out, enc)
                self.assertEqual(rc, 0, err)
                with open(out, "rb") as f:
                    self.assertNotIn(b"/Crypt", f.read())
                rc, text, err = run("pdftotext", out, "-")
                self.assertEqual(rc, 0, err)
                self.assertIn("Hello", text)

    def test_encrypted_file_whose_startxref_leads_nowhere(self):
        # Bytes inserted before the objects: startxref points into them, so
        # the trailer's /Encrypt is found by the scan. Never read as plain.
        enc, _ = self.encrypted_hello("moved.pdf")
        self.insert(enc, len("%PDF-1.4\n"), b"%" + b"x" * 40 + b"\n", False)
        out = self.path("moved-out.pdf")
        rc, _, err = vellix("fit", "--paper", "a4", "--plain", "-o", out, enc)
        self.assertEqual(rc, 1)
        self.assertIn("encrypted", err)
        self.assertFalse(os.path.exists(out))
        rc, _, err = vellix("fit", "--paper", "a4", "--decrypt", "--password", "u", "-o", out, enc)
        self.assertEqual(rc, 0, err)
        rc, text, err = run("pdftotext", out, "-")
        self.assertEqual(rc, 0, err)
        self.assertIn("Hello", text)

    def test_password_file_and_messages(self):
        if not shutil.which("qpdf"):
            self.skipTest("qpdf not installed")
        src = os.path.join(ARGS.source, "examples", "sample.pdf")
        enc = self.path("in.pdf")
        run("qpdf", "--encrypt", "s\u00e9same", "owner", "256", "--", src, enc)
        pw = self.path("pw.txt")
        with open(pw, "w", encoding="utf-8") as f:
            f.write("s\u00e9same\n")
        rc, out, err = vellix("size", "--password-file", pw, enc)
        self.assertEqual(rc, 0, err)
        self.assertEqual(cli_support.record(out)["encryption"]["method"], "AES-256 (R6)")
        rc, out, err = vellix("fit", "--paper", "a4", "-v", "--password-file", pw,
                              "-o", self.path("o.pdf"), enc)
        self.assertEqual(rc, 0, err)
        self.assertIn("the input was encrypted with AES-256 (R6) (allows print", err)
        self.assertIn("the output is encrypted the same way", err)
        rc, out, err = vellix("fit", "--paper", "a4", "-v", "--decrypt", "--password-file", pw,
                              "-o", self.path("d.pdf"), enc)
        self.assertIn("the output is decrypted", err)
        # The report names the input's protection and what the output became.
        for extra, became in (([], "encrypted"), (["--decrypt"], "decrypted")):
            rep = self.path("report.jsonl")
            rc, _, err = vellix("fit", "--paper", "a4", "--password-file", pw, "--report", rep,
                                *extra, "-o", self.path("r.pdf"), enc)
            self.assertEqual(rc, 0, err)
            with open(rep) as f:
                line = cli_support.record(f.read())
            self.assertEqual(line["encryption"], {"method": "AES-256 (R6)", "output": became,
                                                  "permissions": line["encryption"]["permissions"]})
            self.assertTrue(line["encryption"]["permissions"].startswith("print, modify, copy"))
        rc, out, err = vellix("info", "--password", "owner", enc)
        self.assertEqual(rc, 0, err)
        self.assertRegex(out, r"encrypted with AES-256 \(R6\) \(allows print, .*\)")
        rc, _, err = vellix("size", "--password-file", self.path("missing"), enc)
        self.assertEqual(rc, 2)
        self.assertIn("cannot read the password file", err)
        rc, _, err = vellix("size", enc)
        self.assertEqual(rc, 1)
        self.assertRegex(err, r"^vellix: .*in\.pdf: a password is needed to open this "
                              r"encrypted PDF \(AES-256 \(R6\)\)")


def texts_of(path):
    """The file's bytes and the inflated data of each of its Flate streams."""
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    texts = [data]
    for m in re.finditer(rb"stream\r?\n", data):
        end = data.find(b"endstream", m.end())
        try:
            texts.append(zlib.decompress(data[m.end():end].rstrip()))
        except zlib.error:
            pass
    return texts


class ShapesTest(Case):
    """The unusual shapes of crypt_shapes.py: streams plain with strings
    encrypted, a string that reads like an object, R6 without /Perms, crypt
    filters naming no cipher, damaged AES data."""

    def setUp(self):
        super().setUp()
        if not shutil.which("qpdf"):
            self.skipTest("qpdf not installed")
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        try:
            import crypt_shapes
        except ImportError as e:
            # A missing cipher module must not pass for a run: the test
            # command installs python3-cryptography, and main() moves to the
            # system's interpreter when this one lacks it.
            self.fail("no AES for the fixtures: %s" % e)
        self.shapes_module = crypt_shapes
        self.shapes = crypt_shapes.make_shapes(
            os.path.join(ARGS.source, "examples", "sample.pdf"), self.dir, "u")

    def fit(self, name, style, *extra):
        """fit to A4 with the password; checks that qpdf opens the output with
        the page count the report gave. The output's path and the report line."""
        out, rep = self.path(name + "%d.pdf" % len(style)), self.path("rep.jsonl")
        rc, _, err = vellix("fit", "--paper", "a4", *style, *extra, "--password", "u",
                            "--report", rep, "-o", out, self.shapes[name])
        self.assertEqual(rc, 0, err)
        with open(rep) as f:
            line = cli_support.record(f.read())
        rc, text, err = run("qpdf", "--check", "--password=u", out, timeout=120)
        self.assertEqual(rc, 0, text + err)
        rc, text, err = run("qpdf", "--show-npages", "--password=u", out)
        self.assertEqual((rc, int(text)), (0, line["pages"]), err)
        return out, line

    def test_strings_stay_protected_whatever_the_filters(self):
        secret, fake = self.shapes_module.SECRET, self.shapes_module.FAKE_OBJECT
        for tag in ("r4", "r6"):
            for name in ("identity-streams-" + tag, "fake-header-" + tag,
                         "fake-header-identity-streams-" + tag):
                for style in ([], ["--plain"]):
                    with self.subTest(name=name, style=style):
                        out, line = self.fit(name, style)
                        self.assertEqual(line["pages"], 3)
                        self.assertEqual(encryption_facts(out, "u"),
                                         encryption_facts(self.shapes[name], "u"))
                        # Neither as it stands nor as a hex string.
                        for t in texts_of(out):
                            for text in (secret, b"/Kids []"):
                                self.assertNotIn(text, t)
                                self.assertNotIn(text.hex().upper().encode(), t.upper())
                        if style:
                            continue  # --plain keeps the pages alone, without /Info
                        # Kept, and only protected: qpdf decrypts them back.
                        plain = self.path("dec.pdf")
                        run("qpdf", "--password=u", "--decrypt", "--qdf", out, plain)
                        with open(plain, "rb") as f:
                            data = f.read()
                        self.assertIn(secret if "identity" in name and "fake" not in name
                                      else b"/Kids []", data)

    def test_aes_256_without_perms_gets_a_valid_one(self):
        src = self.shapes["no-perms-r6"]
        # qpdf refuses the input itself; the output opens.
        self.assertNotEqual(run("qpdf", "--check", "--password=u", src)[0], 0)
        for style in ([], ["--plain"]):
            with self.subTest(style=style):
                out, line = self.fit("no-perms-r6", style)
                self.assertIn("the encryption dictionary's missing /Perms made anew from /P",
                              line["repaired"])
                # qpdf's --check above finds /Perms to match /P; the rest is
                # the input's protection, as qpdf first wrote it.
                self.assertEqual(encryption_facts(out, "owner"),
                                 encryption_facts(self.path("base-r6.pdf"), "owner"))

    def test_crypt_filters_naming_no_cipher_are_refused(self):
        for name, says in (("cfm-none", "names no cipher (/CFM /None)"), ("cfm-missing", "has no /CFM")):
            for tag in ("r4", "r6"):
                with self.subTest(name=name, tag=tag):
                    out = self.path("x.pdf")
                    rc, _, err = vellix("fit", "--paper", "a4", "--password", "u", "-o", out,
                                        self.shapes[name + "-" + tag])
                    self.assertEqual(rc, 1)
                    self.assertIn("crypt filter /StdCF (the /StmF) " + says, err)
                    self.assertFalse(os.path.exists(out))

    def test_aes_damage_is_reported_and_read_as_qpdf_reads_it(self):
        cases = (("aes-partial-block", "AES data not a whole number of blocks"),
                 ("aes-bad-padding", "AES data without valid padding, kept whole"),
                 ("aes-no-iv", "AES data shorter than its IV, read as empty"))
        for shape, says in cases:
            for tag in ("r4", "r6"):
                name = shape + "-" + tag
                with self.subTest(name=name):
                    for style in ([], ["--plain"]):
                        _, line = self.fit(name, style)
                        self.assertEqual(len(line["repaired"]), 1, line["repaired"])
                        self.assertIn(says, line["repaired"][0])
                    if shape == "aes-no-iv":
                        continue
                    # The page's content decrypts to the bytes qpdf reads, and
                    # compact output stores them as they are.
                    rc, want, err = run_bytes("qpdf", "--password=u", "--show-object=7",
                                              "--raw-stream-data", self.shapes[name])
                    self.assertEqual(rc, 0, err)
                    out, _ = self.fit(name, [], "--decrypt")
                    with open(out, "rb") as f:
                        self.assertIn(want, f.read())

    def test_a_given_password_is_checked_even_when_the_empty_one_opens(self):
        src = os.path.join(ARGS.source, "examples", "sample.pdf")
        enc = self.path("empty-user.pdf")
        rc, _, err = run("qpdf", "--encrypt", "", "owner", "128", "--use-aes=y", "--", src, enc)
        self.assertEqual(rc, 0, err)
        # qpdf refuses the wrong password; so do we, writing nothing.
        self.assertNotEqual(run("qpdf", "--check", "--password=wrong", enc)[0], 0)
        out = self.path("o.pdf")
        rc, _, err = vellix("fit", "--paper", "a4", "--password", "wrong", "-o", out, enc)
        self.assertEqual(rc, 1)
        self.assertIn("wrong password", err)
        self.assertFalse(os.path.exists(out))
        for pw in (["--password", "owner"], ["--password", ""], []):
            with self.subTest(pw=pw):
                rc, _, err = vellix("fit", "--paper", "a4", *pw, "-o", out, enc)
                self.assertEqual(rc, 0, err)
                rc, text, err = run("qpdf", "--check", out)
                self.assertEqual(rc, 0, text + err)


def object_strings(path, password):
    """Every string of path's objects as qpdf reads them (decrypted), by the
    key that holds it, the encryption dictionary's and the file's /ID (made
    anew when a file is encrypted) left out; sorted."""
    rc, out, err = run("qpdf", "--json=2", "--json-key=qpdf", "--password=" + password, path,
                       timeout=120)
    if rc not in (0, 3):
        raise AssertionError("qpdf --json failed on %s: %s" % (path, err))
    found = []

    def walk(v, key):
        if isinstance(v, dict):
            if v.get("/Filter") == "/Standard":
                return
            for k, x in v.items():
                walk(x, k)
        elif isinstance(v, list):
            for x in v:
                walk(x, key)
        elif isinstance(v, str) and v[:2] in ("u:", "b:") and key != "/ID":
            found.append((key, v))

    for name, obj in json.loads(out)["qpdf"][1].items():
        if name.startswith("obj:"):
            walk(obj, name)
    # Object numbers may differ between two outputs: only keys and texts count.
    return sorted((k if not k.startswith("obj:") else "", v) for k, v in found)


class CiphersTest(Case):
    """Each cipher (RC4 40 and 128, AES-128 and AES-256, with and without object
    streams) over files with annotation, bookmark and metadata strings: fitted
    with the encryption kept and decrypted, the output holds the strings, pages
    and pixels of the same fit of the plain file."""
    SOURCES = ["pdf20ex__PDF_2.0_UTF-8_string_and_annotation.pdf", "pikepdf__outlines.pdf",
               "pypdfsamples__annotated_pdf.pdf"]
    CIPHERS = [
        ("RC4 40", ["40"]),
        ("RC4 128", ["128", "--use-aes=n"]),
        ("AES-128", ["128", "--use-aes=y"]),
        ("AES-256", ["256"]),
        ("AES-256 object streams", ["256", "--", "--object-streams=generate"]),
    ]

    def fitted(self, src, tag, password, *style):
        out = self.path(tag + ".pdf")
        rc, _, err = vellix("fit", "--paper", "a4", *style, "--password", password, "-o", out, src)
        self.assertEqual(rc, 0, err)
        rc, text, err = run("qpdf", "--check", "--password=" + password, out, timeout=120)
        self.assertEqual(rc, 0, text + err)
        return out

    def facts(self, path, password):
        rc, pages, err = run("qpdf", "--show-npages", "--password=" + password, path)
        self.assertEqual(rc, 0, err)
        return int(pages), object_strings(path, password), render(path, password, path[:-4])

    def test_every_cipher_reads_as_the_plain_file(self):
        if not shutil.which("qpdf") or not shutil.which("pdftoppm") or not ARGS.corpus:
            self.skipTest("qpdf, pdftoppm or the corpus missing")
        for n, name in enumerate(self.SOURCES):
            src = os.path.join(ARGS.corpus, "dev", name)
            want = self.facts(self.fitted(src, "plain%d" % n, ""), "")
            self.assertTrue(want[1], "no strings in the output of " + name)
            for c, (cipher, args) in enumerate(self.CIPHERS):
                with self.subTest(name, cipher=cipher):
                    enc = self.path("in%d-%d.pdf" % (n, c))
                    opts = args if "--" in args else args + ["--"]
                    rc, _, err = run("qpdf", "--allow-weak-crypto", "--encrypt", "u", "owner",
                                     *opts, src, enc)
                    self.assertEqual(rc, 0, err)
                    kept = self.fitted(enc, "kept%d-%d" % (n, c), "u")
                    self.assertEqual(encryption_facts(kept, "u"), encryption_facts(enc, "u"))
                    self.assertEqual(self.facts(kept, "u"), want)
                    plain = self.fitted(enc, "dec%d-%d" % (n, c), "u", "--decrypt")
                    self.assertEqual(self.facts(plain, ""), want)

    @staticmethod
    def image_pdf(path, images):
        """A one-page file drawing each of images (width, height, gray bytes), unfiltered."""
        objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
                b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None, None]
        names = b" ".join(b"/Im%d %d 0 R" % (i, 5 + i) for i in range(len(images)))
        objs[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R "
                   b"/Resources << /XObject << " + names + b" >> >> >>")
        ops = b"".join(b"q 100 0 0 100 %d 0 cm /Im%d Do Q " % (110 * i, i) for i in range(len(images)))
        objs[3] = b"<< /Length %d >>\nstream\n" % len(ops) + ops + b"\nendstream"
        for w, h, data in images:
            objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                        b"/DeviceGray /BitsPerComponent 8 /Length %d >>\nstream\n"
                        % (w, h, len(data)) + data + b"\nendstream")
        out, offsets = bytearray(b"%PDF-1.7\n"), []
        for n, body in enumerate(objs, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
        out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
        with open(path, "wb") as f:
            f.write(out)

    def test_large_stream_data_is_encrypted_as_it_is_written(self):
        """Image data long enough to stay where it lies in the input is
        encrypted on its way to the file, several blocks at a time: decrypted
        by qpdf, the output holds it byte for byte, for every cipher and both
        cross-reference styles; a short image beside it too."""
        if not shutil.which("qpdf"):
            self.skipTest("qpdf not installed")
        big = bytes(os.urandom(3001 * 3001))  # past two encryption steps, no multiple of 16
        small = bytes(os.urandom(30 * 30))
        src = self.path("images.pdf")
        self.image_pdf(src, [(3001, 3001, big), (30, 30, small)])
        for c, (cipher, args) in enumerate(self.CIPHERS):
            for style in ([], ["--plain"]):
                with self.subTest(cipher, style=style):
                    enc = self.path("in%d.pdf" % c)
                    opts = args if "--" in args else args + ["--"]
                    rc, _, err = run("qpdf", "--allow-weak-crypto", "--encrypt", "u", "owner",
                                     *opts, src, enc)
                    self.assertEqual(rc, 0, err)
                    kept = self.fitted(enc, "kept%d%d" % (c, len(style)), "u", *style)
                    self.assertEqual(encryption_facts(kept, "u"), encryption_facts(enc, "u"))
                    with open(kept, "rb") as f:
                        self.assertNotIn(big[:4096], f.read())
                    plain = self.path("dec%d%d.pdf" % (c, len(style)))
                    rc, _, err = run("qpdf", "--password=u", "--decrypt",
                                     "--stream-data=uncompress", kept, plain)
                    self.assertEqual(rc, 0, err)
                    with open(plain, "rb") as f:
                        text = f.read()
                    self.assertIn(big, text)
                    self.assertIn(small, text)

    @staticmethod
    def rc4(key, data):
        s, j = list(range(256)), 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 255
            s[i], s[j] = s[j], s[i]
        out, i, j = bytearray(), 0, 0
        for b in data:
            i = (i + 1) & 255
            j = (j + s[i]) & 255
            s[i], s[j] = s[j], s[i]
            out.append(b ^ s[(s[i] + s[j]) & 255])
        return bytes(out)

    def test_a_string_wider_plain_than_encrypted(self):
        """An RC4 string written as raw bytes, whose plain text is all
        backslashes and unpaired parentheses: escaped, it needs about twice
        the room it took in the file."""
        if not shutil.which("qpdf") or not shutil.which("pdftoppm"):
            self.skipTest("qpdf or pdftoppm not installed")
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import crypt_shapes
        src = os.path.join(ARGS.source, "examples", "sample.pdf")
        enc = self.path("rc4.pdf")
        rc, _, err = run("qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128",
                         "--use-aes=n", "--", "--object-streams=disable", src, enc)
        self.assertEqual(rc, 0, err)
        key = crypt_shapes.file_key(enc, "")
        with open(enc, "rb") as f:
            pdf = crypt_shapes.Pdf(f.read())
        info = int(re.search(rb"/Info (\d+) 0 R", pdf.trailer).group(1))
        title = b"\\(" * 12 + b"))" + b"\r\n"
        obj_key = hashlib.md5(key + info.to_bytes(3, "little") + b"\0\0").digest()[:min(16, len(key) + 5)]
        cipher = self.rc4(obj_key, title)
        # A backslash before a CR would join lines: the CR is written as \r.
        literal = b"(" + re.sub(rb"([()\\])", rb"\\\1", cipher).replace(b"\r", b"\\r") + b")"
        obj = pdf.objects[info]
        at = obj.index(b"<<") + 2
        pdf.objects[info] = obj[:at] + b" /Keywords " + literal + obj[at:]
        with open(enc, "wb") as f:
            f.write(pdf.write())
        # qpdf reads the fixture's title as it was meant.
        self.assertIn(title, self.titles(enc))
        for style in ([], ["--decrypt"]):
            with self.subTest(style=style):
                out = self.path("o%d.pdf" % len(style))
                rc, _, err = vellix("fit", "--paper", "a4", *style, "-o", out, enc)
                self.assertEqual(rc, 0, err)
                rc, text, err = run("qpdf", "--check", out, timeout=120)
                self.assertEqual(rc, 0, text + err)
                self.assertEqual(self.titles(out), [title])
                self.assertEqual(render(out, "", self.path("r%d" % len(style))),
                                 render(self.fitted(src, "plain%d" % len(style), ""), "",
                                        self.path("s%d" % len(style))))

    @staticmethod
    def titles(path):
        """The bytes of each /Keywords string of path's objects."""
        return [v[2:].encode("utf-8") if v.startswith("u:") else bytes.fromhex(v[2:])
                for k, v in object_strings(path, "") if k == "/Keywords"]


if __name__ == "__main__":
    try:
        import cryptography  # noqa: F401  (the AES of the unusual shapes)
    except ImportError:
        # The system's interpreter carries the distribution's module.
        if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    parser = argparse.ArgumentParser()
    parser.add_argument("--vellix", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--corpus", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
