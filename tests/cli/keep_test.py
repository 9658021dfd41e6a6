#!/usr/bin/env python3
"""What the command keeps of a document, read back with pikepdf on the real
corpus: outlines, destinations, links and their rectangles under the page's
placement, form fields, page labels and the title; --plain against the
library's own calls; --report, --annotations and --drop.

Usage: keep_test.py --vellix PATH --library-call PATH --corpus DIR [unittest args]
"""
import concurrent.futures
import csv
import os
import re
import subprocess

import cli_support
from cli_support import ARGS, Case, record, records, vellix

pikepdf = cli_support.need_pikepdf()

TOL = 0.01  # points
# The corpus files whose kept parts are known to differ from what pikepdf
# reads, with the reason.
KNOWN = {
    "qpdf__delete-and-reuse.pdf": "an update frees the outline's objects; the loader finds "
                                  "objects by scanning, so it still reads the freed outline",
    "qpdf__xref-compressed-in-compressed.pdf": "its cross-reference stream lies inside an object "
                                               "stream: pikepdf resolves none of its outline or "
                                               "labels, the object scan finds them",
}
WORKERS = 4


def corpus_rows(encrypted=True):
    with open(os.path.join(ARGS.corpus, "manifest.tsv"), newline="") as f:
        return [r for r in csv.DictReader(f, delimiter="\t")
                if r["set"] == "dev" and (encrypted or r["encrypted"] != "yes")
                and r["file"] != "qpdf__shared-unnamed-field.pdf"]


def in_parallel(fn, items):
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        return list(pool.map(fn, items))


# ---- reading back with pikepdf


def page_numbers(pdf):
    return {p.obj.objgen: i for i, p in enumerate(pdf.pages)}


def named_dests(pdf):
    out = {}
    root = pdf.Root
    if "/Dests" in root and isinstance(root.Dests, pikepdf.Dictionary):
        for k in root.Dests.keys():
            out[k[1:]] = root.Dests[k]
    if "/Names" in root and "/Dests" in root.Names:
        try:
            for k, v in pikepdf.NameTree(root.Names.Dests).items():
                out[k] = v
        except Exception:  # a damaged tree: only what can be read
            pass
    return out


def dest_array(dest, names):
    if isinstance(dest, pikepdf.Name):
        dest = names.get(str(dest)[1:])
    elif isinstance(dest, pikepdf.String):
        dest = names.get(str(dest))
    if isinstance(dest, pikepdf.Dictionary) and "/D" in dest:
        dest = dest.D
    return dest if isinstance(dest, pikepdf.Array) and len(dest) >= 2 else None


def outline(pdf):
    """(title, page number or None, destination array) in reading order."""
    names, pages, out, seen = named_dests(pdf), page_numbers(pdf), [], set()
    if "/Outlines" not in pdf.Root:
        return out
    stack = [pdf.Root.Outlines.get("/First")]
    while stack:
        item = stack.pop()
        while isinstance(item, pikepdf.Dictionary) and item.objgen not in seen:
            seen.add(item.objgen)
            dest = item.get("/Dest")
            if dest is None and "/A" in item and item.A.get("/S") == "/GoTo":
                dest = item.A.get("/D")
            arr = dest_array(dest, names) if dest is not None else None
            page = None
            if arr is not None and isinstance(arr[0], pikepdf.Dictionary):
                page = pages.get(arr[0].objgen)
            out.append((str(item.get("/Title", "")), page, arr))
            nxt = item.get("/Next")
            if "/First" in item:
                stack.append(nxt)
                item = item.First
            else:
                item = nxt
    return out


def annotations(page, subtype=None):
    return [a for a in page.obj.get("/Annots", [])
            if isinstance(a, pikepdf.Dictionary) and "/Rect" in a
            and (subtype is None or a.get("/Subtype") == subtype)]


def placement(page):
    """The output page's matrix as it draws the input page: the form's
    /Matrix, then the cm of the operator that draws it."""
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


