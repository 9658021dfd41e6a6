#!/usr/bin/env bash
# Prints one line per (input, command): the SHA-256 of the output file, or the
# command's message when it fails. Run it before and after a change to the
# library and diff the two listings: an optimisation must leave them equal.
# The commands cover the default output (compact, the document kept) and
# --plain, which is what the library calls write.
# usage: output_hashes.sh VELLIX [FILE...]   (default: the whole corpus and
# the generated benchmark inputs)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vellix=$1
shift
if [ $# -eq 0 ]; then
    set -- "$here"/../../shared/corpus/dev/*.pdf "$here"/../../shared/corpus/perf/*.pdf \
        "$here"/../build/bench-inputs/*.pdf
fi
# A report without its timing ("seconds"), which differs from run to run.
untimed() { sed 's/"seconds":[0-9.e+-]*,//'; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
vellix=$(realpath "$vellix")
for path in "$@"; do
    name=$(basename "$path")
    # Reports name the file as given: run beside it, so the listing does not
    # depend on where the corpus lies.
    cd "$(dirname "$path")" || exit 1
    f=$name
    for cmd in "fit --paper a4" "fit --paper a4 --plain" "fit --size 300x200pt --plain" "scale --percent 50"; do
        rm -f "$tmp/out.pdf"
        if msg=$($vellix $cmd -q -o "$tmp/out.pdf" "$f" 2>&1); then
            echo "$name | $cmd | $(sha256sum < "$tmp/out.pdf" | cut -c1-64)"
        else
            echo "$name | $cmd | failed: $msg"
        fi
    done
    # Every page's report is one load per page: only for the small files.
    if [ "$(stat -c %s "$f")" -lt 5000000 ] && [ "${path#*/perf/}" = "$path" ] &&
        [ "${path#*/bench-inputs/}" = "$path" ]; then
        echo "$name | size --all | $($vellix size --all "$f" 2>&1 | untimed | sha256sum | cut -c1-64)"
    else
        echo "$name | size | $($vellix size --page 1 "$f" 2>&1 | untimed | sha256sum | cut -c1-64)"
    fi
done
