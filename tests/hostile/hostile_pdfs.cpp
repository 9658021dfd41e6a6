// Hostile PDF files built in memory (see hostile_pdfs.h).
#include "hostile/hostile_pdfs.h"

#include <cstdio>
#include <random>

#include "support/fixture.h"

namespace vhostile {

// Assembles PDF files with extreme or inconsistent structure as strings in memory. A builder
// appends objects to one growing string and notes the byte offset of each by its number; finish
// turns those offsets into the xref table and moves the string out, so it comes last and once per
// builder. The generators put the trouble in object bodies and stream data, while the offsets stay
// true. Bodies refer to each other by hard-coded object numbers, so renumbering an object means
// changing the references to it too.
PdfBuilder::PdfBuilder() : out_("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {}

// The number indexes offsets_ directly, so it must not be negative, and one large number grows the
// table up to it. Adding a number twice leaves both bodies in the file, but the xref entry points
// to the later one.
void PdfBuilder::add(std::int64_t num, std::string_view body) {
    const auto n = static_cast<std::size_t>(num);
    if (offsets_.size() <= n) offsets_.resize(n + 1, -1);
    offsets_[n] = static_cast<std::int64_t>(out_.size());
    out_ += std::to_string(num);
    out_ += " 0 obj\n";
    out_ += body;
    out_ += "\nendobj\n";
}

std::string PdfBuilder::finish(std::string_view trailer, std::string_view startxref) {
    // Taken before "xref" is appended, because startxref must give the offset of that keyword.
    const auto xref = std::to_string(out_.size());
    const std::size_t size = offsets_.empty() ? 1 : offsets_.size();
    out_ += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t n = 1; n < size; ++n) {
        const std::int64_t off = offsets_[n];
        // An xref entry is exactly 20 bytes: ten digits, blank, five digits, blank, letter, blank
        // and newline. Readers may seek by entry number, so the width must hold.
        std::snprintf(line, sizeof line, "%010lld %05d %c \n",
                      static_cast<long long>(off < 0 ? 0 : off), off < 0 ? 65535 : 0,
                      off < 0 ? 'f' : 'n');
        out_ += line;
    }
    out_ += "trailer\n<< /Size " + std::to_string(size) + " ";
    out_ += trailer;
    out_ += " >>\nstartxref\n";
    out_ += startxref.empty() ? std::string_view(xref) : startxref;
    out_ += "\n%%EOF\n";
    return std::move(out_);
}

std::string page_body(std::string_view entries) {
    std::string s = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ";
    s += entries;
    return s + " >>";
}

// The newline before endstream lies outside /Length: data "ab" gives /Length 2, although three
// bytes follow the stream line.
std::string stream_body(std::string_view dict, std::string_view data) {
    std::string s = "<< ";
    s += dict;
    s += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    s += data;
    return s + "\nendstream";
}

namespace {

// Catalog 1, /Pages 2 with the given kids, page 3, then the caller's objects.
PdfBuilder one_page(std::string_view page_entries = {}) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, page_body(page_entries));
    return b;
}

// The standard fixes the output of mt19937 for a given seed, so a generated file is the same on
// each run and platform.
std::string garbage(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

}  // namespace

std::string deep_page_tree(int levels) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The nodes take numbers 2 to levels + 1, and the page comes next. With 3 levels, nodes 2, 3
    // and 4 each name their successor and the page is object 5.
    const std::int64_t page = levels + 2;
    for (std::int64_t k = 2; k < page; ++k)
        b.add(k, "<< /Type /Pages /Kids [" + std::to_string(k + 1) + " 0 R] /Count 1 >>");
    b.add(page, "<< /Type /Page /MediaBox [0 0 612 792] >>");
    return b.finish();
}

std::string wide_kids(int n) {
    std::string kids;
    kids.reserve(static_cast<std::size_t>(n) * 6 + 64);
    kids = "<< /Type /Pages /Count " + std::to_string(n) + " /Kids [";
    for (int i = 0; i < n; ++i) kids += "3 0 R ";
    kids += "] >>";
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, kids);
    b.add(3, page_body());
    return b.finish();
}

