#!/usr/bin/env bash
# Generates the benchmark inputs into the folder given (default
# build/bench-inputs): a 2,000-page text document and a 20,000-page document of
# tiny pages made with Ghostscript, each with and without object streams
# (qpdf), a copy whose pages carry 4-element /Contents arrays, 1x/2x/4x/8x
# repetitions of one document for the linearity check, eight copies of it
# sharing their content streams, an image-heavy file and
# the four sharing shapes at two sizes. Files already there are kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build/bench-inputs}
mkdir -p "$out"
cd "$out"

# A page of 64 lines of words drawn at random (so the content compresses about
# as well as real text), one show operation per line.
if [ ! -f text-2000.pdf ]; then
    cat > text.ps <<'PS'
%!PS
/Times-Roman findfont 10 selectfont
/words [(alpha) (beta) (gamma) (delta) (epsilon) (zeta) (eta) (theta) (iota)
        (kappa) (lambda) (mu) (nu) (xi) (omicron) (pi) (rho) (sigma) (tau)] def
/s 12 string def
1 srand
1 1 2000 { /p exch def
  770 -11.5 40 { /y exch def
    50 y moveto
    0 1 9 { /w exch def
      words rand words length mod get show ( ) show
    } for
    p s cvs show
  } for
  showpage
} for
PS
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=letter \
        -sOutputFile=text-2000.gs.pdf text.ps
fi

# 20,000 pages of 144 x 144 points with one short line each.
if [ ! -f tiny-20000.gs.pdf ]; then
    cat > tiny.ps <<'PS'
%!PS
<< /PageSize [144 144] >> setpagedevice
/Helvetica findfont 9 selectfont
/s 12 string def
1 1 20000 { /p exch def 20 70 moveto (page ) show p s cvs show showpage } for
PS
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite \
        -sOutputFile=tiny-20000.gs.pdf tiny.ps
fi

for base in text-2000 tiny-20000; do
    [ -f $base-objstm.pdf ] ||
        qpdf --object-streams=generate $base.gs.pdf $base-objstm.pdf
    [ -f $base-plain.pdf ] ||
        qpdf --object-streams=disable $base.gs.pdf $base-plain.pdf
done

[ -f text-2000-contents4.pdf ] ||
    python3 "$here/split_contents.py" text-2000-plain.pdf text-2000-contents4.pdf 4

# The linearity series: the text document's first 250 pages, repeated. qpdf
# shares the objects of a file named twice, so each doubling joins two files
# of different names: every copy has its own objects, as in a real document.
if [ ! -f lin-8x.pdf ]; then
    qpdf --empty --pages text-2000-plain.pdf 1-250 -- lin-1x.pdf
    for n in 2 4 8; do
        half=lin-$((n / 2))x.pdf
        cp $half twin.pdf
        qpdf --empty --pages $half twin.pdf -- lin-${n}x.pdf
    done
    rm -f twin.pdf
fi
# Shared content: the text document named eight times in one qpdf call, so
# the 16,000 pages share 2,000 content streams (qpdf shares the objects of a
# file named twice).
[ -f shared-8x.pdf ] || qpdf --empty --pages $(printf 'text-2000.gs.pdf %.0s' 1 2 3 4 5 6 7 8) -- shared-8x.pdf
# 50 pages of noise images (245 MB): the copy of stream data dominates.
[ -f images-50.pdf ] || python3 "$here/gen_images.py" 50 images-50.pdf

# The sharing shapes at 1x and 4x (bench/gen_sharing.py): time must grow
# with the file, not with how often its shared objects are named.
share() {  # shape 1x-size
    [ -f share-$1-1x.pdf ] || python3 "$here/gen_sharing.py" $1 $2 share-$1-1x.pdf
    [ -f share-$1-4x.pdf ] || python3 "$here/gen_sharing.py" $1 $(($2 * 4)) share-$1-4x.pdf
}
share ap-states 25000
share ap-shared 20000
share annots-shared 20000
share kids-repeat 250000

rm -f text.ps tiny.ps
ls -l
# The same files protected with AES-256 and an empty user password, for the
# cost of writing an encrypted output.
[ -f images-50-aes256.pdf ] || qpdf --encrypt '' owner 256 -- images-50.pdf images-50-aes256.pdf
[ -f text-2000-aes256.pdf ] || qpdf --encrypt '' owner 256 -- text-2000.gs.pdf text-2000-aes256.pdf
