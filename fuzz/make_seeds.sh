#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets in OUTDIR (a build folder; the
# seeds are copies made at run time and never committed):
#   OUTDIR/{load,scale,page_size,xref}: the small corpus files, the test
#     fixtures and the committed regression inputs;
#   OUTDIR/inflate: zlib streams cut out of those PDFs, each behind the three
#     capacity bytes fuzz_inflate reads (1 MiB);
#   OUTDIR/value: object bodies (between "N G obj" and endobj, stream data
#     left out) cut out of those PDFs.
# Usage: fuzz/make_seeds.sh OUTDIR [CORPUS_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:?usage: make_seeds.sh OUTDIR [CORPUS_DIR]}
corpus=${2:-$root/../shared/corpus}
max_bytes=${VELLIX_SEED_MAX_BYTES:-100000}

rm -rf "$out"
mkdir -p "$out"/{load,scale,page_size,xref,inflate,value}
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
  done
fi
for t in load scale page_size xref; do
  for f in "${pdfs[@]}"; do cp "$f" "$out/$t/"; done
  cp "$here"/regressions/"$t"/* "$out/$t/" 2>/dev/null || true
done
cp "$here"/regressions/inflate/* "$out/inflate/" 2>/dev/null || true
cp "$here"/regressions/value/* "$out/value/" 2>/dev/null || true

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
for t in load scale page_size inflate value; do
  echo "make_seeds: $t: $(find "$out/$t" -type f | wc -l) seeds"
done
