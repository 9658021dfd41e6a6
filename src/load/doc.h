// The loaded document: the file image, its indirect objects, its pages and the
// blocks that hold decoded object-stream data. Everything is owned by value,
// so releasing a PdfDoc is destroying (or resetting) it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crypt/doc_security.h"
#include "lex/bytes.h"
#include "load/file_image.h"
#include "load/load_options.h"

namespace vellix {

// One indirect object: a file object located by offsets into the image, or a
// member of an object stream whose body text lives in an Arena block.
struct ObjEntry {
    std::int64_t num = 0;
    std::int64_t hdr_off = -1;        // first digit of "N G obj"; -1 for members
    std::int64_t dict_off = -1;       // the '<' that opens the body, when it is one
    std::int64_t stream_kw_off = -1;  // keyword "stream" after the dictionary
    std::int64_t data_off = -1;       // first stream data byte
    std::int64_t data_end = -1;       // just past the last stream data byte
    std::int64_t endobj_off = -1;     // keyword "endobj"; -1 for members
    bool is_stream = false;
    bool in_objstm = false;
    // A file object whose decrypted text is held in the arena (it needed
    // more room than it had in the image): read as a member is, indexed as
    // the file object it is.
    bool held = false;
    const std::uint8_t* text = nullptr;  // member body, not NUL-terminated
    std::int64_t text_len = 0;
};

// One page in document order.
struct PageInfo {
    std::int64_t obj_num = 0;
    std::int64_t rotate = 0;  // rotation inherited through the page tree, 0..359
    double x0 = 0, y0 = 0, width = 0, height = 0;  // the visible box
    // The media box, the page's own or inherited (or the default).
    double media_x0 = 0, media_y0 = 0, media_width = 0, media_height = 0;
    // Nearest /Pages ancestor that carries /Resources, or -1: the page uses
    // its resources when it has none of its own.
    std::int64_t resources_owner = -1;
    // The page's own /Rotate as its dictionary gives it (none when it has
    // none), when the page tree's walk read it with the page's boxes.
    bool own_rotate_read = false;
    std::optional<std::int64_t> own_rotate;
};

// Heap blocks for decoded object-stream data. Blocks never move, so member
// text pointers stay valid for the life of the document.
struct Arena {
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    // Returns a block of size bytes (contents unspecified), or null.
    std::uint8_t* alloc(std::size_t size);
    // Takes over a block filled elsewhere; returns it.
    std::uint8_t* adopt(std::unique_ptr<std::uint8_t[]> block);
};

struct PdfDoc {
    FileImage data;  // the complete input file
    std::int64_t len = 0;
    std::int64_t root_num = -1;
    // The current trailer's /Info object (-1: it names none) when the file's
    // cross-reference chain located the objects; nothing when the scan did.
    std::optional<std::int64_t> info_num;
    bool encrypted = false;
    // Set when an encrypted file was decrypted on loading (data is then the
    // plain image): its protection, for an output that keeps it.
    std::shared_ptr<const DocSecurity> security;
    std::vector<ObjEntry> objs;
    Arena arena;
    std::vector<PageInfo> pages;
    // Set by a load of one page (LoadOptions::one_page) that read the page
    // tree only down to it: pages then holds that page alone, and this is
    // the document's page count as the tree's root gives it (its /Count,
    // which a damaged tree the whole walk repairs may not keep; the page
    // asked is within it). Unset when every page was read.
    std::optional<std::size_t> pages_in_tree;
    std::int64_t catalog_num = -1;
    std::int64_t max_num = 0;
    // by_num[n] = index in objs of the first entry numbered n, or -1;
    // built with objs so that lookups by number cost O(1).
    std::vector<std::int32_t> by_num;
    // What the loader repaired to read the file (a rebuilt cross-reference
    // table, a broken loop, a page listed twice), as short texts for the
    // command's report; empty for a sound file.
    std::vector<std::string> repairs;

    Bytes image() const { return Bytes(data.data(), data.size()); }
    // The first entry of objs numbered num, or null.
    const ObjEntry* find(std::int64_t num) const {
        if (num < 0 || num >= static_cast<std::int64_t>(by_num.size())) return nullptr;
        const std::int32_t i = by_num[static_cast<std::size_t>(num)];
        return i < 0 ? nullptr : &objs[static_cast<std::size_t>(i)];
    }
};

// Loads the file at path: true when it is loaded and has at least one page;
// false with the error text set otherwise, after which doc owns nothing.
[[nodiscard]] bool doc_load(const char* path, PdfDoc& doc);
[[nodiscard]] bool doc_load(const char* path, PdfDoc& doc, const LoadOptions& options);

// Loads a file image already in memory; name stands for the path in messages.
[[nodiscard]] bool doc_load_image(std::vector<std::uint8_t> image, const char* name, PdfDoc& doc);
[[nodiscard]] bool doc_load_image(std::vector<std::uint8_t> image, const char* name, PdfDoc& doc,
                                  const LoadOptions& options);
// The same for an image read from a file.
[[nodiscard]] bool doc_load_file_image(FileImage image, const char* name, PdfDoc& doc,
                                       const LoadOptions& options);

}  // namespace vellix