def fields(pdf):
    out, seen = [], set()
    if "/AcroForm" not in pdf.Root or "/Fields" not in pdf.Root.AcroForm:
        return out
    stack = [(f, "") for f in reversed(list(pdf.Root.AcroForm.Fields))]
    while stack:
        f, prefix = stack.pop()
        if not isinstance(f, pikepdf.Dictionary) or (f.is_indirect and f.objgen in seen):
            continue
        if f.is_indirect:
            seen.add(f.objgen)
        name = prefix
        if "/T" in f:
            name = (prefix + "." if prefix else "") + str(f.T)
            value = f.get("/V")
            if isinstance(value, pikepdf.Dictionary) and value.get("/Type") == "/Sig":
                value = "a signature"  # cannot stay valid; its bytes are not compared
            out.append((name, None if value is None or isinstance(value, pikepdf.Stream)
                        else str(value)))
        stack.extend((k, name) for k in reversed(list(f.get("/Kids", []))))
    return out


def labels(pdf):
    try:
        return [p.label for p in pdf.pages]
    except Exception:  # pikepdf cannot read the input's labels
        return None


def title(pdf):
    t = pdf.docinfo.get("/Title") if pdf.trailer.get("/Info") is not None else None
    return None if t is None else str(t)


def rect_of(annot):
    r = [float(v) for v in annot.Rect]
    return [min(r[0], r[2]), min(r[1], r[3]), max(r[0], r[2]), max(r[1], r[3])]


def visible_box(page):
    """The page's crop box within its media box."""
    try:
        media = [float(v) for v in page.mediabox]  # inherited, or the default
        crop = [float(v) for v in page.cropbox]
    except (AttributeError, TypeError, ValueError, pikepdf.PdfError):
        return [-1e9, -1e9, 1e9, 1e9]  # a box pikepdf cannot read: nothing is left out
    media = [min(media[0], media[2]), min(media[1], media[3]),
             max(media[0], media[2]), max(media[1], media[3])]
    crop = [min(crop[0], crop[2]), min(crop[1], crop[3]), max(crop[0], crop[2]),
            max(crop[1], crop[3])]
    out = [max(media[0], crop[0]), max(media[1], crop[1]), min(media[2], crop[2]),
           min(media[3], crop[3])]
    return out if out[2] > out[0] and out[3] > out[1] else media


def shows(annot, box):
    """Whether an annotation lies at least partly inside the box (a popup,
    or one of no area, always counts)."""
    r = rect_of(annot)
    if annot.get("/Subtype") == "/Popup" or r[2] <= r[0] or r[3] <= r[1]:
        return True
    return not (r[2] <= box[0] or r[0] >= box[2] or r[3] <= box[1] or r[1] >= box[3])


def clipped(r, box):
    return [max(r[0], box[0]), max(r[1], box[1]), min(r[2], box[2]), min(r[3], box[3])]


