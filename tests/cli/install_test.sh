#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what landed there, and
# builds a small C program against it twice (pkg-config, then a CMake project
# with find_package(vellix)) and runs both, and the installed command.
# Usage: install_test.sh BUILD_DIR TEST_SOURCE_DIR SAMPLE_PDF SANITIZE(0|1)
set -euo pipefail
build=$1 here=$2 sample=$3 sanitize=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

lib=$(find "$prefix" -name 'libvellix.so.*.*.*' -type f)
[ -n "$lib" ] || fail "no versioned library installed"
libdir=$(dirname "$lib")
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libvellix.so.0 ] || fail "SONAME is '$soname'"
[ "$(readlink "$libdir/libvellix.so.0")" = "$(basename "$lib")" ] || fail "libvellix.so.0 link"
[ "$(readlink "$libdir/libvellix.so")" = libvellix.so.0 ] || fail "libvellix.so link"
for f in include/vellix.h bin/vellix share/man/man1/vellix.1 \
         share/bash-completion/completions/vellix share/zsh/site-functions/_vellix \
         share/fish/vendor_completions.d/vellix.fish; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
for f in pkgconfig/vellix.pc cmake/vellix/vellixConfig.cmake cmake/vellix/vellixConfigVersion.cmake \
         cmake/vellix/vellixTargets.cmake; do
  [ -f "$libdir/$f" ] || fail "$f not installed under $libdir"
done
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/vellix.1" 2>/dev/null | grep -q 'EXIT STATUS' || fail "manual page does not render"
fi

# The installed command finds the installed library by itself.
out=$(env -u LD_LIBRARY_PATH "$prefix/bin/vellix" fit --paper a5 -o "$tmp/cmd.pdf" "$sample" && \
      env -u LD_LIBRARY_PATH "$prefix/bin/vellix" size "$tmp/cmd.pdf")
[[ "$out" == *'"size":"A5"'* ]] || fail "installed command printed: $out"

# The installed bash completion offers the command's options and its values.
comp() {
  env -u LD_LIBRARY_PATH PATH="$prefix/bin:$PATH" bash -c '
    source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vellix
    printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/vellix" "$@"
}
[ "$(comp vellix fit --orie)" = --orientation ] || fail "bash completion of --orie: $(comp vellix fit --orie)"
[[ "$(comp vellix fit --align top-)" == $'top-left\ntop-right' ]] || fail "bash completion of --align"
[[ "$(comp vellix fit --paper a4 --paper Le)" == *Ledger-l* ]] || fail "bash completion of --paper"
[ -z "$(comp vellix scale --percent '')" ] || fail "bash completion guessed a percentage"
[ "$(comp vellix si)" = size ] || fail "bash completion of the command"
[[ "$(comp vellix fit --paper a4paper --paper us)" == "" ]] || fail "bash completion invented a paper"
[[ "$(comp vellix fit --paper Half)" == $'Half-Letter\nHalf-Letter-l' ]] || fail "bash completion of Half"
[ "$(comp vellix size --fil)" = --files-from ] || fail "bash completion of --fil"
[ -z "$(comp vellix size --pap)" ] || fail "bash completion offered a fit option to size"
[[ "$(comp vellix fit --drop '')" == *attachments* ]] || fail "bash completion of --drop"
# The installed scripts are what the installed command makes from its option table.
for shell_file in bash:share/bash-completion/completions/vellix zsh:share/zsh/site-functions/_vellix \
                  fish:share/fish/vendor_completions.d/vellix.fish; do
  cmp -s <(env -u LD_LIBRARY_PATH "$prefix/bin/vellix" --completion "${shell_file%%:*}") \
         "$prefix/${shell_file#*:}" || fail "${shell_file#*:} is not what --completion makes"
done
bash -n "$prefix/share/bash-completion/completions/vellix" || fail "bash syntax"
if command -v zsh >/dev/null; then zsh -n "$prefix/share/zsh/site-functions/_vellix" || fail "zsh syntax"; fi
if command -v fish >/dev/null; then
  fish -n "$prefix/share/fish/vendor_completions.d/vellix.fish" || fail "fish syntax"
fi

cflags=()
if [ "$sanitize" = 1 ]; then cflags=(-fsanitize=address,undefined); fi

echo "== pkg-config"
pc=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs vellix)
echo "pkg-config --cflags --libs vellix: $pc"
[ "$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --modversion vellix)" = 0.1.0 ] || fail "modversion"
# shellcheck disable=SC2086
cc -std=c99 -Wall -Werror "${cflags[@]}" "$here/consumer.c" -o "$tmp/pc-consumer" $pc \
  -Wl,-rpath,"$libdir"
"$tmp/pc-consumer" "$sample" "$tmp/pc.pdf"

echo "== find_package(vellix)"
mkdir "$tmp/proj"
cat > "$tmp/proj/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(consumer C)
find_package(vellix \${WANT} REQUIRED)
add_executable(consumer "$here/consumer.c")
target_link_libraries(consumer PRIVATE vellix::vellix)
CMAKE
cmake -S "$tmp/proj" -B "$tmp/proj/build" -DCMAKE_PREFIX_PATH="$prefix" -DWANT=0.1 \
  -DCMAKE_C_FLAGS="${cflags[*]}" >/dev/null
cmake --build "$tmp/proj/build" >/dev/null
"$tmp/proj/build/consumer" "$sample" "$tmp/cm.pdf"
cmp "$tmp/pc.pdf" "$tmp/cm.pdf" || fail "the two consumers wrote different files"
# A request for another major version is not met by this package.
if cmake -S "$tmp/proj" -B "$tmp/proj/b1" -DCMAKE_PREFIX_PATH="$prefix" -DWANT=1.0 >/dev/null 2>&1; then
  fail "find_package(vellix 1.0) accepted version 0.1.0"
fi
echo "install ok"
