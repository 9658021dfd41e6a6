#!/usr/bin/env python3
"""The structure tree of every tagged file of the corpus, read back by two
readers: poppler's `pdfinfo -struct-text` (elements, attributes and the text
each holds) and pdf.js's getStructTree() per page (roles, marked content,
objects) give the same tree for the output of `fit` and `scale` as for the
input, and `--pages` keeps each written page's tree as it was.

pdf.js (the release pdfjs.pin names) is installed into --pdfjs-dir when it is not there; the
test is skipped only when node or npm is missing.

Usage: struct_tree_test.py --vellix PATH --corpus DIR --pdfjs-dir DIR [unittest args]
"""
import concurrent.futures
import os
import re
import shutil
import sys
import tempfile
import unittest

import cli_support
from cli_support import ARGS, run

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "pdfjs.pin")) as pin:
    PDFJS = pin.read().strip()  # the pdf.js release the trees are read with

# Every tagged file of the corpus, and the reader whose tree cannot match
# with the reason. A file named here still has to be written, and the other
# reader still has to agree.
TAGGED = {
    "fmtcorpus__corruptionOneByteMissing.pdf": {},
    "fmtcorpus__encryption_nocopy.pdf": {},
    "gen__distiller-contents-array.pdf": {},
    "gen__distiller-lzw-content.pdf": {},
    "gen__firefox-cairo-mutool-decompressed.pdf": {},
    "gen__incremental-fitz-over-table.pdf": {},
    "pdfjs__160F-2019.pdf": {},
    "pdfjs__bug1868759.pdf": {},
    "pdfjs__issue10301.pdf": {},
    "pdfjs__issue16263.pdf": {},
    "pdfjs__issue16287.pdf": {},
    "pdfjs__pr20043.pdf": {},
    "pikepdf__form_dd0293.pdf": {},
    "pikepdf__pdfx.pdf": {},
}
RUNS = {"fit": ["--paper", "a4"], "scale": ["--percent", "50"]}
WORKERS = 4


def pdfjs_build():
    return os.path.join(ARGS.pdfjs_dir, "node_modules", "pdfjs-dist", "legacy", "build")


def ensure_pdfjs():
    """The pinned pdf.js in the build's folder, installed there once."""
    if os.path.isfile(os.path.join(pdfjs_build(), "pdf.mjs")):
        return
    os.makedirs(ARGS.pdfjs_dir, exist_ok=True)
    rc, out, err = run(["npm", "install", "--no-audit", "--no-fund", "--prefix", ARGS.pdfjs_dir,
                        PDFJS], timeout=900)
    if rc != 0 or not os.path.isfile(os.path.join(pdfjs_build(), "pdf.mjs")):
        raise RuntimeError("npm could not install %s into %s:\n%s%s" % (PDFJS, ARGS.pdfjs_dir,
                                                                          out, err))


def poppler_tree(path):
    rc, out, err = run(["pdfinfo", "-struct-text", path])
    if rc != 0:
        raise AssertionError("pdfinfo -struct-text %s: %s" % (path, err))
    # Object references name numbers, which the output gives anew.
    return re.sub(r"Object \d+ \d+", "Object", out)


def pdfjs_trees(path):
    rc, out, err = run(["node", os.path.join(HERE, "struct_tree.mjs"), pdfjs_build(), path])
    if rc != 0:
        raise AssertionError("pdf.js on %s: %s" % (path, err))
    return out.splitlines()


def in_parallel(fn, items):
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        return list(pool.map(fn, items))


class Base(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vellix-tags-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def write(self, name, *argv):
        out = os.path.join(self.tmp, name)
        rc, _, err = run([ARGS.vellix, *argv, "-o", out])
        self.assertEqual(rc, 0, "%s: %s" % (" ".join(argv), err))
        rc, check, _ = run(["qpdf", "--check", out])
        self.assertNotEqual(rc, 2, check)
        return out


class TaggedCorpusTest(Base):
    def test_every_tagged_file_keeps_its_tree_in_both_readers(self):
        for name in TAGGED:
            self.assertTrue(os.path.isfile(os.path.join(ARGS.corpus, "dev", name)), name)

        def one(item):
            name, command = item
            src = os.path.join(ARGS.corpus, "dev", name)
            out = self.write(name + "." + command + ".pdf", command, *RUNS[command], src)
            known = TAGGED[name]
            problems = []
            readers = (("poppler", poppler_tree), ("pdf.js", pdfjs_trees))
            for reader, read in readers:
                want, got = read(src), read(out)
                if reader in known:
                    continue
                if not want:
                    problems.append("%s %s: %s reads no tree from the input" % (name, command,
                                                                                 reader))
                if want != got:
                    problems.append("%s %s: %s reads another tree" % (name, command, reader))
            return problems

        items = [(name, command) for name in TAGGED for command in RUNS]
        problems = [p for found in in_parallel(one, items) for p in found]
        self.assertEqual(problems, [])

    def test_pages_keeps_each_written_pages_tree(self):
        # pdf.js reads, per page, the elements holding that page's content.
        for name, pages, picked in [("gen__distiller-contents-array.pdf", "2,5-6", [1, 4, 5]),
                                    ("pikepdf__form_dd0293.pdf", "3,1", [2, 0])]:
            src = os.path.join(ARGS.corpus, "dev", name)
            want = pdfjs_trees(src)
            out = self.write(name, "fit", "--paper", "a4", "--pages", pages, src)
            self.assertEqual(pdfjs_trees(out), [want[i] for i in picked], name)
            # The text poppler finds in the tree is that of the written pages
            # only: less than the input's, none of it new.
            full, kept = poppler_tree(src), poppler_tree(out)
            self.assertLess(len(kept), len(full), name)
            for line in kept.splitlines():
                if line.strip().startswith('"'):
                    self.assertIn(line.strip(), full, name)


def prepare():
    if not shutil.which("node") or not shutil.which("npm"):
        print("node or npm is missing: the structure trees cannot be read with pdf.js")
        sys.exit(cli_support.SKIPPED)
    ensure_pdfjs()


if __name__ == "__main__":
    cli_support.main("--pdfjs-dir", prepare=prepare)
