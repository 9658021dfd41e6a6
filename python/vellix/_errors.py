"""The exceptions of vellix: one class per kind of failure the job reports."""

from __future__ import annotations

import os
from typing import NoReturn, Optional


class Error(Exception):
    """A job failed. ``kind`` names the failure ("damaged", "password_needed",
    ...) and ``filename`` the input or output it concerns, when it has one."""

    kind: str = "internal"

    def __init__(self, message: str, *, kind: Optional[str] = None,
                 filename: Optional[str] = None) -> None:
        super().__init__(message)
        if kind is not None:
            self.kind = kind
        self.filename = filename


class UsageError(Error, ValueError):
    """The job asked for something impossible for this input (a page range
    past its end, margins that leave no room, a percentage that makes a page
    too small or too large)."""

    kind = "usage"


class ReadError(Error, OSError):
    """The input could not be read, with no system error to name (a file
    that changed while it was read). A missing or unreadable file raises the
    matching OSError (FileNotFoundError, PermissionError, ...)."""

    kind = "cannot_read"


class NotPdfError(Error):
    """The input is empty or holds no PDF objects."""

    kind = "not_pdf"


class DamagedError(Error):
    """The input is a PDF too damaged to be repaired (or, with strict=True,
    one that needed repairs)."""

    kind = "damaged"


class PasswordError(Error):
    """The input is encrypted and needs a password ("password_needed"), or
    the password given opens it neither as user nor as owner
    ("wrong_password")."""

    kind = "password_needed"


class UnsupportedError(Error):
    """The input uses what vellix does not read."""

    kind = "unsupported"


class LimitError(Error):
    """A limit was reached: the output's size, memory."""

    kind = "limit"


class WriteError(Error, OSError):
    """The output could not be written, with no system error to name; with
    one, the matching OSError is raised."""

    kind = "cannot_write"


class InternalError(Error):
    """A fault of vellix itself."""

    kind = "internal"


for _cls in (Error, UsageError, ReadError, NotPdfError, DamagedError, PasswordError,
             UnsupportedError, LimitError, WriteError, InternalError):
    _cls.__module__ = "vellix"

_BY_KIND = {
    "usage": UsageError,
    "cannot_read": ReadError,
    "not_pdf": NotPdfError,
    "damaged": DamagedError,
    "password_needed": PasswordError,
    "wrong_password": PasswordError,
    "unsupported": UnsupportedError,
    "limit": LimitError,
    "cannot_write": WriteError,
    "internal": InternalError,
}


def raise_failure(kind: str, words: str, err: int, filename: Optional[str]) -> NoReturn:
    """Raises the exception for a failure of the job: the system's OSError
    where the system said why, else the class of its kind."""
    if kind == "interrupted":
        raise KeyboardInterrupt
    if kind in ("cannot_read", "cannot_write") and err != 0:
        raise OSError(err, os.strerror(err), filename)
    cls = _BY_KIND.get(kind, InternalError)
    raise cls(words or "failed", kind=kind, filename=filename)
