#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets in OUTDIR (a build folder; the
# seeds are copies made at run time and never committed):
#   OUTDIR/{load,scale,page_size,xref}: the small corpus files, the test
#     fixtures, the committed regression inputs and damaged trees made here;
#   OUTDIR/inflate: zlib streams cut out of those PDFs, each behind the three
#     capacity bytes fuzz_inflate reads (1 MiB);
#   OUTDIR/value: object bodies (between "N G obj" and endobj, stream data
#     left out) cut out of those PDFs;
#   OUTDIR/filters: content streams encoded with every filter the reader
#     decodes, and PDFs with such streams and with comments in dictionaries
#     for the load, scale and page_size targets (fuzz/make_filter_seeds.py).
# Usage: fuzz/make_seeds.sh OUTDIR [CORPUS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:?usage: make_seeds.sh OUTDIR [CORPUS_DIR]}
corpus=${2:-$root/../shared/corpus}
max_bytes=${VELLIX_SEED_MAX_BYTES:-100000}

rm -rf "$out"
mkdir -p "$out"/{load,scale,page_size,xref,inflate,value,filters,filter_pdfs}
python3 "$here/make_filter_seeds.py" "$out/filters" "$out/filter_pdfs" \
  $(find "$corpus/dev" -maxdepth 1 -name '*.pdf' -size -"$max_bytes"c 2>/dev/null | sort)
pdfs=()
if [ -d "$corpus/dev" ]; then
  while IFS= read -r f; do pdfs+=("$f"); done \
    < <(find "$corpus/dev" -maxdepth 1 -name '*.pdf' -size -"$max_bytes"c | sort)
else
  echo "make_seeds: no corpus at $corpus; fixtures only" >&2
fi
while IFS= read -r f; do pdfs+=("$f"); done \
  < <(find "$root/tests/fixtures" -type f -name '*.pdf' 2>/dev/null | sort)

