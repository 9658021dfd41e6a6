// Writing object streams: "num offset" pairs, then the members' values, one
// line each, compressed as one Flate stream.
#include "write/object_stream_writer.h"

#include "base/format_number.h"
#include "write/flate_writer.h"
#include "write/object_sealer.h"

namespace vellix {
namespace {

// "num offset " without temporary strings: thousands of members per file.
void append_pair(std::string& out, std::int64_t num, std::int64_t offset) {
    char text[2 * kNumberMax + 2];
    std::size_t n = put_ld(text, num);
    text[n++] = ' ';
    n += put_ld(text + n, offset);
    text[n++] = ' ';
    out.append(text, n);
}

}  // namespace

void ObjectStreamWriter::add(std::int64_t num, Bytes body) {
    // A full stream is written before the new member goes in: with 262000 bytes held, a body of
    // 200 would pass 262144 and starts the next stream. An open stream has at least one member, so
    // a body above the limit still gets a stream of its own.
    if (open_num_ >= 0 &&
        (members_ == kObjStmMembers || bodies_.size() + body.size() > kObjStmBytes))
        ok_ = flush() && ok_;
    if (open_num_ < 0) open_num_ = next_num_++;
    // Offsets count from the first body, the place /First gives: after a 10-byte body and its
    // newline the next member is at 11.
    append_pair(offsets_, num, static_cast<std::int64_t>(bodies_.size()));
    bodies_.append(reinterpret_cast<const char*>(body.data()), body.size());
    bodies_ += '\n';
    // xref must already reach num, as it is not grown here.
    xref_[static_cast<std::size_t>(num)] = {XrefEntry::Kind::InStream,
                                            static_cast<std::uint64_t>(open_num_), members_};
    ++members_;
}

bool ObjectStreamWriter::flush() {
    if (open_num_ < 0) return true;
    ByteBuf& packed = packed_;
    packed.set_len(0);
    bool packed_ok = deflate_parts({as_bytes(offsets_), as_bytes(bodies_)}, packed, Effort::Fast);
    Bytes data(packed.data(), packed.data() ? packed.len() : 0);
    if (sealer_ && packed_ok) {
        sealed_.clear();
        packed_ok = sealer_->seal_data(open_num_, data, sealed_);
        data = Bytes(sealed_.data(), sealed_.size());
    }
    const auto at = static_cast<std::size_t>(open_num_);
    if (xref_.size() <= at) xref_.resize(at + 1);
    xref_[at] = {XrefEntry::Kind::InFile, out_.len(), 0};
    out_.append(fmt_ld(open_num_) + " 0 obj\n<< /Type /ObjStm /N " +
                fmt_ld(static_cast<std::int64_t>(members_)) + " /First " +
                fmt_ld(static_cast<std::int64_t>(offsets_.size())) +
                " /Filter /FlateDecode /Length " + fmt_ld(static_cast<std::int64_t>(data.size())) +
                " >>\nstream\n");
    if (!data.empty()) out_.append(data.data(), data.size());
    out_.append("\nendstream\nendobj\n");
    open_num_ = -1;
    offsets_.clear();
    bodies_.clear();
    members_ = 0;
    return packed_ok && !out_.failed();
}

bool ObjectStreamWriter::finish() {
    // flush comes first so that the open stream is written even after an earlier failure.
    return flush() && ok_;
}

}  // namespace vellix
