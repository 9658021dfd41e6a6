"""The jobs: fit, scale, n-up and booklet of a PDF file, and its pages' report."""

from __future__ import annotations

import io
import os
from typing import IO, Any, Dict, List, Optional, Sequence, Tuple, Union

from . import _vellix
from ._errors import raise_failure
from ._reports import Info, PageSize, Report, info_of, page_size_of, report_of

# A path, the file's bytes, or a binary file object open for reading.
Source = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview,
               IO[bytes]]
# A path (replaced only once the new file is complete) or a binary file
# object open for writing.
Destination = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", IO[bytes]]
# A length in points, or a text with its unit as the command takes it ("10mm").
Length = Union[float, str]
# A paper by name ("a4", "A4L", "us-letter"), or (width, height) in points.
Paper = Union[str, Tuple[float, float]]

_POLICIES = {"fit": {}, "shrink-only": {"shrink_only": True}, "no-scale": {"no_scale": True}}


def _path_of(value: Any) -> Optional[str]:
    if isinstance(value, (str, bytes, os.PathLike)):
        path = os.fspath(value)
        return os.fsdecode(path) if isinstance(path, bytes) else path
    return None


def _source(src: Source) -> Tuple[Any, Optional[str]]:
    """What the job reads: a path (str) or a buffer; and the path, if any."""
    if isinstance(src, (bytearray, memoryview)):
        return src, None
    if isinstance(src, bytes):
        # Bytes are a file's contents, not its name.
        return src, None
    path = _path_of(src)
    if path is not None:
        return path, path
    if isinstance(src, io.TextIOBase):
        raise TypeError("src: a binary file object is needed, not a text file")
    read = getattr(src, "read", None)
    if read is None:
        raise TypeError("src: a path, bytes, or a binary file object, not "
                        + type(src).__name__)
    data = read()
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise TypeError("src: the file object's read() gave " + type(data).__name__
                        + ", not bytes")
    name = getattr(src, "name", None)
    return data, name if isinstance(name, str) else None


def _check_destination(dst: Destination) -> Optional[str]:
    path = _path_of(dst)
    if path is not None:
        if isinstance(dst, bytes):
            raise TypeError("dst: a path is a str or os.PathLike, not bytes")
        return path
    if isinstance(dst, io.TextIOBase):
        raise TypeError("dst: a binary file object is needed, not a text file")
    if getattr(dst, "write", None) is None:
        raise TypeError("dst: a path or a binary file object, not " + type(dst).__name__)
    return None


def _write_all(dst: IO[bytes], data: bytes) -> None:
    view = memoryview(data)
    while view:
        n = dst.write(view)
        if n is None:  # a raw stream that would block
            raise BlockingIOError("dst: the file object took no bytes")
        view = view[n:]


def _same_file(a: str, b: str) -> bool:
    if os.path.realpath(a) == os.path.realpath(b):
        return True
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def _run(command: str, src: Source, dst: Destination, options: Dict[str, Any]) -> Report:
    options = {k: v for k, v in options.items() if v is not None and v is not False}
    _vellix.check(command, options)
    out_path = _check_destination(dst)
    src_path = _path_of(src) if not isinstance(src, bytes) else None
    if out_path is not None and src_path is not None and _same_file(src_path, out_path):
        # As the command refuses: the input is the user's file.
        raise ValueError(f"dst {out_path!r} would replace the input {src_path!r}")
    data, in_path = _source(src)
    got = _vellix.run(command, data, out_path, options)
    if isinstance(got, tuple):
        kind, words, err = got
        filename = in_path if kind != "cannot_write" else out_path
        raise_failure(kind, words, err, filename)
    if out_path is None:
        _write_all(dst, got.get("bytes", b""))  # type: ignore[arg-type]
    return report_of(got)


