#!/usr/bin/env bash
# Proves a change leaves every output byte alone: builds the committed tree
# of REV (default HEAD) and the working tree in Release, runs output_hashes.sh
# with both over the corpus and the generated inputs, and diffs the listings.
# Exit status 0 when they are equal.
# usage: compare_outputs.sh [REV]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rev=${1:-HEAD}
base=$root/build/bench-base
rm -rf "$base/src-tree"
mkdir -p "$base/src-tree"
git -C "$root" archive "$rev" | tar -x -C "$base/src-tree"
build() {
    cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVELLIX_TESTS=OFF >/dev/null
    cmake --build "$2" -j"$(nproc)" --target vellix_cli >/dev/null 2>&1
}
build "$base/src-tree" "$base/build"
build "$root" "$root/build/bench-release"
"$here/output_hashes.sh" "$base/build/cli/vellix" >"$base/before.txt"
"$here/output_hashes.sh" "$root/build/bench-release/cli/vellix" >"$base/after.txt"
if diff "$base/before.txt" "$base/after.txt"; then
    echo "outputs identical: $(wc -l <"$base/after.txt") results"
else
    echo "outputs differ from $rev" >&2
    exit 1
fi
