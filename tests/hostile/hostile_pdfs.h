// Hand-made hostile PDF files: page trees and arrays of absurd size, cycles,
// object streams that lie, lengths and numbers beyond any range, and
// compressed data that expands a thousandfold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vhostile {

// Builds a PDF object by object without keeping the objects apart, so files
// of a million objects cost little more than their own size.
class PdfBuilder {
  public:
    PdfBuilder();
    // Appends "num 0 obj\n<body>\nendobj\n".
    void add(std::int64_t num, std::string_view body);
    // Appends raw bytes between objects.
    void raw(std::string_view bytes) { out_ += bytes; }
    // The classic xref table (free entries for numbers never added) and a
    // trailer "<< /Size n <trailer> >>"; startxref is its offset unless given.
    std::string finish(std::string_view trailer = "/Root 1 0 R", std::string_view startxref = {});

  private:
    std::string out_;
    std::vector<std::int64_t> offsets_;  // by object number, -1 when absent
};

// A 612 x 792 page object's body with extra entries.
std::string page_body(std::string_view entries = {});

// A stream object's body with its exact /Length.
std::string stream_body(std::string_view dict, std::string_view data);

// A /Pages chain of the given depth above one page.
std::string deep_page_tree(int levels);

// One /Pages node whose /Kids names the same page n times.
std::string wide_kids(int n);

// Two /Pages nodes that list each other.
std::string pages_cycle();

// A one-page file with an extra object stream claiming /N n over garbage data.
std::string objstm_claiming(int n, bool flate);

// A one-page file with count FlateDecode object streams whose data is
// corrupt: garbage after a zlib header, or a real stream cut off half way.
std::string corrupt_objstms(int count);

// A one-page file whose content stream's /Length is the given text.
std::string content_with_length(std::string_view length_text);

// A one-page file whose content stream inflates to `decoded` bytes of blanks.
std::string zip_bomb_page(std::uint64_t decoded);

// A file whose page object lives in a FlateDecode object stream padded with
// `padding` blanks, so that the stream inflates a thousandfold.
std::string objstm_bomb(std::uint64_t padding);

// `pages` pages, each with its own content stream inflating to `each` bytes.
std::string many_bombs(int pages, std::uint64_t each);

// One page whose /Contents array names the same stream `refs` times; the
// stream inflates to `each` bytes of blanks.
std::string contents_array_bomb(int refs, std::uint64_t each);

// Files whose shared objects are named n times; each is read once only when
// the writer's cost is linear in the file. Every annotation below is drawn
// unless said otherwise, each through the one appearance stream.
// n annotations on one page choosing among the n states of one /AP /N
// dictionary object, each by its own /AS.
std::string shared_ap_states(int n);
// n annotations sharing one indirect /AP dictionary whose /N holds n states.
std::string shared_ap_dict(int n);
// n pages sharing one indirect /Annots array of n annotations, one of them
// drawn; with sizes_differ, each page of its own height.
std::string shared_annots(int n, bool sizes_differ = false);
// One page with a dictionary of about `pad` bytes listed n times in /Kids.
std::string repeated_page(int n, int pad);

// A digit run of n digits ("9...9").
std::string digits(int n);

}  // namespace vhostile
