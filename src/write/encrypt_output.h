// Encryption after writing: the finished plain output is written again with
// every string and stream encrypted under the input's key and its new object
// number, the input's encryption dictionary as one more object, and a trailer
// naming it with the input's /ID.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytebuf.h"
#include "base/error.h"
#include "crypt/doc_security.h"
#include "crypt/rewritten_objects.h"

namespace vellix {

// The words for an output that outgrew its limit (or the memory it needed).
inline constexpr UserWords kOutputTooLarge{"the new file would be too large (or memory ran out)"};

// Where the writer put what it wrote: every file object (object streams and
// a cross-reference stream among them) and where the cross-reference
// section starts (the classic table, or the cross-reference stream object).
struct WrittenLayout {
    std::vector<WrittenObject> objects;
    std::int64_t xref = -1;
};

// Replaces out (a complete output image laid out as layout says) by its
// encrypted form, bounded by out's limit. The objects are read at the
// positions the writer gave, never searched for, and each must stand there
// as written: an object that does not is an output that cannot be
// encrypted. False with the message set (and out emptied) when it cannot be
// built.
[[nodiscard]] bool encrypt_output(const DocSecurity& security, const WrittenLayout& layout,
                                  ByteBuf& out);

}  // namespace vellix
