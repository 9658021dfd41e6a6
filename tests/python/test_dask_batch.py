"""The Dask recipe on a local cluster of two worker processes: every file
fitted, the tree mirrored, the same bytes as the command, one bad file
failing alone."""

import shutil
from pathlib import Path
import subprocess
import sys

from conftest import ROOT, corpus, qpdf_check, run_cli

FILES = ["gen__pdflatex-outline-linearized.pdf", "gen__libreoffice-objstm.pdf",
         "fmtcorpus__020806.pdf", "gen__gs-mixed-paper-sizes.pdf"]


def test_local_cluster_fits_every_file(vellix_cli, tmp_path):
    tree = tmp_path / "in"
    (tree / "sub" / "deeper").mkdir(parents=True)
    placed = {}
    for i, name in enumerate(FILES):
        where = [tree, tree / "sub", tree / "sub" / "deeper", tree][i]
        shutil.copy(corpus(name), where / name)
        placed[where / name] = (where / name).relative_to(tree)
    (tree / "sub" / "broken.pdf").write_bytes(b"not a pdf at all")
    single = corpus("gen__fop-boxes.pdf")
    out = tmp_path / "out"
    got = subprocess.run([sys.executable, str(ROOT / "examples" / "dask_batch.py"),
                          "--scheduler", "local", "--workers", "2", "--paper", "a4",
                          "--outdir", str(out), str(tree), str(single)],
                         capture_output=True, text=True, timeout=600)
    assert got.returncode == 1, got.stdout + got.stderr
    assert "6 files: 5 done, 1 failed" in got.stdout, got.stdout
    assert "broken.pdf: not_pdf:" in got.stderr
    expected = tmp_path / "expected"
    run = run_cli(vellix_cli, "fit", "--paper", "a4", "--outdir", str(expected), str(tree),
                  str(single))
    assert run.returncode == 1  # the broken file
    made = sorted(p.relative_to(out) for p in out.rglob("*.pdf"))
    assert made == sorted([*placed.values(), Path(single.name)])
    for rel in made:
        qpdf_check(out / rel)
        assert (out / rel).read_bytes() == (expected / rel).read_bytes(), rel


def test_all_good_exits_zero(tmp_path):
    got = subprocess.run([sys.executable, str(ROOT / "examples" / "dask_batch.py"),
                          "--scheduler", "local", "--workers", "2", "--percent", "50",
                          "--outdir", str(tmp_path), str(corpus("gen__fop-boxes.pdf"))],
                         capture_output=True, text=True, timeout=600)
    assert got.returncode == 0, got.stdout + got.stderr
    assert "1 files: 1 done, 0 failed" in got.stdout
    qpdf_check(tmp_path / "gen__fop-boxes.pdf")


def test_bad_paper_is_one_message(tmp_path):
    got = subprocess.run([sys.executable, str(ROOT / "examples" / "dask_batch.py"),
                          "--scheduler", "local", "--paper", "a44", "--outdir", str(tmp_path),
                          str(corpus("gen__fop-boxes.pdf"))], capture_output=True, text=True)
    assert got.returncode != 0 and "unknown paper" in got.stderr
