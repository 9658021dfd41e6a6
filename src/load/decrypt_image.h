// Decryption on loading: the objects of an encrypted image are decrypted
// where they stand, each with the key of its own number, so that object
// streams, the index and everything after them read plain objects.
#pragma once

#include <cstdint>
#include <vector>

#include "load/doc.h"
#include "load/load_options.h"

namespace vellix {

// How decrypt_image left the document.
enum class Decrypted {
    failed,    // the message is set
    in_place,  // doc.objs holds the file objects, plain, unended set
    copied,    // doc.data is a whole plain image, to be loaded afresh
};

// doc holds an image whose trailer names /Encrypt (read_trailer ran). Finds
// the objects (unended: the streams dropped for want of an end) and the
// encryption dictionary, opens it with the empty user password or
// options.password, and decrypts every object where it stands: doc.objs
// then holds one entry per number, without the encryption dictionary, and
// info_num the current trailer's /Info. An object whose plain strings cannot
// be written in the room of its encrypted ones (a literal string of raw
// bytes) gets an entry whose text is held in doc.arena, as an object stream's
// member's is. Only when such a string lies in a stream's dictionary is
// doc.data replaced by a whole plain image instead. doc.security keeps the cipher
// either way (name stands for the file in messages).
[[nodiscard]] Decrypted decrypt_image(PdfDoc& doc, const char* name, const LoadOptions& options,
                                      std::vector<std::int64_t>& unended);

// Whether a trailer dictionary or a cross-reference stream's dictionary of
// doc (objects found) names /Encrypt among its own keys: for a file whose
// startxref leads to no section, so that read_trailer could not tell.
bool names_encryption(const PdfDoc& doc);

}  // namespace vellix
