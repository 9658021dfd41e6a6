// Encrypting each output object as the writer finishes it, under the number
// it was written with: its strings, its stream data (large data lying in the
// input stays there and is encrypted as the file is written), its /Length.
// Nothing reads the finished file again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypt/doc_security.h"
#include "lex/value.h"
#include "write/output_image.h"

namespace vellix {

class ObjectSealer {
  public:
    explicit ObjectSealer(const DocSecurity& security) : security_(security) {}

    const DocSecurity& security() const { return security_; }

    // Replaces object num, the last thing written to out (from from on), by
    // its encrypted form. False when what stands there is not object num
    // whole (its header, a stream's /Length within its endstream, endobj)
    // or the cipher refuses the key: out is left as it was.
    [[nodiscard]] bool seal(OutputImage& out, std::int64_t num, std::uint64_t from);

    // The data of object stream num encrypted into out (replacing it).
    [[nodiscard]] bool seal_data(std::int64_t num, Bytes data,
                                 std::vector<std::uint8_t>& out) const;

  private:
    // Object num's text b (contiguous); when data is given, b ends where the
    // stream's data starts and data is that data, lying elsewhere.
    bool seal_text(OutputImage& out, std::int64_t num, std::uint64_t from, Bytes b,
                   const Bytes* data);

    const DocSecurity& security_;
    ValueTree tree_;
    std::string text_;
    std::vector<std::uint8_t> joined_, data_;
};

}  // namespace vellix
