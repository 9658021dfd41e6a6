"""page_size, page_sizes and info: what `vellix size` and `vellix info` say."""

import json

import pytest

import vellix
from conftest import corpus, run_cli

FILES = ["gen__gs-mixed-paper-sizes.pdf", "gen__pdflatex-4-pages-rotate-node.pdf",
         "gen__pdflatex-outline-linearized.pdf", "gen__fop-boxes.pdf",
         "fmtcorpus__simple-annotated-in-adobe-x.pdf"]


def records(text, kind):
    """The command's JSON lines of one type ("page", "file")."""
    return [r for r in map(json.loads, text.splitlines()) if r.get("type") == kind]


@pytest.mark.parametrize("name", FILES)
def test_sizes_and_info_match_the_command(vellix_cli, name):
    src = corpus(name)
    got = run_cli(vellix_cli, "size", "--all", str(src))
    assert got.returncode == 0, got.stderr
    lines = records(got.stdout, "page")
    sizes = vellix.page_sizes(src)
    assert len(sizes) == len(lines)
    for s, line in zip(sizes, lines):
        assert s.page == line["page"]
        assert s.width_pt == pytest.approx(line["width_pt"], abs=0.0051)
        assert s.height_pt == pytest.approx(line["height_pt"], abs=0.0051)
        assert s.size == (None if line["size"] == "Custom" else line["size"])
    assert vellix.page_size(src, len(sizes)) == sizes[-1]

    got = run_cli(vellix_cli, "info", "--json", str(src))
    assert got.returncode == 0, got.stderr
    pages = records(got.stdout, "page")
    (doc,) = records(got.stdout, "file")
    info = vellix.info(src)
    assert info.pages == doc["pages"] == len(sizes) == len(pages)
    assert info.outline_items == doc["outline_items"]
    assert info.fields == doc["fields"]
    assert info.annotations == sum(p["annotations"] for p in pages)
    assert info.links == sum(p["links"] for p in pages)
    assert [p.rotation for p in info.page_sizes] == [p["rotation"] for p in pages]
    assert info.version is not None and info.version[0] in "12"
    assert repr(info).startswith(f"Info(pages={info.pages}, version='{info.version}'")


def test_version_and_rotation_read():
    mixed = vellix.page_sizes(corpus("gen__gs-mixed-paper-sizes.pdf"))
    assert len({(p.width_pt, p.height_pt) for p in mixed}) > 1
    rotated = vellix.page_sizes(corpus("gen__pdflatex-4-pages-rotate-node.pdf"))
    assert any(p.rotation for p in rotated)
    assert vellix.info(corpus("gen__gs-pdf20-redistilled.pdf")).version == "2.0"
    assert repr(mixed[0]).startswith("PageSize(page=1, width_pt=")