# Encrypted copies of a fixture, one per revision, reach the decrypting load.
if command -v qpdf >/dev/null && [ -f "$root/examples/sample.pdf" ]; then
  for enc in "40" "128 --use-aes=n" "128 --use-aes=y" "256 --force-R5" "256"; do
    name=$(echo "$enc" | tr -c 'a-zA-Z0-9\n' '_')
    qpdf --allow-weak-crypto --encrypt "" fuzz $enc -- "$root/examples/sample.pdf" \
      "$out/load/encrypted-$name.pdf" || true
    # Written again encrypted by the scaling target's kept document.
    cp "$out/load/encrypted-$name.pdf" "$out/scale/" 2>/dev/null || true
  done
  # The unusual shapes of the encrypted path (streams plain with strings
  # encrypted, a string that reads like an object, R6 without /Perms, crypt
  # filters naming no cipher, damaged AES data), with the same passwords.
  shapes=$(mktemp -d)
  if python3 "$root/tests/cli/crypt_shapes.py" "$root/examples/sample.pdf" "$shapes" "" fuzz \
      >/dev/null 2>&1; then
    for f in "$shapes"/*.pdf; do
      case $(basename "$f") in base-*) continue ;; esac
      cp "$f" "$out/load/encrypted-shape-$(basename "$f")"
    done
  fi
  rm -rf "$shapes"
fi
for t in load scale page_size xref; do
  for f in "${pdfs[@]}"; do cp "$f" "$out/$t/"; done
  cp "$out"/filter_pdfs/*.pdf "$out/$t/"
  cp "$here"/regressions/"$t"/* "$out/$t/" 2>/dev/null || true
done
cp "$here"/regressions/inflate/* "$out/inflate/" 2>/dev/null || true
cp "$here"/regressions/value/* "$out/value/" 2>/dev/null || true
cp "$here"/regressions/filters/* "$out/filters/" 2>/dev/null || true

# Damaged page trees, outlines and field trees the command repairs, and tagged
# files with hostile structure trees: one seed
# per loop shape (a node listing itself, a loop of nodes, a page listed twice,
# a missing kid, pages written inside /Kids, a /Parent pointing elsewhere, an
# outline /Next and /First loop, a field /Kids loop), and counted trees.
python3 - "$out" <<'PY'
import sys
out = sys.argv[1]
def pdf(objs):
    b = b"%PDF-1.7\n"
    offs = {}
    for n, body in objs:
        offs[n] = len(b)
        b += b"%d 0 obj\n%s\nendobj\n" % (n, body.encode())
    x = len(b)
    size = max(offs) + 1
    b += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for i in range(1, size):
        b += b"%010d 00000 n \n" % offs[i] if i in offs else b"0000000000 65535 f \n"
    return b + b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, x)
cat = "<< /Type /Catalog /Pages 2 0 R >>"
pg = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R >>"
data = "0 0 m 10 10 l S"
content = "<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data)
outline = ("<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /AcroForm << /Fields [20 0 R] >> >>",
           [(10, "<< /Type /Outlines /First 11 0 R /Last 12 0 R /Count 2 >>"),
            (11, "<< /Title (A) /Parent 10 0 R /Next 12 0 R /First 13 0 R /Dest [3 0 R /Fit] >>"),
            (12, "<< /Title (B) /Parent 10 0 R /Prev 11 0 R /Next 11 0 R /Dest [3 0 R /Fit] >>"),
            (13, "<< /Title (C) /Parent 12 0 R /First 11 0 R >>"),
            (20, "<< /T (f) /Kids [21 0 R] >>"),
            (21, "<< /T (g) /Parent 20 0 R /FT /Tx /Kids [20 0 R] /Rect [0 0 9 9] >>")])
shapes = {
    "self": [(2, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>")],
    "cycle": [(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] >>"),
              (5, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] >>"),
              (6, "<< /Type /Pages /Parent 5 0 R /Kids [5 0 R 3 0 R] >>")],
    "twice": [(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 3 0 R] >>"),
              (5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] >>")],
    "missing": [(2, "<< /Type /Pages /Kids [9 0 R 3 0 R 4 0 R] >>")],
    "direct": [(2, "<< /Type /Pages /Kids [<< /Type /Page /Parent 2 0 R /Contents 4 0 R >> "
                   "3 0 R << /Kids [<< /MediaBox [0 0 5 5] >>] >>] >>")],
    "parent": [(2, "<< /Type /Pages /Kids [3 0 R] >>"),
               (3, "<< /Type /Page /Parent 3 0 R /Contents 4 0 R >>")],
    "outline": [(2, "<< /Type /Pages /Kids [3 0 R] >>")] + outline[1],
    # Counted trees, the walk to one page passing kids by their /Count: a
    # sound one with inherited boxes and turns, one whose counts lie.
    "counted": [(2, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 3 /Rotate 90 >>"),
                (5, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] /Count 2 "
                    "/MediaBox [0 0 50 70] >>"),
                (6, "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>"),
                (7, "<< /Type /Page /Parent 5 0 R /CropBox 8 0 R >>"),
                (8, "[5 5 40 40]")],
    "miscounted": [(2, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 7 >>"),
                   (5, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 2 0 R] /Count 5 >>"),
                   (6, "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>")],
}
for name, objs in shapes.items():
    base = dict([(1, outline[0] if name == "outline" else cat), (3, pg), (4, content)])
    base.update(dict(objs))
    seed = pdf(sorted(base.items()))
    for t in ("load", "scale", "page_size", "xref"):
        open(f"{out}/{t}/tree-{name}.pdf", "wb").write(seed)
# Tagged files: a structure tree over marked content, sound and in each
# hostile shape the kept document cuts (a loop in /K, an element listed twice,
# a /P loop, a parent tree that repeats a number or loops, MCIDs no element
# claims, a chain of elements).
marked = "/P <</MCID 0>> BDC 0 0 m 10 10 l S EMC /P <</MCID 1>> BDC EMC /P <</MCID 7>> BDC EMC"
tagged = {
    1: "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 10 0 R /MarkInfo << /Marked true >> >>",
    2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /StructParents 0 /Contents 4 0 R "
       "/Annots [5 0 R] >>",
    4: "<< /Length %d >>\nstream\n%s\nendstream" % (len(marked), marked),
    5: "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /StructParent 1 >>",
    10: "<< /Type /StructTreeRoot /K 11 0 R /ParentTree 20 0 R /ParentTreeNextKey 2 >>",
    11: "<< /Type /StructElem /S /Document /P 10 0 R /K [12 0 R 13 0 R] >>",
    12: "<< /Type /StructElem /S /P /P 11 0 R /Pg 3 0 R /K [0 << /Type /MCR /MCID 1 >>] >>",
    13: "<< /Type /StructElem /S /Link /P 11 0 R /Pg 3 0 R /K << /Type /OBJR /Obj 5 0 R >> >>",
    20: "<< /Kids [21 0 R] >>",
    21: "<< /Nums [0 [12 0 R 12 0 R] 1 13 0 R] >>",
}
hostile = {
    "sound": {},
    "k-loop": {12: "<< /S /P /P 11 0 R /Pg 3 0 R /K [0 11 0 R 12 0 R] >>"},
    "shared": {11: "<< /S /Document /P 10 0 R /K [12 0 R 13 0 R 12 0 R 13 0 R] >>"},
    "p-loop": {12: "<< /S /P /P 13 0 R /Pg 3 0 R /K 0 >>", 13: "<< /S /Link /P 12 0 R /K 12 0 R >>"},
    "nums-repeat": {21: "<< /Nums [0 [12 0 R] 0 [13 0 R] 1 13 0 R 1 12 0 R] >>"},
    "tree-loop": {21: "<< /Kids [20 0 R 21 0 R] /Nums [0 [12 0 R]] >>"},
    "chain": dict([(11, "<< /S /Div /P 10 0 R /K 30 0 R >>")] +
                  [(30 + k, "<< /S /Div /P %d 0 R /Pg 3 0 R /K %s >>" %
                    (29 + k if k else 11, "%d 0 R" % (31 + k) if k < 199 else "0"))
                   for k in range(200)]),
}
for name, change in hostile.items():
    objs = dict(tagged)
    objs.update(change)
    seed = pdf(sorted(objs.items()))
    for t in ("load", "scale", "page_size"):
        open(f"{out}/{t}/tagged-{name}.pdf", "wb").write(seed)
PY
python3 - "$out/inflate" "${pdfs[@]}" <<'PY'
import re, sys, zlib
dest, files = sys.argv[1], sys.argv[2:]
cap = bytes([0x00, 0x00, 0x10])  # 1 MiB, little-endian
seen, n = set(), 0
for path in files:
    data = open(path, 'rb').read()
    for m in re.finditer(rb'stream\r?\n', data):
        start = m.end()
        end = data.find(b'endstream', start)
        if end < 0 or end - start > 65536:
            continue
        z = data[start:end].rstrip(b'\r\n')
        if len(z) < 2 or z[0] & 0x0F != 8 or z in seen:
            continue
        try:
            zlib.decompress(z)
        except zlib.error:
            continue
        seen.add(z)
        open(f'{dest}/stream-{n:04d}', 'wb').write(cap + z)
        n += 1
        if n >= 300:
            sys.exit(0)
PY
python3 - "$out/value" "${pdfs[@]}" <<'PY'
import re, sys
dest, files = sys.argv[1], sys.argv[2:]
seen, n = set(), 0
for path in files:
    data = open(path, 'rb').read()
    for m in re.finditer(rb'\d+\s+\d+\s+obj', data):
        end = data.find(b'endobj', m.end())
        if end < 0:
            continue
        body = data[m.end():end]
        cut = body.find(b'stream')
        if cut >= 0:
            body = body[:cut]
        body = body.strip()
        if not body or len(body) > 16384 or body in seen:
            continue
        seen.add(body)
        open(f'{dest}/obj-{n:04d}', 'wb').write(body)
        n += 1
        if n >= 2000:
            sys.exit(0)
PY
for t in load scale page_size xref inflate value filters; do
  echo "make_seeds: $t: $(find "$out/$t" -type f | wc -l) seeds"
done
