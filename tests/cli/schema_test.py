#!/usr/bin/env python3
"""Every JSON line of every command against the one schema: each line's
"type" and the keys that type may carry, one type per key wherever it
stands, the input named as "file", a skipped file without figures, and one
summary line last whose counts and totals are the sums of the lines before
it. One table of commands and inputs, with a failed, a skipped, an encrypted
and a repaired file among them; --report files are read the same way.

Usage: schema_test.py --vellix PATH --source DIR [--corpus DIR] [unittest args]
"""
import os
import shutil
import subprocess

import cli_support
from cli_support import ARGS, Case, json_lines, vellix

NUMBER = (int, float)
BOX = "box"  # [x0, y0, x1, y1]
PAIR = "pair"  # [w, h]
TEXTS = "texts"

# The one type of every key, wherever it stands.
KEYS = {
    "type": str, "file": str, "output": str, "error": str, "reason": str, "note": str,
    "skipped": bool, "signed": bool, "interrupted": bool,
    "page": int, "input_page": int, "pages": int, "bytes": int, "input_bytes": int,
    "annotations": int, "links": int, "destinations": int, "destinations_lost": int,
    "outline_items": int, "fields": int, "rotation": int,
    "schema": int, "files": dict,
    "width_pt": NUMBER, "height_pt": NUMBER, "width_mm": NUMBER, "height_mm": NUMBER,
    "scale": NUMBER, "scale_min": NUMBER, "scale_max": NUMBER, "seconds": NUMBER,
    "size": str, "orientation": str,
    "media_box": BOX, "crop_box": BOX, "trim_box": BOX, "bleed_box": BOX, "art_box": BOX,
    "placed_pt": BOX, "paper_pt": PAIR,
    "encryption": dict, "timings": dict, "dropped": list,
    "sheet": int, "cell": int, "sheets": int, "cells": list,
}
# The summary's counts of files, apart from the lines' own keys.
COUNTS = {"total", "done", "skipped", "failed", "not_started", "repaired"}

# The keys each type of line may carry (beside "type" and "file").
ALLOWED = {
    "page": {"page", "input_page", "width_pt", "height_pt", "width_mm", "height_mm", "size",
             "orientation", "rotation", "media_box", "crop_box", "trim_box", "bleed_box",
             "art_box", "annotations", "links", "encryption", "scale", "paper_pt", "placed_pt",
             "sheet", "cell"},
    "file": {"output", "pages", "bytes", "input_bytes", "scale_min", "scale_max", "repaired",
             "encryption", "note", "timings", "annotations", "links", "destinations",
             "destinations_lost", "outline_items", "fields", "signed", "dropped", "skipped",
             "reason", "sheets", "cells"},
    "error": {"error"},
    "summary": {"schema", "files", "pages", "bytes", "seconds", "interrupted"},
}
FIGURES = ALLOWED["file"] - {"output", "skipped", "reason"}


def check_value(test, key, value, where):
    kind = TEXTS if key == "repaired" else KEYS.get(key)
    if kind is None:
        test.fail("%s line: unknown key %r" % (where, key))
    elif kind == BOX:
        test.assertTrue(isinstance(value, list) and len(value) == 4
                        and all(isinstance(v, NUMBER) for v in value), (key, value))
        test.assertLessEqual(value[0], value[2], key)
        test.assertLessEqual(value[1], value[3], key)
    elif kind == PAIR:
        test.assertTrue(isinstance(value, list) and len(value) == 2
                        and all(isinstance(v, NUMBER) for v in value), (key, value))
    elif kind == TEXTS:
        test.assertTrue(isinstance(value, list) and all(isinstance(v, str) for v in value),
                        (key, value))
    else:
        test.assertIsInstance(value, kind, key)
        test.assertNotIsInstance(value, bool if kind is not bool else type(None), key)
    if key == "encryption":
        test.assertEqual(set(value) - {"output"}, {"method", "permissions"}, value)
        test.assertIn(value.get("output", "encrypted"), ("encrypted", "decrypted"))
    if key == "files":
        test.assertEqual(set(value), COUNTS)
        for v in value.values():
            test.assertIsInstance(v, int)
    if key == "timings":
        test.assertEqual(set(value), {"load", "build", "write"})
        for v in value.values():
            test.assertIsInstance(v, NUMBER)
            test.assertGreaterEqual(v, 0)


def check_lines(test, text, inputs):
    """Checks the lines of one output stream against the schema; returns them."""
    lines = json_lines(text)
    test.assertTrue(lines, "no lines")
    for line in lines:
        keys = list(line)
        test.assertEqual(keys[0], "type", line)
        kind = line["type"]
        test.assertIn(kind, ALLOWED, line)
        if kind != "summary":
            test.assertEqual(keys[1], "file", line)
            test.assertIn(line["file"], inputs, line)
        test.assertLessEqual(set(keys) - {"type", "file"}, ALLOWED[kind], line)
        for key, value in line.items():
            check_value(test, key, value, kind)
        if line.get("skipped"):
            test.assertIsInstance(line.get("reason"), str, line)
            test.assertFalse(FIGURES & set(line), "a skipped file with figures: %r" % line)
    *told, summary = lines
    test.assertEqual(summary["type"], "summary")
    test.assertNotIn("summary", [l["type"] for l in told])
    counts = summary["files"]
    test.assertEqual((summary["schema"], counts["total"]), (1, len(inputs)))
    test.assertFalse(summary["interrupted"])

    # The summary's counts and totals are the sums of the lines.
    files = [l for l in told if l["type"] == "file"]
    written = [l for l in files if not l.get("skipped")]
    errors = [l for l in told if l["type"] == "error"]
    pages = [l for l in told if l["type"] == "page"]
    test.assertEqual(counts["failed"], len(errors))
    test.assertEqual(counts["skipped"], len(files) - len(written))
    test.assertEqual(counts["not_started"], 0)
    test.assertEqual(counts["done"] + counts["failed"] + counts["skipped"], len(inputs))
    if files:
        test.assertEqual(counts["done"], len(written))
        test.assertEqual(summary["pages"], sum(l["pages"] for l in written))
        test.assertEqual(counts["repaired"], sum(1 for l in written if l.get("repaired")))
    else:
        test.assertEqual(summary["pages"], len(pages))
        test.assertEqual(counts["done"], len({l["file"] for l in pages}))
    if "bytes" in summary:
        test.assertEqual(summary["bytes"], sum(l["bytes"] for l in written))
        for l in written:
            if l["output"] != "-":
                test.assertEqual(l["bytes"], os.path.getsize(l["output"]), l)
    # Lines come in the order of the inputs.
    order = [inputs.index(l["file"]) for l in told]
    test.assertEqual(order, sorted(order))
    return lines