std::string pages_cycle() {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.add(3, page_body());
    // A walk goes from 2 to 4, meets the real page 3, then returns to 2. Page 3 names 2 as its
    // parent although 4 lists it.
    b.add(4, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 /Parent 2 0 R >>");
    return b.finish();
}

std::string objstm_claiming(int n, bool flate) {
    PdfBuilder b = one_page();
    const std::string junk = garbage(4096, 7);
    // Only the two-byte zlib header is genuine; the deflate data after it is the same junk as in
    // the unfiltered variant.
    const std::string data = flate ? std::string("\x78\x9c") + junk : junk;
    std::string dict = "/Type /ObjStm /N " + std::to_string(n) + " /First 40";
    if (flate) dict += " /Filter /FlateDecode";
    b.add(4, stream_body(dict, data));
    return b.finish();
}

std::string corrupt_objstms(int count) {
    PdfBuilder b = one_page();
    std::string members;
    for (int i = 0; i < 200; ++i) members += std::to_string(10 + i) + " 0 ";
    // The 200 number and offset pairs take 1,110 bytes, so /First 1200 points into the garbage
    // behind them. Random bytes hardly compress, which keeps the stream long enough to be cut in
    // the middle.
    const std::string cut = vtest::zlib_compress(members + garbage(2000, 3), 9);
    for (int i = 0; i < count; ++i) {
        // Odd streams get garbage seeded by their index, so they differ from one another; even
        // ones repeat the same truncated stream.
        const std::string data =
            i % 2 ? std::string("\x78\x9c") + garbage(64, static_cast<unsigned>(i))
                  : cut.substr(0, cut.size() / 2);
        b.add(4 + i, stream_body("/Type /ObjStm /N 200 /First 1200 /Filter /FlateDecode", data));
    }
    return b.finish();
}

std::string content_with_length(std::string_view length_text) {
    PdfBuilder b = one_page("/Contents 4 0 R");
    // Written by hand because stream_body would compute the true length; the given text goes in
    // unchecked.
    std::string body = "<< /Length ";
    body += length_text;
    body += " >>\nstream\n0 0 m 612 792 l S\nendstream";
    b.add(4, body);
    return b.finish();
}

std::string zip_bomb_page(std::uint64_t decoded) {
    PdfBuilder b = one_page("/Contents 4 0 R");
    b.add(4,
          stream_body("/Filter /FlateDecode", vtest::zlib_compress(std::string(decoded, ' '), 9)));
    return b.finish();
}

std::string objstm_bomb(std::uint64_t padding) {
    const std::string page = page_body();
    // The pairs place object 3 at offset 0 and object 5 right after the page. The plain page body
    // is 56 bytes, so the head is "3 0 5 56 " and /First is 9.
    const std::string head = "3 0 5 " + std::to_string(page.size()) + " ";
    const std::string data = head + page + "<< >>" + std::string(padding, ' ');
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Object 3 is never added, so its xref entry is free and the page exists only inside this
    // stream.
    b.add(4, stream_body("/Type /ObjStm /N 2 /First " + std::to_string(head.size()) +
                             " /Filter /FlateDecode",
                         vtest::zlib_compress(data, 9)));
    return b.finish();
}

std::string many_bombs(int pages, std::uint64_t each) {
    // Compressed once and copied into each content stream, so building needs only one inflated
    // buffer of this size.
    const std::string bomb = vtest::zlib_compress(std::string(each, ' '), 9);
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids = "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [";
    // Pages take the odd numbers and their contents the even ones after them: the third page is
    // object 7 with content 8.
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    b.add(2, kids + "] >>");
    for (int i = 0; i < pages; ++i) {
        b.add(3 + 2 * i, page_body("/Contents " + std::to_string(4 + 2 * i) + " 0 R"));
        b.add(4 + 2 * i, stream_body("/Filter /FlateDecode", bomb));
    }
    return b.finish();
}

std::string contents_array_bomb(int refs, std::uint64_t each) {
    std::string arr = "/Contents [";
    for (int i = 0; i < refs; ++i) arr += "4 0 R ";
    PdfBuilder b = one_page(arr + "]");
    // The file stores one compressed stream, yet the joined content is refs times each: 2,100
    // references to 1 MiB come to just over 2 GiB.
    b.add(4, stream_body("/Filter /FlateDecode", vtest::zlib_compress(std::string(each, ' '), 9)));
    return b.finish();
}

namespace {

// Catalog 1, /Pages 2 with the given kids, content 5, font 6, appearance 7.
PdfBuilder sharing_head(const std::string& kids, int count) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    b.add(5, stream_body("", "BT /F1 12 Tf 72 720 Td (shared) Tj ET"));
    b.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add(7, stream_body("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f"));
    return b;
}

// Left open on purpose: callers append their own entries and the closing ">>".
constexpr std::string_view kSharedPage =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
    "/Resources << /Font << /F1 6 0 R >> >> ";

std::string refs(int first, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::to_string(first + i) + " 0 R ";
    return s;
}

std::string widget(int i, const std::string& ap) {
    // Lays 10-point squares on an 11-point grid, 50 across and 70 up, which stays inside the page.
    // Widget 120 lands at x 240, y 42; from 3,500 on the positions repeat.
    const int x = 20 + (i % 50) * 11, y = 20 + (i / 50) % 70 * 11;
    return "<< /Type /Annot /Subtype /Widget /Rect [" + std::to_string(x) + " " +
           std::to_string(y) + " " + std::to_string(x + 10) + " " + std::to_string(y + 10) +
           "] /AP " + ap + " /AS /S" + std::to_string(i) + " >>";
}

std::string states(int n) {
    std::string s = "<< ";
    for (int i = 0; i < n; ++i) s += "/S" + std::to_string(i) + " 7 0 R ";
    return s + ">>";
}

// The flag decides whether object 4 is the whole /AP dictionary or only its /N, so it must agree
// with the reference in ap. Widget i selects state /Si, which exists because both counts are n.
std::string annotated_page(int n, const std::string& ap, bool ap_dict_object) {
    PdfBuilder b = sharing_head("3 0 R", 1);
    b.add(3, std::string(kSharedPage) + "/Annots [" + refs(10, n) + "] >>");
    b.add(4, ap_dict_object ? "<< /N " + states(n) + " >>" : states(n));
    for (int i = 0; i < n; ++i) b.add(10 + i, widget(i, ap));
    return b.finish();
}

}  // namespace

