// Objects located through a trusted cross-reference chain when they are first
// asked for: an entry is read at its offset and checked to land on its header
// then, an object stream is decoded when one of its members is first asked
// for, and each object found joins the document's objects and index. The same
// checks as the whole-chain reading (objects_from_chain), made only on what is
// read; the first that fails marks the locator failed, and the caller reads
// the whole file again.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "load/doc.h"
#include "load/object_at.h"
#include "load/xref_chain.h"

namespace vellix {

class ChainLocator {
  public:
    ChainLocator(PdfDoc& doc, const XrefChain& chain);

    // The object numbered num as the chain places it, read on the first ask;
    // null when the chain has no object in use under num (a free or unlisted
    // number, a member of something that is no object stream), as the whole
    // reading has none, and null when a check failed. The pointer is valid
    // until the next call.
    const ObjEntry* get(std::int64_t num);

    // Whether some check failed: an entry that does not land on its header, a
    // member missing from the stream the chain names, a stream holding a
    // member the chain does not list.
    bool failed() const { return failed_; }

  private:
    // The InFile entry of num read at its offset; nothing when it does not
    // land on its header.
    std::optional<ObjEntry> read_in_file(std::int64_t num, const XrefSlot& x);
    // Where the next object in file order begins, after the one at off.
    std::int64_t next_after(std::int64_t off, std::int64_t num);
    // Decodes the object stream numbered stream and adds the members the
    // chain places in it; false when a check fails.
    bool expand(std::int64_t stream);
    // Puts objs[i] in the index by number.
    void index(std::size_t i);
    const ObjEntry* fail() {
        failed_ = true;
        return nullptr;
    }

    PdfDoc& doc_;
    const XrefChain& chain_;
    ObjectReader reader_;
    ObjectReader::LengthOf length_of_;
    std::vector<std::uint8_t> asked_;                            // per number: 1 once looked for
    std::vector<std::int64_t> expanded_;                         // the object streams decoded
    std::vector<std::pair<std::int64_t, std::int64_t>> placed_;  // offset, number; sorted
    int next_reads_ = 0;
    bool failed_ = false;
};

// The number of the current trailer's /Info object, or -1 when it names none.
std::int64_t chain_info_num(const XrefChain& chain);

}  // namespace vellix