class SchemaTest(Case):
    PREFIX = "vellix-schema-"

    def inputs(self):
        # Copies in the test's folder: the commands write their outputs beside their inputs.
        sample = self.path("sample.pdf")
        shutil.copyfile(os.path.join(ARGS.source, "examples", "sample.pdf"), sample)
        junk = self.path("junk.pdf")
        with open(junk, "wb") as f:
            f.write(b"%PDF-1.4\nnothing here\n")
        enc = self.path("enc.pdf")
        subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--", sample, enc], check=True)
        ins = [sample, junk, enc]
        repaired = os.path.join(ARGS.corpus or "", "dev", "pdfjs__Pages-tree-refs.pdf")
        if os.path.isfile(repaired):
            ins.append(self.path("repaired.pdf"))
            shutil.copyfile(repaired, ins[-1])
        return ins

    def test_every_line_of_every_command(self):
        ins = self.inputs()
        out = self.path("out")
        # The skipped file: its output is there already.
        os.makedirs(out)
        shutil.copyfile(ins[0], os.path.join(out, "sample.pdf"))
        report = self.path("report.jsonl")
        table = [
            ("size", ["size"]),
            ("size --all", ["size", "--all"]),
            ("info", ["info", "--json"]),
            ("info --pages", ["info", "--json", "--pages", "1"]),
            ("fit --dry-run", ["fit", "--paper", "a4", "--dry-run", "--json"]),
            ("fit --dry-run --pages", ["fit", "--size", "100x150mm", "--dry-run", "--json",
                                       "--pages", "1,1"]),
            ("fit", ["fit", "--paper", "a5", "--json", "--outdir", out, "--skip-existing",
                     "--report", report]),
            ("scale", ["scale", "--percent", "50", "--json", "--suffix", "-half", "--decrypt",
                       "--report", report]),
            ("fit --report -", ["fit", "--paper", "a4", "--no-scale", "--report", "-",
                                "--suffix", "-a4"]),
            ("nup --dry-run", ["nup", "--grid", "2x1", "--paper", "a4", "--dry-run", "--json"]),
            ("booklet", ["booklet", "--paper", "a4", "--json", "--suffix", "-booklet",
                         "--report", report]),
        ]
        for name, argv in table:
            with self.subTest(name):
                if os.path.exists(report):
                    os.remove(report)
                rc, stdout, err = vellix(*argv, *ins)
                self.assertEqual(rc, 1, err)  # the junk file fails
                lines = check_lines(self, stdout, ins)
                kinds = {l["type"] for l in lines}
                self.assertIn("error", kinds)
                if "--report" in argv and "-" not in argv:
                    with open(report) as f:
                        told = check_lines(self, f.read(), ins)
                    self.assertEqual([(l["type"], l.get("file")) for l in told],
                                     [(l["type"], l.get("file")) for l in lines])
                if name == "fit":
                    self.assertEqual(lines[0], {"type": "file", "file": ins[0],
                                                "output": os.path.join(out, "sample.pdf"),
                                                "skipped": True, "reason": "the output exists"})
                if name == "fit --report -":
                    # The sample's first page is larger than A4: kept at its size, it is cut.
                    self.assertIn("--no-scale cuts off page", lines[0]["note"])
                if name.startswith(("size", "info", "scale")):
                    enc = [l for l in lines if l.get("file") == ins[2] and "encryption" in l]
                    self.assertTrue(enc, name)
                    for l in enc:
                        self.assertEqual(l["encryption"]["method"], "AES-256 (R6)")

    def test_one_stream_of_lines_on_standard_output(self):
        rc, out, err = vellix("fit", "--paper", "a4", "--json", "--report", "-", "--suffix", "-a4",
                              self.inputs()[0])
        self.assertEqual((rc, out), (2, ""))
        self.assertIn("--report - and --json would both write JSON lines", err)

    def test_output_on_standard_output_leaves_no_json_there(self):
        ins = self.inputs()
        report = self.path("report.jsonl")
        p = subprocess.run([ARGS.vellix, "fit", "--paper", "a4", "--json", "--report", report,
                            "-o", "-", ins[0]], capture_output=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertTrue(p.stdout.startswith(b"%PDF-"))
        with open(report) as f:
            lines = check_lines(self, f.read(), ins[:1])
        self.assertEqual((lines[0]["output"], lines[0]["bytes"]), ("-", len(p.stdout)))


if __name__ == "__main__":
    cli_support.main("--source", corpus_required=False)
