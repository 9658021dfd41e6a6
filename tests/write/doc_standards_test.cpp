// What an input claims of itself: its version, its /ID, its PDF/A and PDF/X
// claims, and the XMP written again without a claim.
#include "write/doc_standards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "load/doc.h"
#include "support/fixture.h"
#include "support/load_fixture.h"

namespace {

using vtest::Obj;

std::string pdf_with(const std::string& catalog_extra, const std::string& xmp,
                     const std::string& trailer_extra, const std::string& info = "") {
    std::vector<Obj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R" + catalog_extra + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {4, vtest::stream("/Type /Metadata /Subtype /XML", xmp)},
        {5, "<< /Producer (t)" + info + " >>"},
    };
    return vtest::make_pdf(objs, "/Root 1 0 R /Info 5 0 R" + trailer_extra);
}

TEST(DocStandards, ReadsVersionIdAndClaims) {
    struct Case {
        const char* name;
        std::string catalog, xmp, trailer, info;
        int version;
        bool catalog_version;
        std::vector<std::uint8_t> id0;
        int pdfa;
        bool pdfx;
    };
    const std::string attr =
        "<x:xmpmeta><rdf:RDF><rdf:Description pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>"
        "</rdf:RDF></x:xmpmeta>";
    const std::string elem =
        "<rdf:Description><pdfaid:part>1</pdfaid:part></rdf:Description>"
        "<rdf:Description><pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>"
        "</rdf:Description>";
    const Case cases[] = {
        // The fixtures' header says 1.7.
        {"plain", "", "<x/>", "", "", 17, false, {}, 0, false},
        {"catalog version higher",
         " /Version /2.0",
         "<x/>",
         " /ID [<0a0b> <0c>]",
         "",
         20,
         true,
         {0x0a, 0x0b},
         0,
         false},
        {"catalog version lower", " /Version /1.3", "<x/>", "", "", 17, true, {}, 0, false},
        {"pdfa as attributes", "", attr, " /ID [(ab) (cd)]", "", 17, false, {'a', 'b'}, 2, false},
        {"pdfa and pdfx as elements", "", elem, "", "", 17, false, {}, 1, true},
        {"pdfx in info only",
         "",
         "<x/>",
         "",
         " /GTS_PDFXVersion (PDF/X-1:2001)",
         17,
         false,
         {},
         0,
         true},
        // An empty first /ID string identifies nothing.
        {"empty id", "", "<x/>", " /ID [<> <>]", "", 17, false, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vellix::PdfDoc doc;
        ASSERT_TRUE(vtest::load_fixture(pdf_with(c.catalog, c.xmp, c.trailer, c.info), doc));
        const vellix::DocStandards s = vellix::read_doc_standards(doc);
        EXPECT_EQ(s.version, c.version);
        EXPECT_EQ(s.catalog_version, c.catalog_version);
        EXPECT_EQ(s.id0.value_or(std::vector<std::uint8_t>()), c.id0);
        EXPECT_EQ(s.pdfa_part, c.pdfa);
        EXPECT_EQ(s.pdfa_conformance, c.pdfa == 2 ? 'B' : 0);
        EXPECT_EQ(s.pdfx, c.pdfx);
        EXPECT_EQ(s.metadata_num, 4);
        EXPECT_EQ(s.info_num, 5);
        // The XMP is kept for rewriting only when the file claims a standard.
        EXPECT_EQ(s.xmp.empty(), c.pdfa == 0 && !c.pdfx);
    }
}

TEST(DocStandards, FlateMetadataIsRead) {
    const std::string xmp = "<rdf:Description pdfaid:part='3'/>";
    std::vector<Obj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
        {4, vtest::stream("/Type /Metadata /Filter /FlateDecode", vtest::zlib_compress(xmp))},
    };
    vellix::PdfDoc doc;
    ASSERT_TRUE(vtest::load_fixture(vtest::make_pdf(objs), doc));
    EXPECT_EQ(vellix::read_doc_standards(doc).pdfa_part, 3);
}

TEST(DocStandards, XmpWithoutClaims) {
    const std::vector<std::string_view> both = {"pdfaid", "pdfxid"};
    const struct {
        const char* xmp;
        const char* want;
    } cases[] = {
        // Attributes, either quote, other properties and the namespace
        // declarations stay.
        {"<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\" "
         "pdfaid:conformance='B' dc:format=\"application/pdf\"/>",
         "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
         "dc:format=\"application/pdf\"/>"},
        // Elements, with a value or empty.
        {"<rdf:Description>\n <pdfaid:part>1</pdfaid:part>\n <pdfaid:amd/>\n "
         "<dc:title>T</dc:title>\n</rdf:Description>",
         "<rdf:Description>\n \n \n <dc:title>T</dc:title>\n</rdf:Description>"},
        {"<d><pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion></d>", "<d></d>"},
        // A prefix that only begins the same is another namespace's.
        {"<d pdfaidx:part=\"1\"><pdfaExtension:schemas/></d>",
         "<d pdfaidx:part=\"1\"><pdfaExtension:schemas/></d>"},
        // Cut short: what cannot be matched stays as written.
        {"<d pdfaid:part=\"1", "<d pdfaid:part=\"1"},
        {"<pdfaid:part>1", "<pdfaid:part>1"},
    };
    for (const auto& c : cases) EXPECT_EQ(vellix::xmp_without(c.xmp, both), c.want) << c.xmp;
}

TEST(DocStandards, XmpWithAnotherLevel) {
    const struct {
        const char* xmp;
        const char* want;
    } cases[] = {
        {"<d pdfaid:part=\"1\" pdfaid:conformance=\"A\"/>",
         "<d pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>"},
        {"<d pdfaid:conformance = 'a'/><e><pdfaid:conformance>A</pdfaid:conformance></e>",
         "<d pdfaid:conformance = 'B'/><e><pdfaid:conformance>B</pdfaid:conformance></e>"},
        {"<d pdfaid:part=\"1\"/>", "<d pdfaid:part=\"1\"/>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vellix::xmp_with_value(c.xmp, "pdfaid:conformance", "B"), c.want) << c.xmp;
}

}  // namespace
