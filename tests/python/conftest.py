"""What the module's tests share: the corpus, the built command, small
hand-made files, and output checks by other tools."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def corpus_dir() -> Path:
    return Path(os.environ.get("VELLIX_CORPUS_DIR") or ROOT.parent / "shared" / "corpus")


def corpus(name: str) -> Path:
    path = corpus_dir() / "dev" / name
    if not path.exists():
        pytest.skip(f"corpus file {name} not found in {corpus_dir()}")
    return path


@pytest.fixture(scope="session")
def vellix_cli() -> str:
    """The built command, named by VELLIX_CLI (scripts/check sets it)."""
    cli = os.environ.get("VELLIX_CLI")
    if not cli:
        for cand in ("build/check-release/cli/vellix", "build/rel/cli/vellix"):
            if (ROOT / cand).exists():
                cli = str(ROOT / cand)
                break
    if not cli:
        pytest.fail("set VELLIX_CLI to the built vellix command")
    return cli


def run_cli(cli: str, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run([cli, *args], capture_output=True, text=True)


def qpdf_check(path) -> None:
    got = subprocess.run(["qpdf", "--check", str(path)], capture_output=True, text=True)
    # 0: no problems, 3: warnings only (a repaired input may leave some).
    assert got.returncode in (0, 3), got.stdout + got.stderr


def make_pdf(extra_objects: dict = None, trailer: str = "") -> bytes:
    """A one-page PDF with a classic table; extra_objects {number: text} are
    added, trailer entries go into the trailer dictionary."""
    objs = {
        1: "<< /Type /Catalog /Pages 2 0 R >>",
        2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R >>",
        4: "<< /Length 17 >>\nstream\n0 0 m 300 400 l S\nendstream",
    }
    objs.update(extra_objects or {})
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += f"{num} 0 obj\n{objs[num]}\nendobj\n".encode()
    xref = len(out)
    size = max(objs) + 1
    out += f"xref\n0 {size}\n0000000000 65535 f \n".encode()
    for num in range(1, size):
        out += (f"{offsets[num]:010d} 00000 n \n" if num in offsets
                else "0000000000 65535 f \n").encode()
    out += f"trailer\n<< /Size {size} /Root 1 0 R {trailer} >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


@pytest.fixture(scope="session")
def have_qpdf() -> None:
    if shutil.which("qpdf") is None:
        pytest.fail("qpdf is needed to check outputs")
