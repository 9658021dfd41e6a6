"""What a job tells: the report of a fit or a scale, a page's size, and what
a file holds."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Dict, Optional, Tuple


@dataclass(frozen=True)
class Encryption:
    """An encrypted input's protection and what became of it."""

    method: str          # "AES-256 (R6)"
    permissions: str     # what /P allows: "print, copy, ..." or "none"
    decrypted: bool      # the output is written unencrypted


@dataclass(frozen=True)
class Report:
    """What a fit, a scale, an n-up or a booklet did: the pages written, the sizes, the parts of
    the document kept (with counts) and left out (with the reason), the
    damage repaired on the way, and warnings."""

    pages: int
    input_bytes: int
    output_bytes: int
    annotations: int = 0        # kept live on the new pages
    links: int = 0              # of which links
    destinations: int = 0       # mapped onto the new pages
    destinations_lost: int = 0  # to pages not written
    outline_items: int = 0
    fields: int = 0             # named form fields
    signed: bool = False        # a signature field holds a signature
    dropped: Tuple[Tuple[str, str], ...] = ()  # (part, why)
    repairs: Tuple[str, ...] = ()
    warnings: Tuple[str, ...] = ()
    encryption: Optional[Encryption] = None
    sheets: int = 0                             # nup and booklet: the sheets written
    placed: Tuple[Tuple[int, int, int], ...] = ()  # nup and booklet: (page, sheet, cell)

    def __repr__(self) -> str:
        parts = [f"pages={self.pages}", f"input_bytes={self.input_bytes}",
                 f"output_bytes={self.output_bytes}"]
        if self.sheets:
            parts.append(f"sheets={self.sheets}")
        for name in ("annotations", "links", "destinations", "destinations_lost",
                     "outline_items", "fields"):
            if getattr(self, name):
                parts.append(f"{name}={getattr(self, name)}")
        if self.signed:
            parts.append("signed=True")
        for name in ("dropped", "repairs", "warnings"):
            if getattr(self, name):
                parts.append(f"{name}={getattr(self, name)!r}")
        if self.encryption:
            parts.append(f"encryption={self.encryption!r}")
        return "Report(" + ", ".join(parts) + ")"


@dataclass(frozen=True)
class PageSize:
    """A page's visible size as shown (after its rotation), in points, and
    the paper it matches (None for a size no paper has)."""

    page: int              # 1-based
    width_pt: float
    height_pt: float
    size: Optional[str]    # "A4", "Letter", ...
    rotation: int          # 0, 90, 180 or 270

    def __repr__(self) -> str:
        return (f"PageSize(page={self.page}, width_pt={self.width_pt:g}, "
                f"height_pt={self.height_pt:g}, size={self.size!r}, rotation={self.rotation})")


@dataclass(frozen=True)
class Info:
    """What a file holds: its pages, the version it claims, its encryption,
    and the parts a fit keeps (outline items, form fields, annotations and
    links over all pages), with each page's size."""

    pages: int
    version: Optional[str]       # "1.7"; None when the file names none readable
    encrypted: bool
    encryption: Optional[str] = None   # "AES-256 (R6)"
    permissions: Optional[str] = None  # what /P allows
    outline_items: int = 0
    fields: int = 0
    annotations: int = 0
    links: int = 0
    pdfa: Optional[str] = None   # the PDF/A claim of its metadata ("PDF/A-2b")
    pdfx: bool = False           # it claims PDF/X
    page_sizes: Tuple[PageSize, ...] = field(default=(), repr=False)

    def __repr__(self) -> str:
        parts = [f"pages={self.pages}", f"version={self.version!r}",
                 f"encrypted={self.encrypted}"]
        if self.encrypted:
            parts += [f"encryption={self.encryption!r}", f"permissions={self.permissions!r}"]
        parts += [f"outline_items={self.outline_items}", f"fields={self.fields}",
                  f"annotations={self.annotations}", f"links={self.links}"]
        if self.pdfa:
            parts.append(f"pdfa={self.pdfa!r}")
        if self.pdfx:
            parts.append("pdfx=True")
        return "Info(" + ", ".join(parts) + ")"


def report_of(d: Dict[str, Any]) -> Report:
    enc = d["encryption"]
    return Report(
        pages=d["pages"], input_bytes=d["input_bytes"], output_bytes=d["output_bytes"],
        annotations=d["annotations"], links=d["links"], destinations=d["destinations"],
        destinations_lost=d["destinations_lost"], outline_items=d["outline_items"],
        fields=d["fields"], signed=d["signed"], dropped=tuple(d["dropped"]),
        repairs=tuple(d["repairs"]), warnings=tuple(d["warnings"]),
        encryption=Encryption(**enc) if enc else None, sheets=d["sheets"],
        placed=tuple(tuple(p) for p in d["placed"]))


def page_size_of(d: Dict[str, Any]) -> PageSize:
    return PageSize(page=d["page"], width_pt=d["width_pt"], height_pt=d["height_pt"],
                    size=d["size"], rotation=d["rotation"])


def info_of(d: Dict[str, Any]) -> Info:
    pages = d["page_list"]
    return Info(
        pages=d["pages"], version=d["version"], encrypted=d["encrypted"],
        encryption=d["encryption"], permissions=d["permissions"],
        outline_items=d["outline_items"], fields=d["fields"],
        annotations=sum(p["annotations"] for p in pages), links=sum(p["links"] for p in pages),
        pdfa=d["pdfa"], pdfx=d["pdfx"], page_sizes=tuple(page_size_of(p) for p in pages))
