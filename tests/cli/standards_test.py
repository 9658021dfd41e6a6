#!/usr/bin/env python3
"""What a file claims stays true in the command's output, read back with
pikepdf and qpdf on the real corpus: PDF/A keeps its claim and its rules
(classic table, no object streams, its version, output intents), PDF/X keeps
its claim with every page's trim box mapped, a claim the output breaks is
removed and reported, the version is never lowered and every output carries a
reproducible /ID whose first string is the input's.

Usage: standards_test.py --vellix PATH --corpus DIR [unittest args]
"""
import os
import re
import subprocess

import cli_support
from cli_support import ARGS, Case, corpus_file, record, vellix

pikepdf = cli_support.need_pikepdf()

TOL = 0.01  # points
PDFA = "pypdfsamples__crazyones-pdfa.pdf"
PDFX = "pikepdf__pdfx.pdf"
# Ways of writing that every claim must survive: fit (shrunk, and turned
# paper) and scale.
RUNS = {
    "fit": ["fit", "--paper", "a5"],
    "scale": ["scale", "--percent", "70"],
    "fit-landscape": ["fit", "--paper", "a4-l"],
}


corpus = corpus_file


def read(path):
    with open(path, "rb") as f:
        return f.read()


def header_version(path):
    with open(path, "rb") as f:
        m = re.match(rb"%PDF-(\d\.\d)", f.read(16))
    return m.group(1).decode() if m else None


def ids(pdf):
    return [bytes(x) for x in pdf.trailer.get("/ID", [])]


def placement(page):
    """The output page's matrix as it draws the input page."""
    text = page.obj.Contents.read_bytes().decode("latin-1")
    m = re.search(r"q (\S+) 0 0 (\S+) (\S+) (\S+) cm /F0 Do", text)
    s, tx, ty = float(m.group(1)), float(m.group(3)), float(m.group(4))
    a, b, c, d, e, f = [float(v) for v in page.obj.Resources.XObject.F0.get(
        "/Matrix", [1, 0, 0, 1, 0, 0])]
    return [a * s, b * s, c * s, d * s, e * s + tx, f * s + ty]


def map_rect(m, r):
    x0, y0, x1, y1 = r
    pts = [(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5])
           for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1))]
    return [min(p[0] for p in pts), min(p[1] for p in pts),
            max(p[0] for p in pts), max(p[1] for p in pts)]