std::string shared_ap_states(int n) {
    return annotated_page(n, "<< /N 4 0 R >>", false);
}

std::string shared_ap_dict(int n) {
    return annotated_page(n, "4 0 R", true);
}

std::string shared_annots(int n, bool sizes_differ) {
    // Pages take 10 to 9 + n and annotations follow: with n = 3, pages are 10 to 12 and
    // annotations 13 to 15.
    const int first_annot = 10 + n;
    PdfBuilder b = sharing_head(refs(10, n), n);
    b.add(4, "[" + refs(first_annot, n) + "]");
    for (int i = 0; i < n; ++i) {
        // Each page taller than the next, the last one Letter: each placed
        // its own way.
        std::string page(kSharedPage);
        // The first "792" in the template is the MediaBox height. With n = 3 the heights become
        // 794, 793 and 792.
        if (sizes_differ) page.replace(page.find("792"), 3, std::to_string(792 + n - 1 - i));
        b.add(10 + i, page + "/Annots 4 0 R >>");
    }
    b.add(first_annot, widget(0, "<< /N << /S0 7 0 R >> >>"));
    // The links have no /AP, which leaves the widget as the one annotation with an appearance.
    for (int i = 1; i < n; ++i)
        b.add(first_annot + i, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
    return b.finish();
}

std::string repeated_page(int n, int pad) {
    std::string kids;
    kids.reserve(static_cast<std::size_t>(n) * 6);
    for (int i = 0; i < n; ++i) kids += "3 0 R ";
    PdfBuilder b = sharing_head(kids, n);
    std::string page(kSharedPage);
    page += "/PieceInfo << /Pad [";
    // Numbers wrap at 1000, so a step adds at most four bytes and the page barely overshoots pad.
    // A pad below the template's own size gives an empty array.
    for (int i = 0; static_cast<int>(page.size()) < pad; ++i)
        page += std::to_string(i % 1000) + " ";
    b.add(3, page + "] >> >>");
    return b.finish();
}

// Twenty digits already exceed a 64-bit integer, and 400 exceed the range of a double as well.
std::string digits(int n) {
    return std::string(static_cast<std::size_t>(n), '9');
}

}  // namespace vhostile
