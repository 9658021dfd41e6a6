#!/usr/bin/env python3
"""Drives the built vellix command: usage errors, option syntax, units, naming
collisions, what happens to existing files, the size command's JSON lines, the
progress bar, and a parallel batch over the real-world corpus.

Usage: cli_test.py --vellix PATH --source DIR [--corpus DIR] [unittest args]
"""
import argparse
import concurrent.futures
import csv
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from cli_support import json_lines, one_page_pdf, record, records

ARGS = None


def vellix(*argv, cwd=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600):
    """Runs the command; returns (exit status, stdout text, stderr text)."""
    p = subprocess.run([ARGS.vellix, *argv], cwd=cwd, stdout=stdout, stderr=stderr,
                       timeout=timeout)
    dec = lambda b: b.decode("utf-8", "replace") if isinstance(b, bytes) else ""
    return p.returncode, dec(p.stdout), dec(p.stderr)


def sample():
    return os.path.join(ARGS.source, "examples", "sample.pdf")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def pdfinfo_sizes(path):
    """Page sizes (width, height) as displayed, from poppler's pdfinfo."""
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "100000", path], capture_output=True,
                         text=True, timeout=120, check=True).stdout
    sizes = {}
    rots = {}
    for m in re.finditer(r"^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts", out, re.M):
        sizes[int(m.group(1))] = (float(m.group(2)), float(m.group(3)))
    for m in re.finditer(r"^Page\s+(\d+) rot:\s+(\d+)", out, re.M):
        rots[int(m.group(1))] = int(m.group(2))
    result = []
    for n in sorted(sizes):
        w, h = sizes[n]
        result.append((h, w) if rots.get(n, 0) % 180 == 90 else (w, h))
    return result


def qpdf_check(path):
    p = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout + p.stderr


def corpus_rows():
    if not ARGS.corpus or not os.path.isfile(os.path.join(ARGS.corpus, "manifest.tsv")):
        return None
    with open(os.path.join(ARGS.corpus, "manifest.tsv"), newline="") as f:
        return [r for r in csv.DictReader(f, delimiter="\t") if r["set"] == "dev"]


