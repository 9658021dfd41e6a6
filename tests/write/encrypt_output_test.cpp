// The encryption after writing reads each object where the writer put it:
// text inside an object that reads like an object header is never taken for
// one, and a layout that names no object where it says is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "lex/string_bytes.h"
#include "load/doc.h"
#include "load/load_options.h"
#include "support/fixture.h"
#include "write/encrypt_output.h"

namespace {

using vellix::Bytes;
using vellix::PdfDoc;

// The protection of sample.pdf encrypted by qpdf with AES-128, user password "u".
std::shared_ptr<const vellix::DocSecurity> sample_security(const vtest::TempDir& dir) {
    const std::string src = std::string(VELLIX_SOURCE_DIR) + "/examples/sample.pdf";
    const std::string file = dir.join("enc.pdf");
    int status = 0;
    const std::string made = vtest::run_command(
        "qpdf --encrypt u o 128 --use-aes=y -- " + src + " " + file + " 2>&1", &status);
    if (status != 0) return nullptr;
    PdfDoc doc;
    if (!vellix::doc_load(file.c_str(), doc, vellix::LoadOptions{true, "u"})) return nullptr;
    return doc.security;
}

// The objects of a fixture at the offsets its table gives, and the table's place.
vellix::WrittenLayout layout_of(const std::string& pdf) {
    vellix::WrittenLayout layout;
    layout.xref = static_cast<std::int64_t>(pdf.rfind("\nxref\n") + 1);
    // Past "xref", "0 N" and the free row of object 0.
    std::size_t row =
        pdf.find('\n', pdf.find('\n', static_cast<std::size_t>(layout.xref)) + 1) + 1 + 20;
    for (std::int64_t num = 1; pdf.compare(row, 7, "trailer") != 0; ++num, row += 20)
        layout.objects.push_back({num, 0, std::stoll(pdf.substr(row, 10))});
    return layout;
}

vellix::ByteBuf buffer_of(const std::string& s) {
    vellix::ByteBuf b(std::uint64_t{1} << 30);
    b.append(s);
    return b;
}

TEST(EncryptOutput, ObjectsAreReadWhereTheWriterPutThem) {
    vtest::TempDir dir;
    const auto sec = sample_security(dir);
    if (!sec) GTEST_SKIP() << "qpdf not installed";
    // A string after the page tree holds a second, empty page tree's "object".
    const std::string fake = "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj";
    const std::string pdf = vtest::one_page_pdf(
        "/MediaBox [0 0 200 100] /Contents 4 0 R",
        {{4, vtest::stream("", "0 0 m 10 10 l S")}, {5, "<< /Note (" + fake + ") >>"}});
    vellix::ByteBuf out = buffer_of(pdf);
    ASSERT_TRUE(vellix::encrypt_output(*sec, layout_of(pdf), out)) << vellix::error_text();
    const std::string enc(reinterpret_cast<const char*>(out.data()), out.len());
    EXPECT_EQ(enc.find("Kids []"), std::string::npos);  // the string is encrypted

    PdfDoc doc;
    ASSERT_TRUE(vellix::doc_load_image(std::vector<std::uint8_t>(enc.begin(), enc.end()), "enc",
                                       doc, vellix::LoadOptions{true, "u"}))
        << vellix::error_text();
    EXPECT_EQ(doc.pages.size(), 1u);
    // And it decrypts to what it was (the decrypted image writes strings in hex).
    std::string hex;
    vellix::append_hex_string(
        Bytes(reinterpret_cast<const std::uint8_t*>(fake.data()), fake.size()), hex);
    const std::string plain(reinterpret_cast<const char*>(doc.data.data()), doc.data.size());
    EXPECT_NE(plain.find("/Note " + hex), std::string::npos);
}

TEST(EncryptOutput, RefusesALayoutThatNamesNoObject) {
    vtest::TempDir dir;
    const auto sec = sample_security(dir);
    if (!sec) GTEST_SKIP() << "qpdf not installed";
    const std::string pdf =
        vtest::one_page_pdf("/MediaBox [0 0 200 100]", {{4, vtest::stream("", "data")}});
    const struct {
        const char* name;
        std::int64_t num, shift;
    } cases[] = {
        {"an offset inside an object", 2, 1},
        {"a number that is not the object's", 3, -1000},
        {"a stream cut short", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vellix::WrittenLayout layout = layout_of(pdf);
        std::string text = pdf;
        auto& o = layout.objects[static_cast<std::size_t>(c.num - 1)];
        if (c.shift == -1000) {
            o.num = 7;
        } else if (c.shift != 0) {
            o.offset += c.shift;
        } else {
            // The stream's /Length reaches past its endstream.
            const std::size_t at = text.find("/Length 4");
            text.replace(at, 9, "/Length 9");
        }
        vellix::ByteBuf out = buffer_of(text);
        EXPECT_FALSE(vellix::encrypt_output(*sec, layout, out));
        EXPECT_NE(std::string(vellix::error_text()).find("not where its table says"),
                  std::string::npos);
    }
}

}  // namespace
