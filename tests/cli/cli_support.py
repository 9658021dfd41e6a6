"""What the command's Python tests share: the interpreter that carries
pikepdf, the arguments that name the command and the corpus, running the
command, a temporary folder per test, and reading the command's JSON lines.

A test file imports it, names its own arguments in main(), and reads them from
ARGS (filled in by main, so `from cli_support import ARGS` sees them).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = argparse.Namespace()
SKIPPED = 77  # the exit status ctest reads as a skipped test


def need_pikepdf():
    """pikepdf, imported. The system's interpreter carries the distribution's
    pikepdf: without one here, the test runs again under it; without one
    there, it is skipped."""
    try:
        import pikepdf
        return pikepdf
    except ImportError:
        if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        print("pikepdf is missing: install python3-pikepdf")
        sys.exit(SKIPPED)


def run(argv, timeout=600):
    """(exit status, standard output, standard error) of a program, as text."""
    p = subprocess.run(list(argv), capture_output=True, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def vellix(*argv, timeout=600):
    return run([ARGS.vellix, *argv], timeout=timeout)


def corpus_file(name):
    return os.path.join(ARGS.corpus, "dev", name)


def pdf_number(v):
    """v as PDF writes numbers: no exponent (1e-05 is 0.00001)."""
    return str(v) if isinstance(v, int) else ("%.10f" % v).rstrip("0").rstrip(".")


def one_page_pdf(path, media_box, rotate=0):
    """A blank one-page file with a correct table, of the given /MediaBox."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
            b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            b"<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Rotate %d /Contents 4 0 R >>"
            % (" ".join(pdf_number(v) for v in media_box).encode(), rotate),
            b"<< /Length 0 >>\nstream\n\nendstream"]
    return write_pdf(path, objs)


def write_pdf(path, objs):
    """objs (bodies of objects 1, 2, ..; object 1 the catalog) written to path
    with a correct classic table."""
    out, offsets = bytearray(b"%PDF-1.7\n"), []
    for num, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)
    return path


def json_lines(text):
    """Every JSON line of the command's output."""
    return [json.loads(line) for line in text.splitlines()]


def records(text):
    """The lines of the command's JSON output before its summary line, which
    must be there, last."""
    lines = json_lines(text)
    if not lines or lines[-1].get("type") != "summary":
        raise AssertionError("no summary line last: %r" % text[-300:])
    return lines[:-1]


def record(text):
    """The one line before the summary."""
    lines = records(text)
    if len(lines) != 1:
        raise AssertionError("%d lines, not one: %r" % (len(lines), text[-300:]))
    return lines[0]


class Case(unittest.TestCase):
    """A test with a temporary folder of its own."""
    PREFIX = "vellix-test-"

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix=self.PREFIX)
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)


def main(*options, prepare=None, corpus_required=True):
    """Reads --vellix, --corpus and the test's own options (each required),
    skips the test when the corpus is missing (unless it can do without),
    runs prepare() if given (it may skip too), then the tests the rest of the
    command line names."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--vellix", required=True)
    parser.add_argument("--corpus", required=corpus_required, default="")
    for name in options:
        parser.add_argument(name, required=True)
    parsed, rest = parser.parse_known_args()
    vars(ARGS).update(vars(parsed))
    if corpus_required and not os.path.isfile(os.path.join(ARGS.corpus, "manifest.tsv")):
        print("corpus missing")
        sys.exit(SKIPPED)
    if prepare:
        prepare()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
