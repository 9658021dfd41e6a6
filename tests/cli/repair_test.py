#!/usr/bin/env python3
"""Damaged files the command repairs, checked with qpdf, poppler and pikepdf:
page trees with loops, pages listed twice or written inside /Kids, outline
and field loops; the repairs in --report, --json and the summary line;
--strict; the library's calls still refusing such trees.

Usage: repair_test.py --vellix PATH --library-call PATH --corpus DIR [unittest args]
"""
import os
import subprocess

import cli_support
from cli_support import ARGS, Case, record, records, run, vellix

pikepdf = cli_support.need_pikepdf()



def make_pdf(objs, root=1):
    """A classic file with a correct table: objs is [(number, body text)]."""
    out = b"%PDF-1.7\n"
    offsets = {}
    for num, body in objs:
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + body.encode() + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for i in range(1, size):
        out += b"%010d 00000 n \n" % offsets[i] if i in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, xref)
    return out


def content(text):
    s = "BT /F1 24 Tf 72 700 Td (%s) Tj ET" % text
    return "<< /Length %d >>\nstream\n%s\nendstream" % (len(s), s)


FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def page(contents, parent=2):
    return ("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>" % (parent, contents))


# Each loop shape: the objects, the pages qpdf counts in the output, the words on
# every page, and the start of each repair told.
SHAPES = {
    "node listing itself": (
        [(1, "<< /Type /Catalog /Pages 2 0 R >>"),
         (2, "<< /Type /Pages /Kids [3 0 R 2 0 R 6 0 R] /Count 2 >>"),
         (3, page(4)), (4, content("First")), (5, FONT), (6, page(7)), (7, content("Second"))],
        ["First", "Second"], ["a loop in the page tree broken at object 2"]),
    "loop of three nodes": (
        [(1, "<< /Type /Catalog /Pages 2 0 R >>"),
         (2, "<< /Type /Pages /Kids [3 0 R 8 0 R] /Count 2 >>"),
         (3, page(4)), (4, content("First")), (5, FONT),
         (8, "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R] /Count 1 >>"),
         (9, "<< /Type /Pages /Parent 8 0 R /Kids [6 0 R 10 0 R] /Count 1 >>"),
         (10, "<< /Type /Pages /Parent 9 0 R /Kids [8 0 R] /Count 1 >>"),
         (6, page(7, 9)), (7, content("Second"))],
        ["First", "Second"], ["a loop in the page tree broken at object 8"]),
    "page listed twice": (
        [(1, "<< /Type /Catalog /Pages 2 0 R >>"),
         (2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>"),
         (3, page(4)), (4, content("Twice")), (5, FONT)],
        ["Twice", "Twice"], ["a page listed more than once in the page tree"]),
    "parent pointing elsewhere": (
        [(1, "<< /Type /Catalog /Pages 2 0 R >>"),
         (2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
         (3, page(4, 3)), (4, content("Parent")), (5, FONT)],
        ["Parent"], ["a /Parent naming another node"]),
    "missing kid": (
        [(1, "<< /Type /Catalog /Pages 2 0 R >>"),
         (2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>"),
         (3, page(4)), (4, content("Kept")), (5, FONT)],
        ["Kept"], ["a missing or unreadable object of the page tree left out: object 9"]),
    # The outline A -> B -> C -> A, B's child D whose child is B again; the
    # field f -> g -> (h, f), h -> g.
    "outline and field loops": (
        [(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /AcroForm << /Fields [20 0 R] >> >>"),
         (2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
         (3, page(4)), (4, content("Outline")), (5, FONT),
         (10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >>"),
         (11, "<< /Title (A) /Parent 10 0 R /Next 12 0 R /Dest [3 0 R /Fit] >>"),
         (12, "<< /Title (B) /Parent 10 0 R /Prev 11 0 R /Next 13 0 R /First 14 0 R /Last 14 0 R "
              "/Count 1 /Dest [3 0 R /Fit] >>"),
         (13, "<< /Title (C) /Parent 10 0 R /Prev 12 0 R /Next 11 0 R /Dest [3 0 R /Fit] >>"),
         (14, "<< /Title (D) /Parent 13 0 R /First 12 0 R /Last 12 0 R /Count 1 "
              "/Dest [3 0 R /Fit] >>"),
         (20, "<< /T (f) /Kids [21 0 R] >>"),
         (21, "<< /T (g) /Parent 20 0 R /Kids [22 0 R 20 0 R] >>"),
         (22, "<< /T (h) /Parent 21 0 R /FT /Tx /Kids [21 0 R] >>")],
        ["Outline"],
        ["2 loops in the outline broken (the first: object 12)",
         "2 loops in the form fields' /Kids broken (the first: object 21)",
         "a /Parent naming another item than the one that lists it, set to that one: object 14"]),
}

# The calls write a page listed twice twice, never read /Parent, and leave the
# outline and fields out.
REFUSED_BY_THE_CALLS = {"node listing itself", "loop of three nodes", "missing kid"}


def outline_titles(pdf):
    """The outline as a reader walks it, failing on a repeat."""
    seen, titles = set(), []
    stack = [pdf.Root.Outlines.get("/First")] if "/Outlines" in pdf.Root else []
    while stack:
        item = stack.pop()
        while item is not None:
            assert item.objgen not in seen, "outline loop at %s" % (item.objgen,)
            seen.add(item.objgen)
            titles.append(str(item.Title))
            if "/First" in item:
                stack.append(item.First)
            item = item.get("/Next")
    return titles


def field_names(pdf):
    """Every field reached through /Fields and /Kids, failing on a loop."""
    names = []

    def walk(field, path):
        assert field.objgen not in path, "field loop at %s" % (field.objgen,)
        names.append(str(field.get("/T", "")))
        for kid in field.get("/Kids", []):
            walk(kid, path | {field.objgen})

    if "/AcroForm" in pdf.Root:
        for f in pdf.Root.AcroForm.get("/Fields", []):
            walk(f, frozenset())
    return names


class Case(Case):
    PREFIX = "vellix-repair-"

    def check_output(self, out, words):
        rc, text, err = run(["qpdf", "--check", out])
        self.assertEqual(rc, 0, text + err)
        self.assertNotIn("WARNING", text + err)
        self.assertEqual(run(["qpdf", "--show-npages", out])[1].strip(), str(len(words)))
        for i, word in enumerate(words, 1):
            rc, text, _ = run(["pdftotext", "-f", str(i), "-l", str(i), out, "-"])
            self.assertEqual(rc, 0)
            self.assertIn(word, text, "page %d" % i)


class ShapesTest(Case):
    def test_each_loop_shape_is_repaired_and_told(self):
        for name, (objs, words, repairs) in SHAPES.items():
            with self.subTest(shape=name):
                src = self.path(name.replace(" ", "-") + ".pdf")
                with open(src, "wb") as f:
                    f.write(make_pdf(objs))
                # The library's calls keep refusing the broken page trees.
                lib_rc = subprocess.run([ARGS.library_call, "a4", src, self.path("lib.pdf")],
                                        capture_output=True).returncode
                self.assertEqual(lib_rc != 0, name in REFUSED_BY_THE_CALLS)
                for mode in ([], ["--plain"]):
                    out = self.path("out.pdf")
                    rc, report, err = vellix("fit", "--paper", "a4", *mode, "--report", "-",
                                             "-o", out, src)
                    self.assertEqual(rc, 0, err)
                    told = record(report)["repaired"]
                    self.check_output(out, words)
                    with pikepdf.open(out) as pdf:
                        if name == "outline and field loops" and not mode:
                            self.assertEqual(sorted(outline_titles(pdf)), ["A", "B", "C", "D"])
                            self.assertEqual(field_names(pdf), ["f", "g", "h"])
                    if mode:
                        # The pages alone: the outline and fields are not written.
                        told = [t for t in told if "outline" not in t and "field" not in t
                                and "item" not in t]
                        repairs = [t for t in repairs if "outline" not in t and "field" not in t
                                   and "item" not in t]
                    self.assertEqual(len(told), len(repairs), told)
                    for got, want in zip(told, repairs):
                        self.assertTrue(got.startswith(want), (got, want))


class CorpusTest(Case):
    FILES = {
        # /Count says 2, but the second page is a loop of /Pages nodes: qpdf
        # stops there, mutool draws one page, pdftotext finds one.
        "pdfjs__Pages-tree-refs.pdf": (["Pages loop"],
                                       ["a loop in the page tree broken at object 3"]),
        "qpdf__direct-pages.pdf": (["Potato", "Potato"],
                                   ["2 pages written inside /Kids made objects of their own"]),
    }

    def test_files_every_reader_opens(self):
        for name, (words, repairs) in self.FILES.items():
            with self.subTest(file=name):
                src = os.path.join(ARGS.corpus, "dev", name)
                self.assertNotEqual(subprocess.run(
                    [ARGS.library_call, "a4", src, self.path("lib.pdf")],
                    capture_output=True).returncode, 0)
                for cmd in (["fit", "--paper", "a4"], ["scale", "--percent", "50"]):
                    out = self.path("out.pdf")
                    rc, report, err = vellix(*cmd, "--report", "-", "-o", out, src)
                    self.assertEqual(rc, 0, err)
                    self.assertEqual(record(report)["repaired"], repairs)
                    self.check_output(out, words)
                rc, out, err = vellix("info", "--json", src)
                self.assertEqual(rc, 0, err)
                self.assertEqual(len([l for l in records(out) if l["type"] == "page"]), len(words))


class StrictTest(Case):
    def test_strict_fails_a_repaired_file_and_writes_nothing(self):
        src = os.path.join(ARGS.corpus, "dev", "qpdf__direct-pages.pdf")
        sound = os.path.join(ARGS.source, "examples", "sample.pdf")
        outdir = self.path("out")
        rc, out, err = vellix("fit", "--paper", "a4", "--strict", "--json", "--outdir", outdir,
                              src, sound)
        self.assertEqual(rc, 1)
        self.assertIn("refused with --strict", err)
        self.assertIn("2 pages written inside /Kids made objects of their own", err)
        self.assertEqual(sorted(os.listdir(outdir)), ["sample.pdf"])
        lines = records(out)
        self.assertIn("--strict", lines[0]["error"])
        self.assertEqual(lines[1]["repaired"], [])
        self.assertRegex(err, r"vellix: 1 file done, 1 failed, \d+\.\d\d s\n$")
        for cmd in (["size"], ["info"], ["fit", "--paper", "a4", "--dry-run"]):
            rc, _, err = vellix(*cmd, "--strict", src)
            self.assertEqual(rc, 1, cmd)
            self.assertIn("refused with --strict", err)
            self.assertEqual(vellix(*cmd, src)[0], 0, cmd)

    def test_summary_counts_repaired_files_and_json_lists_them(self):
        src = os.path.join(ARGS.corpus, "dev", "pdfjs__Pages-tree-refs.pdf")
        sound = os.path.join(ARGS.source, "examples", "sample.pdf")
        rc, out, err = vellix("scale", "--percent", "50", "--json", "--verbose", "--outdir",
                              self.path("out"), src, sound)
        self.assertEqual(rc, 0, err)
        lines = records(out)
        self.assertEqual(lines[0]["repaired"], ["a loop in the page tree broken at object 3"])
        self.assertEqual(lines[1]["repaired"], [])
        self.assertIn("; repaired: a loop in the page tree broken at object 3", err)
        self.assertRegex(err, r"vellix: 2 files done, 0 failed, 1 repaired, \d+\.\d\d s\n$")


if __name__ == "__main__":
    cli_support.main("--library-call", "--source")
