// An RC4 string written as raw bytes whose plain text is all backslashes and
// unpaired parentheses needs about twice the room when written plain. The
// object is decrypted beside the image; the image itself is neither copied
// nor written again, and every other object stays decrypted where it stands.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "crypt/crypto.h"
#include "lex/string_bytes.h"
#include "lex/value.h"
#include "load/doc.h"
#include "load/object_text.h"
#include "support/fixture.h"

namespace {

using vellix::Bytes;

constexpr std::array<std::uint8_t, 32> kPad = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

Bytes bytes_of(const std::string& s) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::string hex(Bytes b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (const std::uint8_t c : b) {
        s.push_back(kHex[c >> 4]);
        s.push_back(kHex[c & 15]);
    }
    return s;
}

// A revision 2 (RC4, 40-bit) file opened by the empty user password, written
// as the algorithm of the standard security handler gives it.
struct Rc4File {
    std::string o = std::string(32, 'O');
    std::string id = "0123456789abcdef";
    std::vector<std::uint8_t> key;  // the file key

    Rc4File() {
        const std::uint8_t p[4] = {0xFC, 0xFF, 0xFF, 0xFF};  // /P -4
        const Bytes parts[] = {Bytes(kPad), bytes_of(o), Bytes(p), bytes_of(id)};
        const vellix::Md5Digest d = vellix::md5(parts);
        key.assign(d.begin(), d.begin() + 5);
    }

    std::string encrypt(int num, std::string text) const {
        std::vector<std::uint8_t> k = key;
        for (int i = 0; i < 3; ++i) k.push_back(static_cast<std::uint8_t>(num >> (8 * i)));
        k.push_back(0);
        k.push_back(0);
        const vellix::Md5Digest d = vellix::md5(Bytes(k));
        std::span<std::uint8_t> data(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
        EXPECT_TRUE(vellix::rc4(Bytes(d.data(), 10), data));
        return text;
    }

    // The encryption dictionary: /U is the pad encrypted with the file key.
    std::string encrypt_dict() const {
        std::string u(kPad.begin(), kPad.end());
        std::span<std::uint8_t> data(reinterpret_cast<std::uint8_t*>(u.data()), u.size());
        EXPECT_TRUE(vellix::rc4(Bytes(key), data));
        return "<< /Filter /Standard /V 1 /R 2 /Length 40 /O <" + hex(bytes_of(o)) + "> /U <" +
               hex(bytes_of(u)) + "> /P -4 >>";
    }

    std::string trailer() const {
        return "/Root 1 0 R /Info 4 0 R /Encrypt 5 0 R /ID [<" + hex(bytes_of(id)) + "> <" +
               hex(bytes_of(id)) + ">]";
    }
};

// s as a literal string of raw bytes, escaping only what must be escaped.
std::string raw_literal(const std::string& s) {
    std::string out = "(";
    for (const char c : s) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        out += c;
    }
    return out + ")";
}

std::string string_of(const vellix::PdfDoc& doc, std::int64_t num, const char* key) {
    const vellix::ObjEntry* e = doc.find(num);
    if (e == nullptr) return "(no object)";
    vellix::ValueTree tree;
    if (!tree.parse(vellix::object_body(doc, *e)).ok()) return "(no value)";
    const auto b = vellix::string_bytes(tree.root().get(key));
    return b ? std::string(b->begin(), b->end()) : "(no string)";
}

// file loaded as the command opens it, with the empty user password.
bool load_decrypted(const std::string& file, vellix::PdfDoc& doc) {
    return vellix::doc_load_image(std::vector<std::uint8_t>(file.begin(), file.end()), "rc4.pdf",
                                  doc, vellix::LoadOptions{true, std::nullopt});
}

TEST(DecryptImage, AWiderPlainStringMovesOnlyItsObject) {
    const Rc4File f;
    const std::string wide = std::string(24, '\\') + "((((" + "\r\n";
    const std::string title = "kept where it stands";
    const std::string file =
        vtest::make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Subject " +
                                 raw_literal(f.encrypt(3, title)) + " >>"},
                         {4, "<< /Keywords " + raw_literal(f.encrypt(4, wide)) + " /Title <" +
                                 hex(bytes_of(f.encrypt(4, title))) + "> >>"},
                         {5, f.encrypt_dict()}},
                        f.trailer());

    vellix::PdfDoc doc;
    ASSERT_TRUE(load_decrypted(file, doc)) << vellix::error_text();
    EXPECT_EQ(doc.pages.size(), 1u);
    EXPECT_EQ(string_of(doc, 4, "Keywords"), wide);
    EXPECT_EQ(string_of(doc, 4, "Title"), title);
    EXPECT_EQ(string_of(doc, 3, "Subject"), title);
    // Not written again as a whole plain image: the image is the file's own
    // length, and its objects other than the moved one still lie in it.
    EXPECT_EQ(doc.data.size(), file.size());
    const vellix::ObjEntry* page = doc.find(3);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->in_objstm);
    EXPECT_EQ(doc.info_num, 4);
}

// Held beside the image, the object still stands for the file object it was:
// a member of the same number in an object stream does not take its place,
// as it does not take a file object's.
TEST(DecryptImage, AHeldObjectIsStillTheFileObject) {
    const Rc4File f;
    const std::string wide = std::string(24, '\\') + "((((";
    const std::string member = "<< /Keywords (an older version) >>";
    const std::string objstm = "4 0 " + member;
    const std::string file =
        vtest::make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"},
                         {6, vtest::stream("/Type /ObjStm /N 1 /First 4", f.encrypt(6, objstm))},
                         {4, "<< /Keywords " + raw_literal(f.encrypt(4, wide)) + " >>"},
                         {5, f.encrypt_dict()}},
                        f.trailer());

    vellix::PdfDoc doc;
    ASSERT_TRUE(load_decrypted(file, doc)) << vellix::error_text();
    EXPECT_EQ(string_of(doc, 4, "Keywords"), wide);
}

}  // namespace
