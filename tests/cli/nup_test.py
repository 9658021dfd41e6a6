#!/usr/bin/env python3
"""Several pages on one sheet, read back with MuPDF's text (mutool draw -F
stext), pikepdf and poppler: every page's words and links in the right cell of
the right sheet, bookmarks and links to the sheet holding their page, the
sheet turned to suit the pages, booklet order with its blanks, duplex, binding
and signatures, the report and --dry-run, the refusals; renders of corpus
files against a fit of the same page to the cell's size.

Usage: nup_test.py --vellix PATH --corpus DIR [unittest args]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

try:
    import pikepdf
except ImportError:
    # The system's interpreter carries the distribution's pikepdf.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("pikepdf is missing: install python3-pikepdf")
    sys.exit(77)

ARGS = None
A4 = (595.28, 841.89)
PAGE = (595.0, 842.0)  # the made document's pages
TOL = 0.05  # points


def vellix(*argv):
    p = subprocess.run([ARGS.vellix, *argv], capture_output=True, timeout=600)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def made_document(path, pages=8):
    """pages pages, each showing "WordN" with a link over it to the next page
    (the last to the first), an outline item to page 5 and page labels."""
    w, h = PAGE
    first = 10
    nums = [first + 3 * i for i in range(pages)]
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R "
           b"/PageLabels << /Nums [0 << /S /r >>] >> >>",
        2: ("<< /Type /Pages /Kids [%s] /Count %d >>"
            % (" ".join("%d 0 R" % n for n in nums), pages)).encode(),
        3: b"<< /Type /Outlines /First 4 0 R /Last 4 0 R /Count 1 >>",
        4: ("<< /Title (Five) /Parent 3 0 R /Dest [%d 0 R /XYZ 100 730 0] >>"
            % nums[min(4, pages - 1)]).encode(),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }
    for i, n in enumerate(nums):
        text = ("BT /F1 24 Tf 100 700 Td (Word%d) Tj ET" % (i + 1)).encode()
        objs[n + 1] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text)
        objs[n + 2] = ("<< /Type /Annot /Subtype /Link /Rect [95 690 250 730] /Border [0 0 0] "
                       "/Dest [%d 0 R /XYZ 100 730 0] >>" % nums[(i + 1) % pages]).encode()
        objs[n] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] /Contents %d 0 R "
                   "/Resources << /Font << /F1 5 0 R >> >> /Annots [%d 0 R] >>"
                   % (w, h, n + 1, n + 2)).encode()
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for k in sorted(objs):
        offsets[k] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (k, objs[k])
    size = max(objs) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for k in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[k]) if k in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


def sheet_words(path):
    """Per sheet: (text, centre in PDF coordinates, direction) of every line,
    as MuPDF reads them."""
    p = subprocess.run(["mutool", "draw", "-F", "stext", "-o", "-", path],
                       capture_output=True, check=True, timeout=120)
    sheets = []
    for page in ET.fromstring(p.stdout).iter("page"):
        height = float(page.get("height"))
        lines = []
        for line in page.iter("line"):
            text = "".join(c.get("c", "") for c in line.iter("char"))
            x0, y0, x1, y1 = map(float, line.get("bbox").split())
            lines.append((text, ((x0 + x1) / 2, height - (y0 + y1) / 2), line.get("dir")))
        sheets.append(lines)
    return sheets


def inside(point, rect, tol=TOL):
    x, y = point
    x0, y0, x1, y1 = rect
    return x0 - tol <= x <= x1 + tol and y0 - tol <= y <= y1 + tol


def grid_cell(sheet_w, sheet_h, cols, rows, k, order="row-first"):
    """The rectangle of the k-th cell to fill: reading order, left to right
    then down; column-first, down then right; right-to-left."""
    col, row = k % cols, k // cols
    if order == "column-first":
        col, row = k // rows, k % rows
    if order == "right-to-left":
        col = cols - 1 - col
    w, h = sheet_w / cols, sheet_h / rows
    return (col * w, sheet_h - (row + 1) * h, (col + 1) * w, sheet_h - row * h)


def check_ok(test, path):
    p = subprocess.run(["qpdf", "--check", path], capture_output=True, timeout=120)
    test.assertIn(p.returncode, (0, 3), p.stdout.decode() + p.stderr.decode())
    test.assertNotIn(b"ERROR", p.stdout + p.stderr)


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.d8 = self.path("d8.pdf")
        made_document(self.d8, 8)

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def make(self, *argv, src=None):
        out = self.path("out-%d.pdf" % len(os.listdir(self.dir.name)))
        rc, _, err = vellix(*argv, "-o", out, src or self.d8)
        self.assertEqual(rc, 0, err)
        check_ok(self, out)
        return out


class SheetsTest(Case):
    def test_words_and_links_land_in_their_cells(self):
        for grid, order in (("2x2", "row-first"), ("3x1", "column-first"),
                            ("2x1", "right-to-left")):
            with self.subTest(grid=grid, order=order):
                cols, rows = map(int, grid.split("x"))
                out = self.make("nup", "--grid", grid, "--order", order, "--paper", "a4",
                                "--orientation", "portrait")
                per = cols * rows
                words = sheet_words(out)
                pdf = pikepdf.open(out)
                sheets = list(pdf.pages)
                self.assertEqual(len(sheets), (8 + per - 1) // per)
                index = {s.objgen: k for k, s in enumerate(sheets)}
                for i in range(8):
                    cell = grid_cell(*A4, cols, rows, i % per, order)
                    lines = [c for t, c, _ in words[i // per] if t == "Word%d" % (i + 1)]
                    self.assertEqual(len(lines), 1, (i, words[i // per]))
                    self.assertTrue(inside(lines[0], cell), (i, lines[0], cell))
                    # The link over the word, leading to the sheet and the
                    # cell of the next page.
                    links = [a for a in sheets[i // per].get("/Annots", [])
                             if inside(lines[0], [float(v) for v in a.Rect])]
                    self.assertEqual(len(links), 1, i)
                    self.assertEqual(links[0].P.objgen, sheets[i // per].objgen)
                    dest = links[0].Dest
                    j = (i + 1) % 8
                    self.assertEqual(index[dest[0].objgen], j // per)
                    self.assertTrue(inside((float(dest[2]), float(dest[3])),
                                           grid_cell(*A4, cols, rows, j % per, order)))
                # The bookmark goes to the sheet holding page 5, inside its cell.
                item = pdf.Root.Outlines.First
                self.assertEqual(index[item.Dest[0].objgen], 4 // per)
                self.assertTrue(inside((float(item.Dest[2]), float(item.Dest[3])),
                                       grid_cell(*A4, cols, rows, 4 % per, order)))

    def test_the_sheet_turns_to_suit_the_pages(self):
        for extra, size, sheets in (([], (841.89, 595.28), 4),
                                    (["--orientation", "portrait"], A4, 4),
                                    (["--grid", "2x2"], A4, 2)):
            with self.subTest(extra=extra):
                argv = ["nup", "--grid", "2x1", "--paper", "a4"]
                if "--grid" in extra:
                    argv = ["nup", "--paper", "a4"]
                pdf = pikepdf.open(self.make(*argv, *extra))
                self.assertEqual(len(pdf.pages), sheets)
                for page in pdf.pages:
                    box = [float(v) for v in page.MediaBox]
                    self.assertAlmostEqual(box[2], size[0], places=2)
                    self.assertAlmostEqual(box[3], size[1], places=2)

    def test_booklet_order_blanks_duplex_binding_and_signatures(self):
        d6 = self.path("d6.pdf")
        made_document(d6, 6)
        W, H = 841.89, 595.28
        left, right = (0, 0, W / 2, H), (W / 2, 0, W, H)
        for src, extra, sides in (
                (d6, [], [(None, 1), (2, None), (6, 3), (4, 5)]),
                (self.d8, ["--binding", "right"], [(1, 8), (7, 2), (3, 6), (5, 4)]),
                (self.d8, ["--signature", "1"], [(4, 1), (2, 3), (8, 5), (6, 7)]),
                # A short-edge duplex: the backs turned, their halves swapped.
                (self.d8, ["--duplex", "short"], [(8, 1), (7, 2), (6, 3), (5, 4)])):
            with self.subTest(extra=extra, pages=len(sides) * 2):
                out = self.make("booklet", "--paper", "a4", *extra, src=src)
                words = sheet_words(out)
                pdf = pikepdf.open(out)
                self.assertEqual(len(words), len(sides))
                for k, (l, r) in enumerate(sides):
                    found = {t: (c, d) for t, c, d in words[k]}
                    self.assertEqual(len(found), (l is not None) + (r is not None), found)
                    for page, half in ((l, left), (r, right)):
                        if page is None:
                            continue
                        centre, direction = found["Word%d" % page]
                        self.assertTrue(inside(centre, half), (k, page, centre))
                        upside_down = "--duplex" in extra and k % 2 == 1
                        self.assertEqual(direction, "-1 0" if upside_down else "1 0")
                    # Blank halves are truly empty: nothing drawn there.
                    xobjects = pdf.pages[k].Resources.get("/XObject", {})
                    self.assertEqual(len(xobjects), (l is not None) + (r is not None))

    def test_each_form_is_written_once_however_often_placed(self):
        out = self.make("nup", "--grid", "2x2", "--paper", "a4", "--pages", "1,1,1,1,2")
        pdf = pikepdf.open(out)
        first = pdf.pages[0].Resources.XObject
        forms = {first[k].objgen for k in first.keys()}
        self.assertEqual(len(forms), 1)
        self.assertEqual(len(pdf.pages), 2)
        self.assertEqual([t for t, _, _ in sheet_words(out)[0]], ["Word1"] * 4)

    def test_classic_output_and_flattened_annotations(self):
        # A classic table lists every number: the ones no sheet took too.
        for extra in (["--plain"], ["--annotations", "flatten"]):
            with self.subTest(extra=extra):
                out = self.make("nup", "--grid", "2x2", "--paper", "a4", *extra)
                words = sheet_words(out)
                self.assertEqual([t for t, _, _ in words[1]], ["Word5", "Word6", "Word7", "Word8"])
                pdf = pikepdf.open(out)
                self.assertFalse(any("/Annots" in p for p in pdf.pages))
                if "--plain" in extra:
                    with open(out, "rb") as f:
                        self.assertIn(b"\nxref\n", f.read())

    def test_frames_margins_and_gaps(self):
        out = self.make("nup", "--grid", "2x1", "--paper", "a4", "--margin", "10mm",
                        "--gap", "20pt", "--frame")
        pdf = pikepdf.open(out)
        ops = pdf.pages[0].Contents.read_bytes().decode()
        self.assertEqual(ops.count(" re S"), 2)
        m = 10 / 25.4 * 72
        cell_w = (841.89 - 2 * m - 20) / 2
        self.assertIn("%.4f" % m, ops.replace(".0000", ""))
        words = sheet_words(out)[0]
        second = [c for t, c, _ in words if t == "Word2"][0]
        self.assertGreater(second[0], m + cell_w + 20)

    def test_report_json_and_dry_run(self):
        out = self.path("r.pdf")
        rc, text, err = vellix("booklet", "--paper", "a4", "--json", "--report",
                               self.path("report.jsonl"), "-o", out, self.d8)
        self.assertEqual(rc, 0, err)
        line = [json.loads(t) for t in text.strip().splitlines()
                if json.loads(t)["type"] == "file"][0]
        self.assertEqual(line["sheets"], 4)
        self.assertEqual(line["cells"][0], {"page": 1, "sheet": 1, "cell": 2})
        self.assertEqual(line["cells"][7], {"page": 8, "sheet": 1, "cell": 1})
        with open(self.path("report.jsonl")) as f:
            report = json.loads(f.readline())
        self.assertIn({"part": "page labels", "why": "a sheet holds several pages"},
                      report["dropped"])
        self.assertEqual(report["links"], 8)
        self.assertEqual(report["cells"], line["cells"])
        self.assertEqual(report["outline_items"], 1)

        planned = self.path("never.pdf")
        rc, text, err = vellix("nup", "--grid", "2x2", "--paper", "a4", "--dry-run",
                               "--pages", "3-6", self.d8)
        self.assertEqual(rc, 0, err)
        lines = text.strip().splitlines()
        self.assertEqual(len(lines), 4)
        self.assertIn("d8.pdf page 3 -> 1: ", lines[0])
        self.assertTrue(lines[0].endswith(", sheet 1 of 1, cell 1"), lines[0])
        self.assertTrue(lines[3].endswith(", sheet 1 of 1, cell 4"), lines[3])
        rc, text, _ = vellix("nup", "--grid", "2x2", "--paper", "a4", "--dry-run", "--json",
                             self.d8)
        cells = [json.loads(t) for t in text.strip().splitlines()]
        self.assertEqual([(c["type"], c["input_page"], c["sheet"], c["cell"]) for c in cells[4:6]],
                         [("page", 5, 2, 1), ("page", 6, 2, 2)])
        self.assertFalse(os.path.exists(planned))

    def test_refusals(self):
        empty = self.path("empty.pdf")
        with open(empty, "wb") as f:
            f.write(b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                    b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                    b"trailer\n<< /Root 1 0 R >>\n%%EOF\n")
        out = self.path("refused.pdf")
        for argv, rc, words in (
                (["nup", "--grid", "0x2", "--paper", "a4"], 2, "a grid of 0 cells"),
                (["nup", "--grid", "2", "--paper", "a4"], 2, "expected columns x rows"),
                (["nup", "--paper", "a4"], 2, "nup needs --grid CxR"),
                (["nup", "--grid", "100x100", "--size", "50x50pt"], 2, "under 1 pt"),
                (["nup", "--grid", "2x1", "--paper", "a4", "--margin", "300pt"], 2, "under 1 pt"),
                (["booklet", "--paper", "a4", "--signature", "3"], 2,
                 "a signature of 3 sheets holds 12 pages; the document has 8 pages"),
                (["booklet", "--paper", "a4", "--grid", "2x1"], 2, "does not apply"),
                (["nup", "--grid", "2x1", "--paper", "a4", "--duplex", "short"], 2,
                 "does not apply"),
                (["booklet", "--paper", "a4", "--duplex", "sideways"], 2, "long, short")):
            with self.subTest(argv=argv):
                got, _, err = vellix(*argv, "-o", out, self.d8)
                self.assertEqual(got, rc, err)
                self.assertIn(words, err)
                self.assertFalse(os.path.exists(out))
        got, _, err = vellix("nup", "--grid", "2x1", "--paper", "a4", "-o", out, empty)
        self.assertEqual(got, 1)
        self.assertIn("the document has no pages", err)
        self.assertFalse(os.path.exists(out))


class CorpusTest(Case):
    def corpus(self, name):
        path = os.path.join(ARGS.corpus, "dev", name)
        if not os.path.exists(path):
            self.skipTest("no corpus file " + name)
        return path

    def pixels(self, path, page):
        p = subprocess.run(["pdftoppm", "-r", "72", "-f", str(page), "-l", str(page), "-gray",
                            path], capture_output=True, check=True, timeout=120)
        data = p.stdout
        # "P5\nW H\n255\n" then the bytes.
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        w, h = int(fields[1]), int(fields[2])
        return w, h, data[at + 1:at + 1 + w * h]

    def test_cells_render_as_a_fit_to_the_cell(self):
        # A 400 x 300 pt sheet of 2x1 cells, 200 x 300 pt: whole pixels at
        # 72 dpi, so each cell of the sheet is the page fitted to 200 x 300.
        # Text pages, pages of mixed sizes, turned pages, annotations drawn
        # into the sheet over content kept as stored.
        for name, extra in (("pdfjs__tracemonkey.pdf", []),
                            ("gen__gs-mixed-paper-sizes.pdf", []),
                            ("qpdf__rotated.pdf", []),
                            ("fmtcorpus__simple-annotated-in-adobe-x.pdf",
                             ["--annotations", "flatten"])):
            src = self.corpus(name)
            with pikepdf.open(src) as pdf:
                count = min(2, len(pdf.pages))
            pages = "1-%d" % count
            with self.subTest(name=name):
                sheet = self.make("nup", "--grid", "2x1", "--size", "400x300pt",
                                  "--orientation", "landscape", "--pages", pages, *extra,
                                  src=src)
                fitted = self.make("fit", "--size", "200x300pt", "--pages", pages, *extra,
                                   src=src)
                sw, sh, sp = self.pixels(sheet, 1)
                self.assertEqual((sw, sh), (400, 300))
                for half in range(count):
                    fw, fh, fp = self.pixels(fitted, half + 1)
                    self.assertEqual((fw, fh), (200, 300))
                    # The page shows something to compare.
                    self.assertGreater(sum(1 for v in fp if v < 200), 40, (name, half))
                    diff = 0
                    for y in range(300):
                        row = sp[y * sw + half * 200:y * sw + half * 200 + 200]
                        diff += sum(abs(a - b) for a, b in zip(row, fp[y * 200:y * 200 + 200]))
                    self.assertLess(diff / (200 * 300), 2.0, (name, half))

    def test_an_encrypted_input_stays_encrypted(self):
        out = self.make("booklet", "--paper", "a4",
                        src=self.corpus("fmtcorpus__encryption_nocopy.pdf"))
        with pikepdf.open(out) as pdf:
            self.assertTrue(pdf.is_encrypted)
            self.assertEqual(len(pdf.pages), 2)  # one page, padded to four

    def test_structure_elements_point_at_the_sheets(self):
        for name in ("gen__distiller-contents-array.pdf", "pdfjs__160F-2019.pdf"):
            with self.subTest(name=name):
                out = self.make("nup", "--grid", "2x2", "--paper", "a4", src=self.corpus(name))
                pdf = pikepdf.open(out)
                sheets = {p.objgen for p in pdf.pages}
                forms = {x.objgen for p in pdf.pages
                         for _, x in p.Resources.get("/XObject", {}).items()}
                on_sheets = in_forms = 0
                stack, seen = [pdf.Root.StructTreeRoot], set()
                while stack:
                    e = stack.pop()
                    if not isinstance(e, pikepdf.Dictionary) or (e.is_indirect and
                                                                 e.objgen in seen):
                        continue
                    if e.is_indirect:
                        seen.add(e.objgen)
                    if "/Pg" in e:
                        self.assertIn(e.Pg.objgen, sheets)
                        on_sheets += 1
                    if "/Stm" in e:
                        # Marked content lies in the page's form on the sheet.
                        self.assertIn(e.Stm.objgen, forms)
                        in_forms += 1
                    k = e.get("/K")
                    if isinstance(k, pikepdf.Array):
                        stack.extend(k)
                    elif isinstance(k, pikepdf.Dictionary):
                        stack.append(k)
                self.assertGreater(on_sheets, 100)
                self.assertGreater(in_forms, 100)

    def test_what_a_fit_keeps_is_kept_per_cell(self):
        names = [n for n in sorted(os.listdir(os.path.join(ARGS.corpus, "dev")))
                 if n.endswith(".pdf")]
        checked = 0
        for name in names:
            src = os.path.join(ARGS.corpus, "dev", name)
            fit_out, nup_out = self.path("f.pdf"), self.path("n.pdf")
            rc1, t1, _ = vellix("fit", "--paper", "a4", "--report", "-", "-o", fit_out, src)
            rc2, t2, err = vellix("nup", "--grid", "2x2", "--paper", "a4", "--report", "-",
                                  "-o", nup_out, src)
            self.assertEqual(rc1, rc2, (name, err))
            if rc1 != 0:
                continue
            check_ok(self, nup_out)
            a, b = json.loads(t1.splitlines()[0]), json.loads(t2.splitlines()[0])
            for key in ("annotations", "links", "destinations", "destinations_lost",
                        "outline_items", "fields"):
                self.assertEqual(a[key], b[key], (name, key))
            with pikepdf.open(fit_out) as f, pikepdf.open(nup_out) as n:
                self.assertEqual(len(n.pages), (len(f.pages) + 3) // 4, name)
                annots = sum(len(p.get("/Annots", [])) for p in f.pages)
                self.assertEqual(sum(len(p.get("/Annots", [])) for p in n.pages), annots, name)
                sheets = {p.objgen for p in n.pages}
                for p in n.pages:
                    for a in p.get("/Annots", []):
                        if "/P" in a:
                            self.assertIn(a.P.objgen, sheets, name)
            checked += 1
        self.assertGreater(checked, 40)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vellix", required=True)
    parser.add_argument("--corpus", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
