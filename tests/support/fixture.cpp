// Test helpers: PDF fixtures, temporary directories, zlib, corpus access.
#include "support/fixture.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vtest {

// Objects are appended in the given order while their offsets are noted, then the table is written
// in number order. Object numbers index the offset list directly, so they must not be negative.
std::string make_pdf(const std::vector<Obj>& objs, const std::string& trailer) {
    // The comment line of bytes above 127 is the PDF convention for marking a file as binary. With
    // it the header is 15 bytes long, so the first object starts at offset 15.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    int max_num = 0;
    for (const auto& o : objs) max_num = std::max(max_num, o.num);
    // One slot more than the highest number, so that a number is its own index; -1 marks numbers
    // no object uses. Objects 1 and 5 give six slots, with 2 to 4 left free.
    std::vector<long> offsets(static_cast<size_t>(max_num) + 1, -1);
    for (const auto& o : objs) {
        // Taken before the text is appended, so it points at the object number. If a number
        // repeats, the table leads to its last object.
        offsets[static_cast<size_t>(o.num)] = static_cast<long>(out.size());
        out += std::to_string(o.num) + " 0 obj\n" + o.body + "\nendobj\n";
    }
    // This has to be read before the table is appended, since startxref must point at the word
    // "xref".
    const long xref = static_cast<long>(out.size());
    out += "xref\n0 " + std::to_string(max_num + 1) + "\n0000000000 65535 f \n";
    // Entry 0, the head of the free list, is already written above.
    for (int n = 1; n <= max_num; ++n) {
        char line[32];
        const long off = offsets[static_cast<size_t>(n)];
        // An entry must be exactly 20 bytes, because readers find entries by multiplication: 10
        // digits, 5 digits, the type letter, three spaces and the newline. Offset 15 becomes
        // "0000000015 00000 n \n".
        std::snprintf(line, sizeof line, "%010ld %05d %c \n", off < 0 ? 0 : off,
                      off < 0 ? 65535 : 0, off < 0 ? 'f' : 'n');
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(max_num + 1) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// /Length counts the data alone; the newline before endstream is not part of it.
std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + (dict.empty() ? "" : " ") + "/Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream";
}

// Objects in `more` should be numbered from 4 up, as a repeated 1, 2 or 3 would take over that
// table entry. The catalog has to stay object 1 to match the default trailer.
std::string one_page_pdf(const std::string& page_entries, const std::vector<Obj>& more) {
    std::vector<Obj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>"},
    };
    objs.insert(objs.end(), more.begin(), more.end());
    return make_pdf(objs);
}

std::string zlib_compress(const std::string& data, int level) {
    // n goes in as the capacity, the worst case for this input, and comes back as the size
    // actually used, hence the resize below.
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(n);
    return out;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        auto p = base / ("vellix-test-" + std::to_string(rd()));
        // False means the name already exists, so another random name is tried; other errors
        // throw.
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing.
    std::error_code ec;
    // A test may have taken write permission off the directory, which would block deleting its
    // entries, so the owner's rights are restored first.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name, const std::string& content) const {
    const auto p = path_ / name;
    write_file(p, content);
    return p.string();
}

std::filesystem::path corpus_dir() {
    std::filesystem::path p = VELLIX_CORPUS_DIR;
    std::error_code ec;
    // The manifest decides whether the corpus is present; a folder without it counts as absent,
    // and so does one that cannot be examined.
    if (std::filesystem::exists(p / "manifest.tsv", ec)) return p;
    return {};
}

// The first column of that name wins. An unknown column gives the same empty string as an empty
// cell.
std::string CorpusRow::get(const std::string& key) const {
    for (const auto& [k, v] : columns)
        if (k == key) return v;
    return {};
}

std::filesystem::path CorpusRow::path() const {
    return corpus_dir() / set / file;
}

// Empty cells are kept so that positions still line up with the header: "a\t\tb\r" gives "a", ""
// and "b". Dropping '\r' lets files with CRLF line ends work.
static std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::vector<CorpusRow> dev_rows() {
    std::vector<CorpusRow> rows;
    for (auto& r : corpus_manifest())
        if (r.set == "dev") rows.push_back(std::move(r));
    return rows;
}

// Different files can end up with one name: "a-b.pdf" and "a_b.pdf" both become "a_b_pdf".
std::string test_name_of(const std::string& file) {
    std::string name;
    for (const char c : file) {
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        name += plain ? c : '_';
    }
    return name;
}

// The first line names the columns. An absent corpus or an empty manifest gives no rows.
std::vector<CorpusRow> corpus_manifest() {
    std::vector<CorpusRow> rows;
    const auto dir = corpus_dir();
    if (dir.empty()) return rows;
    std::ifstream in(dir / "manifest.tsv");
    std::string line;
    if (!std::getline(in, line)) return rows;
    const auto header = split_tabs(line);
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto cells = split_tabs(line);
        CorpusRow row;
        // The shorter side sets the limit, so a row with cells missing at its end just lacks those
        // columns, and extra cells are dropped.
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i)
            row.columns.emplace_back(header[i], cells[i]);
        row.set = row.get("set");
        row.file = row.get("file");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Output is read to its end before pclose, so the command isn't cut off while still writing. Its
// standard error is not captured.
std::string run_command(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("popen failed: " + cmd);
    std::array<char, 65536> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) out.append(chunk.data(), n);
    const int st = ::pclose(p);
    // A command ended by a signal has no exit status and reports -1.
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

}  // namespace vtest
