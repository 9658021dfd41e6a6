// Decryption before loading: an encrypted image becomes a plain one in which
// every string and stream is decrypted and /Encrypt is gone, so that the
// object scan and everything after it read plain objects.
#pragma once

#include "load/doc.h"
#include "load/load_options.h"

namespace vellix {

// doc holds an image whose trailer names /Encrypt (read_trailer ran). Finds
// the encryption dictionary, opens it with the empty user password or
// options.password, and replaces doc.data with the plain image; doc.security
// keeps the cipher. False with the message set (name stands for the file).
[[nodiscard]] bool decrypt_image(PdfDoc& doc, const char* name, const LoadOptions& options);

// Whether a trailer dictionary or a cross-reference stream's dictionary of
// doc (objects found) names /Encrypt among its own keys: for a file whose
// startxref leads to no section, so that read_trailer could not tell.
bool names_encryption(const PdfDoc& doc);

}  // namespace vellix