def fit(src: Source, dst: Destination, *, paper: Optional[Paper] = None,
        size: Optional[Paper] = None, orientation: Optional[str] = None,
        policy: Optional[str] = None, shrink_only: bool = False, no_scale: bool = False,
        align: Optional[str] = None, margin: Union[Length, Sequence[Length], None] = None,
        box: Optional[str] = None, pages: Union[str, int, None] = None, plain: bool = False,
        annotations: Optional[str] = None, drop: Union[str, Sequence[str], None] = None,
        password: Optional[str] = None, password_file: Optional[str] = None,
        decrypt: bool = False, strict: bool = False) -> Report:
    """Fits every page of src onto new paper and writes the result to dst.

    Exactly one of ``paper`` ("a4", "A4L", "us-letter") or ``size``
    ("210x297mm", "8.5x11in", or (width, height) in points). The other
    keywords are the options of ``vellix fit``, with underscores for dashes:
    ``orientation`` "portrait", "landscape" or "auto" (default: the paper as
    given); ``policy`` "fit" (default), "shrink-only" or "no-scale" (the same
    as ``shrink_only=True`` / ``no_scale=True``); ``align`` "center", "top",
    ..., "bottom-right"; ``margin`` one length or four (top, right, bottom,
    left), each a number of points or a text with a unit ("10mm"); ``box``
    "crop", "media", "trim", "bleed" or "art"; ``pages`` "1-3,7,10-z";
    ``plain`` only the pages' pictures; ``annotations`` "live", "flatten" or
    "drop"; ``drop`` any of "outlines", "labels", "metadata", "attachments";
    ``password`` (or ``password_file``) for an encrypted input; ``decrypt``
    writes it unencrypted; ``strict`` refuses a file that needs repairs.

    The same job writes the same bytes as the command, whichever form src
    and dst take. On failure an existing dst is left as it was.
    """
    shrink_only, no_scale = _placement(policy, shrink_only, no_scale)
    return _run("fit", src, dst, {
        "paper": paper, "size": size, "orientation": orientation, "shrink_only": shrink_only,
        "no_scale": no_scale, "align": align, "margin": margin, "box": box, "pages": pages,
        "plain": plain, "annotations": annotations, "drop": drop, "password": password,
        "password_file": password_file, "decrypt": decrypt, "strict": strict})


def scale(src: Source, dst: Destination, percent: Union[float, str], *,
          box: Optional[str] = None, pages: Union[str, int, None] = None, plain: bool = False,
          annotations: Optional[str] = None, drop: Union[str, Sequence[str], None] = None,
          password: Optional[str] = None, password_file: Optional[str] = None,
          decrypt: bool = False, strict: bool = False) -> Report:
    """Scales every page of src by percent (greater than zero) and writes the
    result to dst; the keywords are those of :func:`fit` that ``vellix
    scale`` takes."""
    if percent is None:
        raise TypeError("scale() needs percent")
    return _run("scale", src, dst, {
        "percent": percent, "box": box, "pages": pages, "plain": plain,
        "annotations": annotations, "drop": drop, "password": password,
        "password_file": password_file, "decrypt": decrypt, "strict": strict})


def _placement(policy: Optional[str], shrink_only: bool, no_scale: bool) -> Tuple[bool, bool]:
    if policy is not None:
        if policy not in _POLICIES:
            raise ValueError(f"policy={policy!r}: expected one of fit, shrink-only, no-scale")
        flags = _POLICIES[policy]
        shrink_only = shrink_only or flags.get("shrink_only", False)
        no_scale = no_scale or flags.get("no_scale", False)
    return shrink_only, no_scale


# A grid as "2x1" or (columns, rows).
Grid = Union[str, Tuple[int, int]]


