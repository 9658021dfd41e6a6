#!/usr/bin/env bash
# Proves a change leaves every output byte alone: builds the committed tree
# of REV (default HEAD) and a changed tree in Release, runs output_hashes.sh
# with both over the corpus and the generated inputs, and diffs the listings.
# The changed tree is REV with the named working files copied over it, so
# that others' unfinished edits in a shared work tree stay out of the
# comparison; with no files named it is the whole working tree.
# Exit status 0 when the listings are equal.
# usage: compare_outputs.sh [-r REV] [FILE...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rev=HEAD
if [ "${1:-}" = "-r" ]; then
    rev=$2
    shift 2
fi
base=$root/build/bench-base
rm -rf "$base/before-src" "$base/after-src"
mkdir -p "$base/before-src"
git -C "$root" archive "$rev" | tar -x -C "$base/before-src"
after=$root
if [ $# -gt 0 ]; then
    after=$base/after-src
    cp -a "$base/before-src" "$after"
    for f in "$@"; do
        mkdir -p "$after/$(dirname "$f")"
        cp "$root/$f" "$after/$f"
    done
fi
build() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVELLIX_TESTS=OFF >/dev/null
    cmake --build "$2" -j"${VELLIX_JOBS:-$(nproc)}" --target vellix_cli >/dev/null 2>&1
}
build "$base/before-src" "$base/before"
build "$after" "$base/after"
"$here/output_hashes.sh" "$base/before/cli/vellix" >"$base/before.txt" &
"$here/output_hashes.sh" "$base/after/cli/vellix" >"$base/after.txt"
wait
if diff "$base/before.txt" "$base/after.txt"; then
    echo "outputs identical: $(wc -l <"$base/after.txt") results"
else
    echo "outputs differ from $rev" >&2
    exit 1
fi