def qpdf_check(path, password=""):
    p = subprocess.run(["qpdf", f"--password={password}", "--check", path],
                       capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


class Case(Case):
    PREFIX = "vellix-standards-"

    def write(self, src, run, *extra, name="out.pdf"):
        out = self.path(name)
        rc, stdout, err = vellix(*RUNS[run], *extra, "--report", "-", "-o", out, src)
        self.assertEqual(rc, 0, err)
        code, text = qpdf_check(out, next((extra[i + 1] for i, a in enumerate(extra)
                                           if a == "--password"), ""))
        self.assertEqual(code, 0, text)
        return out, record(stdout)

    def encrypted_copy(self, name, *qpdf_args):
        out = self.path("enc-" + name)
        subprocess.run(["qpdf", "--encrypt", *qpdf_args, "--", corpus(name), out], check=True)
        return out

    def dropped(self, report):
        return {d["part"]: d["why"] for d in report["dropped"]}


class PdfATest(Case):
    def test_pdfa_1_keeps_its_claim_and_its_rules(self):
        src = corpus(PDFA)
        with pikepdf.open(src) as pdf, pdf.open_metadata() as meta:
            self.assertEqual(meta.pdfa_status, "1B")
            title = meta.get("dc:title")
        for run in RUNS:
            with self.subTest(run=run):
                out, report = self.write(src, run)
                raw = read(out)
                # PDF/A-1: a classic table, no object streams, the input's version.
                self.assertEqual(header_version(out), "1.4")
                self.assertNotIn(b"/ObjStm", raw)
                self.assertNotIn(b"/XRef", raw)
                self.assertRegex(raw, rb"\nxref\n0 \d+\n")
                with pikepdf.open(out) as pdf:
                    self.assertIn("/OutputIntents", pdf.Root)
                    self.assertEqual(pdf.Root.OutputIntents[0].S, "/GTS_PDFA1")
                    self.assertIn("/DestOutputProfile", pdf.Root.OutputIntents[0])
                    with pdf.open_metadata() as meta:
                        self.assertEqual(meta.pdfa_status, "1B")
                        self.assertEqual(meta.get("dc:title"), title)
                    self.assertEqual(len(ids(pdf)), 2)
                self.assertNotIn("PDF/A claim", self.dropped(report))

    def test_drop_metadata_removes_the_claim_and_says_so(self):
        out, report = self.write(corpus(PDFA), "fit", "--drop", "metadata")
        with pikepdf.open(out) as pdf:
            self.assertNotIn("/Metadata", pdf.Root)
            with pdf.open_metadata() as meta:
                self.assertEqual(meta.pdfa_status, "")
        self.assertIn("metadata", self.dropped(report)["PDF/A claim"])

    def test_encryption_kept_removes_the_claim_from_the_xmp(self):
        src = self.encrypted_copy(PDFA, "u", "o", "128", "--use-aes=y")
        with pikepdf.open(corpus(PDFA)) as pdf, pdf.open_metadata() as meta:
            kept = {k: str(v) for k, v in meta.items() if not k.startswith("{http://www.aiim")}
        out, report = self.write(src, "fit", "--password", "u")
        with pikepdf.open(out, password="u") as pdf:
            self.assertTrue(pdf.is_encrypted)
            with pdf.open_metadata() as meta:
                self.assertEqual(meta.pdfa_status, "")
                self.assertNotIn("pdfaid:part", str(meta))
                # Everything else the metadata said stays.
                self.assertEqual({k: str(v) for k, v in meta.items()}, kept)
            # The output keeps the /ID its key was made with.
            with pikepdf.open(src, password="u") as enc:
                self.assertEqual(ids(pdf), ids(enc))
        self.assertIn("encrypted", self.dropped(report)["PDF/A claim"])
        # Written plain, the claim holds again.
        out, report = self.write(src, "fit", "--password", "u", "--decrypt", name="plain.pdf")
        with pikepdf.open(out) as pdf, pdf.open_metadata() as meta:
            self.assertEqual(meta.pdfa_status, "1B")
        self.assertNotIn("PDF/A claim", self.dropped(report))


    def test_level_a_without_its_structure_tree_claims_level_b(self):
        src = self.path("a1a.pdf")
        with pikepdf.open(corpus(PDFA)) as pdf:
            with pdf.open_metadata(set_pikepdf_as_editor=False) as meta:
                meta["pdfaid:conformance"] = "A"
            pdf.Root.StructTreeRoot = pdf.make_indirect(
                pikepdf.Dictionary(Type=pikepdf.Name.StructTreeRoot, K=pikepdf.Array()))
            pdf.Root.MarkInfo = pikepdf.Dictionary(Marked=True)
            pdf.save(src)
        out, report = self.write(src, "fit")
        with pikepdf.open(out) as pdf, pdf.open_metadata() as meta:
            if "/StructTreeRoot" in pdf.Root:
                # The tree is kept: so is level A.
                self.assertEqual(meta.pdfa_status, "1A")
                self.assertNotIn("PDF/A level A claim", self.dropped(report))
            else:
                self.assertEqual(meta.pdfa_status, "1B")
                self.assertIn("structure tree", self.dropped(report)["PDF/A level A claim"])


class PdfXTest(Case):
    def test_pdfx_keeps_its_claim_and_every_page_its_trim_box(self):
        src = corpus(PDFX)
        with pikepdf.open(src) as pdf:
            trims = [[float(v) for v in p.obj.TrimBox] for p in pdf.pages]
            bleeds = [[float(v) for v in p.obj.BleedBox] if "/BleedBox" in p.obj else None
                      for p in pdf.pages]
        for run in RUNS:
            with self.subTest(run=run):
                out, report = self.write(src, run)
                with pikepdf.open(out) as pdf:
                    self.assertIn("/OutputIntents", pdf.Root)
                    self.assertEqual(pdf.trailer.Info.GTS_PDFXVersion, "PDF/X-4")
                    with pdf.open_metadata() as meta:
                        self.assertEqual(meta.pdfx_status, "PDF/X-4")
                    self.assertEqual(len(pdf.pages), len(trims))
                    for page, trim, bleed in zip(pdf.pages, trims, bleeds):
                        m = placement(page)
                        got = [float(v) for v in page.obj.TrimBox]
                        for g, w in zip(got, map_rect(m, trim)):
                            self.assertAlmostEqual(g, w, delta=TOL)
                        media = [float(v) for v in page.MediaBox]
                        self.assertTrue(media[0] - TOL <= got[0] and got[2] <= media[2] + TOL)
                        self.assertTrue(media[1] - TOL <= got[1] and got[3] <= media[3] + TOL)
                        if bleed:
                            for g, w in zip([float(v) for v in page.obj.BleedBox],
                                            map_rect(m, bleed)):
                                self.assertAlmostEqual(g, w, delta=TOL)
                self.assertNotIn("PDF/X claim", self.dropped(report))

    def test_encryption_kept_removes_the_claim_from_xmp_and_info(self):
        src = self.encrypted_copy(PDFX, "", "o", "256")
        out, report = self.write(src, "fit")
        with pikepdf.open(out) as pdf:
            self.assertTrue(pdf.is_encrypted)
            self.assertNotIn("/GTS_PDFXVersion", pdf.trailer.Info)
            with pdf.open_metadata() as meta:
                self.assertEqual(meta.pdfx_status, "")
        self.assertIn("encrypted", self.dropped(report)["PDF/X claim"])


class VersionAndIdTest(Case):
    def test_pdf_2_0_stays_2_0(self):
        names = sorted(n for n in os.listdir(os.path.join(ARGS.corpus, "dev"))
                       if n.startswith("pdf20ex__"))
        self.assertGreater(len(names), 2)
        for name in names:
            for run in RUNS:
                with self.subTest(file=name, run=run):
                    out, _ = self.write(corpus(name), run)
                    self.assertEqual(header_version(out), "2.0")
        # Encrypted, too.
        src = self.encrypted_copy(names[0], "", "o", "256")
        out, _ = self.write(src, "fit", name="enc.pdf")
        self.assertEqual(header_version(out), "2.0")

    def test_catalog_version_is_kept_and_never_lowered(self):
        src = self.path("in.pdf")
        with pikepdf.open(corpus(PDFA)) as pdf:
            del pdf.Root["/Metadata"]  # not PDF/A any more
            pdf.Root.Version = pikepdf.Name("/1.7")
            pdf.save(src, force_version="1.3")
        self.assertEqual(header_version(src), "1.3")
        for run in RUNS:
            with self.subTest(run=run):
                out, _ = self.write(src, run)
                self.assertEqual(header_version(out), "1.7")
                with pikepdf.open(out) as pdf:
                    self.assertEqual(pdf.Root.Version, "/1.7")
                    self.assertEqual(pdf.pdf_version, "1.7")

    def test_id_keeps_the_first_string_and_is_reproducible(self):
        cases = [PDFA, PDFX, "pdf20ex__Simple_PDF_2.0_file.pdf"]
        for name in cases:
            with pikepdf.open(corpus(name)) as pdf:
                first = ids(pdf)[0]
            for run in RUNS:
                with self.subTest(file=name, run=run):
                    a, _ = self.write(corpus(name), run, name="a.pdf")
                    b, _ = self.write(corpus(name), run, name="b.pdf")
                    self.assertEqual(read(a), read(b))
                    with pikepdf.open(a) as pdf:
                        got = ids(pdf)
                    self.assertEqual(got[0], first)
                    self.assertEqual(len(got[1]), 16)
        # Outputs of other pages or sizes are other versions of the document.
        a, _ = self.write(corpus(PDFA), "fit", name="a.pdf")
        b, _ = self.write(corpus(PDFA), "scale", name="b.pdf")
        with pikepdf.open(a) as pa, pikepdf.open(b) as pb:
            self.assertEqual(ids(pa)[0], ids(pb)[0])
            self.assertNotEqual(ids(pa)[1], ids(pb)[1])

    def test_input_without_id_gets_one(self):
        src = self.path("noid.pdf")
        with pikepdf.open(corpus(PDFA)) as pdf:
            pdf.save(src, static_id=True)
        raw = read(src)
        # Leave the trailer without /ID (the same length, so offsets hold).
        src2 = self.path("noid2.pdf")
        with open(src2, "wb") as f:
            f.write(re.sub(rb"/ID \[<[0-9a-f]+><[0-9a-f]+>\]", lambda m: b" " * len(m.group(0)),
                           raw))
        with pikepdf.open(src2) as pdf:
            self.assertNotIn("/ID", pdf.trailer)
        out, _ = self.write(src2, "fit")
        with pikepdf.open(out) as pdf:
            got = ids(pdf)
        self.assertEqual(len(got), 2)
        self.assertEqual(len(got[0]), 16)


if __name__ == "__main__":
    cli_support.main()
