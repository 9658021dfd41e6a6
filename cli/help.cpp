// The --help text, with examples.
#include "help.h"

namespace vellix::cli {

const char* const kHelpText =
    R"(Usage: vellix fit --paper NAME (-o OUT | --outdir DIR) [options] IN...
       vellix fit --size WxH (-o OUT | --outdir DIR) [options] IN...
       vellix scale --percent P (-o OUT | --outdir DIR) [options] IN...
       vellix size [--page N | --all] [options] IN...

Rescale the pages of PDF files, or report page sizes.

Commands:
  fit      fit every page, centred and in proportion, on a new page of a
           standard paper size or of a given size
  scale    scale every page by a percentage; each new page grows or shrinks
           with its content
  size     print the visible size of a page (after its rotation) and the
           paper size it matches, as JSON

Options:
  --paper NAME     a4, letter, a3, a5 or legal
  --size WxH       width x height, in points (1/72 in) unless a unit follows:
                   pt, mm or in, e.g. 420x595, 210x297mm, 8.5x11in
  --percent P      a percentage greater than zero, e.g. 50 or 141.4
  --page N         the page to report (default 1)
  --all            report every page
  -o, --output OUT      write the result of the single input to OUT
  --outdir DIR          write each result to DIR/<input's file name>;
                        DIR is created when missing
  --password PW         the user or owner password of encrypted inputs (the
                        empty user password is always tried first)
  --password-file FILE  the same, read from the first line of FILE
  --decrypt             write encrypted inputs' outputs unencrypted (by
                        default they keep the input's encryption, passwords
                        and permissions)
  -j, --jobs N     files worked on at once (default: one per processor)
  -q, --quiet      no progress bar and no summary line
  -h, --help       show this text
  --version        show the version

Options take their value as --opt value or --opt=value; "--" ends the options,
so a file named -x.pdf is given as: vellix size -- -x.pdf

An input is never changed, and an output is replaced only by a complete new
file: a file that fails leaves its output path as it was. An output that would
replace an input, or that two inputs would both write, is refused.

With several files or --all, size prints one JSON object per line that also
names the file, e.g.
  {"file":"a.pdf","width_pt":612,"height_pt":792,"page":1,"size":"Letter"}

Failures are reported as "vellix: FILE: MESSAGE" on standard error and the
other files go on. A batch of more than one file ends with a summary line.

Exit status: 0 when every file succeeded, 1 when any failed, 2 for a usage
error.

Examples:
  vellix fit --paper a4 -o report-a4.pdf report.pdf
  vellix fit --size 210x297mm --outdir a4/ scans/*.pdf
  vellix scale --percent 50 -o half.pdf poster.pdf
  vellix size report.pdf
  vellix size --all --quiet *.pdf > sizes.jsonl
)";

}  // namespace vellix::cli
