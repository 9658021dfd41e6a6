// Encrypting at the start of the next object keeps every writer as it is:
// each writes its object's text whole, and what it wrote is final once
// another begins.
#include "write/object_sink.h"

namespace vellix {

ObjectSink::ObjectSink(OutputImage& out, std::vector<std::int64_t>& offsets, ObjectSealer* sealer,
                       bool compact, const CompactRules& rules)
    : out_(out), offsets_(offsets), sealer_(sealer), compact_(compact), rules_(rules) {}

void ObjectSink::begin(std::int64_t num, bool plain) {
    seal_open();
    if (num < 0) {
        // No table can name it: written as it comes, recorded nowhere.
        out_.append_ld(num);
        out_.append(" 0 obj\n");
        return;
    }
    const auto idx = static_cast<std::size_t>(num);
    if (offsets_.size() <= idx) offsets_.resize(idx + 1, -1);
    offsets_[idx] = static_cast<std::int64_t>(out_.len());
    if (plain && compact_) {
        if (file_objects_.size() <= idx) file_objects_.resize(idx + 1, 0);
        file_objects_[idx] = 1;
    }
    if (sealer_ && !plain) {
        open_ = num;
        open_at_ = out_.len();
    }
    out_.append_ld(num);
    out_.append(" 0 obj\n");
}

bool ObjectSink::close() {
    seal_open();
    return !failed_;
}

void ObjectSink::seal_open() {
    if (open_ < 0) return;
    const std::int64_t num = open_;
    open_ = -1;
    if (out_.failed()) return;
    if (compact_) {
        // What compaction packs is encrypted with its object stream.
        const Bytes text = out_.run_at(open_at_, out_.len());
        if (!text.empty() && will_pack(text, num, rules_)) return;
        const auto idx = static_cast<std::size_t>(num);
        if (file_objects_.size() <= idx) file_objects_.resize(idx + 1, 0);
        file_objects_[idx] = 1;
    }
    if (!sealer_->seal(out_, num, open_at_)) failed_ = true;
}

}  // namespace vellix