class Case(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vellix-cli-")
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def copy_sample(self, *names):
        p = self.path(*names)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        shutil.copyfile(sample(), p)
        return p

    def assertSizes(self, got, want, places=2):
        self.assertEqual(len(got), len(want), got)
        for (gw, gh), (ww, wh) in zip(got, want):
            self.assertAlmostEqual(gw, ww, places=places, msg=got)
            self.assertAlmostEqual(gh, wh, places=places, msg=got)


class UsageTest(Case):
    def test_usage_errors_exit_2_and_write_nothing(self):
        s = "in.pdf"
        o = ["-o", "o.pdf"]
        cases = [
            ("no arguments", [], "no command given"),
            ("unknown command", ["shrink", s], "unknown command 'shrink' (expected fit, scale, size, info, nup or booklet)"),
            ("option before command", ["--paper", "a4", "fit", s],
             "a command comes first: fit, scale, size, info, nup or booklet (got option '--paper')"),
            ("fit without target", ["fit", *o, s], "fit needs --paper NAME or --size WxH"),
            ("paper and size", ["fit", "--paper", "a4", "--size", "1x1in", *o, s],
             "--paper and --size exclude each other"),
            ("fit without output", ["fit", "--paper", "a4", s],
             "fit needs -o OUT (one input), --outdir DIR or --suffix TEXT (any number of inputs)"),
            ("scale without output", ["scale", "--percent", "50", s], "scale needs -o OUT"),
            ("-o with two inputs", ["fit", "--paper", "a4", *o, s, s],
             "-o names one output but there are 2 inputs; use --outdir DIR or --suffix TEXT"),
            ("-o and --outdir", ["fit", "--paper", "a4", *o, "--outdir", "d", s],
             "-o, --outdir and --suffix exclude each other"),
            ("-o and --suffix", ["fit", "--paper", "a4", *o, "--suffix", "a4", s],
             "-o, --outdir and --suffix exclude each other"),
            ("-o twice", ["fit", "--paper", "a4", *o, "-o", "p.pdf", s], "option '-o' is given twice"),
            ("--paper twice", ["fit", "--paper", "a4", "--paper=a5", *o, s],
             "option '--paper' is given twice"),
            ("no inputs", ["size"], "no input files"),
            ("no inputs after --", ["size", "--"], "no input files"),
            ("stdin twice", ["size", "-", "-"], "standard input (-) can be read only once"),
            ("suffix for stdin", ["fit", "--paper", "a4", "--suffix", "x", "-"],
             "--suffix names outputs beside their inputs; standard input has none"),
            ("scale without percent", ["scale", *o, s], "scale needs --percent P"),
            ("unknown option", ["size", "--bogus", s], "unknown option '--bogus'"),
            ("near option", ["fit", "--outdri", "d", s], "unknown option '--outdri'; did you mean '--outdir'?"),
            ("near option swapped", ["fit", "--papre", "a4", s], "unknown option '--papre'; did you mean '--paper'?"),
            ("prefix of option", ["fit", "--orient", "auto", s],
             "unknown option '--orient'; did you mean '--orientation'?"),
            ("unknown short option", ["size", "-x", s], "unknown option '-x'"),
            ("long option with one dash", ["fit", "-paper", "a4", s], "unknown option '-paper'; did you mean '--paper'?"),
            ("near long option with one dash", ["size", "-verbos", s],
             "unknown option '-verbos'; did you mean '--verbose'?"),
            ("missing value", ["fit", *o, s, "--paper"], "option '--paper' needs a value"),
            ("flag with value", ["size", "--all=yes", s], "option '--all' takes no value"),
            ("option of another command", ["fit", "--percent", "50", *o, s],
             "option '--percent' does not apply to 'fit'"),
            ("policy of fit only", ["scale", "--percent", "50", "--align", "top", *o, s],
             "option '--align' does not apply to 'scale'"),
            ("page and all", ["size", "--page", "2", "--all", s], "--page and --all exclude each other"),
            ("page and pages", ["size", "--page", "2", "--pages", "1", s], "--page and --pages exclude each other"),
            ("no-scale and shrink-only", ["fit", "--paper", "a4", "--no-scale", "--shrink-only", *o, s],
             "--no-scale and --shrink-only exclude each other"),
            ("margins too wide", ["fit", "--paper", "a6", "--margin", "6in", *o, s],
             "the margins leave no room on the paper"),
            ("dash input without --", ["size", "-x.pdf"], "unknown option '-x'"),
            ("missing argument file", ["size", "@nothing.txt"],
             "cannot read argument file 'nothing.txt': No such file or directory"),
            ("help of nothing", ["help", "frob"], "no help for 'frob' (commands: fit, scale, size, info, nup, booklet)"),
            ("completion of an unknown shell", ["--completion", "tcsh"], "--completion takes one of bash, zsh or fish"),
            ("completion without a shell", ["--completion"], "--completion takes one of bash, zsh or fish"),
        ]
        bad_values = [
            ("--size", "210x", "expected WxH, e.g. 210x297mm or 8.5x11in"),
            ("--size", "x297", "expected WxH, e.g. 210x297mm or 8.5x11in"),
            ("--size", "210", "expected WxH, e.g. 210x297mm or 8.5x11in"),
            ("--size", "8.5x11", "no unit; did you mean 8.5x11in?"),
            ("--size", "210x297", "no unit; did you mean 210x297mm?"),
            ("--size", "21x29.7", "no unit; did you mean 21x29.7cm?"),
            ("--size", "612x792", "no unit; did you mean 612x792pt?"),
            ("--size", "0x100pt", "0 pt is smaller than the smallest page side, 3 pt"),
            ("--size", "100x0.5pt", "0.5 pt is smaller than the smallest page side, 3 pt"),
            ("--size", "0.1x5mm", "0.2835 pt is smaller than the smallest page side, 3 pt"),
            ("--size", "2.99x100pt", "2.99 pt is smaller than the smallest page side, 3 pt"),
            # A size without a unit: the unit that makes it a known paper, never one that makes
            # it absurd (595.28 mm would be near A1).
            ("--size", "595.28x841.89", "no unit; did you mean 595.28x841.89pt? (595.28x841.89pt is A4)"),
            ("--size", "841.89x595.28", "no unit; did you mean 841.89x595.28pt? (841.89x595.28pt is A4 "
             "landscape)"),
            ("--size", "5.5x8.5", "no unit; did you mean 5.5x8.5in? (5.5x8.5in is Half-Letter)"),
            ("--size", "162x229", "no unit; did you mean 162x229mm? (162x229mm is C5)"),
            ("--size", "100x100", "no unit; did you mean 100x100pt?\n"),
            ("--size", "201x10in", "14472 pt is larger than the largest page side, 14400 pt (200 in)"),
            ("--size", "5x14401", "no unit; did you mean 5x14401pt?"),
            ("--size", "5x14401pt", "14401 pt is larger than the largest page side, 14400 pt (200 in)"),
            ("--size", "210x297cn", "unknown unit 'cn'; units are pt, mm, cm and in"),
            ("--size", "-5x100mm", "expected WxH, e.g. 210x297mm or 8.5x11in"),
            ("--size", "nanx5in", "expected WxH, e.g. 210x297mm or 8.5x11in"),
            ("--size", "1e3x5in", "expected WxH, e.g. 210x297mm or 8.5x11in"),
            ("--size", "2..1x3in", "expected WxH, e.g. 210x297mm or 8.5x11in"),
            ("--size", "1" + "0" * 40 + "x5pt", "1" + "0" * 15),
            ("--paper", "b11", "unknown paper; did you mean B1 or B10? (--paper help lists the names)"),
            ("--paper", "lettre", "unknown paper; did you mean Letter? (--paper help lists the names)"),
            ("--paper", "a4x", "unknown paper; did you mean A4?"),
            ("--paper", "ussa4", "unknown paper"),
            ("--paper", "a4paperpaper", "unknown paper"),
            ("--paper", "zzzz", "unknown paper (--paper help lists the names)\n"),
            ("--paper", "-l", "unknown paper (--paper help lists the names)"),
            ("--paper", "L", "unknown paper"),
            ("--paper", "", "unknown paper"),
            ("--orientation", "sideways", "expected one of portrait, landscape, auto"),
            ("--align", "middle", "expected one of center, top, bottom, left, right, top-left, top-right, "
             "bottom-left, bottom-right"),
            ("--box", "page", "expected one of crop, media, trim, bleed, art"),
            ("--margin", "10", "no unit; did you mean 10mm or 10pt?"),
            ("--margin", "1in,2in", "expected one length, or four: top,right,bottom,left"),
            ("--margin", "1in,2in,3in,4in,5in", "expected one length, or four: top,right,bottom,left"),
            ("--margin", "1ft", "unknown unit 'ft'; units are pt, mm, cm and in"),
            ("--pages", "0", "expected pages such as 1-3,7,10-z (z is the last page)"),
            ("--pages", "1-3,,5", "expected pages such as 1-3,7,10-z (z is the last page)"),
            ("--pages", "a-b", "expected pages such as 1-3,7,10-z (z is the last page)"),
            ("--pages", "-", "expected pages such as 1-3,7,10-z (z is the last page)"),
            ("--suffix", "a/b", "expected a text without '/'"),
            ("--percent", "0", "expected a percentage greater than zero, e.g. 50 or 141.4"),
            ("--percent", "-50", "expected a percentage greater than zero, e.g. 50 or 141.4"),
            ("--percent", "abc", "expected a percentage greater than zero, e.g. 50 or 141.4"),
            ("--percent", "", "expected a percentage greater than zero, e.g. 50 or 141.4"),
            ("--percent", "50%%", "expected a percentage greater than zero, e.g. 50 or 141.4"),
            ("--percent", "1e40", "expected a percentage greater than zero, e.g. 50 or 141.4"),
            ("--percent", "nan", "expected a percentage greater than zero, e.g. 50 or 141.4"),
        ] + [("--page", v, "expected a page number from 1") for v in ["0", "-1", "1.5", "x", "99999999999"]
        ] + [("-j", v, "expected a number from 0 (one per usable processor) to 1024")
             for v in ["1025", "-2", "two", ""]]
        commands = {"--percent": "scale", "--page": "size", "-j": "size", "--pages": "size",
                    "--suffix": "scale"}
        for opt, v, why in bad_values:
            cmd = commands.get(opt, "fit")
            argv = [cmd, opt, v, s]
            if cmd == "fit" and opt not in ("--paper", "--size"):
                argv += ["--paper", "a4"]
            argv += o if cmd != "size" and opt != "--suffix" else []
            cases.append(("%s %r" % (opt, v), argv, "%s %s: %s" % (opt, v, why)))
        for name, argv, msg in cases:
            with self.subTest(name):
                rc, out, err = vellix(*argv, cwd=self.dir)
                self.assertEqual(rc, 2, err)
                self.assertEqual(out, "")
                first, hint = err.split("\n", 1)
                self.assertTrue((first + "\n").startswith("vellix: " + msg), err)
                self.assertEqual(hint, "Try 'vellix --help' for more information.\n")
                self.assertEqual(os.listdir(self.dir), [])

    def test_help_and_version(self):
        with open(os.path.join(ARGS.source, "include", "vellix.h")) as f:
            version = re.search(r'#define VELLIX_VERSION_STRING "([^"]+)"', f.read()).group(1)
        for argv in (["--version"], ["size", "--version"]):
            with self.subTest(argv):
                self.assertEqual(vellix(*argv), (0, "vellix %s\n" % version, ""))
        whole = ["vellix fit (--paper", "vellix scale --percent", "vellix size", "vellix info",
                 "--outdir", "--orientation", "Examples:", "Exit status", "Letter, Legal", "keeps"]
        for argv, words, absent in (
                (["--help"], whole, []), (["-h"], whole, []), (["help"], whole, []),
                (["fit", "--help"], ["Usage: vellix fit", "--align WHERE", "--margin LEN", "--shrink-only",
                                     "--dry-run", "Tabloid", "--orientation auto"], ["--percent", "--all"]),
                (["help", "scale"], ["Usage: vellix scale", "--percent P", "--box BOX"], ["--align"]),
                (["size", "-qh"], ["Usage: vellix size", "--page N", "--pages RANGE"], ["--paper", "-o, --output"]),
                (["info", "--help"], ["Usage: vellix info", "--json"], ["--paper"])):
            with self.subTest(argv):
                rc, out, err = vellix(*argv)
                self.assertEqual((rc, err), (0, ""))
                for word in words:
                    self.assertIn(word, out)
                for word in absent:
                    self.assertNotIn(word, out)
                self.assertLessEqual(max(len(l) for l in out.splitlines()), 100, out)

    def test_default_jobs_are_the_processors_this_process_may_use(self):
        def shown_default(prefix):
            p = subprocess.run(prefix + [ARGS.vellix, "size", "--help"], capture_output=True, text=True,
                               timeout=60)
            self.assertEqual(p.returncode, 0, p.stderr)
            return int(re.search(r"may use, here\s+(\d+)\)", p.stdout).group(1))
        self.assertEqual(shown_default(["taskset", "-c", "0"]), 1)
        mine = sorted(os.sched_getaffinity(0))
        if len(mine) >= 2:
            self.assertIn(shown_default(["taskset", "-c", "%d,%d" % (mine[0], mine[1])]), (1, 2))
        self.assertLessEqual(shown_default([]), len(mine))
        # -j 0 asks for that default; under one processor the batch still runs whole.
        srcs = [self.copy_sample("%d.pdf" % i) for i in range(3)]
        p = subprocess.run(["taskset", "-c", "0", ARGS.vellix, "size", "-j", "0", "-q", *srcs],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        self.assertEqual([l["file"] for l in records(p.stdout)], srcs)

    def test_command_help_tells_about_the_command_only(self):
        for cmd, absent in (("size", ["new file", "--outdir", "--paper", "--plain", "output"]),
                            ("info", ["new file", "--outdir", "--percent"]),
                            ("scale", ["--paper", "--align", "Paper names"])):
            with self.subTest(cmd):
                rc, out, err = vellix(cmd, "--help")
                self.assertEqual((rc, err), (0, ""))
                for word in absent:
                    self.assertNotIn(word, out)
        rc, out, err = vellix("fit", "--help")
        for word in ("new file", "--outdir", "--paper", "--files-from", "@FILE", "--paper help"):
            self.assertIn(word, out)

    def test_every_option_is_documented(self):
        with open(os.path.join(ARGS.source, "cli", "vellix.1")) as f:
            man = f.read().replace("\\-", "-")
        with open(os.path.join(ARGS.source, "README.md")) as f:
            readme = f.read()
        rc, out, err = vellix("--help")
        options = sorted(set(re.findall(r"^  (?:-., )?(--[a-z][a-z-]*)", out, re.M)))
        self.assertGreater(len(options), 20)
        for opt in options:
            with self.subTest(opt):
                self.assertIn(opt, man)
                if opt not in ("--help", "--version", "--quiet", "--jobs", "--all", "--page", "--output"):
                    self.assertIn(opt, readme)

    def test_argument_files(self):
        self.copy_sample("my file.pdf")
        self.copy_sample(" lead.pdf")
        # One argument per line as written: spaces belong to the argument, blank lines and a CR
        # before the line end do not; an @ line names a further file.
        with open(self.path("args.txt"), "w") as f:
            f.write("--paper\r\na5\n\n   \n-o\nout one.pdf\n")
        with open(self.path("nested"), "w") as f:
            f.write("fit\n@args.txt\nmy file.pdf\n")
        rc, out, err = vellix("@nested", cwd=self.dir)
        self.assertEqual((rc, out, err), (0, "", ""))
        self.assertSizes(pdfinfo_sizes(self.path("out one.pdf")), [(419.53, 595.28)] * 3)
        # @- reads standard input; a leading space is part of the name.
        p = subprocess.run([ARGS.vellix, "size", "-q", "@-"], input=b" lead.pdf\nmy file.pdf", cwd=self.dir,
                           capture_output=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual([l["file"] for l in records(p.stdout.decode())],
                         [" lead.pdf", "my file.pdf"])
        # After "--" an @ is part of a file name.
        self.copy_sample("@x.pdf")
        rc, out, err = vellix("size", "--", "@x.pdf", cwd=self.dir)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(record(out)["file"], "@x.pdf")

    def test_argument_files_that_cannot_be_read(self):
        os.makedirs(self.path("folder"))
        with open(self.path("locked"), "w") as f:
            f.write("size\n")
        os.chmod(self.path("locked"), 0)
        with open(self.path("nul"), "wb") as f:
            f.write(b"size\nin\0.pdf\n")
        with open(self.path("loop"), "w") as f:
            f.write("@loop\n")
        cases = [
            ("folder", ["@folder"], "cannot read argument file 'folder': Is a directory"),
            ("missing", ["size", "@none"], "cannot read argument file 'none': No such file or directory"),
            ("a NUL in a line", ["@nul"], "argument file 'nul' line 2 holds a NUL byte"),
            ("nesting", ["@loop"], "argument file 'loop' nests more than 8 deep"),
            ("@- twice", ["size", "@-", "@-"], "argument file @- can be read only once"),
            ("@- and the input -", ["size", "@-", "-"],
             "standard input is read once: by @- or as the input -, not both"),
        ]
        if os.geteuid() != 0:
            cases.append(("unreadable", ["@locked"], "cannot read argument file 'locked': Permission denied"))
        for name, argv, msg in cases:
            with self.subTest(name):
                p = subprocess.run([ARGS.vellix, *argv], input=b"x.pdf\n", cwd=self.dir, capture_output=True,
                                   timeout=60)
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                self.assertEqual(p.stderr.decode().splitlines()[0], "vellix: " + msg)
        self.assertEqual(sorted(os.listdir(self.dir)), ["folder", "locked", "loop", "nul"])


class FilesFromTest(Case):
    def test_lists_of_input_names(self):
        names = ["a.pdf", "with space.pdf", "new\nline.pdf", "-dash.pdf"]
        for n in names:
            self.copy_sample("in", n)
        lines = "".join("in/%s\n" % n for n in names if "\n" not in n) + "\n"
        nul = "".join("in/%s\0" % n for n in names)
        with open(self.path("list.txt"), "w") as f:
            f.write(lines)
        with open(self.path("list0"), "w") as f:
            f.write(nul)
        cases = [
            ("lines", ["--files-from", "list.txt"], None, names[:2] + names[3:]),
            ("NUL-separated", ["--files-from=list0", "-0"], None, names),
            ("standard input, --null", ["--null", "--files-from", "-"], nul, names),
            ("after the command line's", ["in/a.pdf", "--files-from", "-"], "in/-dash.pdf\n",
             ["a.pdf", "-dash.pdf"]),
        ]
        for name, argv, stdin, want in cases:
            with self.subTest(name):
                shutil.rmtree(self.path("out"), ignore_errors=True)
                p = subprocess.run([ARGS.vellix, "fit", "--paper", "a5", "--outdir", "out", "-q", *argv],
                                   input=(stdin or "").encode(), cwd=self.dir, capture_output=True, timeout=120)
                self.assertEqual((p.returncode, p.stderr), (0, b""))
                self.assertEqual(sorted(os.listdir(self.path("out"))), sorted(want))
                for n in want:
                    self.assertEqual(qpdf_check(self.path("out", n))[0], 0)
        # find -print0 feeds it directly, and size reads such a list too.
        find = subprocess.run(["find", "in", "-name", "*.pdf", "-print0"], cwd=self.dir, capture_output=True,
                              check=True).stdout
        p = subprocess.run([ARGS.vellix, "size", "-q0", "--files-from", "-"], input=find, cwd=self.dir,
                           capture_output=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(sorted(l["file"] for l in records(p.stdout.decode())),
                         sorted("in/" + n for n in names))

    def test_a_missing_listed_file_fails_alone(self):
        self.copy_sample("a.pdf")
        self.copy_sample("b.pdf")
        with open(self.path("list"), "w") as f:
            f.write("a.pdf\nmissing.pdf\nb.pdf\n")
        rc, out, err = vellix("scale", "--percent", "50", "--outdir", "out", "--files-from", "list",
                              "--report", "report.jsonl", cwd=self.dir)
        self.assertEqual(rc, 1)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["a.pdf", "b.pdf"])
        lines = err.splitlines()
        self.assertEqual(lines[0], "vellix: missing.pdf: cannot open: No such file or directory")
        self.assertRegex(lines[1], r"^vellix: 2 files done, 1 failed")
        with open(self.path("report.jsonl")) as f:
            report = records(f.read())
        self.assertEqual([r["type"] for r in report], ["file", "error", "file"])

    def test_bad_lists_are_usage_errors(self):
        with open(self.path("nul-in-lines"), "wb") as f:
            f.write(b"a.pdf\nb\0.pdf\n")
        with open(self.path("empty"), "w") as f:
            f.write("\n\n")
        os.makedirs(self.path("folder"))
        cases = [
            ("missing list", ["--files-from", "none"], "cannot read the list 'none': No such file or directory"),
            ("folder", ["--files-from", "folder"], "cannot read the list 'folder': Is a directory"),
            ("a NUL without --null", ["--files-from", "nul-in-lines"],
             "the list 'nul-in-lines' line 2 holds a NUL byte; give --null for a NUL-separated list"),
            ("empty list", ["--files-from", "empty"], "no input files (the list 'empty' is empty)"),
            ("--null alone", ["--null", "a.pdf"],
             "--null tells how --files-from separates names; give --files-from"),
            ("list and input on stdin", ["--files-from", "-", "-"],
             "standard input is read once: by --files-from - or as the input -, not both"),
            ("list and @- on stdin", ["--files-from", "-", "@-"],
             "standard input is read once: by @- or by --files-from -, not both"),
            ("no name", ["--files-from="], "--files-from : expected a file name, or - for standard input"),
        ]
        for name, argv, msg in cases:
            with self.subTest(name):
                p = subprocess.run([ARGS.vellix, "fit", "--paper", "a4", "--outdir", "out", *argv], input=b"",
                                   cwd=self.dir, capture_output=True, timeout=60)
                self.assertEqual((p.returncode, p.stdout), (2, b""))
                self.assertEqual(p.stderr.decode().splitlines()[0], "vellix: " + msg)
                self.assertFalse(os.path.exists(self.path("out")))


class OptionSyntaxTest(Case):
    def test_spellings_of_one_command_give_the_same_file(self):
        src = self.copy_sample("in.pdf")
        groups = [[
            ["fit", "--paper", "a4", "-o", "out.pdf", src],
            ["fit", "--paper=a4", "--output=out.pdf", src],
            ["fit", src, "--paper", "A4", "--output", "out.pdf"],
            ["fit", src, "--paper", "a4-L", "--orientation", "portrait", "--output", "out.pdf"],
            ["fit", src, "--paper", "a4", "--align", "center", "--margin", "0", "--box", "crop", "-o", "out.pdf"],
        ], [
            ["fit", "-oout.pdf", "--size=300x400pt", src],
            ["fit", "-qj1", "--size", "300ptx400pt", "-o", "out.pdf", "--", src],
            ["fit", "--size", "300ptx400", "-j", "2", src, "-o", "out.pdf"],
            ["fit", "--size", "300PTx400Pt", "--orientation=portrait", src, "-o", "out.pdf"],
        ], [
            ["scale", "--percent", "50", "-o", "out.pdf", src],
            ["scale", "--percent=50%", "-oout.pdf", src],
        ]]
        for group in groups:
            outputs = []
            for argv in group:
                with self.subTest(argv):
                    rc, out, err = vellix(*argv, cwd=self.dir)
                    self.assertEqual((rc, out, err), (0, "", ""))
                    outputs.append(read(self.path("out.pdf")))
                    os.remove(self.path("out.pdf"))
            self.assertTrue(outputs[0].startswith(b"%PDF-"))
            self.assertTrue(all(o == outputs[0] for o in outputs), group)

    def test_double_dash_ends_options(self):
        self.copy_sample("-x.pdf")
        self.copy_sample("--all")
        rc, out, err = vellix("fit", "--paper", "a5", "-o", "out.pdf", "--", "-x.pdf", cwd=self.dir)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(qpdf_check(self.path("out.pdf"))[0], 0)
        # After "--" an option name is a file name; before it, an option.
        rc, out, err = vellix("size", "--", "--all", cwd=self.dir)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(record(out)["page"], 1)
        rc, out, err = vellix("size", "--all", "--", "--all", cwd=self.dir)
        self.assertEqual(rc, 0, err)
        self.assertEqual([l["page"] for l in records(out)], [1, 2, 3])


class FitAndScaleTest(Case):
    def test_units_and_papers_set_the_new_page_size(self):
        mm = 72 / 25.4
        cases = [
            (["--paper", "a4"], (595.28, 841.89)),
            (["--paper", "letter"], (612, 792)),
            (["--paper", "a3"], (841.89, 1190.55)),
            (["--paper", "a5"], (419.53, 595.28)),
            (["--paper", "legal"], (612, 1008)),
            (["--paper", "A0"], (2383.94, 3369.39)),
            (["--paper", "a6-landscape"], (419.53, 297.64)),
            (["--paper", "4a"], (3369.39, 4767.17)),
            (["--paper", "B4"], (708.66, 1000.63)),
            (["--paper", "b5-l"], (708.66, 498.9)),
            (["--paper", "TABLOID"], (792, 1224)),
            (["--paper", "ledger"], (1224, 792)),
            (["--paper", "ledger-l"], (1224, 792)),
            (["--paper", "executive"], (540, 720)),
            # The spellings people write, and the sizes of the ISO and US series.
            (["--paper", "A4L"], (841.89, 595.28)),
            (["--paper", "a4P"], (595.28, 841.89)),
            (["--paper", "a4paper"], (595.28, 841.89)),
            (["--paper", "a3-Portrait"], (841.89, 1190.55)),
            (["--paper", "us-letter"], (612, 792)),
            (["--paper", "USLetter"], (612, 792)),
            (["--paper", "US Letter"], (612, 792)),
            (["--paper", "letterpaper"], (612, 792)),
            (["--paper", "legall"], (1008, 612)),
            (["--paper", "LedgerP"], (792, 1224)),
            (["--paper", "half-letter"], (396, 612)),
            (["--paper", "us_half_letter"], (396, 612)),
            (["--paper", "a10"], (26 * mm, 37 * mm)),
            (["--paper", "2A0"], (3369.39, 4767.17)),
            (["--paper", "4a0"], (1682 * mm, 2378 * mm)),
            (["--paper", "b0"], (1000 * mm, 1414 * mm)),
            (["--paper", "B10"], (31 * mm, 44 * mm)),
            (["--paper", "c5l"], (229 * mm, 162 * mm)),
            (["--paper", "C0"], (917 * mm, 1297 * mm)),
            (["--size", "612ptx792pt"], (612, 792)),
            (["--size", "8.5x11in"], (612, 792)),
            (["--size", "210x297mm"], (210 * mm, 297 * mm)),
            (["--size", "21x29.7cm"], (210 * mm, 297 * mm)),
            (["--size", "21cmx297mm"], (210 * mm, 297 * mm)),
            (["--size", "100mmx2in"], (100 * mm, 144)),
            (["--size", "300X200PT"], (300, 200)),
            (["--size", "1x200in"], (72, 14400)),
            (["--size", "3x3pt"], (3, 3)),
        ]
        src = self.copy_sample("in.pdf")
        for opts, (w, h) in cases:
            with self.subTest(opts):
                out = self.path("out.pdf")
                rc, _, err = vellix("fit", *opts, "-o", out, src)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(qpdf_check(out)[0], 0, qpdf_check(out)[1])
                self.assertSizes(pdfinfo_sizes(out), [(w, h)] * 3)

    def test_paper_help_lists_the_names(self):
        rc, out, err = vellix("fit", "--paper", "help")
        self.assertEqual((rc, err), (0, ""))
        rows = dict(re.findall(r"^  (\S+)(?: \(4A\))?\s+[\d.]+ x [\d.]+ (?:mm|in)\s+([\d.]+ x [\d.]+) pt$", out, re.M))
        self.assertEqual(len(rows), 3 * 11 + 2 + 6, out)
        self.assertEqual((rows["A4"], rows["2A0"], rows["Half-Letter"]),
                         ("595.28 x 841.89", "3369.39 x 4767.17", "396 x 612"))
        # Every listed name is accepted, and a page of each size is reported as the
        # report's name where it has one.
        src = self.copy_sample("in.pdf")
        for name, size in rows.items():
            with self.subTest(name):
                w, h = (float(v) for v in size.split(" x "))
                out_pdf = self.path("p.pdf")
                rc, _, err = vellix("fit", "--paper", name, "--pages", "1", "-o", out_pdf, src)
                self.assertEqual((rc, err), (0, ""))
                self.assertSizes(pdfinfo_sizes(out_pdf), [(w, h)])
                rc, out, err = vellix("size", out_pdf)
                if name in ("A4", "Letter", "Legal", "B5", "Executive"):
                    self.assertEqual(record(out)["size"], name)
                if name == "2A0":
                    self.assertEqual(record(out)["size"], "4A")

    def test_scale_follows_the_displayed_size(self):
        src = self.copy_sample("in.pdf")
        # Page 3 is stored as Letter with /Rotate 90: it displays as 792 x 612.
        for pct, f in (("50", 0.5), ("200%", 2.0), ("12.5", 0.125)):
            with self.subTest(pct):
                out = self.path("out.pdf")
                rc, _, err = vellix("scale", "--percent", pct, "-o", out, src)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(qpdf_check(out)[0], 0)
                self.assertSizes(pdfinfo_sizes(out),
                                 [(612 * f, 792 * f), (419.53 * f, 595.28 * f), (792 * f, 612 * f)])

    def test_output_is_compact_by_default(self):
        # A text document with one content stream per page, and one whose
        # pages draw arrays of streams.
        names = ["pdfjs__tracemonkey.pdf", "gen__distiller-contents-array.pdf"]
        srcs = [os.path.join(ARGS.corpus, "dev", n) for n in names] if ARGS.corpus else []
        srcs = [p for p in srcs if os.path.isfile(p)] or [sample()]
        for src in srcs:
            with self.subTest(os.path.basename(src)):
                out = self.path("out.pdf")
                rc, _, err = vellix("fit", "--paper", "a4", "-o", out, src)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(read(out)[:9], b"%PDF-1.5\n")
                rc, text = qpdf_check(out)
                self.assertEqual(rc, 0, text)
                self.assertNotIn("WARNING", text)
                self.assertLessEqual(os.path.getsize(out), 1.5 * os.path.getsize(src))
        # Encrypted again as the input was (RC4 40-bit needs only 1.4), the
        # file keeps the version its object streams need.
        enc = os.path.join(ARGS.corpus or "", "dev", "qpdf__enc-R2_V1_U_view_O_master.pdf")
        if os.path.isfile(enc):
            out = self.path("enc.pdf")
            rc, _, err = vellix("fit", "--paper", "a4", "--password", "view", "-o", out, enc)
            self.assertEqual((rc, err), (0, ""))
            self.assertEqual(read(out)[:9], b"%PDF-1.5\n")
            p = subprocess.run(["qpdf", "--password=view", "--check", out], capture_output=True,
                               text=True, timeout=120)
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            self.assertIn("/ObjStm", read(out).decode("latin-1"))

    def test_failure_leaves_the_output_path_as_it_was(self):
        junk = self.path("junk.pdf")
        with open(junk, "wb") as f:
            f.write(b"this is not a PDF at all\n")
        out = self.path("out.pdf")
        with open(out, "wb") as f:
            f.write(b"keep me")
        for argv in (["fit", "--paper", "a4"], ["scale", "--percent", "50"],
                     ["fit", "--size", "100x100pt"]):
            with self.subTest(argv):
                rc, stdout, err = vellix(*argv, "-o", out, junk)
                self.assertEqual(rc, 1)
                self.assertEqual(stdout, "")
                self.assertRegex(err, r"^vellix: %s: \S.*\n$" % re.escape(junk))
                self.assertEqual(read(out), b"keep me")
                self.assertEqual(sorted(os.listdir(self.dir)), ["junk.pdf", "out.pdf"])
        rc, _, err = vellix("fit", "--paper", "a4", "-o", self.path("none.pdf"), self.path("missing.pdf"))
        self.assertEqual(rc, 1)
        self.assertIn("vellix: %s: " % self.path("missing.pdf"), err)
        self.assertFalse(os.path.exists(self.path("none.pdf")))


class NamingTest(Case):
    def test_collisions_are_refused_before_any_work(self):
        a = self.copy_sample("a.pdf")
        self.copy_sample("sub", "a.pdf")
        self.copy_sample("b.pdf")
        os.symlink("a.pdf", self.path("link.pdf"))
        os.link(self.path("b.pdf"), self.path("hard.pdf"))
        os.makedirs(self.path("out"))
        os.symlink(self.dir, self.path("out", "up"))
        cases = [
            ("same base name", ["--outdir", "out", "a.pdf", "sub/a.pdf"],
             "'a.pdf' and 'sub/a.pdf' would both write 'out/a.pdf'"),
            ("standard input and stdin.pdf", ["--outdir", "out", "stdin.pdf", "-"],
             "'stdin.pdf' and '-' would both write 'out/stdin.pdf'"),
            ("one suffixed name for two inputs", ["--suffix", "-x", "a.pdf", "a"],
             "'a.pdf' and 'a' would both write 'a-x.pdf'"),
            ("same input twice", ["--outdir", "out", "b.pdf", "./b.pdf"],
             "'b.pdf' and './b.pdf' would both write 'out/b.pdf'"),
            ("output is the input", ["-o", "a.pdf", "a.pdf"],
             "output 'a.pdf' would replace the input 'a.pdf'"),
            ("input by another spelling", ["-o", "sub/../a.pdf", "a.pdf"], "would replace the input"),
            ("input through a symlink", ["-o", "link.pdf", "a.pdf"], "would replace the input"),
            ("input through a hard link", ["-o", "hard.pdf", "b.pdf"], "would replace the input"),
            ("outdir is the inputs' folder", ["--outdir", ".", "b.pdf", "a.pdf"],
             "output './b.pdf' would replace the input 'b.pdf'"),
            ("outdir reaches the input", ["--outdir", "out/up", "a.pdf"], "would replace the input"),
            ("output is another input", ["--outdir", "sub", "b.pdf", "sub/a.pdf", "a.pdf"],
             "output 'sub/a.pdf' would replace the input 'sub/a.pdf'"),
            ("input without a file name", ["--outdir", "out", "nosuch/.."], "has no file name"),
        ]
        before = self.snapshot()
        for name, argv, msg in cases:
            with self.subTest(name):
                rc, out, err = vellix("fit", "--paper", "a4", *argv, cwd=self.dir)
                self.assertEqual(rc, 2, err)
                self.assertTrue(err.startswith("vellix: "), err)
                self.assertIn(msg, err.splitlines()[0])
                self.assertEqual(self.snapshot(), before)
        self.assertEqual(read(a), read(sample()))

    def test_outdir_is_created_and_named_by_input(self):
        self.copy_sample("x", "one.pdf")
        self.copy_sample("y", "two")
        rc, out, err = vellix("scale", "--percent", "50", "--outdir", "new/deep", "x/one.pdf", "y/two",
                              cwd=self.dir)
        self.assertEqual(rc, 0, err)
        self.assertEqual(sorted(os.listdir(self.path("new", "deep"))), ["one.pdf", "two"])
        self.assertRegex(err, r"^vellix: 2 files done, 0 failed, \d+\.\d\d s\n$")
        with open(self.path("blocker"), "w") as f:
            f.write("a file")
        rc, out, err = vellix("fit", "--paper", "a4", "--outdir", "blocker/d", "x/one.pdf", cwd=self.dir)
        self.assertEqual(rc, 1)
        self.assertIn("vellix: blocker/d: cannot create the output folder", err)

    def test_outdir_mirrors_a_folder_given_as_input(self):
        tree = ["scans/2020/a.pdf", "scans/2021/a.pdf", "scans/b.pdf", "scans/2021/deep/c.pdf"]
        for t in tree:
            self.copy_sample(*t.split("/"))
        # A folder given as an input stands for the PDFs of its tree, mirrored from the folder
        # itself; other files in it are no inputs, and files named alone go to DIR itself.
        cases = [
            ("a folder", ["scans"], ["2020/a.pdf", "2021/a.pdf", "b.pdf", "2021/deep/c.pdf"]),
            ("a folder with a slash", ["scans/"], ["2020/a.pdf", "2021/a.pdf", "b.pdf", "2021/deep/c.pdf"]),
            ("absolute", [self.path("scans", "2021")], ["a.pdf", "deep/c.pdf"]),
            ("a folder with one file deep down", ["scans/2021/deep"], ["c.pdf"]),
            ("a folder and a file", ["scans/2021", "scans/b.pdf"], ["a.pdf", "deep/c.pdf", "b.pdf"]),
            ("files", ["scans/2021/deep/c.pdf", "scans/2020/a.pdf"], ["a.pdf", "c.pdf"]),
        ]
        with open(self.path("scans", "notes.txt"), "w") as f:
            f.write("not a PDF")
        self.copy_sample("scans", "2020", "upper.PDF")
        os.remove(self.path("scans", "2020", "upper.PDF"))
        os.makedirs(self.path("empty"))
        os.symlink(self.path("scans"), self.path("scans", "2020", "loop"))
        for name, inputs, outputs in cases:
            with self.subTest(name):
                shutil.rmtree(self.path("out"), ignore_errors=True)
                rc, _, err = vellix("fit", "--paper", "a5", "--outdir", "out", "-q", *inputs, cwd=self.dir)
                self.assertEqual((rc, err), (0, ""))
                got = sorted(os.path.relpath(os.path.join(r, f), self.path("out"))
                             for r, _, fs in os.walk(self.path("out")) for f in fs)
                self.assertEqual(got, sorted(outputs))
                for o in outputs:
                    self.assertEqual(qpdf_check(self.path("out", o))[0], 0)
                    self.assertSizes(pdfinfo_sizes(self.path("out", o)), [(419.53, 595.28)] * 3)
        rc, out, err = vellix("size", "empty", cwd=self.dir)
        self.assertEqual(rc, 2)
        self.assertTrue(err.startswith("vellix: no input files (no PDF file in 'empty')\n"), err)
        # Collisions of a folder's outputs are refused before any work.
        shutil.rmtree(self.path("out"))
        rc, out, err = vellix("fit", "--paper", "a5", "--outdir", "out", "scans", "scans/b.pdf", cwd=self.dir)
        self.assertEqual(rc, 2)
        self.assertIn("'scans/b.pdf' and 'scans/b.pdf' would both write 'out/b.pdf'", err)
        self.assertFalse(os.path.exists(self.path("out")))

    def test_suffix_goes_between_stem_and_extension(self):
        self.copy_sample("a.pdf")
        self.copy_sample("b.PDF")
        self.copy_sample("c")
        for suffix, names in (("-a4", ["a-a4.pdf", "b-a4.pdf", "c-a4.pdf"]),
                              ("a4", ["a-a4.pdf", "b-a4.pdf", "c-a4.pdf"]),
                              ("_a4", ["a_a4.pdf", "b_a4.pdf", "c_a4.pdf"]),
                              (".small", ["a.small.pdf", "b.small.pdf", "c.small.pdf"]),
                              (" (A4)", ["a (A4).pdf", "b (A4).pdf", "c (A4).pdf"])):
            with self.subTest(suffix):
                rc, _, err = vellix("fit", "--paper", "a4", "--suffix", suffix, "-q", "a.pdf", "b.PDF", "c",
                                    cwd=self.dir)
                self.assertEqual((rc, err), (0, ""))
                for n in names:
                    self.assertEqual(pdfinfo_sizes(self.path(n)), [(595.28, 841.89)] * 3)
                    os.remove(self.path(n))
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.pdf", "b.PDF", "c"])

    def snapshot(self):
        snap = {}
        for root, dirs, files in os.walk(self.dir):
            for n in files:
                p = os.path.join(root, n)
                snap[os.path.relpath(p, self.dir)] = os.path.islink(p) or read(p)
        return snap


class SizeTest(Case):
    SAMPLE = [
        {"width_pt": 612, "height_pt": 792, "page": 1, "size": "Letter"},
        {"width_pt": 419.53, "height_pt": 595.28, "page": 2, "size": "A5"},
        {"width_pt": 792, "height_pt": 612, "page": 3, "size": "Letter"},
    ]

    def test_one_page_is_the_library_report(self):
        src = self.copy_sample("in.pdf")
        for argv, want in ((["size", src], self.SAMPLE[0]), (["size", "--page", "3", src], self.SAMPLE[2]),
                           (["size", "--page=2", src], self.SAMPLE[1])):
            with self.subTest(argv):
                rc, out, err = vellix(*argv)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(out.count("\n"), 2)  # the page and the summary
                self.assertEqual(list(record(out)), ["type", "file", "width_pt", "height_pt", "page", "size"])
                self.assertEqual(record(out), dict(type="page", file=src, **want))

    def test_lines_name_file_and_page(self):
        a = self.copy_sample("a.pdf")
        b = self.copy_sample("b.pdf")
        rc, out, err = vellix("size", "--all", "--quiet", a, b)
        self.assertEqual((rc, err), (0, ""))
        want = [dict(type="page", file=f, **r) for f in (a, b) for r in self.SAMPLE]
        self.assertEqual(records(out), want)
        rc, out, err = vellix("size", "--page", "2", "-q", b, a)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(records(out),
                         [dict(type="page", file=b, **self.SAMPLE[1]), dict(type="page", file=a, **self.SAMPLE[1])])

    def test_file_names_are_escaped(self):
        names = [b'quote".pdf', b"back\\slash.pdf", b"new\nline.pdf", b"tab\t.pdf", b"bell\x07.pdf",
                 "caf\u00e9 \U0001f4c4.pdf".encode(), b"latin1-\xe9.pdf", b"surrogate-\xed\xa0\x80.pdf", b"cut-\xe2\x82.pdf",
                 b"overlong-\xc0\xaf.pdf", b"high-\xf4\x90\x80\x80.pdf"]
        for n in names:
            shutil.copyfile(sample(), os.path.join(self.dir.encode(), n))
        p = subprocess.run([ARGS.vellix.encode(), b"size", b"-q"] + names, cwd=self.dir,
                           capture_output=True, timeout=120)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        lines = p.stdout.split(b"\n")
        self.assertEqual(lines[-1], b"")
        got = [l["file"] for l in records(p.stdout.decode("utf-8"))]
        want = [n.decode("utf-8", "replace") for n in names]
        self.assertEqual(got, want)

    def test_failures_are_reported_per_file(self):
        src = self.copy_sample("in.pdf")
        junk = self.path("junk.pdf")
        with open(junk, "wb") as f:
            f.write(b"%PDF-1.4\nnothing here\n")
        rc, out, err = vellix("size", "--page", "5", src)
        self.assertEqual(rc, 1)
        self.assertEqual(record(out), {"type": "error", "file": src,
                                       "error": "page 5 out of range (document has 3 pages)"})
        self.assertEqual(err, "vellix: %s: page 5 out of range (document has 3 pages)\n" % src)
        rc, out, err = vellix("size", "--all", src, junk, src)
        self.assertEqual(rc, 1)
        lines = records(out)
        self.assertEqual([(l["file"], l.get("page")) for l in lines],
                         [(src, 1), (src, 2), (src, 3), (junk, None), (src, 1), (src, 2), (src, 3)])
        self.assertEqual(lines[3]["error"], "not a PDF file (no PDF objects found in it)")
        self.assertRegex(err, r"^vellix: %s: \S.*\nvellix: 2 files done, 1 failed, \d+\.\d\d s\n$"
                         % re.escape(junk))

    def test_write_error_on_standard_output(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "wb") as full:
            rc, _, err = vellix("size", "--all", sample(), stdout=full)
        self.assertEqual(rc, 1)
        self.assertIn("vellix: cannot write to standard output", err)


class ProgressTest(Case):
    def run_on_tty(self, *argv):
        """Runs with standard error on a pseudo-terminal; returns (status, what it drew)."""
        master, slave = pty.openpty()
        try:
            p = subprocess.Popen([ARGS.vellix, *argv], stdout=subprocess.DEVNULL, stderr=slave)
            os.close(slave)
            chunks = []
            while True:
                try:
                    data = os.read(master, 4096)
                except OSError:  # EIO: the other side closed
                    break
                if not data:
                    break
                chunks.append(data)
            return p.wait(timeout=120), b"".join(chunks).decode("utf-8", "replace")
        finally:
            os.close(master)

    def test_bar_only_on_a_terminal_with_several_files(self):
        a = self.copy_sample("a.pdf")
        b = self.copy_sample("b.pdf")
        rc, drawn = self.run_on_tty("fit", "--paper", "a4", "--outdir", self.path("o"), a, b)
        self.assertEqual(rc, 0)
        self.assertIn("2/2 files", drawn)
        self.assertIn("\r[", drawn)
        self.assertRegex(drawn, r"vellix: 2 files done, 0 failed")
        rc, drawn = self.run_on_tty("size", "--all", a, b)
        self.assertEqual(rc, 0)
        self.assertIn("2/2 files", drawn)
        for argv in (["size", "--quiet", a, b], ["size", "--all", a]):
            with self.subTest(argv):
                rc, drawn = self.run_on_tty(*argv)
                self.assertEqual((rc, drawn), (0, ""))
        rc, _, err = vellix("size", a, b)  # standard error is a pipe
        self.assertNotIn("\r", err)
        self.assertRegex(err, r"^vellix: 2 files done, 0 failed, \d+\.\d\d s\n$")


class BatchTest(Case):
    def test_corpus_batch_reports_each_failure_and_does_the_rest(self):
        rows = corpus_rows()
        if rows is None:
            self.skipTest("corpus folder absent")
        inputs = [os.path.join(ARGS.corpus, "dev", r["file"]) for r in rows]
        runs = {}
        for jobs in ("1", str(max(4, os.cpu_count() or 4))):
            out = self.path("out-j" + jobs)
            rc, stdout, err = vellix("fit", "--paper", "a4", "-j", jobs, "--outdir", out, *inputs)
            self.assertEqual((rc, stdout), (1, ""))
            runs[jobs] = (out, err)
        (out1, err1), (outn, errn) = runs.values()
        strip_time = lambda e: re.sub(r", \d+\.\d\d s\n$", "\n", e)
        self.assertEqual(strip_time(err1), strip_time(errn))

        failed = {}
        lines = err1.splitlines()
        for line in lines[:-1]:
            m = re.match(r"vellix: (.*?\.pdf): (.+)$", line)
            self.assertIsNotNone(m, line)
            failed[m.group(1)] = m.group(2)
        # Damaged files the command repaired are counted too.
        m = re.match(r"vellix: (\d+) files done, (\d+) failed, (?:\d+ repaired, )?\d+\.\d\d s$",
                     lines[-1])
        self.assertIsNotNone(m, lines[-1])
        self.assertEqual((int(m.group(1)), int(m.group(2))), (len(inputs) - len(failed), len(failed)))
        self.assertEqual(list(failed), [i for i in inputs if i in failed])  # in input order
        for r, path in zip(rows, inputs):
            # Encrypted files open with the empty user password; the others need one.
            if r["encrypted"] == "yes":
                if "user password required" in r["notes"]:
                    self.assertIn("a password is needed", failed.get(path, ""))
                else:
                    self.assertNotIn(path, failed)

        def check(path):
            name = os.path.basename(path)
            produced = os.path.join(out1, name)
            if path in failed:
                return name, not os.path.exists(produced) and not os.path.exists(os.path.join(outn, name)), ""
            if read(produced) != read(os.path.join(outn, name)):
                return name, False, "differs between -j 1 and -j N"
            rc, text = qpdf_check(produced)
            return name, rc == 0, text

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            for name, ok, text in pool.map(check, inputs):
                with self.subTest(name):
                    self.assertTrue(ok, text)
        self.assertGreater(len(inputs) - len(failed), len(inputs) // 2)
        self.assertEqual(len(os.listdir(out1)), len(inputs) - len(failed))

    def test_corpus_page_counts(self):
        rows = corpus_rows()
        if rows is None:
            self.skipTest("corpus folder absent")
        checked = [r for r in rows
                   if r["qpdf_check"] == "ok" and r["encrypted"] == "no" and r["pages"].isdigit()]
        inputs = [os.path.join(ARGS.corpus, "dev", r["file"]) for r in checked]
        rc, out, err = vellix("size", "--all", "-q", *inputs)
        pages = {}
        for obj in records(out):
            pages.setdefault(obj["file"], []).append(obj["page"])
        failed = {l.split(": ")[1] for l in err.splitlines()}
        self.assertEqual(rc, 1 if failed else 0)
        for r, path in zip(checked, inputs):
            with self.subTest(r["file"]):
                self.assertFalse(path in failed and path in pages)
                if path in pages:
                    self.assertEqual(pages[path], list(range(1, int(r["pages"]) + 1)))
        self.assertGreater(len(pages), len(inputs) * 3 // 4)


class PolicyTest(Case):
    def test_policies_reach_the_written_pages(self):
        src = self.copy_sample("in.pdf")
        a4, a4l = (595.28, 841.89), (841.89, 595.28)
        cases = [
            # The sample: Letter, A5, and Letter turned to landscape.
            (["--paper", "a4", "--orientation", "auto"], [a4, a4, a4l]),
            (["--paper", "a4", "--orientation", "landscape"], [a4l] * 3),
            (["--paper", "a4-l", "--orientation", "portrait"], [a4] * 3),
            (["--paper", "a4-l"], [a4l] * 3),
            (["--paper", "a4", "--pages", "3,1"], [a4, a4]),
            (["--paper", "a4", "--pages", "2-z,1-1"], [a4] * 3),
        ]
        for opts, sizes in cases:
            with self.subTest(opts):
                out = self.path("out.pdf")
                rc, _, err = vellix("fit", *opts, "-o", out, src)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(qpdf_check(out)[0], 0)
                self.assertSizes(pdfinfo_sizes(out), sizes)
        # --pages keeps the asked order: page 3 first is the landscape one.
        rc, out, err = vellix("fit", "--paper", "a4", "--dry-run", "--json", "--pages", "3,1", src)
        self.assertEqual((rc, err), (0, ""))
        plan = records(out)
        self.assertEqual([(p["page"], p["input_page"], p["rotation"]) for p in plan], [(1, 3, 90), (2, 1, 0)])
        rc, out, err = vellix("scale", "--percent", "50", "--pages", "2", "-o", self.path("half.pdf"), src)
        self.assertEqual((rc, err), (0, ""))
        self.assertSizes(pdfinfo_sizes(self.path("half.pdf")), [(209.765, 297.64)])
        rc, out, err = vellix("size", "--pages", "z-2", src)
        self.assertEqual([l["page"] for l in records(out)], [3, 2])
        rc, out, err = vellix("fit", "--paper", "a4", "--pages", "4", "-o", self.path("x.pdf"), src)
        self.assertEqual(rc, 1)
        self.assertEqual(err, "vellix: %s: page 4 is past the last page (3)\n" % src)

    def test_dry_run_prints_the_plan_and_writes_nothing(self):
        src = self.copy_sample("in.pdf")
        rc, out, err = vellix("fit", "--paper", "a4", "--dry-run", src, cwd=self.dir)
        self.assertEqual((rc, err), (0, ""))
        # Pages numbered as written, with the input's number, in the paper's own unit.
        self.assertEqual(out.splitlines(), [
            "%s page 1 -> 1: scale 97.268%%, rotation 0, placed 210 x 271.8 mm at 0, 12.6 mm on paper 210 x 297 mm" % src,
            "%s page 2 -> 2: scale 141.4276%%, rotation 0, placed 209.3 x 297 mm at 0.3, 0 mm on paper 210 x 297 mm" % src,
            "%s page 3 -> 3: scale 75.1616%%, rotation 90, placed 210 x 162.3 mm at 0, 67.4 mm on paper 210 x 297 mm" % src,
        ])
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.pdf"])
        rc, out, err = vellix("fit", "--size", "8.5x11IN", "--pages", "3,2", "--align", "bottom-left", "--dry-run", src)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out.splitlines(), [
            "%s page 3 -> 1: scale 77.2727%%, rotation 90, placed 8.5 x 6.57 in at 0, 0 in on paper 8.5 x 11 in" % src,
            "%s page 2 -> 2: scale 133.0466%%, rotation 0, placed 7.75 x 11 in at 0, 0 in on paper 8.5 x 11 in" % src,
        ])
        # This page's spare room works out at -5.7e-14 pt: it is shown as 0.
        odd = one_page_pdf(self.path("odd.pdf"), [0, 0, 811.8, 1189.82])
        rc, out, err = vellix("fit", "--paper", "a4", "--dry-run", "--json", odd)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(record(out)["placed_pt"], [10.4342, 0, 584.8458, 841.89])
        rc, out, err = vellix("fit", "--paper", "a4", "--dry-run", odd)
        self.assertEqual(out, "%s page 1 -> 1: scale 70.7578%%, rotation 0, placed 202.6 x 297 mm at 3.7, 0 mm "
                         "on paper 210 x 297 mm\n" % odd)
        rc, out, err = vellix("fit", "--paper", "letter", "--shrink-only", "--dry-run", "--json", src)
        self.assertEqual([l["scale"] for l in records(out)], [1, 1, 0.7727])

    def test_no_scale_says_what_it_cuts_off(self):
        src = self.copy_sample("in.pdf")
        # The sample: Letter, A5, and Letter turned to landscape (792 x 612 as shown).
        cases = [
            (["--paper", "a4"], "; --no-scale cuts off pages 1, 3 (larger than the paper)"),
            (["--paper", "a4", "--orientation", "auto"], "; --no-scale cuts off pages 1, 3 (larger than the paper)"),
            (["--paper", "tabloid"], ""),
            (["--paper", "letter", "--pages", "2,1"], ""),
            (["--paper", "letter", "--margin", "1pt"], "; --no-scale cuts off pages 1, 3 (larger than the paper)"),
            (["--paper", "a5", "--pages", "2,2,1"], "; --no-scale cuts off page 3 (larger than the paper)"),
        ]
        for opts, note in cases:
            with self.subTest(opts):
                out = self.path("out.pdf")
                rc, _, err = vellix("fit", "--no-scale", "-v", *opts, "-o", out, src)
                self.assertEqual(rc, 0, err)
                self.assertRegex(err, r"^vellix: %s: wrote %s \(\d pages?, \d+ bytes; load [\d.]+ ms, "
                                      r"build [\d.]+ ms, write [\d.]+ ms\)%s\n$"
                                 % (re.escape(src), re.escape(out), re.escape(note)))
                self.assertEqual(qpdf_check(out)[0], 0)
                # Without --no-scale nothing is cut off, and nothing is said.
                rc, _, err = vellix("fit", "-v", *opts, "-o", out, src)
                self.assertNotIn("cuts off", err)

    def test_scale_refuses_pages_no_viewer_shows(self):
        src = self.copy_sample("in.pdf")
        for pct, why in (("0.1", "0.1% would make page 1 0.612 pt on a side"),
                         ("2000", "2000% would make page 1 15840 pt on a side")):
            with self.subTest(pct):
                rc, out, err = vellix("scale", "--percent", pct, "-o", self.path("o.pdf"), src)
                self.assertEqual(rc, 1)
                self.assertEqual(err, "vellix: %s: %s; pages are 3 pt to 14400 pt\n" % (src, why))
                self.assertFalse(os.path.exists(self.path("o.pdf")))


class StreamsTest(Case):
    def test_standard_input_and_output(self):
        src = self.copy_sample("in.pdf")
        with open(src, "rb") as f:
            p = subprocess.run([ARGS.vellix, "fit", "--paper", "a5", "-o", "-", "-"], stdin=f,
                               capture_output=True, timeout=60, cwd=self.dir)
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        rc, _, err = vellix("fit", "--paper", "a5", "-o", self.path("file.pdf"), src)
        self.assertEqual(p.stdout, read(self.path("file.pdf")))
        self.assertEqual(sorted(os.listdir(self.dir)), ["file.pdf", "in.pdf"])
        with open(src, "rb") as f:
            p = subprocess.run([ARGS.vellix, "size", "--all", "-"], stdin=f, capture_output=True, timeout=60)
        self.assertEqual([l["file"] for l in records(p.stdout.decode())],
                         ["(standard input)"] * 3)
        # A pipe that is not standard input, as <(cat in.pdf) gives.
        p = subprocess.run(["bash", "-c", '"$0" size --page 2 <(cat "$1")', ARGS.vellix, src],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(record(p.stdout)["size"], "A5")
        with open(os.devnull, "rb") as f:
            p = subprocess.run([ARGS.vellix, "size", "-"], stdin=f, capture_output=True, text=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr), (1, "vellix: (standard input): the file is empty\n"))

    def test_fifo_output_without_reader_does_not_hang(self):
        src = self.copy_sample("in.pdf")
        fifo = self.path("pipe.pdf")
        os.mkfifo(fifo)
        rc, out, err = vellix("fit", "--paper", "a4", "-o", fifo, src, timeout=30)
        self.assertEqual(rc, 1)
        self.assertEqual(err, "vellix: %s: cannot write: no process is reading the pipe\n" % src)


def render_gray(pdf, prefix, pages=3):
    """Pages 1..pages drawn by pdftoppm in gray at 40 dpi: a list of (width, height, bytes)."""
    subprocess.run(["pdftoppm", "-gray", "-r", "40", "-l", str(pages), pdf, prefix],
                   capture_output=True, timeout=120, check=True)
    d = os.path.dirname(prefix)
    images = []
    for name in sorted(n for n in os.listdir(d) if n.startswith(os.path.basename(prefix) + "-")):
        data = read(os.path.join(d, name))
        _, dims, _, pixels = data.split(b"\n", 3)
        w, h = map(int, dims.split())
        images.append((w, h, pixels))
    return images


def off_fraction(a, b):
    """The fraction of pixels more than 64 apart, or 1 when the sizes differ."""
    if a[:2] != b[:2]:
        return 1.0
    return sum(1 for x, y in zip(a[2], b[2]) if abs(x - y) > 64) / max(1, len(a[2]))


class ContentTest(Case):
    """Content streams with filters other than Flate, and a Flate stream cut
    short: the command's default output and --plain draw the input's marks,
    and the report names what was cut short."""

    def fixture(self, name, contents, streams):
        objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + contents + b" >>"]
        for entries, data in streams:
            objs.append(b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data +
                        b"\nendstream")
        out = bytearray(b"%PDF-1.4\n")
        offs = []
        for i, o in enumerate(objs):
            offs.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
        x = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
        out += b"".join(b"%010d 00000 n \n" % o for o in offs)
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(out)
        return path

    def check_drawn_alike(self, src, label):
        """Fitted to its own size (scale 1), by default and with --plain, the
        pages draw as the input does."""
        info = subprocess.run(["pdfinfo", src], capture_output=True, text=True, timeout=60).stdout
        w, h = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info).groups()
        want = render_gray(src, self.path(label + "-in"))
        self.assertTrue(want, label)
        for mode in ([], ["--plain"]):
            out = self.path(label + "-out%d.pdf" % len(mode))
            rc, _, err = vellix("fit", "--size", "%sx%spt" % (w, h), *mode, "-o", out, src)
            self.assertEqual(rc, 0, err)
            got = render_gray(out, self.path(label + "-got%d" % len(mode)))
            self.assertEqual(len(got), len(want), label)
            for i, (a, b) in enumerate(zip(want, got)):
                self.assertLess(off_fraction(a, b), 0.005, "%s %s page %d" % (label, mode, i + 1))

    def test_corpus_files_with_other_filters(self):
        if not ARGS.corpus:
            self.skipTest("no corpus")
        for name in ("gen__distiller-lzw-content.pdf", "gen__mixed-filters-content.pdf"):
            src = os.path.join(ARGS.corpus, "dev", name)
            if os.path.isfile(src):
                self.check_drawn_alike(src, name[:-4])

    def report(self, src, *mode):
        rc, out, err = vellix("fit", "--paper", "a4", *mode, "--report", "-", "-o",
                              self.path("report.pdf"), src)
        self.assertEqual(rc, 0, err)
        return record(out)

    def test_arrays_with_other_filters_and_a_cut_stream(self):
        import base64
        import zlib
        marks = b"".join(b"0 g %d %d 8 8 re f\n" % (x * 10, y * 10)
                         for y in range(20) for x in range(20))
        z = zlib.compress(marks)
        red = b"1 0 0 rg 60 60 80 80 re f\n"
        src = self.fixture("filters.pdf", b"[4 0 R 5 0 R 6 0 R]", [
            (b"/Filter /ASCIIHexDecode", red.hex().encode() + b">"),
            (b"/Filter [/A85 /FlateDecode]", base64.a85encode(zlib.compress(b"0 0 1 rg 0 0 20 20 re f"))
             + b"~>"),
            (b"/Filter /FlateDecode", z[:len(z) // 2])])
        self.check_drawn_alike(src, "filters")
        for mode in ([], ["--plain"]):
            r = self.report(src, *mode)
            self.assertEqual(r["repaired"], ["page 1: content stream 6 0 R (/FlateDecode) cut short: "
                                             "drawn as far as it decodes"], mode)
        dct = self.fixture("dct.pdf", b"[4 0 R 5 0 R]", [
            (b"", b"0 0 1 rg 0 0 20 20 re f"), (b"/Filter /DCTDecode", b"\xff\xd8 not content")])
        r = self.report(dct)
        self.assertIn({"part": "page 1: content stream 5 0 R",
                       "why": "its filter /DCTDecode is none that page content is decoded through"},
                      r["dropped"])


class RerunTest(Case):
    def test_suffix_skip_existing_json_and_verbose(self):
        a = self.copy_sample("a.pdf")
        b = self.copy_sample("sub", "B.PDF")
        c = self.copy_sample("noext")
        rc, out, err = vellix("scale", "--percent", "50", "--suffix", "half", "--json", "-q", a, b, c)
        self.assertEqual((rc, err), (0, ""))
        outs = [self.path("a-half.pdf"), self.path("sub", "B-half.pdf"), self.path("noext-half.pdf")]
        lines = records(out)
        self.assertEqual([(l["type"], l["file"], l["output"]) for l in lines],
                         [("file", i, o) for i, o in zip([a, b, c], outs)])
        for l, o in zip(lines, outs):
            self.assertEqual((l["pages"], l["bytes"], l["scale_min"], l["scale_max"]),
                             (3, os.path.getsize(o), 0.5, 0.5))
        stamps = [os.stat(o).st_mtime_ns for o in outs]
        os.remove(outs[1])
        rc, out, err = vellix("scale", "--percent", "50", "--suffix", "half", "--skip-existing",
                              "--verbose", "-q", a, b, c)
        self.assertEqual((rc, out), (0, ""))
        self.assertEqual(re.sub(r"\d+(\.\d+)? ms", "N ms", err).splitlines(), [
            "vellix: %s: skipped: %s exists" % (a, outs[0]),
            "vellix: %s: wrote %s (3 pages, %d bytes; load N ms, build N ms, write N ms)"
            % (b, outs[1], os.path.getsize(outs[1])),
            "vellix: %s: skipped: %s exists" % (c, outs[2]),
        ])
        self.assertEqual([os.stat(o).st_mtime_ns for o in (outs[0], outs[2])], [stamps[0], stamps[2]])
        # A failed file is a JSON line too.
        junk = self.path("junk.pdf")
        with open(junk, "wb") as f:
            f.write(b"junk")
        rc, out, err = vellix("fit", "--paper", "a4", "--outdir", self.path("o"), "--json", "-q", junk)
        self.assertEqual(rc, 1)
        self.assertEqual(record(out), {"type": "error", "file": junk,
                                       "error": "not a PDF file (no PDF objects found in it)"})


class MessagesTest(Case):
    def test_file_named_once_with_the_reason(self):
        missing = self.path("missing.pdf")
        cases = [
            (["size", missing], "vellix: %s: cannot open: No such file or directory\n" % missing),
            (["size", "--files-from", "-"], "vellix: %s: cannot read: Is a directory\n" % self.dir),
            (["fit", "--paper", "a4", "-o", self.path("no", "such", "o.pdf"), sample()],
             "vellix: %s: cannot write %s: No such file or directory\n" % (sample(), self.path("no", "such", "o.pdf"))),
        ]
        no_pages = self.path("no-pages.pdf")
        with open(no_pages, "wb") as f:
            f.write(b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")
        cases.append((["size", no_pages],
                      "vellix: %s: damaged PDF: its catalog does not say where the pages are\n" % no_pages))
        if corpus_rows():
            path = os.path.join(ARGS.corpus, "dev", "gen__aes256-userpw.pdf")
            cases.append((["size", path], "vellix: %s: a password is needed to open this "
                          "encrypted PDF (AES-256 (R6))\n" % path))
        for argv, want in cases:
            with self.subTest(argv):
                p = subprocess.run([ARGS.vellix, *argv], input=(self.dir + "\n").encode(), capture_output=True,
                                   timeout=120)
                rc, out, err = p.returncode, p.stdout.decode(), p.stderr.decode()
                self.assertEqual((rc, err), (1, want))


class InfoTest(Case):
    def test_info_matches_qpdf_on_the_corpus(self):
        rows = corpus_rows()
        if rows is None:
            self.skipTest("corpus folder absent")
        checked = [r for r in rows if r["qpdf_check"] == "ok" and r["encrypted"] == "no"][:25]
        inputs = [os.path.join(ARGS.corpus, "dev", r["file"]) for r in checked]
        rc, out, err = vellix("info", "--json", "-q", *inputs)
        got, files = {}, {}
        for o in records(out):
            if o["type"] == "file":
                files[o["file"]] = o
            else:
                got.setdefault(o["file"], []).append(o)
        for path in inputs:
            with self.subTest(os.path.basename(path)):
                self.assertIn(path, got)
                pages = got[path]
                q = subprocess.run(["qpdf", "--json=1", "--json-key=pages", "--json-key=outlines",
                                    "--json-key=acroform", "--json-key=objects", path],
                                   capture_output=True, timeout=120)
                j = json.loads(q.stdout)
                objs = j["objects"]

                def res(v):
                    for _ in range(16):
                        if isinstance(v, str) and v.endswith(" R"):
                            v = objs.get(v)
                        else:
                            return v
                    return None
                annots = []
                for p in j["pages"]:
                    a = res((res(p["object"]) or {}).get("/Annots")) or []
                    links = sum(1 for x in a if isinstance(res(x), dict) and res(x).get("/Subtype") == "/Link")
                    annots.append((len(a), links))
                count = lambda o: sum(1 + count(x["kids"]) for x in o)
                self.assertEqual([(p["annotations"], p["links"]) for p in pages], annots)
                self.assertEqual(files[path]["outline_items"], count(j["outlines"]))
                self.assertEqual(files[path]["pages"], len(j["pages"]))
                self.assertEqual([p["page"] for p in pages], list(range(1, len(pages) + 1)))
                sizes = pdfinfo_sizes(path)
                self.assertSizes([(p["width_pt"], p["height_pt"]) for p in pages], sizes, places=1)

    def test_a_corner_just_below_zero_is_shown_as_0(self):
        odd = one_page_pdf(self.path("odd.pdf"), [-0.00001, 0, 612, 792])
        rc, out, err = vellix("info", "--json", odd)
        self.assertEqual((rc, err), (0, ""))
        self.assertNotIn("-0", out)
        self.assertEqual(records(out)[1]["media_box"], [0, 0, 612, 792])

    def test_text_report_of_the_sample(self):
        rc, out, err = vellix("info", "--pages", "3", sample())
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "%s: 3 pages, 0 outline items, 0 form fields, not encrypted\n"
                         "  page 3: 792 x 612 pt (279.4 x 215.9 mm), Letter landscape, rotation 90, "
                         "0 annotations, 0 links\n"
                         "    media 0 0 612 792  crop 0 0 612 792  trim 0 0 612 792  "
                         "bleed 0 0 612 792  art 0 0 612 792\n" % sample())


class InterruptTest(Case):
    """A batch stopped at random moments leaves only complete outputs."""

    def batch(self):
        rows = corpus_rows()
        src = (os.path.join(ARGS.corpus, "perf", "gen__gs-5000-pages.pdf") if rows
               else sample())
        ins = []
        for i in range(40):
            p = self.path("in", "f%02d.pdf" % i)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            if not os.path.exists(p):
                os.symlink(src, p)
            ins.append(p)
        return ins

    def test_signals_at_random_moments(self):
        import random
        import signal
        import time
        ins = self.batch()
        ref = self.path("ref")
        rc, _, err = vellix("fit", "--paper", "a4", "-q", "--outdir", ref, ins[0])
        self.assertEqual(rc, 0, err)
        want = read(os.path.join(ref, "f00.pdf"))
        # One input fails: the counts after an interrupt tell failures too.
        junk = self.path("in", "f03.pdf")
        os.remove(junk)
        with open(junk, "wb") as f:
            f.write(b"junk")
        rng = random.Random(1234)
        cut = 0  # rounds that a catchable signal stopped halfway
        for round_, sig in enumerate([signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGINT,
                                      signal.SIGKILL, signal.SIGINT]):
            with self.subTest(round=round_, sig=sig.name):
                out = self.path("out%d" % round_)
                os.makedirs(out)
                p = subprocess.Popen([ARGS.vellix, "fit", "--paper", "a4", "-j", "3", "--json", "--outdir", out,
                                      *ins], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # Wait for a first finished output (a slow build may need a while), then
                # strike at a random moment of the rest.
                deadline = time.monotonic() + 60
                while (p.poll() is None and time.monotonic() < deadline
                       and not any(n.endswith(".pdf") for n in os.listdir(out))):
                    time.sleep(0.005)
                time.sleep(rng.uniform(0.0, 0.3))
                p.send_signal(sig)
                stdout, err = p.communicate(timeout=120)
                err = err.decode()
                names = sorted(os.listdir(out))
                for n in names:  # every name left is a whole output: no temporary file
                    self.assertRegex(n, r"^f\d\d\.pdf$")
                    self.assertEqual(read(os.path.join(out, n)), want, n)
                if p.returncode == 1:
                    continue  # the batch was quicker than the signal
                if sig == signal.SIGKILL:
                    self.assertEqual(p.returncode, -signal.SIGKILL)
                    continue
                self.assertEqual(p.returncode, 128 + sig)
                m = re.search(r"vellix: interrupted; (\d+) of 40 files done(?:: [^;]*)?; (\d+) failed, "
                              r"(\d+) not started; the file being written was removed\n$", err)
                self.assertIsNotNone(m, err)
                self.assertEqual(int(m.group(1)), len(names), err)
                # Every file is counted once: done, failed (the junk, and any being
                # written) or not started; the lines told add up to the summary.
                lines = records(stdout.decode())
                summary = json_lines(stdout.decode())[-1]
                done = [l for l in lines if l["type"] == "file"]
                failed = [l for l in lines if l["type"] == "error"]
                self.assertEqual(sorted(os.path.basename(l["output"]) for l in done), names)
                counts = summary["files"]
                self.assertEqual((summary["interrupted"], counts["done"], counts["failed"],
                                  counts["skipped"], counts["not_started"]),
                                 (True, len(done), len(failed), 0, int(m.group(3))))
                self.assertEqual((int(m.group(2)), counts["total"]), (len(failed), 40))
                self.assertEqual(len(done) + len(failed) + counts["not_started"], 40)
                self.assertEqual(summary["bytes"], sum(l.get("bytes", 0) for l in done))
                self.assertEqual(summary["pages"], sum(l.get("pages", 0) for l in done))
                self.assertEqual([l["file"] for l in lines], sorted(l["file"] for l in lines))  # in input order
                cut += 0 < len(names) < len(ins)
        self.assertGreater(cut, 0, "no signal came while the batch ran")


class SampleTest(Case):
    def test_committed_sample_is_what_the_script_makes(self):
        made = self.path("sample.pdf")
        subprocess.run([sys.executable, os.path.join(ARGS.source, "examples", "make_sample.py"), made],
                       check=True, capture_output=True)
        self.assertEqual(read(made), read(sample()))
        self.assertEqual(qpdf_check(made)[0], 0)
        self.assertSizes(pdfinfo_sizes(made), [(612, 792), (419.53, 595.28), (792, 612)])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vellix", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--corpus", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
