"""fit and scale: the same bytes whichever form input and output take, the
same bytes and report as the command, and the report's fields."""

import hashlib
import io
import json
import subprocess
import threading

import pytest

import vellix
from conftest import corpus, make_pdf, qpdf_check, run_cli

# Corpus files of different shapes: links and an outline, an object-stream
# file, a damaged one that is repaired, boxes and rotation, a form.
FILES = [
    "gen__pdflatex-outline-linearized.pdf",
    "gen__libreoffice-objstm.pdf",
    "fmtcorpus__020806.pdf",
    "gen__fop-boxes.pdf",
    "gen__pdflatex-4-pages-rotate-node.pdf",
]

# (module keywords, command options), the same job asked both ways.
JOBS = [
    ({"paper": "a4"}, ["fit", "--paper", "a4"]),
    ({"size": "8.5x11in", "margin": "10mm", "orientation": "auto"},
     ["fit", "--size", "8.5x11in", "--margin", "10mm", "--orientation", "auto"]),
    ({"size": (500, 700), "margin": (10, 20, 30, 40), "align": "top-left", "policy": "shrink-only"},
     ["fit", "--size", "500x700pt", "--margin", "10pt,20pt,30pt,40pt", "--align", "top-left",
      "--shrink-only"]),
    ({"paper": "A5L", "pages": "z-1", "drop": ["outlines", "metadata"], "annotations": "flatten"},
     ["fit", "--paper", "A5L", "--pages", "z-1", "--drop", "outlines,metadata",
      "--annotations", "flatten"]),
    ({"paper": "letter", "plain": True, "box": "media"},
     ["fit", "--paper", "letter", "--plain", "--box", "media"]),
    ({"percent": 50}, ["scale", "--percent", "50"]),
    ({"percent": "141.4%", "pages": 1}, ["scale", "--percent", "141.4%", "--pages", "1"]),
    ({"grid": "2x1", "paper": "a4"}, ["nup", "--grid", "2x1", "--paper", "a4"]),
    ({"grid": (2, 2), "paper": "a3", "gap": 10, "frame": True, "order": "column-first"},
     ["nup", "--grid", "2x2", "--paper", "a3", "--gap", "10pt", "--frame", "--order",
      "column-first"]),
    ({"booklet": True, "paper": "a4", "duplex": "short", "binding": "right"},
     ["booklet", "--paper", "a4", "--duplex", "short", "--binding", "right"]),
]


def run_module(src, dst, kwargs):
    kw = dict(kwargs)
    if kw.pop("booklet", False):
        return vellix.booklet(src, dst, **kw)
    if "grid" in kw:
        return vellix.nup(src, dst, **kw)
    if "percent" in kw:
        percent = kw.pop("percent")
        return vellix.scale(src, dst, percent, **kw)
    return vellix.fit(src, dst, **kw)


def command_output(cli, args, src, tmp_path):
    out = tmp_path / "cli.pdf"
    rep = tmp_path / "cli.json"
    got = run_cli(cli, *args, "-o", str(out), "--report", str(rep), str(src))
    assert got.returncode == 0, got.stderr
    records = [json.loads(line) for line in rep.read_text().splitlines()]
    files = [r for r in records if r.get("type") == "file"]
    assert len(files) == 1, records
    return out.read_bytes(), files[0]


@pytest.mark.parametrize("name", FILES)
@pytest.mark.parametrize("kwargs,args", JOBS, ids=[" ".join(a) for _, a in JOBS])
def test_same_bytes_every_form_and_as_the_command(vellix_cli, tmp_path, name, kwargs, args):
    src = corpus(name)
    expected, line = command_output(vellix_cli, args, src, tmp_path)
    data = src.read_bytes()
    sources = {
        "str": str(src), "PathLike": src, "bytes": data, "bytearray": bytearray(data),
        "memoryview": memoryview(data), "file": None,
    }
    for form, s in sources.items():
        out_path = tmp_path / f"{form}.pdf"
        with open(src, "rb") as f:
            report = run_module(f if form == "file" else s, out_path, kwargs)
        assert out_path.read_bytes() == expected, f"{form} input, path output"
        buf = io.BytesIO()
        run_module(io.BytesIO(data) if form == "file" else s, buf, kwargs)
        assert buf.getvalue() == expected, f"{form} input, BytesIO output"
    qpdf_check(tmp_path / "str.pdf")
    # The report tells what the command's report line tells.
    assert report.pages == line["pages"]
    assert report.sheets == line.get("sheets", 0)
    if report.sheets:
        assert [list(p) for p in report.placed] == [[c["page"], c["sheet"], c["cell"]]
                                                    for c in line["cells"]]
    assert report.output_bytes == line["bytes"] == len(expected)
    assert report.input_bytes == line["input_bytes"]
    for key in ("annotations", "links", "destinations", "destinations_lost", "outline_items",
                "fields", "signed"):
        assert getattr(report, key) == line[key], key
    assert list(report.repairs) == line["repaired"]
    assert [part for part, _ in report.dropped] == [d["part"] for d in line["dropped"]]


