// Helpers for tests: small PDF files built from readable object texts (offsets,
// cross-reference table and /Length filled in), temporary directories, zlib
// compression and the real-world corpus.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vtest {

// One indirect object: its number and the text between "N 0 obj\n" and "\nendobj".
struct Obj {
    int num;
    std::string body;
};

// A complete PDF: header, the objects in the order given, a classic xref table
// and a trailer "<< /Size .. TRAILER >>" (TRAILER defaults to "/Root 1 0 R").
std::string make_pdf(const std::vector<Obj>& objs, const std::string& trailer = "/Root 1 0 R");

// A stream object body: "<< DICT /Length n >>\nstream\nDATA\nendstream".
std::string stream(const std::string& dict, const std::string& data);

// A catalog (1), a page tree (2) and one page (3) with the given dictionary
// entries; further objects follow.
std::string one_page_pdf(const std::string& page_entries, const std::vector<Obj>& more = {});

// zlib-compressed data (RFC 1950) at the given level.
std::string zlib_compress(const std::string& data, int level = 6);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& content);

// A fresh directory removed with everything in it when the object dies.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes content to a file of that name inside the directory; returns its path.
    std::string file(const std::string& name, const std::string& content) const;
    std::string join(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// The real-world corpus, or an empty path when it is absent.
std::filesystem::path corpus_dir();

// One row of the corpus manifest, as named columns.
struct CorpusRow {
    std::string set, file;
    std::vector<std::pair<std::string, std::string>> columns;
    std::string get(const std::string& key) const;
    std::filesystem::path path() const;
};
std::vector<CorpusRow> corpus_manifest();

// The rows of the corpus's development files ("dev"), in manifest order.
std::vector<CorpusRow> dev_rows();

// A test name for a corpus file: its letters and digits, '_' for the rest.
std::string test_name_of(const std::string& file);

// Runs a shell command and returns its standard output; *status gets the exit status.
std::string run_command(const std::string& cmd, int* status = nullptr);

}  // namespace vtest

// Skips the current test with a visible message when the corpus is absent.
#define VTEST_REQUIRE_CORPUS()                                                   \
    do {                                                                         \
        if (vtest::corpus_dir().empty()) GTEST_SKIP() << "corpus folder absent"; \
    } while (0)
