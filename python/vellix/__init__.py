"""vellix: PDF pages fitted onto new paper or scaled, with every link,
bookmark and form kept, and the page sizes of PDF files.

    import vellix
    report = vellix.fit("in.pdf", "out.pdf", paper="a4", margin="10mm")
    print(report.pages, report.links)
"""

from ._errors import (DamagedError, Error, InternalError, LimitError, NotPdfError, PasswordError,
                      ReadError, UnsupportedError, UsageError, WriteError)
from ._job import booklet, fit, info, nup, page_size, page_sizes, scale
from ._reports import Encryption, Info, PageSize, Report
from ._vellix import __version__

__all__ = [
    "__version__", "fit", "scale", "nup", "booklet", "page_size", "page_sizes", "info", "Report", "PageSize",
    "Info", "Encryption", "Error", "UsageError", "ReadError", "NotPdfError", "DamagedError",
    "PasswordError", "UnsupportedError", "LimitError", "WriteError", "InternalError",
]