def nup(src: Source, dst: Destination, *, grid: Grid, paper: Optional[Paper] = None,
        size: Optional[Paper] = None, orientation: Optional[str] = None,
        policy: Optional[str] = None, shrink_only: bool = False, no_scale: bool = False,
        align: Optional[str] = None, margin: Union[Length, Sequence[Length], None] = None,
        gap: Optional[Length] = None, frame: bool = False, order: Optional[str] = None,
        box: Optional[str] = None, pages: Union[str, int, None] = None, plain: bool = False,
        annotations: Optional[str] = None, drop: Union[str, Sequence[str], None] = None,
        password: Optional[str] = None, password_file: Optional[str] = None,
        decrypt: bool = False, strict: bool = False) -> Report:
    """Places ``grid`` (columns x rows) pages of src on each sheet of new
    paper, each fitted into its cell, and writes the result to dst; links,
    bookmarks, forms and the rest are kept per cell, as :func:`fit` keeps them.

    The keywords are the options of ``vellix nup``: those of :func:`fit`, and
    ``gap`` (room between cells, a length), ``frame`` (a thin line around each
    cell), ``order`` "row-first" (default), "column-first" or "right-to-left".
    ``orientation`` defaults to "auto": the sheet turned so the pages show
    largest. The report's ``placed`` says which page went to which sheet and
    cell.
    """
    shrink_only, no_scale = _placement(policy, shrink_only, no_scale)
    return _run("nup", src, dst, {
        "grid": grid, "paper": paper, "size": size, "orientation": orientation,
        "shrink_only": shrink_only, "no_scale": no_scale, "align": align, "margin": margin,
        "gap": gap, "frame": frame, "order": order, "box": box, "pages": pages, "plain": plain,
        "annotations": annotations, "drop": drop, "password": password,
        "password_file": password_file, "decrypt": decrypt, "strict": strict})


def booklet(src: Source, dst: Destination, *, paper: Optional[Paper] = None,
            size: Optional[Paper] = None, orientation: Optional[str] = None,
            policy: Optional[str] = None, shrink_only: bool = False, no_scale: bool = False,
            align: Optional[str] = None, margin: Union[Length, Sequence[Length], None] = None,
            gap: Optional[Length] = None, frame: bool = False, duplex: Optional[str] = None,
            binding: Optional[str] = None, signature: Optional[int] = None,
            box: Optional[str] = None, pages: Union[str, int, None] = None, plain: bool = False,
            annotations: Optional[str] = None, drop: Union[str, Sequence[str], None] = None,
            password: Optional[str] = None, password_file: Optional[str] = None,
            decrypt: bool = False, strict: bool = False) -> Report:
    """Imposes src as a saddle-stitched booklet (two pages a side, padded with
    blank pages to a multiple of 4) and writes the result to dst, keeping what
    :func:`fit` keeps.

    The keywords are the options of ``vellix booklet``: those of :func:`nup`
    but ``grid`` and ``order``, and ``duplex`` "long" (default) or "short",
    ``binding`` "left" (default) or "right", ``signature`` sheets per
    signature.
    """
    shrink_only, no_scale = _placement(policy, shrink_only, no_scale)
    return _run("booklet", src, dst, {
        "paper": paper, "size": size, "orientation": orientation, "shrink_only": shrink_only,
        "no_scale": no_scale, "align": align, "margin": margin, "gap": gap, "frame": frame,
        "duplex": duplex, "binding": binding, "signature": signature, "box": box,
        "pages": pages, "plain": plain, "annotations": annotations, "drop": drop,
        "password": password, "password_file": password_file, "decrypt": decrypt,
        "strict": strict})


def _pages(src: Source, page: Optional[int], full: bool, options: Dict[str, Any]) -> Dict[str, Any]:
    options = {k: v for k, v in options.items() if v is not None and v is not False}
    if page is not None and (isinstance(page, bool) or not isinstance(page, int)):
        raise TypeError("page: a page number (int)")
    if page is not None and page < 1:
        raise ValueError(f"page={page!r}: pages are numbered from 1")
    data, in_path = _source(src)
    got = _vellix.pages(data, page, full, options)
    if isinstance(got, tuple):
        kind, words, err = got
        raise_failure(kind, words, err, in_path)
    return got


def page_size(src: Source, page: int, *, password: Optional[str] = None,
              strict: bool = False) -> PageSize:
    """The size of one page (1-based) of src, and the paper it matches."""
    got = _pages(src, page, False, {"password": password, "strict": strict})
    return page_size_of(got["page_list"][0])


def page_sizes(src: Source, *, password: Optional[str] = None,
               strict: bool = False) -> List[PageSize]:
    """The size of every page of src, in order."""
    got = _pages(src, None, False, {"password": password, "strict": strict})
    return [page_size_of(p) for p in got["page_list"]]


def info(src: Source, *, password: Optional[str] = None, strict: bool = False) -> Info:
    """What src holds: pages, version, encryption, and the parts a fit keeps."""
    return info_of(_pages(src, None, True, {"password": password, "strict": strict}))
