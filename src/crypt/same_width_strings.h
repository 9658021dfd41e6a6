// Decrypting an object's text where it stands: every string is replaced by
// its plain bytes written in exactly as many bytes as the encrypted string
// took, so that nothing around it moves and the file image needs no copy.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "crypt/body_strings.h"
#include "lex/bytes.h"

namespace vellix {

// plain as one string token of exactly width bytes: hex when that fits (as a
// copied image writes it), else a literal string escaping only what must be
// escaped; spaces after it make up the width. False when neither fits.
[[nodiscard]] bool same_width_string(Bytes plain, std::int64_t width, std::string& out);

// text, the bytes of an object's body or a stream's dictionary, rewritten in
// place: each string through fn, at its own width (a string starting at one
// of plain_at, offsets in text in order, stays as it is). False, text partly
// rewritten, when a plain string does not fit where it stood.
[[nodiscard]] bool rewrite_strings_same_width(std::string& text, const StringTransform& fn,
                                              std::span<const std::int64_t> plain_at = {});

// A direct integer /Length of the outermost dictionary in text (a stream's
// dictionary) set to length, padded with spaces; false, text unchanged, when
// there is none or length has more digits than the value it replaces.
bool set_length_same_width(std::string& text, std::int64_t length);

}  // namespace vellix
