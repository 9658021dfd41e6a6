"""Failures: one exception per kind, arguments refused before any work, and
an existing output left as it was."""

import io
import os

import pytest

import vellix
from conftest import corpus, make_pdf

ENCRYPTED = "gen__aes256-userpw.pdf"  # user password "user-pw"


def failing_inputs(tmp_path):
    """(source, keywords, exception, kind) for each kind a bad input gives."""
    unsupported = make_pdf({5: "<< /Filter /NoSuchHandler /V 1 /R 2 >>"},
                           "/Encrypt 5 0 R /ID [<0102> <0102>]")
    lost_encrypt = make_pdf({}, "/Encrypt 9 0 R /ID [<0102> <0102>]")
    return [
        (tmp_path / "missing.pdf", {}, FileNotFoundError, None),
        (tmp_path, {}, IsADirectoryError, None),
        (b"", {}, vellix.NotPdfError, "not_pdf"),
        (b"%PDF-1.4\nnothing here\n", {}, vellix.NotPdfError, "not_pdf"),
        (corpus(ENCRYPTED), {}, vellix.PasswordError, "password_needed"),
        (corpus(ENCRYPTED), {"password": "wrong"}, vellix.PasswordError, "wrong_password"),
        (unsupported, {}, vellix.UnsupportedError, "unsupported"),
        (lost_encrypt, {}, vellix.DamagedError, "damaged"),
        # A file that needs repairs is refused when strict.
        (corpus("fmtcorpus__hello_world.pdf"), {"strict": True}, vellix.DamagedError, "damaged"),
        # What this input cannot do is a usage failure of the job.
        (corpus("fmtcorpus__hello_world.pdf"), {"pages": "7"}, vellix.UsageError, "usage"),
    ]


def test_each_kind_raises_its_exception_and_leaves_dst_alone(tmp_path):
    dst = tmp_path / "out.pdf"
    dst.write_bytes(b"the user's file")
    for src, kw, exc, kind in failing_inputs(tmp_path):
        with pytest.raises(exc) as caught:
            vellix.fit(src, dst, paper="a4", **kw)
        if kind is not None:
            assert caught.value.kind == kind and isinstance(caught.value, vellix.Error)
            assert str(caught.value)
        else:
            assert caught.value.filename == str(src)
        assert dst.read_bytes() == b"the user's file", (src, kw)
        buf = io.BytesIO(b"kept")
        with pytest.raises(exc):
            vellix.fit(src, buf, paper="a4", **kw)
        assert buf.getvalue() == b"kept"
        # The page reports fail the same way (strict and pages aside).
        if "pages" not in kw:
            with pytest.raises(exc):
                vellix.page_sizes(src, **kw)
            with pytest.raises(exc):
                vellix.info(src, **kw)
    assert vellix.info(corpus(ENCRYPTED), password="user-pw").encrypted


def test_unwritable_output_is_an_oserror(tmp_path):
    src = corpus("gen__fop-boxes.pdf")
    with pytest.raises(FileNotFoundError) as caught:
        vellix.fit(src, tmp_path / "no" / "such" / "dir.pdf", paper="a4")
    assert caught.value.filename == str(tmp_path / "no" / "such" / "dir.pdf")
    with pytest.raises(IsADirectoryError):
        vellix.fit(src, tmp_path, paper="a4")


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_file_is_a_permission_error(tmp_path):
    src = tmp_path / "locked.pdf"
    src.write_bytes(corpus("gen__fop-boxes.pdf").read_bytes())
    src.chmod(0)
    with pytest.raises(PermissionError):
        vellix.fit(src, tmp_path / "out.pdf", paper="a4")


BAD_ARGUMENTS = [
    ({"paper": "a4", "size": "210x297mm"}, ValueError),
    ({}, ValueError),
    ({"paper": "a44"}, ValueError),
    ({"paper": "a4", "margin": -1}, ValueError),
    ({"paper": "a4", "margin": "3furlong"}, ValueError),
    ({"paper": "a4", "margin": (1, 2, 3)}, TypeError),
    ({"paper": "a4", "margin": "300mm"}, ValueError),  # no room left on the paper
    ({"size": (1, 1)}, ValueError),
    ({"size": (595, "tall")}, TypeError),
    ({"paper": 4}, TypeError),
    ({"paper": "a4", "orientation": "sideways"}, ValueError),
    ({"paper": "a4", "policy": "squash"}, ValueError),
    ({"paper": "a4", "no_scale": True, "shrink_only": True}, ValueError),
    ({"paper": "a4", "plain": True, "drop": "outlines"}, ValueError),
    ({"paper": "a4", "drop": "everything"}, ValueError),
    ({"paper": "a4", "pages": "3-x"}, ValueError),
    ({"paper": "a4", "strict": "yes"}, TypeError),
    ({"paper": "a4", "jobs": 4}, TypeError),
]