def test_report_counts_and_repr():
    src = corpus("gen__pdflatex-outline-linearized.pdf")
    buf = io.BytesIO()
    r = vellix.fit(src, buf, paper="a4")
    assert (r.pages, r.outline_items, r.links) == (4, 9, 9)
    assert r.destinations > 0 and r.output_bytes == len(buf.getvalue())
    assert r.encryption is None and r.repairs == () and r.warnings == ()
    assert repr(r).startswith("Report(pages=4, ") and "outline_items=9" in repr(r)
    # Dropping the outline says so, and counts none.
    r = vellix.fit(src, io.BytesIO(), paper="a4", drop="outlines")
    assert r.outline_items == 0 and "outline" in r.dropped[0][0]
    # Pages at their size that do not fit are a warning, not a failure.
    r = vellix.fit(src, io.BytesIO(), paper="a6", no_scale=True)
    assert r.warnings and "cuts off" in r.warnings[0]
    # A repaired file tells its repairs.
    r = vellix.fit(corpus("fmtcorpus__hello_world.pdf"), io.BytesIO(), paper="a4")
    assert r.repairs == ("rebuilt the cross-reference table",)


def test_encrypted_input_keeps_or_drops_its_encryption(tmp_path):
    src = corpus("gen__aes256-userpw.pdf")
    kept = vellix.fit(src, tmp_path / "kept.pdf", paper="a4", password="user-pw")
    assert kept.encryption.method.startswith("AES-256") and not kept.encryption.decrypted
    plain = vellix.fit(src, tmp_path / "plain.pdf", paper="a4", password="user-pw", decrypt=True)
    assert plain.encryption.decrypted
    qpdf_check(tmp_path / "plain.pdf")
    assert vellix.info(tmp_path / "kept.pdf", password="user-pw").encrypted
    assert not vellix.info(tmp_path / "plain.pdf").encrypted


def test_encrypted_output_in_memory_is_the_file_written(vellix_cli, tmp_path, have_qpdf):
    """Image data long enough to be encrypted on its way out (not copied
    first) gives the same bytes in memory as in a file and as the command."""
    pixels = b"".join(hashlib.sha256(b"%d" % i).digest() for i in range(2048)).hex() + ">"
    plain = tmp_path / "image.pdf"
    plain.write_bytes(make_pdf({
        3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
           "/Resources << /XObject << /Im 5 0 R >> >> >>",
        4: "<< /Length 32 >>\nstream\nq 200 0 0 200 50 100 cm /Im Do Q\nendstream",
        5: "<< /Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceGray "
           f"/BitsPerComponent 8 /Filter /ASCIIHexDecode /Length {len(pixels)} >>\nstream\n"
           f"{pixels}\nendstream",
    }))
    src = tmp_path / "enc.pdf"
    got = subprocess.run(["qpdf", "--stream-data=preserve", "--encrypt", "u", "o", "128",
                          "--use-aes=y", "--", str(plain), str(src)], capture_output=True, text=True)
    assert got.returncode == 0, got.stderr
    expected, line = command_output(vellix_cli, ["fit", "--paper", "a4", "--password", "u"], src,
                                    tmp_path)
    buf = io.BytesIO()
    report = vellix.fit(src, buf, paper="a4", password="u")
    assert buf.getvalue() == expected
    assert report.output_bytes == line["bytes"] == len(expected)
    assert pixels[:2000].encode() not in expected
    out = tmp_path / "out.pdf"
    out.write_bytes(buf.getvalue())
    got = subprocess.run(["qpdf", "--password=u", "--decrypt", "--stream-data=preserve", str(out), str(tmp_path / "d.pdf")],
                         capture_output=True, text=True)
    assert got.returncode == 0, got.stderr
    assert pixels.encode() in (tmp_path / "d.pdf").read_bytes()


def test_threads_write_identical_bytes():
    src = corpus("gen__libreoffice-objstm.pdf")
    expected = io.BytesIO()
    vellix.fit(src, expected, paper="a4", margin="5mm")
    outs = [io.BytesIO() for _ in range(8)]
    errors = []

    def work(buf):
        try:
            vellix.fit(src, buf, paper="a4", margin="5mm")
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(b,)) for b in outs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert all(b.getvalue() == expected.getvalue() for b in outs)


def test_version():
    import re
    assert re.fullmatch(r"\d+\.\d+\.\d+", vellix.__version__)
    from conftest import ROOT
    cmake = (ROOT / "CMakeLists.txt").read_text()
    assert f"VERSION {vellix.__version__}" in cmake


def test_extension_exports_only_its_entry_point():
    import subprocess
    from vellix import _vellix
    got = subprocess.run(["nm", "-D", "--defined-only", _vellix.__file__], capture_output=True,
                         text=True, check=True)
    names = [line.split()[-1] for line in got.stdout.splitlines() if line.strip()]
    assert names == ["PyInit__vellix"]
