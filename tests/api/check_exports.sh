#!/usr/bin/env bash
# Lists the dynamic symbols the shared library defines and fails on any name
# other than the library's own calls.
set -euo pipefail
lib=$1
expected="vellix_cleanup vellix_custom vellix_init vellix_last_error vellix_page_size vellix_percent vellix_to_size"
# Version nodes show up as absolute symbols; they are not code.
actual=$(nm -D --defined-only "$lib" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | sort -u | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi
echo "exports ok: $actual"