def kept_faults(src_path, out_path, damaged):
    """What the output lost or moved wrongly, as a list of texts."""
    faults = []
    try:
        src = pikepdf.open(src_path)
    except Exception:
        return faults  # nothing to compare with
    dst = pikepdf.open(out_path)
    a, b = outline(src), outline(dst)
    if [t for t, _, _ in a] != [t for t, _, _ in b]:
        faults.append(f"outline titles: {len(a)} items became {len(b)}")
    else:
        for (t, pa, da), (_, pb, db) in zip(a, b):
            if pa != pb:
                faults.append(f"outline item {t!r}: page {pa} became {pb}")
                continue
            if pb is None or db is None or str(db[1]) != "/XYZ" or len(db) < 4:
                continue
            try:
                xa, ya, xb, yb = float(da[2]), float(da[3]), float(db[2]), float(db[3])
            except (TypeError, ValueError, pikepdf.PdfError):
                continue  # a null coordinate
            box = [float(v) for v in src.pages[pa].obj.get("/CropBox", src.pages[pa].MediaBox)]
            new = [float(v) for v in dst.pages[pb].MediaBox]
            if box[0] <= xa <= box[2] and box[1] <= ya <= box[3] and not (
                    new[0] - TOL <= xb <= new[2] + TOL and new[1] - TOL <= yb <= new[3] + TOL):
                faults.append(f"outline item {t!r}: point ({xb}, {yb}) is off its page")
    for i, (ps, pd) in enumerate(zip(src.pages, dst.pages)):
        box = visible_box(ps)
        # What lies wholly outside the page's box is out of sight and left out.
        la = [a for a in annotations(ps, "/Link") if shows(a, box)]
        lb = annotations(pd, "/Link")
        if len(la) != len(lb):
            faults.append(f"page {i + 1}: {len(la)} links became {len(lb)}")
            continue
        shown = [a for a in annotations(ps) if shows(a, box)]
        if len(shown) != len(annotations(pd)):
            faults.append(f"page {i + 1}: annotations {len(shown)} became "
                          f"{len(annotations(pd))}")
        m = placement(pd) if la else None
        for x, y in zip(la, lb):
            if int(x.get("/F", 0)) & (8 | 16):
                continue  # NoZoom, NoRotate: placed by their corner
            # A link partly outside is cut to the box.
            want = map_rect(m, clipped(rect_of(x), box))
            got = [float(v) for v in y.Rect]
            if any(abs(p - q) > TOL for p, q in zip(want, got)):
                faults.append(f"page {i + 1}: link /Rect {got}, mapped input {want}")
                break
    if fields(src) != fields(dst):
        faults.append(f"fields: {len(fields(src))} became {len(fields(dst))}")
    ls = labels(src)
    if ls is not None and ls != labels(dst):
        faults.append("page labels differ")
    # A damaged file's trailers are read by qpdf from its reconstruction.
    if not damaged and title(src) != title(dst):
        faults.append(f"title {title(src)!r} became {title(dst)!r}")
    return faults


