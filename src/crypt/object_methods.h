// Which cipher covers a stream or a string of an object, the one rule the
// reading pre-pass and the writing post-pass share, so that what was plain
// in the input (metadata kept in clear, an identity crypt filter, a
// signature's /Contents) stays plain in the output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypt/encryption_params.h"
#include "lex/value.h"

namespace vellix {

// The /Type name of a dictionary, or nothing.
std::optional<std::string> dict_type(const ValueView& dict);

// The method for one stream: its own /Crypt filter (the first filter, named
// by its /DecodeParms /Name, the identity filter without one), or the
// handler's choice for metadata, embedded files and other streams. type is
// dict_type of the stream's dictionary.
CryptMethod stream_method(const ValueView& dict, const EncryptionParams& p,
                          const std::optional<std::string>& type);

// Whether strings packed into an object stream stay as well protected as
// strings in file objects: not when the handler leaves streams plain (an
// identity /StmF) and encrypts strings.
bool object_streams_keep_strings_protected(const EncryptionParams& p);

// dict_text, a stream dictionary's text, without its /Crypt filter: the
// first element of /Filter and of /DecodeParms (or the whole entry when it
// is the only one). For a decrypted image, where no encryption dictionary
// is left for the filter to name. Unchanged when /Filter does not start
// with /Crypt or the filter is the identity filter.
std::string without_crypt_filter(std::string_view dict_text);

// Where the /Contents strings of the signature dictionaries in body stand,
// the body's own or any nested in it (a catalog's usage-rights signature,
// say), as offsets from base, in order: a signature's /Contents is never
// encrypted.
std::vector<std::int64_t> signature_contents(const ValueView& body, std::int64_t base);

}  // namespace vellix
