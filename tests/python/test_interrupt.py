"""Ctrl-C during a long job: KeyboardInterrupt, no half-written output, and
the module still works afterwards."""

import subprocess
import sys
import textwrap

from conftest import corpus_dir, qpdf_check

CHILD = textwrap.dedent("""
    import os, signal, sys, threading, vellix
    src, dst, again = sys.argv[1:4]
    threading.Timer(0.2, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
    inside = False
    try:
        for _ in range(100):
            inside = True
            vellix.fit(src, dst, paper="a4")
            inside = False
        print("never interrupted")
    except KeyboardInterrupt:
        print("interrupted inside fit" if inside else "interrupted between fits")
    print(vellix.fit(src, again, paper="a4").pages)
""")


def test_ctrl_c_ends_a_long_job(tmp_path):
    src = corpus_dir() / "perf" / "gen__real-docs-concatenated-3230-pages.pdf"
    if not src.exists():
        src = corpus_dir() / "perf" / "gen__gs-5000-pages.pdf"
    dst, again = tmp_path / "out.pdf", tmp_path / "again.pdf"
    got = subprocess.run([sys.executable, "-c", CHILD, str(src), str(dst), str(again)],
                         capture_output=True, text=True, timeout=600)
    assert got.returncode == 0, got.stderr
    lines = got.stdout.split()
    assert got.stdout.startswith("interrupted inside fit"), got.stdout
    assert int(lines[-1]) > 1000
    qpdf_check(again)
    # An output either was not made at all or is whole.
    if dst.exists():
        qpdf_check(dst)