def write_pdf(path, bodies):
    """A file of the object bodies numbered from 1, with its table."""
    out, offsets = b"%PDF-1.7\n", []
    for i, body in enumerate(bodies):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(bodies) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(bodies) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def red_box(path, folder):
    """The box of the red pixels of page 1 drawn by poppler at 72 dpi, with
    the page's size."""
    stem = os.path.join(folder, "drawn")
    subprocess.run(["pdftoppm", "-r", "72", "-singlefile", path, stem], check=True,
                   capture_output=True, timeout=120)
    with open(stem + ".ppm", "rb") as f:
        data = f.read()
    magic, size, _, pixels = data.split(b"\n", 3)
    w, h = map(int, size.split())
    xs, ys = [], []
    for i in range(0, w * h * 3, 3):
        if pixels[i] > 200 and pixels[i + 1] < 60 and pixels[i + 2] < 60:
            xs.append(i // 3 % w)
            ys.append(i // 3 // w)
    return (w, h, min(xs), min(ys), max(xs), max(ys)) if xs else (w, h)


def qpdf_warnings(path):
    p = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True, timeout=120)
    text = p.stdout + p.stderr
    return None if p.returncode == 0 and "WARNING" not in text else text.strip()[-300:]


class Case(Case):
    PREFIX = "vellix-keep-"


class KeptCorpusTest(Case):
    def test_fitted_and_scaled_outputs_keep_what_the_input_had(self):
        rows = corpus_rows()
        totals = {"links": 0, "outline_items": 0, "fields": 0, "destinations": 0}

        def one(row):
            src = os.path.join(ARGS.corpus, "dev", row["file"])
            results = []
            for label, args in (("A4", ["fit", "--paper", "a4"]),
                                ("50%", ["scale", "--percent", "50"])):
                out = self.path(f"{row['file']}.{label.rstrip('%')}.pdf")
                rc, report, err = vellix(*args, "--report", "-", "-o", out, src)
                if rc != 0:
                    # Keeping more must not fail where the pages alone succeed.
                    plain = vellix(*args, "--plain", "-o", out + ".plain.pdf", src)[0]
                    results.append((label, None, [f"failed: {err.strip()}"] if plain == 0 else []))
                    continue
                line = record(report)
                faults = kept_faults(src, out, row["qpdf_check"] != "ok")
                warn = qpdf_warnings(out)
                if warn:
                    faults.append("qpdf --check: " + warn)
                results.append((label, line, faults))
            return row["file"], results

        checked = 0
        for name, results in in_parallel(one, rows):
            for label, line, faults in results:
                if line is None and not faults:
                    continue  # the input cannot be read: the batch tests cover failures
                checked += 1
                if label == "A4" and line:
                    for k in totals:
                        totals[k] += line[k]
                with self.subTest(file=name, target=label):
                    if name in KNOWN and faults:
                        print(f"{name} {label}: known ({KNOWN[name]}): {faults}")
                        continue
                    self.assertEqual(faults, [])
        print(f"{checked} outputs checked; fitted to A4 the corpus keeps {totals}")
        self.assertGreater(checked, len(rows))
        self.assertGreater(totals["links"], 1000)
        self.assertGreater(totals["outline_items"], 100)


class PlainTest(Case):
    def test_plain_is_the_library_call_byte_for_byte(self):
        def library_call(name, src, out):
            return subprocess.run([ARGS.library_call, name, src, out],
                                  capture_output=True).returncode == 0
        rows = corpus_rows()

        def one(row):
            src = os.path.join(ARGS.corpus, "dev", row["file"])
            base = self.path(row["file"])
            diffs, same = [], 0
            for kind, call, args in (
                    ("a4", lambda o: library_call("a4", src, o), ["fit", "--paper", "a4"]),
                    ("50", lambda o: library_call("percent50", src, o),
                     ["scale", "--percent", "50"])):
                want, got = f"{base}.{kind}.lib.pdf", f"{base}.{kind}.plain.pdf"
                # The command also opens what the calls refuse (encrypted
                # files, junk before the header): only the calls' outputs are
                # compared.
                ok = call(want)
                rc = vellix(*args, "--plain", "-o", got, src)[0]
                if ok and rc != 0:
                    diffs.append(f"{kind}: the library succeeds, the command exits {rc}")
                elif ok and open(want, "rb").read() != open(got, "rb").read():
                    diffs.append(f"{kind}: outputs differ")
                else:
                    same += ok
            return row["file"], diffs, same

        compared = 0
        for name, diffs, same in in_parallel(one, rows):
            with self.subTest(file=name):
                self.assertEqual(diffs, [])
            compared += same
        print(f"{compared} outputs of the library's calls equal the command's --plain ones")
        self.assertGreater(compared, len(rows))


class OptionsTest(Case):
    def corpus(self, name):
        return os.path.join(ARGS.corpus, "dev", name)

    def test_report_lines_follow_the_inputs(self):
        good = self.corpus("pypdfsamples__pdflatex-outline.pdf")
        bad = self.path("bad.pdf")
        with open(bad, "wb") as f:
            f.write(b"%PDF-1.4\nnot a pdf\n")
        report = self.path("report.json")
        rc, _, _ = vellix("fit", "--paper", "a4", "--outdir", self.path("out"), "--report",
                          report, "-q", good, bad)
        self.assertEqual(rc, 1)
        with open(report) as f:
            lines = records(f.read())
        self.assertEqual([l["file"] for l in lines], [good, bad])
        self.assertIn("error", lines[1])
        kept = lines[0]
        out = pikepdf.open(kept["output"])
        self.assertEqual(kept["pages"], len(out.pages))
        self.assertEqual(kept["links"], sum(len(annotations(p, "/Link")) for p in out.pages))
        self.assertEqual(kept["outline_items"], len(outline(out)))
        self.assertEqual(kept["bytes"], os.path.getsize(kept["output"]))
        self.assertEqual(kept["input_bytes"], os.path.getsize(good))
        self.assertEqual(kept["dropped"], [])

    def test_tagged_file_keeps_its_tree(self):
        src = self.corpus("pdfjs__pr20043.pdf")
        rc, out, _ = vellix("fit", "--paper", "a4", "--report", "-", "-o", self.path("t.pdf"),
                            src)
        self.assertEqual(rc, 0)
        self.assertEqual(record(out)["dropped"], [])
        self.assertIn("/StructTreeRoot", pikepdf.open(self.path("t.pdf")).Root)

    def test_annotations_and_drop_choose_what_is_kept(self):
        src = self.corpus("pypdfsamples__pdflatex-outline.pdf")
        cases = [
            (["--annotations", "drop"], 0, True),
            (["--annotations", "flatten"], 0, True),
            (["--drop", "outlines,labels", "--drop", "metadata"], 9, False),
            ([], 9, True),
        ]
        for extra, links, has_outline in cases:
            with self.subTest(extra=extra):
                out = self.path("o.pdf")
                self.assertEqual(vellix("fit", "--paper", "a4", *extra, "-o", out, src)[0], 0)
                pdf = pikepdf.open(out)
                self.assertEqual(sum(len(annotations(p, "/Link")) for p in pdf.pages), links)
                self.assertEqual("/Outlines" in pdf.Root, has_outline)
                self.assertIsNone(qpdf_warnings(out))

    def test_picked_pages_leave_the_labels_out(self):
        src = self.corpus("gen__fop-boxes.pdf")
        out = self.path("picked.pdf")
        rc, report, _ = vellix("fit", "--paper", "a4", "--pages", "2,1", "--report", "-", "-o",
                               out, src)
        self.assertEqual(rc, 0)
        self.assertIn({"part": "page labels", "why": "--pages numbers the pages anew"},
                      record(report)["dropped"])
        self.assertNotIn("/PageLabels", pikepdf.open(out).Root)
        self.assertIn("/PageLabels", pikepdf.open(src).Root)

    def test_no_rotate_annotation_stays_where_readers_pin_it(self):
        # A NoRotate square on a page turned every way: the output's page
        # is upright, and the square shows where poppler shows it on the
        # input (upright, its rectangle's upper-left corner pinned).
        ap = b"1 0 0 rg 0 0 60 30 re f"
        for rotate in (0, 90, 180, 270, -90):
            with self.subTest(rotate=rotate):
                src, out = self.path(f"r{rotate}.pdf"), self.path(f"r{rotate}.out.pdf")
                write_pdf(src, [
                    b"<< /Type /Catalog /Pages 2 0 R >>",
                    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate %d "
                    b"/Annots [4 0 R] >>" % rotate,
                    b"<< /Type /Annot /Subtype /Square /F 20 /Rect [100 300 160 330] "
                    b"/AP << /N 5 0 R >> >>",
                    b"<< /Type /XObject /Subtype /Form /BBox [0 0 60 30] /Length %d >>\n"
                    b"stream\n%s\nendstream" % (len(ap), ap),
                ])
                self.assertEqual(vellix("scale", "--percent", "100", "-o", out, src)[0], 0)
                self.assertEqual(red_box(src, self.dir), red_box(out, self.dir))
                self.assertIsNone(qpdf_warnings(out))

    def test_dry_run_places_each_page_where_fit_draws_it(self):
        # Boxes off the origin, each rotation, pages picked out of order: the
        # written form's box, mapped by the matrices that draw it, lies where
        # the plan says, on the paper it names.
        src = self.path("boxes.pdf")
        boxes = [("10.5 20.25 622.5 812.25", 0), ("-30 -40 390 560", 90), ("5 7 847 602", 180),
                 ("0 0 300 400", 270)]
        write_pdf(src, [b"<< /Type /Catalog /Pages 2 0 R >>",
                        b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"]
                  + [b"<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Rotate %d >>" % (box.encode(), r)
                     for box, r in boxes])
        for opts, picked in ((["--paper", "a4", "--pages", "4,2,1,3"], [4, 2, 1, 3]),
                             (["--size", "8.5x11in", "--margin", "10mm", "--align", "top-left",
                               "--orientation", "auto"], [1, 2, 3, 4])):
            with self.subTest(opts):
                rc, planned, err = vellix("fit", *opts, "--dry-run", "--json", src)
                self.assertEqual(rc, 0, err)
                plan = records(planned)
                self.assertEqual([(p["page"], p["input_page"]) for p in plan],
                                 list(enumerate(picked, 1)))
                out = self.path("placed.pdf")
                rc, _, err = vellix("fit", *opts, "-o", out, src)
                self.assertEqual(rc, 0, err)
                with pikepdf.open(out) as pdf:
                    self.assertEqual(len(pdf.pages), len(plan))
                    for p, page in zip(plan, pdf.pages):
                        box = [float(v) for v in page.obj.Resources.XObject.F0.BBox]
                        got = map_rect(placement(page), box)
                        for a, b in zip(got, p["placed_pt"]):
                            self.assertAlmostEqual(a, b, delta=TOL, msg=(p, got))
                        media = [float(v) for v in page.MediaBox]
                        self.assertAlmostEqual(media[2] - media[0], p["paper_pt"][0], delta=TOL)
                        self.assertAlmostEqual(media[3] - media[1], p["paper_pt"][1], delta=TOL)

    def test_placement_is_exact_on_a_large_page(self):
        src, out = self.path("large.pdf"), self.path("large.a4.pdf")
        write_pdf(src, [b"<< /Type /Catalog /Pages 2 0 R >>",
                        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 14400 7200] >>"])
        self.assertEqual(vellix("fit", "--paper", "a4", "-o", out, src)[0], 0)
        pdf = pikepdf.open(out)
        page = pdf.pages[0]
        m = placement(page)
        width = float(page.MediaBox[2])
        self.assertAlmostEqual(width, 595.276, delta=0.01)
        self.assertAlmostEqual(14400 * m[0], width, delta=0.01)

    def test_picked_pages_point_at_no_page_left_out(self):
        for name, pages in (("pikepdf__outlines.pdf", "1"), ("pypdfsamples__pdflatex-outline.pdf",
                                                              "2"), ("pikepdf__form_dd0293.pdf",
                                                                     "2")):
            with self.subTest(file=name):
                src, out = self.corpus(name), self.path("picked.pdf")
                self.assertEqual(vellix("fit", "--paper", "a4", "--pages", pages, "-o", out,
                                        src)[0], 0)
                self.assertIsNone(qpdf_warnings(out))
                pdf = pikepdf.open(out)
                written = page_numbers(pdf)
                names = named_dests(pdf)
                for title, page, arr in outline(pdf):
                    # An item without a destination holds items that have one.
                    if arr is not None:
                        self.assertIn(page, written.values(), title)
                for p in pdf.pages:
                    for a in annotations(p, "/Link"):
                        dest = a.get("/Dest")
                        if dest is None and "/A" in a and a.A.get("/S") == "/GoTo":
                            dest = a.A.get("/D")
                        if dest is not None:
                            arr = dest_array(dest, names)
                            self.assertIsNotNone(arr)
                            self.assertIn(arr[0].objgen, written)
                for arr in names.values():
                    arr = dest_array(arr, {})
                    self.assertIsNotNone(arr)
                    self.assertIn(arr[0].objgen, written)
                # Every field left has a widget on a page written.
                annots = {a.objgen for p in pdf.pages for a in p.obj.get("/Annots", [])
                          if isinstance(a, pikepdf.Dictionary) and a.is_indirect}
                if "/AcroForm" in pdf.Root:
                    stack = list(pdf.Root.AcroForm.get("/Fields", []))
                    while stack:
                        f = stack.pop()
                        kids = list(f.get("/Kids", []))
                        if kids:
                            stack.extend(kids)
                        else:
                            self.assertIn(f.objgen, annots)

    def test_plain_excludes_keeping_options(self):
        src = self.corpus("pypdfsamples__pdflatex-outline.pdf")
        for extra in (["--annotations", "live"], ["--drop", "labels"]):
            rc, _, err = vellix("fit", "--paper", "a4", "--plain", *extra, "-o",
                                self.path("x.pdf"), src)
            self.assertEqual(rc, 2, extra)
            self.assertIn("--plain", err)
        rc, _, err = vellix("fit", "--paper", "a4", "--drop", "bookmarks", "-o",
                            self.path("x.pdf"), src)
        self.assertEqual(rc, 2)
        self.assertIn("outlines", err)
        rc, _, _ = vellix("fit", "--paper", "a4", "--report", "-", "-o", "-", src)
        self.assertEqual(rc, 2)


if __name__ == "__main__":
    cli_support.main("--library-call")