@pytest.mark.parametrize("kw,exc", BAD_ARGUMENTS, ids=[repr(k) for k, _ in BAD_ARGUMENTS])
def test_bad_arguments_are_refused_before_any_work(tmp_path, kw, exc):
    src = io.BytesIO(corpus("gen__fop-boxes.pdf").read_bytes())
    dst = tmp_path / "out.pdf"
    with pytest.raises(exc):
        vellix.fit(src, dst, **kw)
    assert src.tell() == 0 and not dst.exists()


# (function, keywords, exception) for the sheets' own options.
BAD_SHEETS = [
    (vellix.nup, {"grid": "0x2", "paper": "a4"}, ValueError),
    (vellix.nup, {"grid": (2,), "paper": "a4"}, TypeError),
    (vellix.nup, {"grid": "2x1"}, ValueError),
    (vellix.nup, {"grid": "200x200", "paper": "a6"}, ValueError),  # cells under 1 pt
    (vellix.nup, {"grid": "2x1", "paper": "a4", "gap": -3}, ValueError),
    (vellix.nup, {"grid": "2x1", "paper": "a4", "order": "spiral"}, ValueError),
    (vellix.booklet, {"paper": "a4", "duplex": "sideways"}, ValueError),
    (vellix.booklet, {"paper": "a4", "signature": 0}, ValueError),
]


@pytest.mark.parametrize("fn,kw,exc", BAD_SHEETS, ids=[repr(k) for _, k, _ in BAD_SHEETS])
def test_bad_sheet_arguments_are_refused_before_any_work(tmp_path, fn, kw, exc):
    dst = tmp_path / "out.pdf"
    with pytest.raises(exc):
        fn(corpus("gen__fop-boxes.pdf"), dst, **kw)
    assert not dst.exists()


def test_a_signature_larger_than_the_document_is_a_usage_error(tmp_path):
    dst = tmp_path / "out.pdf"
    with pytest.raises(vellix.UsageError):
        vellix.booklet(corpus("gen__pdflatex-4-pages-rotate-node.pdf"), dst, paper="a4",
                       signature=5)
    assert not dst.exists()


@pytest.mark.parametrize("percent,exc", [(-5, ValueError), (0, ValueError), ("x", ValueError),
                                         (float("nan"), ValueError), ([50], TypeError)])
def test_bad_percent(tmp_path, percent, exc):
    with pytest.raises(exc):
        vellix.scale(corpus("gen__fop-boxes.pdf"), tmp_path / "out.pdf", percent)
    assert not (tmp_path / "out.pdf").exists()


def test_bad_source_and_destination_types(tmp_path):
    src = corpus("gen__fop-boxes.pdf")
    with pytest.raises(TypeError):
        vellix.fit(42, tmp_path / "o.pdf", paper="a4")
    with pytest.raises(TypeError):
        vellix.fit(io.StringIO("%PDF-1.4"), tmp_path / "o.pdf", paper="a4")
    with pytest.raises(TypeError):
        vellix.fit(src, io.StringIO(), paper="a4")
    with pytest.raises(TypeError):
        vellix.fit(src, 42, paper="a4")
    with pytest.raises(ValueError):
        vellix.page_size(src, 0)
    with pytest.raises(vellix.UsageError):
        vellix.page_size(src, 99)


def test_output_never_replaces_the_input(tmp_path):
    src = tmp_path / "mine.pdf"
    data = corpus("gen__fop-boxes.pdf").read_bytes()
    src.write_bytes(data)
    link = tmp_path / "link.pdf"
    link.symlink_to(src)
    hard = tmp_path / "hard.pdf"
    os.link(src, hard)
    for dst in (src, str(src), link, hard, tmp_path / "." / "mine.pdf"):
        with pytest.raises(ValueError):
            vellix.fit(src, dst, paper="a4")
    assert src.read_bytes() == data
